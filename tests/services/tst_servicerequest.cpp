// Service requests: form encoding, tagged lines, machine values, and the
// https-then-http call against a stand-in service on 127.0.0.1.
#include "fakemakerservice.h"
#include "services/servicerequest.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// "200:body", "500:body", "refuse", "hang"
FakeMakerService::Answer plan(const QString &text)
{
    // The two keywords each set one flag and leave status 200 with an empty body. Any other text
    // is split at its first colon, so "500:ERROR broken" gives status 500 and body "ERROR broken".
    // Text with no colon makes indexOf return -1, so left(-1) and mid(0) both take the whole text:
    // the status is that text read as a number (0 if it is not one), and the body is the same
    // text.
    FakeMakerService::Answer answer;
    if (text == QStringLiteral("refuse")) {
        answer.refuse = true;
    } else if (text == QStringLiteral("hang")) {
        answer.hang = true;
    } else {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        answer.status = text.left(colon).toInt();
        answer.body = text.mid(colon + 1).toUtf8();
    }
    return answer;
}

} // namespace

// Each private slot is one test. A slot named X_data builds a table, and QtTest runs X once for
// every row, fetching that row's values with QFETCH or comparing them with QTEST.
class TestServiceRequest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. The certificate is kept in m_cert for the whole run, because the
    // process trusts it only while that object lives.
    void initTestCase();

    void formEncoding_data();
    void formEncoding();
    void tagValue_data();
    void tagValue();
    void answerLines_data();
    void answerLines();
    void localeName_data();
    void localeName();
    void osDescriptionFormats();
    void installationIdentifier();
    void trimming();

    void call_data();
    void call();
    void callSendsTheFormOverHttps();
    void callFallsBackWithTheSameForm();
    void untrustedCertificateFallsBackToHttp();
    void answerIsDecodedByItsCharset();
    void abortEndsTheCall();

private:
    std::unique_ptr<TestCertificate> m_cert;
};

void TestServiceRequest::initTestCase()
{
    m_cert = std::make_unique<TestCertificate>();
    // QtTest skips every remaining test when initTestCase fails, so a certificate the openssl
    // command could not make stops the run and prints its error text.
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error));
}

void TestServiceRequest::formEncoding_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("body");

    // Fields are joined with "&". The name stays as written, and the value is percent-encoded from
    // its UTF-8 bytes.
    QTest::newRow("plain") << QStringList { QStringLiteral("cmd=check"), QStringLiteral("version=2.6") }
                           << QByteArray("cmd=check&version=2.6");
    // Only the first "=" separates name from value, so the later "=" signs belong to the value and
    // become %3D.
    QTest::newRow("only the first = splits")
        << QStringList { QStringLiteral("feedback=a=b==c") } << QByteArray("feedback=a%3Db%3D%3Dc");
    // Spaces become %20 rather than "+". CR and LF are kept as %0D and %0A, and "!" is escaped as
    // %21.
    QTest::newRow("line breaks and blanks")
        << QStringList { QStringLiteral("feedback=I like it!\rline one\r\nline two") }
        << QByteArray("feedback=I%20like%20it%21%0Dline%20one%0D%0Aline%20two");
    // Each non-ASCII character is sent as its UTF-8 bytes, for example "ü" as %C3%BC.
    QTest::newRow("utf-8") << QStringList { QStringLiteral("appname=TALVEXA - L\u00fcmacu\u00e9") }
                           << QByteArray("appname=TALVEXA%20-%20L%C3%BCmacu%C3%A9");
    // "&" and "+" inside a value are escaped so they can neither start a new field nor be read
    // back as a space.
    QTest::newRow("separators in values") << QStringList { QStringLiteral("os=a&b+c"),
        QStringLiteral("email=x@y.z") } << QByteArray("os=a%26b%2Bc&email=x%40y.z");
    QTest::newRow("empty value") << QStringList { QStringLiteral("guid=") } << QByteArray("guid=");
    // An empty list gives an empty body, with no stray "&".
    QTest::newRow("no fields") << QStringList {} << QByteArray();
}

void TestServiceRequest::formEncoding()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, body);
    QCOMPARE(encodeServiceForm(fields), body);
}

