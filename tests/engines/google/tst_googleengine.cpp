// The Google Cloud Translation client and its language list against a
// stand-in service on 127.0.0.1.
#include "batchanswers.h"
#include "engines/google/googledescriptor.h"
#include "engines/google/googleengine.h"
#include "engines/google/googlelanguages.h"
#include "fakegoogleserver.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

// Characters a query must carry encoded: a + would read as a blank, a & as
// the next item.
const QString ApiKey = QStringLiteral("AIza-very/secret+key&x");

EngineSettings settingsFor(const FakeGoogleServer &server, const QString &from = QStringLiteral("en"),
    const QString &to = QStringLiteral("de"))
{
    EngineSettings s;
    s.fromCode = from;
    s.toCode = to;
    s.values.insert(GoogleEngine::KeySetting, ApiKey);
    s.values.insert(GoogleEngine::EndpointSetting, server.endpoint());
    return s;
}

// numbered(3) gives line0, line1, line2. A long stem builds long lines, each ending in its index.
QStringList numbered(int count, const QString &stem = QStringLiteral("line"))
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(stem + QString::number(i));
    return lines;
}

// The characters of a body as the service counts them.
qsizetype charactersOf(const QByteArray &body)
{
    // The body is decoded and its UTF-16 units are counted. A three-byte "€" counts 1, while an
    // emoji counts 2.
    return QString::fromUtf8(body).size();
}

// The body of a request of these texts from en to de, as plain text.
qsizetype plainBodyCharacters(const QStringList &texts)
{
    // This rebuilds the compact body the engine sends for plain text from en to de. QJsonObject
    // keeps its keys sorted, giving format, q, source, target, as in the bodies expected below.
    QJsonArray q;
    for (const QString &text : texts)
        q.append(text);
    return charactersOf(
        QJsonDocument(QJsonObject { { QStringLiteral("format"), QStringLiteral("text") },
                          { QStringLiteral("q"), q }, { QStringLiteral("source"), QStringLiteral("en") },
                          { QStringLiteral("target"), QStringLiteral("de") } })
            .toJson(QJsonDocument::Compact));
}

// count lines of x whose request body is exactly 30,000 characters plus extra.
QStringList linesFillingABody(int count, int extra)
{
    // Only the last line grows, by exactly the shortfall. Each added x adds one character to the
    // JSON, so the body ends at 30000 + extra. The short lines must start below that size.
    QStringList lines(count, QStringLiteral("x"));
    lines.last() += QString(30000 + extra - plainBodyCharacters(lines), u'x');
    return lines;
}

// Every request of the run, as the service's limits see them.
void verifyWithinLimits(const QList<FakeGoogleServer::Request> &requests)
{
    // Every request must have a body of at most 30000 characters, at most 128 texts, and at least
    // one text.
    for (const FakeGoogleServer::Request &request : requests) {
        QVERIFY2(
            charactersOf(request.body) <= 30000, qPrintable(QString::number(charactersOf(request.body))));
        QVERIFY(request.texts.size() <= 128);
        QVERIFY(!request.texts.isEmpty());
    }
}

