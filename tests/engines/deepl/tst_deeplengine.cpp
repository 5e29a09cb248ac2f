// The DeepL client against a stand-in service on 127.0.0.1.
#include "batchanswers.h"
#include "engines/deepl/deepldescriptor.h"
#include "engines/deepl/deeplengine.h"
#include "engines/deepl/deepllanguages.h"
#include "fakedeeplserver.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// Ends in ":fx", but every test sets an endpoint, and a set endpoint wins over the key's plan (see
// baseAddress).
const QString ApiKey = QStringLiteral("0123abcd-very-secret:fx");

// English to German unless told otherwise; formality is inserted only when given, so an empty one
// leaves the setting absent.
EngineSettings settingsFor(const FakeDeepLServer &server, const QString &from = QStringLiteral("EN"),
    const QString &to = QStringLiteral("DE"), const QString &formality = QString())
{
    EngineSettings s;
    s.fromCode = from;
    s.toCode = to;
    s.values.insert(DeepLEngine::KeySetting, ApiKey);
    s.values.insert(DeepLEngine::EndpointSetting, server.endpoint());
    if (!formality.isEmpty())
        s.values.insert(DeepLEngine::FormalitySetting, formality);
    return s;
}

// numbered(3) gives line0, line1, line2; a long stem makes each line that long plus its number.
QStringList numbered(int count, const QString &stem = QStringLiteral("line"))
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(stem + QString::number(i));
    return lines;
}

// Every request of the run, as the service's limits see them.
void verifyWithinLimits(const QList<FakeDeepLServer::Request> &requests)
{
    for (const FakeDeepLServer::Request &request : requests) {
        // 128 * 1024 is 131,072 bytes, the cap the batch rows below are measured against.
        QVERIFY2(request.body.size() <= 128 * 1024, qPrintable(QString::number(request.body.size())));
        QVERIFY(request.texts.size() <= 50);
        QVERIFY(!request.texts.isEmpty());
    }
}

} // namespace

class TestDeepLEngine : public QObject
{
    Q_OBJECT

private slots:
    // One request of two lines checks method, path, headers, the exact body and the character
    // count together.
    void requestAsTheServiceExpects()
    {
        FakeDeepLServer server;
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        // Quotes, a backslash, a tab, non-ASCII letters and an emoji beyond the Basic Multilingual
        // Plane exercise the JSON encoding.
        const QStringList lines { QStringLiteral("It's \"Grüße\" \\ ok"),
            QStringLiteral("tab\there \U0001F600") };
        const BatchAnswers answers = translateLines(engine, lines);

        QCOMPARE(answers.texts(),
            QStringList({ QStringLiteral("[DE] ") + lines[0], QStringLiteral("[DE] ") + lines[1] }));
        QCOMPARE(answers.results.at(1).sentText, lines[1]);
        QCOMPARE(server.requests().size(), 1);
        const FakeDeepLServer::Request r = server.requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/v2/translate"));
        QCOMPARE(r.headers.value("authorization"), QByteArray("DeepL-Auth-Key ") + ApiKey.toUtf8());
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        // Compared byte for byte: quote and backslash escaped, tab as \t, the accented letters and
        // the emoji as raw UTF-8, and the keys in this order.
        QCOMPARE(r.body,
            QByteArray(
                "{\"source_lang\":\"EN\",\"target_lang\":\"DE\",\"text\":[\"It's \\\"Grüße\\\" \\\\ ok\","
                "\"tab\\there \xF0\x9F\x98\x80\"]}"));
        // Counted in QString units: 17 for the first line and 11 for the second, where the emoji
        // takes two, 28 in all.
        QCOMPARE(engine.sentCharacters(), qint64(lines[0].size() + lines[1].size()));
        engine.release();
    }