void TestServiceRequest::tagValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // A value comes back only when the whole line is exactly the opening tag, some text and the
    // closing tag. The name is lower-cased before it is matched.
    QTest::newRow("value") << QStringLiteral("<version>2.7</version>") << QStringLiteral("version")
                           << QStringLiteral("2.7");
    QTest::newRow("name is lower-cased")
        << QStringLiteral("<url>http://a/</url>") << QStringLiteral("URL") << QStringLiteral("http://a/");
    // Tags in the line are matched case-sensitively, so an upper-case tag never matches, even
    // though the name itself is lower-cased.
    QTest::newRow("upper-case tags do not match")
        << QStringLiteral("<URL>http://a/</URL>") << QStringLiteral("url") << QString();
    // The line is not trimmed, so a blank before or after the tags is enough to miss.
    QTest::newRow("blank before the tag")
        << QStringLiteral(" <result>1</result>") << QStringLiteral("result") << QString();
    QTest::newRow("blank after the tag")
        << QStringLiteral("<result>1</result> ") << QStringLiteral("result") << QString();
    QTest::newRow("blanks inside are kept") << QStringLiteral("<important> Hi </important>")
                                            << QStringLiteral("important") << QStringLiteral(" Hi ");
    QTest::newRow("only the tags") << QStringLiteral("<url></url>") << QStringLiteral("url") << QString();
    // The text between the tags comes back raw: inner tags and entities are not decoded.
    QTest::newRow("inner tags untouched") << QStringLiteral("<important><b>&amp;</b></important>")
                                          << QStringLiteral("important") << QStringLiteral("<b>&amp;</b>");
    QTest::newRow("other tag") << QStringLiteral("<url>x</url>") << QStringLiteral("version") << QString();
    QTest::newRow("missing close") << QStringLiteral("<url>x") << QStringLiteral("url") << QString();
    // A lone opening tag has no closing tag after it, so it yields nothing.
    QTest::newRow("opening tag only") << QStringLiteral("<url>") << QStringLiteral("url") << QString();
    QTest::newRow("empty line") << QString() << QStringLiteral("url") << QString();
    // An empty name yields nothing, even for a line built from empty tags.
    QTest::newRow("empty name") << QStringLiteral("<>x</>") << QString() << QString();
}

void TestServiceRequest::tagValue()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(TagValue(line, name), value);
}

void TestServiceRequest::answerLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // Lines are split at CRLF, a lone LF or a lone CR. A break at the very end adds no empty last
    // line, but empty lines in the middle are kept.
    QTest::newRow("mixed breaks") << QStringLiteral("a\r\nb\nc\rd")
                                  << QStringList { QStringLiteral("a"), QStringLiteral("b"),
                                         QStringLiteral("c"), QStringLiteral("d") };
    QTest::newRow("final break") << QStringLiteral("OK\r\n") << QStringList { QStringLiteral("OK") };
    QTest::newRow("empty lines kept")
        << QStringLiteral("a\n\nb") << QStringList { QStringLiteral("a"), QString(), QStringLiteral("b") };
    QTest::newRow("empty") << QString() << QStringList {};
}

void TestServiceRequest::answerLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(::answerLines(text), lines);
}

void TestServiceRequest::localeName_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");

    // The locale is written as language, a hyphen and territory. The C locale has no such pair and
    // maps to "xx".
    QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("de-DE");
    QTest::newRow("Turkish") << QStringLiteral("tr_TR") << QStringLiteral("tr-TR");
    QTest::newRow("American English") << QStringLiteral("en_US") << QStringLiteral("en-US");
    QTest::newRow("Brazilian Portuguese") << QStringLiteral("pt_BR") << QStringLiteral("pt-BR");
    QTest::newRow("C locale") << QStringLiteral("C") << QStringLiteral("xx");
}

void TestServiceRequest::localeName()
{
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QCOMPARE(localeName2(QLocale(locale)), name);
}

void TestServiceRequest::osDescriptionFormats()
{
    // Arguments are product name, major and minor version, build, service pack and a 64-bit flag.
    // Service pack 0 leaves out the "Service Pack" part, while 1 adds " Service Pack 1" before the
    // parentheses.
    QCOMPARE(formatOsDescription(QStringLiteral("Windows 10"), 10, 0, 19045, 0, true),
        QStringLiteral("Windows 10 (Version 10.0, Build 19045, 64-bit Edition)"));
    QCOMPARE(formatOsDescription(QStringLiteral("Windows 7"), 6, 1, 7601, 1, false),
        QStringLiteral("Windows 7 Service Pack 1 (Version 6.1, Build 7601, 32-bit Edition)"));

    // The running system, in the first format (no service packs here).
    const QString running = osDescription();
    // For the running system, the text must start with the platform's pretty product name followed
    // by " (Version ".
    QVERIFY2(running.startsWith(QSysInfo::prettyProductName() + QStringLiteral(" (Version ")),
        qPrintable(running));
    // The pattern is static so it is compiled once. It checks only the closing part: version,
    // build and bitness at the very end.
    static const QRegularExpression shape(
        QStringLiteral(R"( \(Version \d+\.\d+, Build \d+, (32|64)-bit Edition\)$)"));
    QVERIFY2(shape.match(running).hasMatch(), qPrintable(running));
}