quint16 closedPort()
{
    // The server listens on a free local port and then closes it, so a later connection to that
    // port is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestGoogleEngine : public QObject
{
    Q_OBJECT

private slots:
    void requestAsTheServiceExpects_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a source language") << QStringLiteral("en")
                                           << QByteArray("{\"format\":\"text\",\"q\":[\"It's \\\"Grüße\\\" "
                                                         "\\\\ ok\",\"tab\\there \xF0\x9F\x98\x80\"],"
                                                         "\"source\":\"en\",\"target\":\"de\"}");
        QTest::newRow("Detect leaves the source out")
            << QStringLiteral("auto")
            << QByteArray("{\"format\":\"text\",\"q\":[\"It's \\\"Grüße\\\" \\\\ ok\",\"tab\\there "
                          "\xF0\x9F\x98\x80\"],"
                          "\"target\":\"de\"}");
    }
    void requestAsTheServiceExpects()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, body);
        FakeGoogleServer server;
        GoogleEngine engine;
        QVERIFY(engine.setUp(settingsFor(server, from)).ok());
        const QStringList lines { QStringLiteral("It's \"Grüße\" \\ ok"),
            QStringLiteral("tab\there \U0001F600") };
        // The answers hold one result per line, in line order.
        const BatchAnswers answers = translateLines(engine, lines);

        // The stand-in answers with entities, as the service does.
        QCOMPARE(answers.texts(),
            QStringList({ QStringLiteral("[de] ") + lines[0], QStringLiteral("[de] ") + lines[1] }));
        // sentText keeps the line exactly as it was sent, tab and emoji included.
        QCOMPARE(answers.results.at(1).sentText, lines[1]);
        QCOMPARE(server.requests().size(), 1);
        const FakeGoogleServer::Request r = server.requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/language/translate/v2"));
        QCOMPARE(r.key, ApiKey);
        // The key rides in the query percent-encoded: '/' as %2F, '+' as %2B and '&' as %26.
        QCOMPARE(r.target, QByteArray("/language/translate/v2?key=AIza-very%2Fsecret%2Bkey%26x"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.body, body);
        // The count covers the lines, not the body. The first line is 17 UTF-16 units and the
        // second is 11, since its emoji counts 2, giving 28.
        QCOMPARE(engine.sentCharacters(), qint64(lines[0].size() + lines[1].size()));
        engine.release();
    }

    // An empty endpoint or requests-at-once value must pass; only the rows with a problem name
    // part of the message.
    void settingsCheck_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<QString>("problem"); // part of the message; empty: none
        QTest::newRow("fine") << QStringLiteral("de") << QString() << QStringLiteral("4") << QString();
        QTest::newRow("Detect is no target") << QStringLiteral("auto") << QString() << QString()
                                             << QStringLiteral("a language to translate into");
        QTest::newRow("no target") << QString() << QString() << QString()
                                   << QStringLiteral("a language to translate into");
        QTest::newRow("address not http")
            << QStringLiteral("de") << QStringLiteral("ftp://example.org") << QString()
            << QStringLiteral("The Google Cloud Translation address is not valid: ftp://example.org");
        // 17 lies outside the accepted 1 to 16.
        QTest::newRow("too many at once")
            << QStringLiteral("de") << QString() << QStringLiteral("17") << QStringLiteral("from 1 to 16");
    }
    void settingsCheck()
    {
        QFETCH(QString, to);
        QFETCH(QString, endpoint);
        QFETCH(QString, atOnce);
        QFETCH(QString, problem);
        EngineSettings settings;
        settings.fromCode = QStringLiteral("en");
        settings.toCode = to;
        settings.values.insert(GoogleEngine::KeySetting, ApiKey);
        settings.values.insert(GoogleEngine::EndpointSetting, endpoint);
        settings.values.insert(GoogleEngine::RequestsAtOnceSetting, atOnce);
        const std::optional<SettingsProblem> found = GoogleEngine().checkSettings(settings);
        // An empty problem means checkSettings must return nothing.
        QCOMPARE(found.has_value(), !problem.isEmpty());
        if (found)
            QVERIFY2(found->message.contains(problem), qPrintable(found->message));
        // With no endpoint given, the base address falls back to the public service.
        QCOMPARE(GoogleEngine::baseAddress(QString()), QStringLiteral("https://translation.googleapis.com"));
    }

    void batchesStayWithinTheServiceLimits_data()
    {
        // Worked counts for the last three rows. Ten lines of 2901 characters give about 29090
        // characters, so one request. With controls, each line is 2000 × 6 + 1 = 12001 characters,
        // and three lines pass 30000, so pairs. With &amp;, each line is 2000 × 5 + 1 = 10001
        // characters, and three lines pass 30000, so pairs again.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QList<int>>("requestSizes");

        // 128 texts is the most one request may carry, so 129 split as 128 and 1, and 300 as 128,
        // 128 and 44.
        QTest::newRow("128 texts: one request") << numbered(128) << false << QList<int> { 128 };
        QTest::newRow("129 texts: 128 and 1") << numbered(129) << false << QList<int> { 128, 1 };
        QTest::newRow("300 texts: 128, 128, 44") << numbered(300) << false << QList<int> { 128, 128, 44 };
        QTest::newRow("a body of exactly 30,000 characters: one request")
            << linesFillingABody(10, 0) << false << QList<int> { 10 };
        // One character over 30000 moves the last line into a request of its own.
        QTest::newRow("one character more: the last text goes alone")
            << linesFillingABody(10, 1) << false << QList<int> { 9, 1 };
        // Three bytes of UTF-8 each, one character each: 87,000 bytes fit.
        QTest::newRow("characters, not bytes")
            << numbered(10, QString(2900, QChar(0x20AC))) << false << QList<int> { 10 };
        // A control character takes six in JSON (\u0001).
        QTest::newRow("control characters counted as escaped")
            << numbered(8, QString(2000, QChar(0x01))) << false << QList<int> { 2, 2, 2, 2 };
        // "&" goes as "&amp;" when a request may go as HTML.
        QTest::newRow("escaping for tags counted")
            << numbered(10, QString(2000, u'&')) << true << QList<int> { 2, 2, 2, 2, 2 };
    }
    void batchesStayWithinTheServiceLimits()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, keepsTags);
        QFETCH(QList<int>, requestSizes);
        FakeGoogleServer server;
        GoogleEngine engine;
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, lines);

        QStringList expected;
        // Only U+0001 is removed, the one control character these rows use.
        for (const QString &line : lines) // controls but tab never come back
            expected.append(QStringLiteral("[de] ") + QString(line).remove(QChar(0x01)));
        // The texts must come back in line order, each once, across every request.
        QCOMPARE(answers.texts(), expected); // in order, each once
        verifyWithinLimits(server.requests());
        QList<int> sizes;
        for (const FakeGoogleServer::Request &request : server.requests())
            sizes.append(int(request.texts.size()));
        QCOMPARE(sizes, requestSizes);
        // Only the exact-fill row also checks that the single body reaches 30000, which shows the
        // limit itself is allowed.
        if (QByteArrayView(QTest::currentDataTag()).startsWith("a body of exactly"))
            QCOMPARE(charactersOf(server.requests().constFirst().body), 30000);
    }

    void lineTooLongForAnyRequest()
    {
        FakeGoogleServer server;
        GoogleEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        // 30000 characters of text alone, plus the JSON around them, exceed the body limit.
        const QString huge(30000, u'x');
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("a"), QStringLiteral("b"), huge, QStringLiteral("c") });

        // What fits goes and is kept; the run then ends on the line that cannot.
        QCOMPARE(answers.results.size(), 3);
        QCOMPARE(answers.results.at(1).text, QStringLiteral("[de] b"));
        QCOMPARE(answers.last().status, LineResult::Status::Error);
        QVERIFY2(answers.last().text.contains(QStringLiteral("too long")), qPrintable(answers.last().text));
        QCOMPARE(answers.last().sentText, huge);
        // A single request shows that the huge line is never sent.
        QCOMPARE(server.requests().size(), 1);
        verifyWithinLimits(server.requests());
    }

    void htmlOnlyWhereATagIsInside_data()
    {
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QStringList>("formats"); // per request
        QTest::newRow("tags kept: only the request with an inner tag")
            << true << QStringList { QStringLiteral("text"), QStringLiteral("html") };
        QTest::newRow("tags not kept: never")
            << false << QStringList { QStringLiteral("text"), QStringLiteral("text") };
    }
    void htmlOnlyWhereATagIsInside()
    {
        QFETCH(bool, keepsTags);
        QFETCH(QStringList, formats);
        FakeGoogleServer server;
        GoogleEngine engine;
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        QStringList lines = numbered(140);
        lines[135] = QStringLiteral("Tom & <i>Jerry</i> said \"hi\"");
        const BatchAnswers answers = translateLines(engine, lines);

        QCOMPARE(server.requests().size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(server.requests().at(i).json.value(QStringLiteral("format")).toString(), formats[i]);
        const QString sentLine = server.requests().at(1).texts.at(7);
        // When tags are kept, & goes as &amp; while the quotes stay as they are. Otherwise the
        // line is sent unchanged.
        QCOMPARE(sentLine, keepsTags ? QStringLiteral("Tom &amp; <i>Jerry</i> said \"hi\"") : lines[135]);
        // Either way the entities come back as the characters they stand for.
        QCOMPARE(answers.results.at(135).text, QStringLiteral("[de] Tom & <i>Jerry</i> said \"hi\""));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedText"); // a part of the last answer's text

        // The statuses are stored as int so the data column can hold them.
        const int translated = int(LineResult::Status::Translated);
        const int failed = int(LineResult::Status::Failed);
        const int error = int(LineResult::Status::Error);
        // &#39; becomes ', &#233; becomes é, and the named entities become their characters.
        QTest::newRow("entities decoded")
            << 200
            << QByteArray("{\"data\":{\"translations\":[{\"translatedText\":\"a\"},{\"translatedText\":"
                          "\"It&#39;s &quot;x&quot; &amp; &lt;y&gt; &#233;\"}]}}")
            << translated << QStringLiteral("It's \"x\" & <y> \u00e9");
        // Both the CRLF in "a\r\nb" and the &#10; in "c&#10;d" become one blank; the last answer's
        // "c d" is checked.
        QTest::newRow("line break in a translation becomes a blank")
            << 200
            << QByteArray(
                   "{\"data\":{\"translations\":[{\"translatedText\":\"a\\r\\nb\"},{\"translatedText\":"
                   "\"c&#10;d\"}]}}")
            << translated << QStringLiteral("c d");
        // One translation for two lines ends the batch as Error, with the count in the message.
        QTest::newRow("fewer translations than lines")
            << 200 << QByteArray("{\"data\":{\"translations\":[{\"translatedText\":\"a\"}]}}") << error
            << QStringLiteral("answered 1 translations for 2 lines.");
        // A body that is not JSON gives Failed rather than Error, and the message quotes the body.
        QTest::newRow("not the service's object")
            << 200 << QByteArray("<html>busy</html>") << failed << QStringLiteral("<html>busy</html>");
        // An empty expected text always matches, so this row checks only the status.
        QTest::newRow("text not a string")
            << 200
            << QByteArray("{\"data\":{\"translations\":[{\"translatedText\":1},{\"translatedText\":\"b\"}]}}")
            << failed << QString();
        QTest::newRow("400 names the service's message")
            << 400 << FakeGoogleServer::failure(400, QStringLiteral("Invalid Value")).body << error
            << QStringLiteral("HTTP status 400 (Failed): Invalid Value");
        QTest::newRow("400 of a key the service does not know")
            << 400
            << FakeGoogleServer::failure(
                   400, QStringLiteral("API key not valid. Please pass a valid API key."))
                   .body
            << error << QStringLiteral("API key not valid");
        QTest::newRow("403 of an API not enabled")
            << 403
            << FakeGoogleServer::failure(
                   403, QStringLiteral("Cloud Translation API has not been used in project 1"))
                   .body
            << error << QStringLiteral("HTTP status 403 (Failed): Cloud Translation API has not been used");
        QTest::newRow("403 daily limit: the quota is used up")
            << 403 << FakeGoogleServer::failure(403, QStringLiteral("Daily Limit Exceeded")).body << error
            << QStringLiteral("the Google Cloud Translation quota for today is used up");
        QTest::newRow("redirect not followed")
            << 302 << QByteArray() << error << QStringLiteral("Redirects are not followed");
        // \xff is not a valid UTF-8 byte.
        QTest::newRow("not UTF-8") << 200
                                   << QByteArray(
                                          "{\"data\":{\"translations\":[{\"translatedText\":\"\xff\"}]}}")
                                   << error << QStringLiteral("not valid UTF-8");
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);
        FakeGoogleServer server;
        // The handler uses the row's values by reference. It runs inside translateLines, while
        // they are still in scope.
        server.setHandler([&](const FakeGoogleServer::Request &) {
            return FakeGoogleServer::Response { status, body };
        });
        GoogleEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one"), QStringLiteral("two") });
        QCOMPARE(int(answers.last().status), expectedStatus);
        QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        // An error is an answer of the service: it is not asked again.
        QCOMPARE(server.requests().size(), 1);
    }

    // The per-minute quota comes as 403 and passes as a 429 does; the daily
    // one does not pass today.
    void quotaAnswers_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // the answers before the service translates
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<QString>("expectedText"); // empty: translated; else part of the error
        const QString userLimit = QStringLiteral("User Rate Limit Exceeded");
        // Two 403s, then the standard answer, make three requests.
        QTest::newRow("403 user rate limit waited out")
            << QList<int> { 403, 403 } << userLimit << 3 << QString();
        QTest::newRow("429 waited out")
            << QList<int> { 429, 429 } << QStringLiteral("Too Many Requests") << 3 << QString();
        // Six 403s in a row: the row expects six requests and then the error.
        QTest::newRow("403 user rate limit to the last try") << QList<int>(
            6, 403) << userLimit << 6 << QStringLiteral("HTTP status 403 (Failed): User Rate Limit Exceeded");
        // The daily limit gets a single request and no retry.
        QTest::newRow("403 daily limit not asked again")
            << QList<int>(6, 403) << QStringLiteral("Daily Limit Exceeded") << 1
            << QStringLiteral("Google Cloud Translation (HTTP 403): the Google Cloud Translation quota for "
                              "today is used up");
    }
    void quotaAnswers()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, message);
        QFETCH(int, expectedRequests);
        QFETCH(QString, expectedText);
        FakeGoogleServer server;
        // answered counts the failures handed out so far and lives in the mutable lambda. Once the
        // listed statuses are used up, the standard translation follows.
        server.setHandler([&, answered = 0](const FakeGoogleServer::Request &request) mutable {
            if (answered >= statuses.size())
                return FakeGoogleServer::standard(request);
            return FakeGoogleServer::failure(statuses.at(answered++), message);
        });
        GoogleEngine engine;
        // A 1 ms retry unit keeps the waits of these rows short.
        engine.setRetrySecond(1ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        QCOMPARE(server.requests().size(), expectedRequests);
        if (expectedText.isEmpty()) {
            QCOMPARE(answers.texts(), QStringList { QStringLiteral("[de] one") });
            // statusTexts must end empty after holding at least one wait message.
            QCOMPARE(answers.statusTexts.constLast(), QString()); // the wait's text is gone
            QVERIFY(answers.statusTexts.size() > 1); // and there was one
        } else {
            QCOMPARE(answers.last().status, LineResult::Status::Error);
            QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        }
    }

    // The rows come from the shared batch answers: a list of troubles, the expected request count,
    // whether the line is translated, and part of the error.
    void serverTroubleIsRetried_data() { addServerTroubleRows(); }
    void serverTroubleIsRetried()
    {
        QFETCH(QList<int>, troubles);
        QFETCH(int, expectedRequests);
        QFETCH(bool, translated);
        QFETCH(QString, expectedText);
        FakeGoogleServer server;
        server.setHandler([&, answered = 0](const FakeGoogleServer::Request &request) mutable {
            if (answered >= troubles.size())
                return FakeGoogleServer::standard(request);
            const int trouble = troubles.at(answered++);
            FakeGoogleServer::Response response
                = FakeGoogleServer::failure(trouble, QStringLiteral("Backend Error"));
            // ClosedConnection and CutAnswer are troubles that are not statuses; every other value
            // is used as the failure's HTTP status.
            if (trouble == ClosedConnection)
                response.drop = true;
            if (trouble == CutAnswer)
                response = { 200, FakeGoogleServer::standard(request).body, false, true };
            return response;
        });
        GoogleEngine engine;
        engine.setRetrySecond(1ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        QCOMPARE(server.requests().size(), expectedRequests);
        if (translated) {
            QCOMPARE(answers.texts(), QStringList { QStringLiteral("[de] one") });
        } else {
            QCOMPARE(answers.last().status, LineResult::Status::Error);
            QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        }
    }

    // The key goes in the address: whatever quotes the address or the
    // answer, the key never shows.
    void keyNeverShown()
    {
        FakeGoogleServer server;
        // The message quotes the target and the key, so the engine must hide the key in both its
        // raw and percent-encoded forms.
        server.setHandler([](const FakeGoogleServer::Request &request) {
            return FakeGoogleServer::failure(400,
                QStringLiteral("Bad request to ") + QString::fromUtf8(request.target)
                    + QStringLiteral(" with key ") + request.key);
        });
        GoogleEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        QCOMPARE(answers.last().status, LineResult::Status::Error);
        const QString text = answers.last().text;
        QVERIFY2(
            text.contains(QStringLiteral("Bad request to /language/translate/v2?key=")), qPrintable(text));
        QVERIFY2(
            !text.contains(ApiKey) && !text.contains(QStringLiteral("AIza-very%2Fsecret")), qPrintable(text));

        // The languages' failures quote no key either.
        GoogleLanguageList list;
        // The language list meets the same handler, so its GET gets the same 400.
        QSignalSpy failed(&list, &GoogleLanguageList::languagesFailed);
        list.fetchLanguages(server.endpoint(), ApiKey);
        QVERIFY(failed.wait(10000));
        const QString message = failed.constFirst().constFirst().toString();
        QVERIFY2(message.contains(QStringLiteral("HTTP status 400")), qPrintable(message));
        QVERIFY2(!message.contains(ApiKey) && !message.contains(QStringLiteral("AIza-very%2Fsecret")),
            qPrintable(message));
    }

    void stopDuringAWaitCancels()
    {
        FakeGoogleServer server;
        server.setHandler([](const FakeGoogleServer::Request &) {
            return FakeGoogleServer::failure(403, QStringLiteral("User Rate Limit Exceeded"));
        });
        GoogleEngine engine;
        // A 10 s retry means stop() lands during the wait. The callback given to translateLines
        // calls it.
        engine.setRetrySecond(10s);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("one") }, [&](BatchAnswers &) { engine.stop(); });
        // The single line ends as Cancelled, and the second request never goes out.
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.last().status, LineResult::Status::Cancelled);
        QCOMPARE(server.requests().size(), 1);
    }

    void languagesFromTheService()
    {
        FakeGoogleServer server;
        GoogleLanguageList list;
        QSignalSpy fetched(&list, &GoogleLanguageList::languagesFetched);
        list.fetchLanguages(server.endpoint(), ApiKey);
        QVERIFY(fetched.wait(10000));
        const GoogleLanguages languages = fetched.constFirst().constFirst().value<GoogleLanguages>();
        QCOMPARE(languages.entries(),
            QStringList({ QStringLiteral("Detect [auto]"), QStringLiteral("Chinese (Traditional) [zh-TW]"),
                QStringLiteral("English [en]"), QStringLiteral("German [de]"),
                QStringLiteral("Stand-in test [xx]") }));
        QCOMPARE(server.requests().size(), 1);
        const FakeGoogleServer::Request request = server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/language/translate/v2/languages"));
        // target=en asks for the language names in English.
        QVERIFY2(request.target.contains("target=en"), request.target.constData());
        QCOMPARE(request.key, ApiKey);

        // Asked once a session: the list comes from memory, and still
        // through the signal.
        list.fetchLanguages(server.endpoint() + QStringLiteral("/"), ApiKey);
        // The second fetch, with a trailing slash on the endpoint, makes no new request: the list
        // comes from the session kept for that address.
        QVERIFY(fetched.wait(10000));
        QCOMPARE(server.requests().size(), 1);
    }

    void builtInTableWhenTheServiceCannotSay_data()
    {
        QTest::addColumn<int>("answer"); // 0: nobody listens; else a status
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("nobody listens")
            << 0 << QByteArray() << QStringLiteral("Cannot reach Google Cloud Translation");
        QTest::newRow("key refused")
            << 403
            << FakeGoogleServer::failure(403, QStringLiteral("The request is missing a valid API key.")).body
            << QStringLiteral("HTTP status 403 (Failed): The request is missing a valid API key.");
        QTest::newRow("no list") << 200 << QByteArray("{\"data\":{}}")
                                 << QStringLiteral("sent no list of languages");
        // One code that a query could not carry rejects the whole list.
        QTest::newRow("a code no request could carry")
            << 200
            << QByteArray("{\"data\":{\"languages\":[{\"language\":\"en&x=1\",\"name\":\"English\"}]}}")
            << QStringLiteral("sent no list of languages");
    }
    void builtInTableWhenTheServiceCannotSay()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeGoogleServer server;
        server.setHandler([&](const FakeGoogleServer::Request &) {
            return FakeGoogleServer::Response { answer, body };
        });
        const QString endpoint
            = answer == 0 ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort()) : server.endpoint();
        GoogleLanguageList list;
        QSignalSpy failed(&list, &GoogleLanguageList::languagesFailed);
        QSignalSpy fetched(&list, &GoogleLanguageList::languagesFetched);
        list.fetchLanguages(endpoint, ApiKey);
        QVERIFY(failed.wait(10000));
        QVERIFY2(failed.constFirst().constFirst().toString().contains(message),
            qPrintable(failed.constFirst().constFirst().toString()));
        QCOMPARE(fetched.size(), 0);
        // A failed fetch stores no session list for that endpoint.
        QVERIFY(!GoogleLanguages::session(endpoint));

        // The pickers keep the built-in table, which the descriptor offers.
        const QStringList &entries = *googleEngineDescriptor().languages.entries;
        QCOMPARE(entries, GoogleLanguages::builtIn().entries());
        QCOMPARE(entries.constFirst(), QStringLiteral("Detect [auto]"));
        for (const char *entry : { "English [en]", "German [de]", "Chinese (Simplified) [zh-CN]",
                 "Chinese (Traditional) [zh-TW]", "Turkish [tr]", "Hebrew [he]" })
            QVERIFY2(entries.contains(QLatin1String(entry)), entry);
        // removeDuplicates returns how many entries it removed, so 0 means each entry appears
        // once.
        QStringList once = entries;
        QCOMPARE(once.removeDuplicates(), 0);
    }

    void descriptorNamesTheSettings()
    {
        const EngineDescriptor &google = googleEngineDescriptor();
        QCOMPARE(google.id, QStringLiteral("google"));
        const EngineSettingDeclaration *key = google.setting(GoogleEngine::KeySetting);
        // The key is secret and required, and has no command-line option; it comes from the
        // environment variable checked next.
        QVERIFY(key && key->secret && key->required && key->optionName.isEmpty());
        QCOMPARE(key->environmentVariable, QStringLiteral("LUMACUE_GOOGLE_KEY"));
        const EngineSettingDeclaration *endpoint = google.setting(GoogleEngine::EndpointSetting);
        QVERIFY(endpoint && endpoint->address);
        QCOMPARE(endpoint->optionName, QStringLiteral("endpoint"));
        QCOMPARE(google.setting(GoogleEngine::RequestsAtOnceSetting)->optionName, QStringLiteral("parallel"));
        QCOMPARE(google.requestsAtOnceKey, GoogleEngine::RequestsAtOnceSetting);
        const QStringList &entries = *google.languages.entries;
        // The descriptor's default from and to codes must both appear in its language entries.
        QVERIFY(entries.contains(QStringLiteral("English [") + google.languages.defaultFromCode + u']'));
        QVERIFY(entries.contains(QStringLiteral("German [") + google.languages.defaultToCode + u']'));
    }
};

// This expands to the test's main function for this class.
LUMACUE_TEST_MAIN(TestGoogleEngine)
#include "tst_googleengine.moc"