    void baseAddress_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The plan comes from the trimmed key ending in ":fx"; a set endpoint is trimmed, loses
        // its trailing slash and overrides the key.
        QTest::newRow("free plan key")
            << QString() << QStringLiteral("abc:fx") << QStringLiteral("https://api-free.deepl.com");
        QTest::newRow("free plan key with a blank after it")
            << QString() << QStringLiteral("abc:fx \n") << QStringLiteral("https://api-free.deepl.com");
        QTest::newRow("paid plan key")
            << QString() << QStringLiteral("abc") << QStringLiteral("https://api.deepl.com");
        QTest::newRow(":fx inside a key is no free key")
            << QString() << QStringLiteral("a:fxb") << QStringLiteral("https://api.deepl.com");
        QTest::newRow("endpoint wins, slash dropped")
            << QStringLiteral(" http://127.0.0.1:9/ ") << QStringLiteral("abc:fx")
            << QStringLiteral("http://127.0.0.1:9");
    }
    void baseAddress()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // A static call: no engine or server is needed to work out the address.
        QCOMPARE(DeepLEngine::baseAddress(endpoint, key), expected);
    }

    void languageFields_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("formality");
        QTest::addColumn<QJsonObject>("expected"); // every field but "text"

        // Builds the JSON object a row expects from name and value pairs.
        const auto fields = [](std::initializer_list<std::pair<const char *, const char *>> pairs) {
            QJsonObject o;
            for (const auto &[name, value] : pairs)
                o.insert(QLatin1String(name), QLatin1String(value));
            return o;
        };
        // auto leaves the source to the service, so no source_lang goes out at all.
        QTest::newRow("detect leaves source_lang out") << QStringLiteral("auto") << QStringLiteral("DE")
                                                       << QString() << fields({ { "target_lang", "DE" } });
        QTest::newRow("a source variant goes as its language")
            << QStringLiteral("EN-GB") << QStringLiteral("DE") << QString()
            << fields({ { "source_lang", "EN" }, { "target_lang", "DE" } });
        // pt-br is sent upper-case, as PT-BR.
        QTest::newRow("target variants as DeepL names them")
            << QStringLiteral("DE") << QStringLiteral("pt-br") << QString()
            << fields({ { "source_lang", "DE" }, { "target_lang", "PT-BR" } });
        QTest::newRow("Latin American Spanish")
            << QStringLiteral("EN") << QStringLiteral("ES-419") << QStringLiteral("less")
            << fields({ { "source_lang", "EN" }, { "target_lang", "ES-419" }, { "formality", "less" } });
        QTest::newRow("formality where the language has it")
            << QStringLiteral("EN") << QStringLiteral("DE") << QStringLiteral("more")
            << fields({ { "source_lang", "EN" }, { "target_lang", "DE" }, { "formality", "more" } });
        // EN-GB has no formality, so the "more" setting is dropped instead of sent.
        QTest::newRow("no formality where the language has none")
            << QStringLiteral("DE") << QStringLiteral("EN-GB") << QStringLiteral("more")
            << fields({ { "source_lang", "DE" }, { "target_lang", "EN-GB" } });
        // default means no formality field, not a field with that value.
        QTest::newRow("default formality is not sent")
            << QStringLiteral("EN") << QStringLiteral("DE") << QStringLiteral("default")
            << fields({ { "source_lang", "EN" }, { "target_lang", "DE" } });
    }
    // Each row sends the single line Hello and compares every other field of the body.
    void languageFields()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, formality);
        QFETCH(QJsonObject, expected);
        FakeDeepLServer server;
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server, from, to, formality)).ok());
        translateLines(engine, { QStringLiteral("Hello") });
        QCOMPARE(server.requests().size(), 1);
        QJsonObject sent = server.requests().constFirst().json;
        // take removes text, leaving only the fields the row lists for the whole-object compare.
        QCOMPARE(sent.take(QStringLiteral("text")).toArray(), QJsonArray { QStringLiteral("Hello") });
        QCOMPARE(sent, expected);
    }

    void settingsCheck_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("formality");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<QString>("problem"); // a part of the message; empty: none
        QTest::addColumn<QString>("field");
        const QString de = QStringLiteral("DE");
        // 16 is the top of the allowed range for requests at once, so it still passes.
        QTest::newRow("fine") << de << QStringLiteral("less") << QString() << QStringLiteral("16")
                              << QString() << QString();
        // Detect cannot be a target; this problem names no field, hence the empty key.
        QTest::newRow("Detect as To") << QStringLiteral("auto") << QString() << QString() << QString()
                                      << QStringLiteral("choose one under To") << QString();
        QTest::newRow("unknown formality") << de << QStringLiteral("casual") << QString() << QString()
                                           << QStringLiteral("not casual.") << DeepLEngine::FormalitySetting;
        // A file: URL is refused as the endpoint, and the endpoint field is named.
        QTest::newRow("address not http")
            << de << QString() << QStringLiteral("file:///etc/passwd") << QString()
            << QStringLiteral("address is not valid") << DeepLEngine::EndpointSetting;
        // Even a loopback http address is refused once it carries a query.
        QTest::newRow("address with a query that would change the request")
            << de << QString() << QStringLiteral("http://127.0.0.1:9/?target_lang=EN") << QString()
            << QStringLiteral("address is not valid") << DeepLEngine::EndpointSetting;
        const QString atOnceProblem = QStringLiteral("Requests at once must be a whole number from 1 to 16.");
        // 0, 17 and 2x all fail the same check and get the same message.
        QTest::newRow("no requests at once") << de << QString() << QString() << QStringLiteral("0")
                                             << atOnceProblem << DeepLEngine::RequestsAtOnceSetting;
        QTest::newRow("too many requests at once") << de << QString() << QString() << QStringLiteral("17")
                                                   << atOnceProblem << DeepLEngine::RequestsAtOnceSetting;
        QTest::newRow("requests at once not a number") << de << QString() << QString() << QStringLiteral("2x")
                                                       << atOnceProblem << DeepLEngine::RequestsAtOnceSetting;
    }
    // The four values go in as written, empty ones included, so each row brings out one problem.
    void settingsCheck()
    {
        QFETCH(QString, to);
        QFETCH(QString, formality);
        QFETCH(QString, endpoint);
        QFETCH(QString, atOnce);
        QFETCH(QString, problem);
        QFETCH(QString, field);
        EngineSettings s;
        s.fromCode = QStringLiteral("EN");
        s.toCode = to;
        s.values.insert(DeepLEngine::KeySetting, ApiKey);
        s.values.insert(DeepLEngine::FormalitySetting, formality);
        s.values.insert(DeepLEngine::EndpointSetting, endpoint);
        s.values.insert(DeepLEngine::RequestsAtOnceSetting, atOnce);
        // The check runs on a fresh engine, with no setUp before it.
        const std::optional<SettingsProblem> found = DeepLEngine().checkSettings(s);
        // An empty problem means the settings must pass.
        QCOMPARE(found.has_value(), !problem.isEmpty());
        if (found) {
            QVERIFY2(found->message.contains(problem), qPrintable(found->message));
            QCOMPARE(found->fieldKey, field);
        }
    }

    void batchesStayWithinTheServiceLimits_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QList<int>>("requestSizes");

        // The count cap alone: 120 short lines fill two requests of 50 and leave 20.
        QTest::newRow("120 short lines: 50, 50, 20") << numbered(120) << false << QList<int> { 50, 50, 20 };
        // 3 bytes of UTF-8 each: 16 lines of 3,000 characters are 144,000 bytes.
        QTest::newRow("long lines cut by bytes, not by count")
            << numbered(16, QString(3000, QChar(0x20AC))) << false << QList<int> { 14, 2 };
        // A control character takes six bytes in JSON (\u0001).
        QTest::newRow("control characters counted as escaped")
            << numbered(8, QString(5000, QChar(0x01))) << false << QList<int> { 4, 4 };
        // "&" goes as "&amp;" when a request may go as HTML.
        QTest::newRow("escaping for tags counted")
            << numbered(10, QString(6000, u'&')) << true << QList<int> { 4, 4, 2 };
    }
    void batchesStayWithinTheServiceLimits()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, keepsTags);
        QFETCH(QList<int>, requestSizes);
        FakeDeepLServer server;
        DeepLEngine engine;
        // With tags kept, each ampersand is sized as &amp;, which is what splits that row into 4,
        // 4 and 2.
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, lines);

        QStringList expected;
        for (const QString &line : lines) // controls but tab never come back
            expected.append(QStringLiteral("[DE] ") + QString(line).remove(QChar(0x01)));
        QCOMPARE(answers.texts(), expected); // in order, each once
        // Checks every request against 131,072 bytes and one to 50 texts.
        verifyWithinLimits(server.requests());
        QList<int> sizes;
        for (const FakeDeepLServer::Request &request : server.requests())
            sizes.append(int(request.texts.size()));
        // The exact split, request by request, in the order sent.
        QCOMPARE(sizes, requestSizes);
    }

    void lineTooLongForAnyRequest()
    {
        FakeDeepLServer server;
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const QString huge(50000, QChar(0x20AC)); // 150,000 bytes of UTF-8
        // a and b fit one request; the huge line cannot fit any, so c is never reached.
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("a"), QStringLiteral("b"), huge, QStringLiteral("c") });

        // What fits goes and is kept; the run then ends on the line that cannot.
        QCOMPARE(answers.results.size(), 3);
        // Index 1 is b, answered normally from the one request that went out.
        QCOMPARE(answers.results.at(1).text, QStringLiteral("[DE] b"));
        // The third result is the huge line's error, and it keeps the refused text as sentText.
        QCOMPARE(answers.last().status, LineResult::Status::Error);
        QVERIFY(answers.last().text.contains(QStringLiteral("too long")));
        QCOMPARE(answers.last().sentText, huge);
        // Only the request holding a and b was sent.
        QCOMPARE(server.requests().size(), 1);
        verifyWithinLimits(server.requests());
    }

    void tagHandlingOnlyWhereTagsAreInside_data()
    {
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QList<bool>>("html"); // per request
        QTest::newRow("tags kept: only the request with an inner tag") << true << QList<bool> { false, true };
        QTest::newRow("tags not kept: never") << false << QList<bool> { false, false };
    }
    void tagHandlingOnlyWhereTagsAreInside()
    {
        QFETCH(bool, keepsTags);
        QFETCH(QList<bool>, html);
        FakeDeepLServer server;
        server.setHandler([](const FakeDeepLServer::Request &request) {
            // Translated as the service does: markup kept, entities as sent.
            QStringList translations;
            for (const QString &text : request.texts)
                translations.append(QStringLiteral("[DE] ") + text);
            return FakeDeepLServer::translated(translations);
        });
        DeepLEngine engine;
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        QStringList lines = numbered(60);
        lines[55] = QStringLiteral("Tom & <i>Jerry</i>");
        const BatchAnswers answers = translateLines(engine, lines);

        QCOMPARE(server.requests().size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject sent = server.requests().at(i).json;
            // The first request has no tags, so it never asks for HTML handling, even with tags
            // kept.
            QCOMPARE(sent.contains(QStringLiteral("tag_handling")), html[i]);
            if (html[i])
                QCOMPARE(sent.value(QStringLiteral("tag_handling")).toString(), QStringLiteral("html"));
        }
        const QString sentLine = server.requests().at(1).texts.at(5);
        // With tags kept, the & is escaped for HTML; without, the line goes exactly as written.
        QCOMPARE(sentLine, keepsTags ? QStringLiteral("Tom &amp; <i>Jerry</i>") : lines[55]);
        // Entities come back as the characters they stand for.
        QCOMPARE(answers.results.at(55).text, QStringLiteral("[DE] Tom & <i>Jerry</i>"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedText"); // a part of the last answer's text

        // Statuses travel as ints in the data rows.
        const int translated = int(LineResult::Status::Translated);
        const int failed = int(LineResult::Status::Failed);
        const int error = int(LineResult::Status::Error);
        // The last answer is the second line's, so "c\nd" must read "c d".
        QTest::newRow("line break in a translation becomes a blank")
            << 200 << QByteArray("{\"translations\":[{\"text\":\"a\\r\\nb\"},{\"text\":\"c\\nd\"}]}")
            << translated << QStringLiteral("c d");
        // A translation count that does not match the lines sent is an error, whether too few or
        // too many.
        QTest::newRow("fewer translations than lines")
            << 200 << QByteArray("{\"translations\":[{\"text\":\"a\"}]}") << error
            << QStringLiteral("DeepL answered 1 translations for 2 lines.");
        QTest::newRow("more translations than lines")
            << 200 << QByteArray("{\"translations\":[{\"text\":\"a\"},{\"text\":\"b\"},{\"text\":\"c\"}]}")
            << error << QStringLiteral("DeepL answered 3 translations for 2 lines.");
        // A body that is not the service's JSON is Failed, and the body itself shows in the text.
        QTest::newRow("not the service's object")
            << 200 << QByteArray("<html>busy</html>") << failed << QStringLiteral("<html>busy</html>");
        // The empty expected text matches any message; only the Failed status is really checked.
        QTest::newRow("text not a string")
            << 200 << QByteArray("{\"translations\":[{\"text\":1},{\"text\":\"b\"}]}") << failed << QString();
        QTest::newRow("key refused") << 403 << QByteArray("{\"message\":\"Forbidden\"}") << error
                                     << QStringLiteral("DeepL refused the key");
        QTest::newRow("quota used up")
            << 456 << QByteArray("{\"message\":\"Quota exceeded\"}") << error
            << QStringLiteral("the DeepL quota for this billing period is used up");
        QTest::newRow("bad request names the service's message")
            << 400 << QByteArray("{\"message\":\"Value for 'target_lang' not supported.\"}") << error
            << QStringLiteral("HTTP status 400 (Failed): Value for 'target_lang' not supported.");
        // The handler adds a Location header for this row, yet no second request is made.
        QTest::newRow("redirect not followed")
            << 302 << QByteArray() << error << QStringLiteral("Redirects are not followed");
        // A lone 0xFF byte can never occur in UTF-8, so the answer is an error.
        QTest::newRow("not UTF-8") << 200 << QByteArray("{\"translations\":[{\"text\":\"\xff\"}]}") << error
                                   << QStringLiteral("not valid UTF-8");
    }
    // Two lines, one request; the row's status and body answer it.
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);
        FakeDeepLServer server;
        server.setHandler([&](const FakeDeepLServer::Request &) {
            FakeDeepLServer::Response response { status, body };
            if (status == 302)
                response.headers.append({ QByteArray("Location"), QByteArray("http://elsewhere.invalid/") });
            return response;
        });
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one"), QStringLiteral("two") });
        QCOMPARE(int(answers.last().status), expectedStatus);
        QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        QCOMPARE(server.requests().size(), 1); // none of these is sent again
    }

    void compressedAnswerPastTheLimitSaysSo()
    {
        // A megabyte of blanks, deflated to a few kilobytes on the wire: far
        // past what a one-line request's answer may take once unpacked.
        FakeDeepLServer server;
        server.setHandler([](const FakeDeepLServer::Request &request) {
            if (!request.target.startsWith("/v2/translate"))
                return FakeDeepLServer::standard(request);
            // One translation of 1,048,576 blanks.
            FakeDeepLServer::Response response = FakeDeepLServer::translated({ QString(1024 * 1024, u' ') });
            // qCompress puts a 4-byte length before its zlib stream; dropping it leaves the stream
            // that Content-Encoding deflate names.
            response.body = qCompress(response.body, 9).mid(4);
            response.headers = { { "Content-Encoding", "deflate" } };
            return response;
        });
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        // A single result: the error is given at once, with no retry.
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.last().status, LineResult::Status::Error);
        QVERIFY2(answers.last().text.startsWith(
                     QStringLiteral("DeepL sent a compressed answer that does not unpack within %1 bytes.")
                         .arg(ServiceRequest::answerLimitFor(3))),
            qPrintable(answers.last().text));
    }

    void keyNeverShown()
    {
        FakeDeepLServer server;
        server.setHandler([](const FakeDeepLServer::Request &request) {
            // mid(15) drops "DeepL-Auth-Key ", so the service's message echoes the bare key back.
            return FakeDeepLServer::failure(400, "bad key " + request.headers.value("authorization").mid(15));
        });
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const LineResult result = translateLines(engine, { QStringLiteral("one") }).last();
        QCOMPARE(result.status, LineResult::Status::Error);
        // The key must not reach the line's text, even though the service quoted it.
        QVERIFY2(!result.text.contains(QStringLiteral("very-secret")), qPrintable(result.text));
        // Where the key stood, eight asterisks must appear.
        QVERIFY(result.text.contains(QStringLiteral("bad key ********")));
    }

    void sentAgain_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // the service's answers, in order, before a 200
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedText");

        const int translated = int(LineResult::Status::Translated);
        const int error = int(LineResult::Status::Error);
        // No Retry-After: two 429s are waited out and the third try, 3 requests in all, is
        // translated.
        QTest::newRow("429 waited out")
            << QList<int> { 429, 429 } << QByteArray() << 3 << translated << QStringLiteral("[DE] one");
        // 529 is retried like 429, here after the one second that Retry-After asks for.
        QTest::newRow("529 waited out")
            << QList<int> { 529 } << QByteArray("1") << 2 << translated << QStringLiteral("[DE] one");
        // Six 429s use up the tries: the sixth request's failure becomes the answer.
        QTest::newRow("429 to the last try")
            << QList<int>(6, 429) << QByteArray("0") << 6 << error << QStringLiteral("HTTP status 429");
        // 120 seconds is past what the engine will wait, so it gives up without a second request.
        QTest::newRow("429 asking for longer than the budget")
            << QList<int> { 429 } << QByteArray("120") << 1 << error
            << QStringLiteral("asked to wait 2 minutes");
    }
    // The handler answers the row's failure statuses in order, then translates normally.
    void sentAgain()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, expectedRequests);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);
        FakeDeepLServer server;
        // answered lives inside the lambda the server keeps, counting the failures handed out so
        // far; mutable lets it change between calls.
        server.setHandler([&, answered = 0](const FakeDeepLServer::Request &request) mutable {
            if (answered < statuses.size()) {
                FakeDeepLServer::Response response = FakeDeepLServer::failure(statuses.at(answered++));
                if (!retryAfter.isEmpty())
                    response.headers.append({ QByteArray("Retry-After"), retryAfter });
                return response;
            }
            return FakeDeepLServer::standard(request);
        });
        DeepLEngine engine;
        engine.setRetrySecond(5ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        QCOMPARE(int(answers.last().status), expectedStatus);
        QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        QCOMPARE(server.requests().size(), expectedRequests);
        if (expectedRequests > 1)
            QCOMPARE(answers.statusTexts.constLast(), QString()); // the wait's text is gone
    }

    // The rows give a list of troubles, the requests expected and whether the line ends
    // translated.
    void serverTroubleIsRetried_data() { addServerTroubleRows(); }
    void serverTroubleIsRetried()
    {
        QFETCH(QList<int>, troubles);
        QFETCH(int, expectedRequests);
        QFETCH(bool, translated);
        QFETCH(QString, expectedText);
        FakeDeepLServer server;
        server.setHandler([&, answered = 0](const FakeDeepLServer::Request &request) mutable {
            if (answered >= troubles.size())
                return FakeDeepLServer::standard(request);
            const int trouble = troubles.at(answered++);
            FakeDeepLServer::Response response = FakeDeepLServer::failure(trouble);
            // ClosedConnection aborts the socket without a reply.
            if (trouble == ClosedConnection)
                response.drop = true;
            // CutAnswer sends a 200 whose head announces the full standard body but only half of
            // it is written: drop false, truncate true.
            if (trouble == CutAnswer)
                response = { 200, FakeDeepLServer::standard(request).body, {}, false, true };
            return response;
        });
        DeepLEngine engine;
        engine.setRetrySecond(1ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        QCOMPARE(server.requests().size(), expectedRequests);
        if (translated) {
            QCOMPARE(answers.texts(), QStringList { QStringLiteral("[DE] one") });
        } else {
            QCOMPARE(answers.last().status, LineResult::Status::Error);
            QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        }
    }

    void stopDuringAWaitCancels()
    {
        FakeDeepLServer server;
        // Every request gets 429, so without the stop the engine would go on waiting and retrying.
        server.setHandler([](const FakeDeepLServer::Request &) { return FakeDeepLServer::failure(429); });
        DeepLEngine engine;
        // A retry second of ten seconds keeps the engine in its wait when stop() comes.
        engine.setRetrySecond(10s);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("one") }, [&](BatchAnswers &) { engine.stop(); });
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.last().status, LineResult::Status::Cancelled);
        // No request follows the first: the wait ended in Cancelled instead of a retry.
        QCOMPARE(server.requests().size(), 1);
    }

    void stopBetweenRequestsOfABatch()
    {
        FakeDeepLServer server;
        DeepLEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        bool stopped = false;
        // Stops on the first finished line, which comes while the first request's 50 answers are
        // handed out.
        connect(&engine, &TranslationEngine::lineFinished, this, [&] {
            if (!stopped) {
                stopped = true;
                engine.stop();
            }
        });
        // 70 lines make a request of 50 and one of 20; the result count is the 50 answers plus one
        // Cancelled entry.
        const BatchAnswers answers = translateLines(engine, numbered(70));
        // The first request is answered whole; the second is never sent.
        QCOMPARE(answers.results.size(), 51);
        QCOMPARE(answers.last().status, LineResult::Status::Cancelled);
        QCOMPARE(server.requests().size(), 1);
    }

    // The descriptor is read on its own, with no engine or server.
    void descriptorNamesTheSettings()
    {
        const EngineDescriptor &deepl = deeplEngineDescriptor();
        QCOMPARE(deepl.id, QStringLiteral("deepl"));
        QCOMPARE(deepl.displayName, QStringLiteral("DeepL"));
        const EngineSettingDeclaration *key = deepl.setting(DeepLEngine::KeySetting);
        // The key is secret and required, and has no command-line option, only an environment
        // variable.
        QVERIFY(key && key->secret && key->required && key->optionName.isEmpty());
        QCOMPARE(key->environmentVariable, QStringLiteral("LUMACUE_DEEPL_KEY"));
        const EngineSettingDeclaration *endpoint = deepl.setting(DeepLEngine::EndpointSetting);
        // A field of the window's panel, so a proxy or a local server can be set there.
        QVERIFY(endpoint && !endpoint->hidden && endpoint->address && !endpoint->label.isEmpty());
        QCOMPARE(endpoint->optionName, QStringLiteral("endpoint"));
        // Formality and requests at once are both reachable as options, under their own names.
        QCOMPARE(deepl.setting(DeepLEngine::FormalitySetting)->optionName, QStringLiteral("formality"));
        QCOMPARE(deepl.setting(DeepLEngine::RequestsAtOnceSetting)->optionName, QStringLiteral("parallel"));
        // One request at a time unless set otherwise.
        QCOMPARE(deepl.setting(DeepLEngine::RequestsAtOnceSetting)->defaultValue, QStringLiteral("1"));
        // The built-in table offers Detect and the target variants, and the
        // default codes are in it.
        const QStringList &entries = *deepl.languages.entries;
        QCOMPARE(entries.constFirst(), QStringLiteral("Detect [auto]"));
        for (const char *entry : { "English [EN]", "English (British) [EN-GB]", "English (American) [EN-US]",
                 "Portuguese (European) [PT-PT]", "Portuguese (Brazilian) [PT-BR]",
                 "Spanish (Latin American) [ES-419]", "German [DE]" })
            QVERIFY2(entries.contains(QLatin1String(entry)), entry);
        // removeDuplicates returns how many it dropped, so 0 means each entry is unique.
        QStringList once = entries;
        QCOMPARE(once.removeDuplicates(), 0);
    }
};

LUMACUE_TEST_MAIN(TestDeepLEngine)
#include "tst_deeplengine.moc"
