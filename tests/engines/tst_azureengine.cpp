// The Azure Translator client against a stand-in service on 127.0.0.1.
#include "engines/azureengine.h"
#include "fakeazureserver.h"
#include "support/testsupport.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

const QString ApiKey = QStringLiteral("k3y-very-secret-0123456789");

EngineSettings settingsFor(const FakeAzureServer &server)
{
    EngineSettings s;
    s.fromCode = QStringLiteral("en");
    s.toCode = QStringLiteral("ja");
    s.apiKey = ApiKey;
    s.region = QStringLiteral("westeurope");
    s.endpoint = server.endpoint();
    return s;
}

// Sends one line and waits for its result.
LineResult translateOne(AzureEngine &engine, const QString &line)
{
    LineResult result;
    int count = 0;
    const auto c
        = QObject::connect(&engine, &TranslationEngine::lineFinished, &engine, [&](const LineResult &r) {
              result = r;
              ++count;
          });
    engine.translate(line);
    [&] { QTRY_COMPARE_WITH_TIMEOUT(count, 1, 10000); }();
    QObject::disconnect(c);
    return result;
}

} // namespace

class TestAzureEngine : public QObject
{
    Q_OBJECT

private slots:
    void requestAsTheServiceExpects()
    {
        FakeAzureServer server;
        AzureEngine engine;
        engine.setUp(settingsFor(server));
        const QString line = QStringLiteral("It's \"Grüße\" \\ ok");
        const LineResult result = translateOne(engine, line);

        QCOMPARE(result.status, LineResult::Status::Translated);
        QCOMPARE(result.text, QStringLiteral("[ja] ") + line);
        QCOMPARE(server.requests().size(), 1);
        const FakeAzureServer::Request r = server.requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/translate?api-version=3.0&from=en&to=ja"));
        QCOMPARE(r.headers.value("ocp-apim-subscription-key"), ApiKey.toUtf8());
        QCOMPARE(r.headers.value("ocp-apim-subscription-region"), QByteArray("westeurope"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("accept-charset"), QByteArray("UTF-8"));
        const QString escaped = QStringLiteral("It\\'s \\\"Grüße\\\" \\\\ ok");
        QCOMPARE(r.body, QString(QStringLiteral("[{'Text':'") + escaped + QStringLiteral("'}]")).toUtf8());
        QCOMPARE(result.sentText, escaped);
        QCOMPARE(engine.sentCharacters(), qint64(escaped.size()));

        // A second line goes to the same address; the counter adds up.
        translateOne(engine, QStringLiteral("abc"));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).target, r.target);
        QCOMPARE(engine.sentCharacters(), qint64(escaped.size() + 3));
        engine.release();
    }

    void escapingAndCount_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("quote and apostrophe") << QStringLiteral("a\"b'c") << QStringLiteral("a\\\"b\\'c");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
        QTest::newRow("backslash before quote") << QStringLiteral("\\\"") << QStringLiteral("\\\\\\\"");
        QTest::newRow("plain") << QStringLiteral("Hello") << QStringLiteral("Hello");
        QTest::newRow("astral") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }

    void escapingAndCount()
    {
        QFETCH(QString, line);
        QFETCH(QString, escaped);
        QCOMPARE(AzureEngine::escapeText(line), escaped);
        // Counted in UTF-16 code units, before the answer comes.
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.status = 500;
            return r;
        });
        AzureEngine engine;
        engine.setUp(settingsFor(server));
        translateOne(engine, line);
        QCOMPARE(engine.sentCharacters(), qint64(escaped.size()));
    }

    void answers_data()
    {
        using Action = FakeAzureServer::Response::Action;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedText"); // for Error: a part of the text

        const int answer = int(Action::Answer);
        const int translated = int(LineResult::Status::Translated);
        const int failed = int(LineResult::Status::Failed);
        const int error = int(LineResult::Status::Error);

        QTest::newRow("success") << 200
                                 << QByteArray(
                                        "[{\"translations\":[{\"text\":\"こんにちは\",\"to\":\"ja\"}]}]")
                                 << answer << translated << QStringLiteral("こんにちは");
        QTest::newRow("escaped quote")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"say \\\"hi\\\"\",\"to\":\"ja\"}]}]")
            << answer << translated << QStringLiteral("say \"hi\"");
        QTest::newRow("backslash n kept")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\\\\nb\",\"to\":\"ja\"}]}]") << answer
            << translated << QStringLiteral("a\\nb");
        QTest::newRow("line break becomes blank")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\\nb\",\"to\":\"ja\"}]}]") << answer
            << translated << QStringLiteral("a b");
        const QByteArray errorObject
            = "{\"error\":{\"code\":401000,\"message\":\"The request is not authorized.\"}}";
        QTest::newRow("error object")
            << 401 << errorObject << answer << failed << QString::fromUtf8(errorObject);
        QTest::newRow("error object with status 200")
            << 200 << errorObject << answer << failed << QString::fromUtf8(errorObject);
        QTest::newRow("markers on the second line")
            << 200 << QByteArray("[\r\n[{\"translations\":[{\"text\":\"zwei\",\"to\":\"de\"}]}]\r\n")
            << answer << translated << QStringLiteral("zwei");
        QTest::newRow("translations without markers, then a good line")
            << 200
            << QByteArray("{\"translations\":[]}\n[{\"translations\":[{\"text\":\"ok\",\"to\":\"de\"}]}]")
            << answer << translated << QStringLiteral("ok");
        QTest::newRow("answer spread over lines")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\",\n\"to\":\"ja\"}]}]") << answer
            << failed << QStringLiteral("[{\"translations\":[{\"text\":\"a\",\n\"to\":\"ja\"}]}]");
        QTest::newRow("status 500") << 500
                                    << QByteArray("[{\"translations\":[{\"text\":\"x\",\"to\":\"ja\"}]}]")
                                    << answer << error << QStringLiteral("500");
        QTest::newRow("status 503") << 503 << QByteArray() << answer << error << QStringLiteral("503");
        QTest::newRow("slow answer") << 200 << QByteArray() << int(Action::Silent) << error
                                     << QStringLiteral("did not answer");
        QTest::newRow("dropped connection")
            << 200 << QByteArray() << int(Action::Drop) << error << QStringLiteral("Cannot reach");
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, action);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);

        FakeAzureServer server;
        server.setHandler([&](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.action = FakeAzureServer::Response::Action(action);
            r.status = status;
            r.body = body;
            return r;
        });
        AzureEngine engine;
        engine.setTransferTimeout(300ms);
        engine.setUp(settingsFor(server));
        const LineResult result = translateOne(engine, QStringLiteral("Hello"));
        QCOMPARE(int(result.status), expectedStatus);
        if (result.status == LineResult::Status::Error)
            QVERIFY2(result.text.contains(expectedText), qPrintable(result.text));
        else
            QCOMPARE(result.text, expectedText);
        QCOMPARE(result.sentText, QStringLiteral("Hello"));
        QVERIFY(!result.text.contains(ApiKey));
        engine.release();
    }

    void unreachableServiceIsAnError()
    {
        // A port nobody listens on: take one and close it again.
        QString endpoint;
        {
            FakeAzureServer gone;
            endpoint = gone.endpoint();
        }
        AzureEngine engine;
        EngineSettings s;
        s.fromCode = QStringLiteral("en");
        s.toCode = QStringLiteral("de");
        s.apiKey = ApiKey;
        s.region = QStringLiteral("eastus");
        s.endpoint = endpoint;
        engine.setUp(s);
        const LineResult result = translateOne(engine, QStringLiteral("x"));
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY(!result.text.contains(ApiKey));
    }

    void jsonDecode_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("quote") << QStringLiteral("\\\"") << QStringLiteral("\"");
        QTest::newRow("backslash") << QStringLiteral("a\\\\b") << QStringLiteral("a\\b");
        QTest::newRow("solidus") << QStringLiteral("1\\/2") << QStringLiteral("1/2");
        QTest::newRow("tab") << QStringLiteral("a\\tb") << QStringLiteral("a\tb");
        QTest::newRow("backspace formfeed") << QStringLiteral("\\b\\f") << QStringLiteral("\b\f");
        QTest::newRow("newline") << QStringLiteral("a\\nb") << QStringLiteral("a b");
        QTest::newRow("carriage return") << QStringLiteral("a\\rb") << QStringLiteral("a b");
        QTest::newRow("CR LF is one break") << QStringLiteral("a\\r\\nb") << QStringLiteral("a b");
        QTest::newRow("unicode") << QStringLiteral("\\u00e9t\\u00C9") << QStringLiteral("étÉ");
        QTest::newRow("surrogate pair") << QStringLiteral("\\ud83d\\ude00!") << QStringLiteral("\U0001F600!");
        QTest::newRow("lone high surrogate kept") << QStringLiteral("\\ud83dx") << QStringLiteral("\\ud83dx");
        QTest::newRow("lone low surrogate kept") << QStringLiteral("\\ude00") << QStringLiteral("\\ude00");
        QTest::newRow("short unicode kept") << QStringLiteral("\\u12") << QStringLiteral("\\u12");
        QTest::newRow("bad hex kept") << QStringLiteral("\\u12g4") << QStringLiteral("\\u12g4");
        QTest::newRow("unknown escape kept") << QStringLiteral("\\x") << QStringLiteral("\\x");
        QTest::newRow("trailing backslash kept") << QStringLiteral("a\\") << QStringLiteral("a\\");
        QTest::newRow("escaped backslash then n") << QStringLiteral("\\\\n") << QStringLiteral("\\n");
        QTest::newRow("unicode line feed") << QStringLiteral("a\\u000Ab") << QStringLiteral("a b");
    }

    void jsonDecode()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(AzureEngine::decodeJsonString(json), text);
    }

    void requestUrl_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("url");
        QTest::newRow("default") << QString()
                                 << QStringLiteral("https://api.cognitive.microsofttranslator.com/"
                                                   "translate?api-version=3.0&from=en&to=zh-Hans");
        QTest::newRow("trailing slash")
            << QStringLiteral("http://127.0.0.1:81/")
            << QStringLiteral("http://127.0.0.1:81/translate?api-version=3.0&from=en&to=zh-Hans");
    }

    void requestUrl()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, url);
        QCOMPARE(
            AzureEngine::requestUrl(endpoint, QStringLiteral("en"), QStringLiteral("zh-Hans")).toString(),
            url);
    }

    void badEndpointFailsTheCheck()
    {
        AzureEngine engine;
        EngineSettings s;
        s.endpoint = QStringLiteral("ftp://example.invalid");
        QVERIFY(engine.checkSettings(s).has_value());
        s.endpoint = QStringLiteral("https://example.invalid");
        QVERIFY(!engine.checkSettings(s).has_value());
    }

    void failedTlsHandshakeIsAnError()
    {
        // A plain TCP listener where TLS is expected: the handshake fails,
        // and the run sees an error, not a hang.
        FakeAzureServer server;
        AzureEngine engine;
        engine.setTransferTimeout(500ms);
        EngineSettings s = settingsFor(server);
        s.endpoint.replace(QStringLiteral("http:"), QStringLiteral("https:"));
        engine.setUp(s);
        const LineResult result = translateOne(engine, QStringLiteral("x"));
        QCOMPARE(result.status, LineResult::Status::Error);
    }
};

LUMACUE_TEST_MAIN(TestAzureEngine)
#include "tst_azureengine.moc"