void TestServiceRequest::installationIdentifier()
{
    // A fixed 32-character machine value keeps the result the same on every run.
    const QByteArray machine("0123456789abcdef0123456789abcdef");
    const QString id = installationIdFor(machine, QStringLiteral("Lumacue"));
    // The identifier must be exactly 64 lower-case hex digits.
    QCOMPARE(id.size(), 64);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch());
    QCOMPARE(installationIdFor(machine, QStringLiteral("Lumacue")), id); // the same across starts
    QVERIFY(installationIdFor(machine, QStringLiteral("Other")) != id); // not linkable across programs
    // The raw machine value must not show up anywhere inside the identifier.
    QVERIFY(!id.contains(QString::fromLatin1(machine)));
    // An empty machine value gives no identifier at all, not a hash of nothing.
    QCOMPARE(installationIdFor(QByteArray(), QStringLiteral("Lumacue")), QString());

    // Some systems report no machine id. Since empty input gives an empty identifier, the checks
    // on the real identifier run only when the platform gives an id.
    if (!QSysInfo::machineUniqueId().isEmpty()) {
        QCOMPARE(installationId(), installationId());
        QVERIFY(!installationId().isEmpty());
    }
}

void TestServiceRequest::trimming()
{
    // Control characters and plain spaces are stripped from both ends.
    QCOMPARE(trimControls(QStringLiteral("\t\r\n OK\r\n")), QStringLiteral("OK"));
    // The no-break space U+00A0 lies above the control range, so it is kept at both ends.
    QCOMPARE(trimControls(QStringLiteral(" \u00a0x\u00a0 ")), QStringLiteral("\u00a0x\u00a0"));
    // A string made only of spaces and control characters trims down to nothing.
    QCOMPARE(trimControls(QStringLiteral(" \x01\x1f ")), QString());
}

void TestServiceRequest::call_data()
{
    // Each row scripts both sides of the service and gives the client timeout, then lists the
    // answer expected back and how many requests the service recorded.
    QTest::addColumn<QString>("httpsPlan");
    QTest::addColumn<QString>("httpPlan");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("httpsFailed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");

    // 5000 ms leaves room for a real answer. The hang rows use 300 ms so that waiting for the
    // timeout stays short.
    const int normal = 5000;
    QTest::newRow("https answers") << u"200:<version>2.7</version>"_s << u"200:plain"_s << normal << true
                                   << false << u"<version>2.7</version>"_s << 1;
    // An https error status is still a received answer: the call succeeds, takes no fallback and
    // returns the body.
    QTest::newRow("https error status is still an answer")
        << u"500:ERROR broken"_s << u"200:plain"_s << normal << true << false << u"ERROR broken"_s << 1;
    QTest::newRow("https refused, http answers")
        << u"refuse"_s << u"200:OK"_s << normal << true << true << u"OK"_s << 1;
    // After a fallback, a non-200 http status counts as failure and leaves the text empty.
    QTest::newRow("https refused, http error status fails")
        << u"refuse"_s << u"404:not here"_s << normal << false << true << u""_s << 1;
    // A refused connection is closed before anything is read, so no request is recorded on either
    // side.
    QTest::newRow("both refused") << u"refuse"_s << u"refuse"_s << normal << false << true << u""_s << 0;
    // The hanging https side still records its request. The timeout then starts the http attempt,
    // so two requests are recorded.
    QTest::newRow("https times out, http answers")
        << u"hang"_s << u"200:OK"_s << 300 << true << true << u"OK"_s << 2;
    QTest::newRow("both time out") << u"hang"_s << u"hang"_s << 300 << false << true << u""_s << 2;
}

void TestServiceRequest::call()
{
    QFETCH(QString, httpsPlan);
    QFETCH(QString, httpPlan);
    QFETCH(int, timeoutMs);

    // A new service for each row keeps requests and httpsHandshakes counting from zero.
    FakeMakerService service(m_cert->certificate, m_cert->key);
    QVERIFY(service.isListening());
    service.https = plan(httpsPlan);
    service.http = plan(httpPlan);

    // callService returns the finished answer directly, and the service lives in this same thread,
    // so it can only answer while the call runs the event loop.
    const ServiceAnswer answer = callService(
        service.endpoint(), { QStringLiteral("cmd=check"), QStringLiteral("howmany=1") }, timeoutMs);
    QTEST(answer.ok, "ok");
    QTEST(answer.httpsFailed, "httpsFailed");
    QTEST(answer.text, "text");
    QTEST(int(service.requests.size()), "requests");
    // Every row makes exactly one TLS attempt, whether that attempt is refused, hangs or answers.
    QCOMPARE(service.httpsHandshakes, 1);
}

void TestServiceRequest::callSendsTheFormOverHttps()
{
    FakeMakerService service(m_cert->certificate, m_cert->key);
    service.https = plan(QStringLiteral("200:OK"));
    // The value holds CR, CRLF and "=" so the round trip through encoding is tested on all three.
    const QStringList fields { QStringLiteral("cmd=feedback"),
        QStringLiteral("feedback=I like it!\ra=b\r\nc") };

    const ServiceAnswer answer = callService(service.endpoint(QStringLiteral("/x/feedback")), fields, 5000);
    QVERIFY(answer.ok);
    QCOMPARE(service.requests.size(), 1);
    const FakeMakerService::Request &r = service.requests.first();
    QVERIFY(r.https);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/x/feedback"));
    // The https request names UTF-8 as its form charset. The http fallback below sends the content
    // type without it.
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
    // Header values may differ in case, so "connection" is compared lower-cased.
    QCOMPARE(r.headers.value("connection").toLower(), QByteArray("close"));
    // Decoding the received form must give back exactly the list that was sent.
    QCOMPARE(r.fields(), fields);
}

void TestServiceRequest::callFallsBackWithTheSameForm()
{
    FakeMakerService service(m_cert->certificate, m_cert->key);
    service.https = plan(QStringLiteral("hang"));
    service.http = plan(QStringLiteral("200:OK"));
    const QStringList fields { QStringLiteral("cmd=check"), QStringLiteral("local=de-DE") };

    const ServiceAnswer answer = callService(service.endpoint(QStringLiteral("/check")), fields, 300);
    QVERIFY(answer.ok);
    QVERIFY(answer.httpsFailed);
    // Two requests are expected: the https one that hung and the http retry.
    QCOMPARE(service.requests.size(), 2);
    const FakeMakerService::Request &first = service.requests.at(0);
    const FakeMakerService::Request &second = service.requests.at(1);
    QVERIFY(first.https);
    QVERIFY(!second.https);
    // The fallback keeps the same path and the same form; only the scheme changes.
    QCOMPARE(second.path, first.path);
    QCOMPARE(second.fields(), fields);
    QCOMPARE(second.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestServiceRequest::untrustedCertificateFallsBackToHttp()
{
    QTemporaryDir dir;
    QSslCertificate stranger;
    QSslKey strangerKey;
    QString error;
    // This certificate is made separately from m_cert and is not trusted, so the client rejects
    // the TLS handshake.
    QVERIFY2(TestCertificate::make(dir.path(), stranger, strangerKey, error), qPrintable(error));

    FakeMakerService service(stranger, strangerKey);
    service.https = plan(QStringLiteral("200:from https"));
    service.http = plan(QStringLiteral("200:from http"));
    const ServiceAnswer answer = callService(service.endpoint(), { QStringLiteral("cmd=check") }, 5000);
    QVERIFY(answer.ok);
    QVERIFY(answer.httpsFailed);
    QCOMPARE(answer.text, QStringLiteral("from http"));
    // The rejected handshake means the https request is never read, so only the http request is
    // recorded.
    QCOMPARE(service.requests.size(), 1);
    QVERIFY(!service.requests.first().https);
}

void TestServiceRequest::answerIsDecodedByItsCharset()
{
    FakeMakerService service(m_cert->certificate, m_cert->key);
    // These bytes are the single-byte ISO-8859-1 form, so only the charset named in the content
    // type can turn them into the expected text.
    service.https.body = QByteArray("Gr\xfc\xdf"
                                    "e");
    service.https.contentType = "text/plain; charset=ISO-8859-1";
    QCOMPARE(callService(service.endpoint(), { QStringLiteral("cmd=check") }, 5000).text,
        QStringLiteral("Gr\u00fc\u00dfe"));

    // With no charset named, the UTF-8 bytes still decode to the same text. The same service is
    // reused for this second call.
    service.https.body = QStringLiteral("Gr\u00fc\u00dfe").toUtf8();
    service.https.contentType = "text/plain";
    QCOMPARE(callService(service.endpoint(), { QStringLiteral("cmd=check") }, 5000).text,
        QStringLiteral("Gr\u00fc\u00dfe"));
}

void TestServiceRequest::abortEndsTheCall()
{
    FakeMakerService service(m_cert->certificate, m_cert->key);
    service.https = plan(QStringLiteral("hang"));
    service.http = plan(QStringLiteral("200:late"));

    // The 60 s timeout is far longer than the test, so only abort can end this call.
    ServiceCall call(service.endpoint(), { QStringLiteral("cmd=feedback") }, 60000);
    QSignalSpy finished(&call, &ServiceCall::finished);
    call.start();
    // Waiting until the https request has arrived makes the abort land while that request is
    // hanging.
    QVERIFY(service.waitForRequests(1));
    call.abort();
    // The signal is counted right after abort with no waiting, so finished has already been
    // emitted, and only once.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!call.answer().ok);
    QVERIFY(!call.answer().httpsFailed); // no fallback after an abort
}

LUMACUE_TEST_MAIN(TestServiceRequest)
#include "tst_servicerequest.moc"
