// The Azure Translator client against a stand-in service on 127.0.0.1.
#include "batchanswers.h"
#include "engines/azure/azureengine.h"
#include "fakeazureserver.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// Key used by every engine that settingsFor sets up. The tests check that it reaches the service
// only in the subscription-key header and never appears in a result text.
const QString ApiKey = QStringLiteral("k3y-very-secret-0123456789");

// Settings for translating from en to ja with ApiKey and the westeurope region. The endpoint is
// taken from the given server, so every request the engine makes lands on that in-process server
// and the test can inspect it.
EngineSettings settingsFor(const FakeAzureServer &server)
{
    EngineSettings s;
    s.fromCode = QStringLiteral("en");
    s.toCode = QStringLiteral("ja");
    s.values[QStringLiteral("KeyAzure")] = ApiKey;
    s.values[QStringLiteral("Region")] = QStringLiteral("westeurope");
    s.values[QStringLiteral("AzureEndpoint")] = server.endpoint();
    return s;
}

// Runs a one-line batch through translateLines and returns its single result. QList::value(0)
// yields a default LineResult when the batch produced none, so a missing result fails the caller's
// comparisons instead of reading out of range.
LineResult translateOne(AzureEngine &engine, const QString &line)
{
    const BatchAnswers answers = translateLines(engine, { line });
    return answers.results.value(0);
}

// Parses a request body as a JSON array and collects each element's "Text" string in order. A body
// that is not an array gives an empty list, and an element without "Text" gives an empty string,
// so any malformed body shows up as a mismatch against the input lines.
QStringList bodyTexts(const QByteArray &body)
{
    QStringList texts;
    const QJsonArray elements = QJsonDocument::fromJson(body).array();
    for (const QJsonValue &element : elements)
        texts.append(element.toObject().value(QStringLiteral("Text")).toString());
    return texts;
}

} // namespace

class TestAzureEngine : public QObject
{
    Q_OBJECT

private slots:
    // Checks the exact wire form of one request, then shows that a second request reuses the same
    // target and adds to the character counter.
    void requestAsTheServiceExpects()
    {
        FakeAzureServer server;
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        // The line holds an apostrophe, double quotes, non-ASCII letters and a backslash: each
        // character that escapeText or JSON treats specially.
        const QString line = QStringLiteral("It's \"Grüße\" \\ ok");
        const LineResult result = translateOne(engine, line);

        QCOMPARE(result.status, LineResult::Status::Translated);
        // The server's echo answers each text with "[ja] " in front, so an unchanged tail proves
        // the escaping was undone on the way back.
        QCOMPARE(result.text, QStringLiteral("[ja] ") + line);
        QCOMPARE(server.requests().size(), 1);
        const FakeAzureServer::Request r = server.requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        // The path and query carry api-version 3.0 and the from and to codes taken from the
        // settings.
        QCOMPARE(r.target, QByteArray("/translate?api-version=3.0&from=en&to=ja"));
        QCOMPARE(r.headers.value("ocp-apim-subscription-key"), ApiKey.toUtf8());
        QCOMPARE(r.headers.value("ocp-apim-subscription-region"), QByteArray("westeurope"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("accept-charset"), QByteArray("UTF-8"));
        // Real JSON: double quotes around key and value, escapes JSON knows.
        QCOMPARE(r.body, QByteArray("[{\"Text\":\"It's \\\"Grüße\\\" \\\\ ok\"}]"));
        // sentText is the escapeText form, which differs from the JSON body: the apostrophe gains
        // a backslash here but not in JSON. The 17-character line gains 4 backslashes (apostrophe,
        // two quotes, backslash), so sentCharacters is 21.
        const QString escaped = QStringLiteral("It\\'s \\\"Grüße\\\" \\\\ ok");
        QCOMPARE(result.sentText, escaped);
        QCOMPARE(engine.sentCharacters(), qint64(escaped.size()));

        // A second line goes to the same address; the counter adds up.
        translateOne(engine, QStringLiteral("abc"));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).target, r.target);
        // 21 from the first line plus 3 for "abc", which has nothing to escape, makes 24.
        QCOMPARE(engine.sentCharacters(), qint64(escaped.size() + 3));
        engine.release();
    }

    // Four lines with a tab, a bell, quotes and a character outside the BMP must leave as one
    // request whose body is a valid JSON array of {"Text": ...} objects.
    void batchGoesAsOneJsonArray()
    {
        FakeAzureServer server;
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        // Control characters once went out raw inside the body.
        const QStringList lines { QStringLiteral("one"), QStringLiteral("tab\there, bell\x07"),
            QStringLiteral("quote \" and ' apostrophe"), QStringLiteral("\U0001F600 ü") };
        const BatchAnswers answers = translateLines(engine, lines);

        QCOMPARE(server.requests().size(), 1);
        const QByteArray body = server.requests().constFirst().body;
        QJsonParseError error;
        // Both the parse result and the error code are checked, so a body that parses only partly
        // still fails.
        QVERIFY(QJsonDocument::fromJson(body, &error).isArray());
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Round-tripping the body through bodyTexts must give back the lines exactly, which shows
        // that tab, bell, quotes and the emoji were encoded losslessly.
        QCOMPARE(bodyTexts(body), lines);
        // Every byte must be at least 0x20, so the tab and the bell can only appear as JSON
        // escapes. UTF-8 bytes of non-ASCII characters are 0x80 or more and pass as uchar.
        for (const char c : body)
            QVERIFY2(uchar(c) >= 0x20, body.constData());
        QCOMPARE(answers.results.size(), 4);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(answers.results[i].status, LineResult::Status::Translated);
            // The bell goes: no control but tab reaches a saved file.
            QCOMPARE(answers.results[i].text, QStringLiteral("[ja] ") + QString(lines[i]).remove(u'\x07'));
            // sentText records escapeText of the raw line, not its JSON form in the body.
            QCOMPARE(answers.results[i].sentText, AzureEngine::escapeText(lines[i]));
        }
        // Every line is counted as the batch goes out.
        qint64 expected = 0;
        // The expected count is the sum of escaped lengths in UTF-16 units. For example, "one"
        // adds 3, and the emoji plus blank plus ü adds 4 because the emoji is two units.
        for (const QString &line : lines)
            expected += AzureEngine::escapeText(line).size();
        QCOMPARE(engine.sentCharacters(), expected);
    }

    // Rows give the keepsTags switch, the input lines, whether the target should carry
    // textType=html, and the texts the server should receive after the engine has prepared them.
    void markupBatches_data()
    {
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QStringList>("sent");

        const QStringList mixed { u"Tom & Jerry <3"_qs, u"a <i>b</i> c"_qs };
        // When one line of the batch has inner tags, the whole batch goes as HTML. The plain line
        // then has & and < turned into &amp; and &lt;, while the tagged line keeps its tags as
        // written.
        QTest::newRow("tags kept, a batch with inner tags goes as HTML")
            << true << mixed << true << QStringList { u"Tom &amp; Jerry &lt;3"_qs, u"a <i>b</i> c"_qs };
        // A batch with no tags stays plain text even with tags kept, so its & and < go out
        // unchanged.
        QTest::newRow("tags kept, plain batch goes as text")
            << true << QStringList { u"Tom & Jerry <3"_qs } << false << QStringList { u"Tom & Jerry <3"_qs };
        // A brace override block is wrapped in a notranslate span, which on its own makes the
        // batch go as HTML.
        QTest::newRow("tags kept, an inner override block goes untranslated")
            << true << QStringList { u"a {\\pos(1,2)}b"_qs } << true
            << QStringList { u"a <span class=\"notranslate\">{\\pos(1,2)}</span>b"_qs };
        // With keepsTags off, neither conversion happens: lines go as given and no textType is
        // added.
        QTest::newRow("tags not kept: as it always went") << false << mixed << false << mixed;
    }

    void markupBatches()
    {
        QFETCH(bool, keepsTags);
        QFETCH(QStringList, lines);
        QFETCH(bool, html);
        QFETCH(QStringList, sent);
        FakeAzureServer server;
        AzureEngine engine;
        // The switch is set before setUp, on the same engine that then sends the batch.
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, lines);
        QCOMPARE(server.requests().size(), 1);
        const FakeAzureServer::Request &request = server.requests().constFirst();
        // The html column is compared as a bool, so an unexpected textType=html fails just as a
        // missing one does.
        QCOMPARE(request.target.contains("&textType=html"), html);
        QCOMPARE(request.texts, sent);
        // The service's entities come back as the characters they stand for.
        QStringList expected;
        // The expected result is "[ja] " plus the original line, so neither the entities nor the
        // notranslate span may remain in what the engine returns.
        for (const QString &line : lines)
            expected.append(u"[ja] "_qs + line);
        QCOMPARE(answers.texts(), expected);
    }

    void escapingAndCount_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("escaped");
        // Quote and apostrophe each gain one backslash: 5 characters become 7.
        QTest::newRow("quote and apostrophe") << QStringLiteral("a\"b'c") << QStringLiteral("a\\\"b\\'c");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
        // Input backslash-quote (2 characters) becomes 4 characters. Each character is escaped on
        // its own, with the backslash first and the quote after.
        QTest::newRow("backslash before quote") << QStringLiteral("\\\"") << QStringLiteral("\\\\\\\"");
        QTest::newRow("plain") << QStringLiteral("Hello") << QStringLiteral("Hello");
        // A character outside the BMP is left alone and still counts as two UTF-16 units.
        QTest::newRow("astral") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }

    void escapingAndCount()
    {
        QFETCH(QString, line);
        QFETCH(QString, escaped);
        QCOMPARE(AzureEngine::escapeText(line), escaped);
        // Counted in UTF-16 code units, before the answer comes.
        FakeAzureServer server;
        // Every request is answered with 501, so the count checked below must already have been
        // taken when the request went out.
        server.setHandler([](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.status = 501; // not asked again
            return r;
        });
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        translateOne(engine, line);
        // For example, the quote-and-apostrophe row counts 7 even though the only answer was an
        // error.
        QCOMPARE(engine.sentCharacters(), qint64(escaped.size()));
    }

    // Rows give the HTTP status, body and delivery action the server uses for every request, plus
    // the expected result status and text.
    void answers_data()
    {
        using Action = FakeAzureServer::Response::Action;
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedText"); // for Error: a part of the text

        // Enum values are stored as ints in the table and compared through int casts in answers().
        const int answer = int(Action::Answer);
        const int translated = int(LineResult::Status::Translated);
        const int failed = int(LineResult::Status::Failed);
        const int error = int(LineResult::Status::Error);

        QTest::newRow("success") << 200
                                 << QByteArray(
                                        "[{\"translations\":[{\"text\":\"こんにちは\",\"to\":\"ja\"}]}]")
                                 << answer << translated << QStringLiteral("こんにちは");
        // A JSON-escaped quote in the translation comes back as a plain quote.
        QTest::newRow("escaped quote")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"say \\\"hi\\\"\",\"to\":\"ja\"}]}]")
            << answer << translated << QStringLiteral("say \"hi\"");
        // The JSON escape for a backslash followed by n is a literal backslash and n, which stays
        // as two characters and is not a line break.
        QTest::newRow("backslash n kept")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\\\\nb\",\"to\":\"ja\"}]}]") << answer
            << translated << QStringLiteral("a\\nb");
        // A real line feed in the translation is replaced by one blank.
        QTest::newRow("line break becomes blank")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\\nb\",\"to\":\"ja\"}]}]") << answer
            << translated << QStringLiteral("a b");
        // CR LF counts as one break and a lone CR as another, so "a\r\nb\rc" becomes "a b c".
        QTest::newRow("CR LF is one blank")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\\r\\nb\\rc\",\"to\":\"ja\"}]}]") << answer
            << translated << QStringLiteral("a b c");
        QTest::newRow("unicode line feed")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a\\u000Ab\\u00e9\",\"to\":\"ja\"}]}]")
            << answer << translated << QStringLiteral("a bé");
        // The marker reading broke on any change of the service's layout.
        QTest::newRow("answer spread over lines")
            << 200
            << QByteArray(
                   "[\r\n  {\r\n    \"translations\": [ { \"to\": \"ja\", \"text\": \"a\" } ]\r\n  }\r\n]")
            << answer << translated << QStringLiteral("a");
        // When an element holds several translations, only the first one's text is used.
        QTest::newRow("several translations: the first")
            << 200
            << QByteArray(
                   "[{\"translations\":[{\"text\":\"x\",\"to\":\"ja\"},{\"text\":\"y\",\"to\":\"de\"}]}]")
            << answer << translated << QStringLiteral("x");
        // A service error object gives Failed, not Error, with the raw body as text, whether the
        // HTTP status is 400 or 200.
        const QByteArray errorObject
            = "{\"error\":{\"code\":400036,\"message\":\"The target language is not valid.\"}}";
        QTest::newRow("error object")
            << 400 << errorObject << answer << failed << QString::fromUtf8(errorObject);
        QTest::newRow("error object with status 200")
            << 200 << errorObject << answer << failed << QString::fromUtf8(errorObject);
        // A 200 answer that is not JSON also gives Failed with the body shown as it came.
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << answer << failed
                                  << QStringLiteral("<html>busy</html>");
        // An element with an empty translations list gives Failed.
        QTest::newRow("element without translation") << 200 << QByteArray("[{\"translations\":[]}]") << answer
                                                     << failed << QStringLiteral("[{\"translations\":[]}]");
        // A non-string text gives Failed.
        QTest::newRow("text not a string")
            << 200 << QByteArray("[{\"translations\":[{\"text\":7}]}]") << answer << failed
            << QStringLiteral("[{\"translations\":[{\"text\":7}]}]");
        // Too many elements for the lines sent gives Error, naming both counts, rather than
        // Failed.
        QTest::newRow("two elements for one line")
            << 200
            << QByteArray("[{\"translations\":[{\"text\":\"a\"}]},{\"translations\":[{\"text\":\"b\"}]}]")
            << answer << error << QStringLiteral("answered 2 translations for 1 lines");
        // An empty array gives Error with zero translations reported.
        QTest::newRow("no elements for one line")
            << 200 << QByteArray("[]") << answer << error << QStringLiteral("answered 0 translations");
        // A lone 0xE9 byte is invalid UTF-8, and the whole answer is rejected as an Error.
        QTest::newRow("not UTF-8") << 200
                                   << QByteArray(
                                          "[{\"translations\":[{\"text\":\"caf\xE9\",\"to\":\"ja\"}]}]")
                                   << answer << error << QStringLiteral("not valid UTF-8");
        // 401 gives Error with a hint to check the key and region.
        QTest::newRow("key refused") << 401 << QByteArray("{\"error\":{\"code\":401000}}") << answer << error
                                     << QStringLiteral("Check the API key, and the API region");
        // For 403, the service's own message is carried into the error text.
        QTest::newRow("quota used up")
            << 403 << QByteArray("{\"error\":{\"code\":403001,\"message\":\"free quota exceeded\"}}")
            << answer << error << QStringLiteral("free quota");
        // A 500 status is an Error even though the body holds a valid translation: the status is
        // judged before the body.
        QTest::newRow("status 500") << 500
                                    << QByteArray("[{\"translations\":[{\"text\":\"x\",\"to\":\"ja\"}]}]")
                                    << answer << error << QStringLiteral("500");
        // 503 is retried, and each retry gets the same 503 from the handler, so the row ends as an
        // Error after the last try.
        QTest::newRow("status 503 to the last try")
            << 503 << QByteArray() << answer << error << QStringLiteral("503");
        // Silent never answers, and the 300 ms transfer timeout set in answers() ends the wait.
        QTest::newRow("slow answer") << 200 << QByteArray() << int(Action::Silent) << error
                                     << QStringLiteral("did not answer");
        // Drop closes the connection without an answer.
        QTest::newRow("dropped connection")
            << 200 << QByteArray() << int(Action::Drop) << error << QStringLiteral("Cannot reach");
        // Each once left an empty "Azure Response:" that said nothing.
        QTest::newRow("truncated body")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"a long enough answer\",\"to\":\"ja\"}]}]")
            << int(Action::Truncate) << error << QStringLiteral("answer broke off");
        // A 301 status with a Location header must end as an error, not as a request to the
        // address it names.
        QTest::newRow("redirect") << 301 << QByteArray() << answer << error
                                  << QStringLiteral("Redirects are not followed");
        // Trickle keeps bytes arriving, so only the 600 ms request deadline set in answers() can
        // end it.
        QTest::newRow("answer dripping past the deadline")
            << 200 << QByteArray("[{\"translations\":[{\"text\":\"slow\",\"to\":\"ja\"}]}]")
            << int(Action::Trickle) << error << QStringLiteral("did not finish its answer");
        // For "Hello", the limit is 20 × 5 + 65536 = 65636 bytes, as answerLimit derives it. This
        // body is 70 × 1024 + 2 = 71682 bytes, so it is refused before it is parsed.
        QTest::newRow("answer larger than the lines warrant")
            << 200 << QByteArray(70 * 1024, ' ') + "[]" << answer << error << QStringLiteral("larger than");
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, action);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);

        FakeAzureServer server;
        // The handler captures the row's values by reference and gives the same answer to every
        // request, including retries.
        server.setHandler([&](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.action = FakeAzureServer::Response::Action(action);
            r.status = status;
            r.body = body;
            // Only the redirect row gets a Location header, pointing at another local address.
            if (status == 301)
                r.headers = { { "Location", "http://127.0.0.2/elsewhere" } };
            return r;
        });
        AzureEngine engine;
        // Only the limit a row runs into is made short: the others keep the
        // engine's own, so a slow build never trips them before the answer.
        using Action = FakeAzureServer::Response::Action;
        if (Action(action) == Action::Silent)
            engine.setTransferTimeout(300ms);
        if (Action(action) == Action::Trickle)
            engine.setRequestDeadline(600ms); // the bytes keep the transfer timeout from firing
        // Sets the real length of one second of retry wait, so the waits in the 503 row pass in
        // milliseconds.
        engine.setRetrySecond(1ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const LineResult result = translateOne(engine, QStringLiteral("Hello"));
        // Statuses are compared as ints to match the table's columns.
        QCOMPARE(int(result.status), expectedStatus);
        // For Error rows the text only has to contain the expected part. Other rows must match it
        // exactly.
        if (result.status == LineResult::Status::Error)
            QVERIFY2(result.text.contains(expectedText), qPrintable(result.text));
        else
            QCOMPARE(result.text, expectedText);
        // sentText is filled in even when the answer fails.
        QCOMPARE(result.sentText, QStringLiteral("Hello"));
        // No row, failed or not, may show the API key in the result text.
        QVERIFY(!result.text.contains(ApiKey));
        engine.release();
    }

    // Rows give the key in use, the server's status, reason phrase, body and Location, and a part
    // of the text that must appear with the key replaced by eight asterisks.
    void keyEchoedInAnAnswerIsMasked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason"); // empty: the server's usual
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("shown"); // a part of the text, with the key masked

        const int failed = int(LineResult::Status::Failed);
        const int error = int(LineResult::Status::Error);
        // A key with characters that URLs and JSON write otherwise.
        const QString specialKey = QStringLiteral("k3y+secret/0123=Zz");
        const QByteArray key = ApiKey.toUtf8();

        // A 200 answer that is not JSON is shown as Failed text with the key masked inside it.
        QTest::newRow("200, not JSON")
            << ApiKey << 200 << QByteArray() << "<html>key " + key + " refused</html>" << QByteArray()
            << failed << QStringLiteral("<html>key ******** refused</html>");
        QTest::newRow("200, error object")
            << ApiKey << 200 << QByteArray()
            << "{\"error\":{\"code\":401000,\"message\":\"" + key + " is not valid\"}}" << QByteArray()
            << failed
            << QStringLiteral("{\"error\":{\"code\":401000,\"message\":\"******** is not valid\"}}");
        // Each occurrence is masked, not only the first.
        QTest::newRow("400, twice in the body")
            << ApiKey << 400 << QByteArray() << "{\"error\":{\"message\":\"" + key + "/" + key + "\"}}"
            << QByteArray() << failed << QStringLiteral("{\"error\":{\"message\":\"********/********\"}}");
        // The body writes the slash as \/, and the JSON-escaped form is still recognised and
        // masked.
        QTest::newRow("400, JSON-escaped")
            << specialKey << 400 << QByteArray()
            << QByteArray("{\"error\":{\"message\":\"k3y+secret\\/0123=Zz\"}}") << QByteArray() << failed
            << QStringLiteral("{\"error\":{\"message\":\"********\"}}");
        // The lower-case %2f shows that percent-encoded hex digits are matched in either case.
        QTest::newRow("400, percent-encoded")
            << specialKey << 400 << QByteArray() << QByteArray("<a href=\"/?key=k3y%2Bsecret%2f0123%3DZz\">")
            << QByteArray() << failed << QStringLiteral("<a href=\"/?key=********\">");
        // The key in upper case is still masked. The 401 error text starts with "Azure Response:"
        // and a carriage return before the body.
        QTest::newRow("401, upper case")
            << ApiKey << 401 << QByteArray() << "{\"error\":{\"message\":\"" + key.toUpper() + "\"}}"
            << QByteArray() << error
            << QStringLiteral("Azure Response:\r{\"error\":{\"message\":\"********\"}}");
        // 403 is an Error, and the percent-encoded key in its body is masked.
        QTest::newRow("403, percent-encoded")
            << specialKey << 403 << QByteArray() << QByteArray("key=k3y%2Bsecret%2F0123%3DZz") << QByteArray()
            << error << QStringLiteral("key=********");
        // The handler adds Retry-After 600, which is past the 60 s budget, so the run ends at
        // once. The reason phrase appears in parentheses in the text, with the key masked.
        QTest::newRow("429 past the wait, in the reason phrase")
            << ApiKey << 429 << "Slow down " + key << QByteArray("{}") << QByteArray() << error
            << QStringLiteral("(Slow down ********)");
        // Here the key is both the reason phrase and the whole body, and both must be masked.
        QTest::newRow("501, in the reason phrase") << ApiKey << 501 << "Broken " + key << key << QByteArray()
                                                   << error << QStringLiteral("(Broken ********)");
        // For a redirect, the Location address is quoted in the error text, and the key inside it
        // is masked along with the body.
        QTest::newRow("redirect, in the address and the body")
            << ApiKey << 302 << QByteArray() << key << "http://127.0.0.2/?subscription-key=" + key << error
            << QStringLiteral("\"http://127.0.0.2/?subscription-key=********\"");
    }

    void keyEchoedInAnAnswerIsMasked()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        QFETCH(int, expectedStatus);
        QFETCH(QString, shown);

        FakeAzureServer server;
        server.setHandler([&](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.status = status;
            r.reason = reason;
            r.body = body;
            // A Location header is sent only when the row supplies one.
            if (!location.isEmpty())
                r.headers.append(std::pair<QByteArray, QByteArray>("Location", location));
            // 600 s puts the 429 row past the wait budget, so the test ends at once instead of
            // sleeping.
            if (status == 429)
                r.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "600"));
            return r;
        });
        AzureEngine engine;
        EngineSettings settings = settingsFor(server);
        // The row's key replaces ApiKey, so masking is checked for the key actually in use.
        settings.values[QStringLiteral("KeyAzure")] = key;
        QVERIFY(engine.setUp(settings).ok());
        const LineResult result = translateOne(engine, QStringLiteral("Hello"));
        QCOMPARE(int(result.status), expectedStatus);
        QVERIFY2(result.text.contains(shown), qPrintable(result.text));
        // The key may appear neither as given nor percent-encoded, in any letter case.
        QVERIFY2(!result.text.contains(key, Qt::CaseInsensitive), qPrintable(result.text));
        QVERIFY2(
            !result.text.contains(QString::fromLatin1(QUrl::toPercentEncoding(key)), Qt::CaseInsensitive),
            qPrintable(result.text));
        engine.release();
    }

    void regionMayHoldOnlyLettersDigitsAndHyphens_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("sent"); // the header of an accepted region

        // Plain ASCII letters pass, and the header carries the value as written.
        QTest::newRow("westeurope") << QStringLiteral("westeurope") << true << QByteArray("westeurope");
        QTest::newRow("hyphen and digit")
            << QStringLiteral("west-europe2") << true << QByteArray("west-europe2");
        QTest::newRow("upper case") << QStringLiteral("WestEurope") << true << QByteArray("WestEurope");
        // Surrounding blanks are trimmed before the check, and the header carries the trimmed
        // value.
        QTest::newRow("blanks around it are dropped")
            << QStringLiteral(" eastus\t") << true << QByteArray("eastus");
        // A missing region is the settings check before this one.
        QTest::newRow("empty") << QString() << true << QByteArray();
        // A blank inside the value is refused.
        QTest::newRow("blank inside") << QStringLiteral("east us") << false << QByteArray();
        // CR LF inside the value is refused, so it can never reach the header as a line break.
        QTest::newRow("header injection") << QStringLiteral("eu\r\nX-Evil: 1") << false << QByteArray();
        QTest::newRow("control byte") << QStringLiteral("eu\x01") << false << QByteArray();
        QTest::newRow("NUL") << QStringLiteral("eu") + QChar(u'\0') + QStringLiteral("x") << false
                             << QByteArray();
        QTest::newRow("underscore") << QStringLiteral("west_europe") << false << QByteArray();
        // Only ASCII letters count: ö is refused.
        QTest::newRow("letter outside ASCII") << QStringLiteral("westeuröpe") << false << QByteArray();
        // U+FF11 is a digit in Unicode but not in ASCII, so it is refused.
        QTest::newRow("fullwidth digit") << QStringLiteral("eu\uFF11") << false << QByteArray();
    }

    void regionMayHoldOnlyLettersDigitsAndHyphens()
    {
        QFETCH(QString, region);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, sent);

        FakeAzureServer server;
        EngineSettings settings = settingsFor(server);
        settings.values[QStringLiteral("Region")] = region;
        AzureEngine engine;
        // checkSettings returns no value when the settings pass.
        const std::optional<SettingsProblem> problem = engine.checkSettings(settings);
        QCOMPARE(!problem.has_value(), accepted);
        if (!accepted) {
            // A bad region is reported as MissingSetting on the Region field, with a message
            // naming the allowed characters and a caption key.
            QCOMPARE(problem->kind, SettingsProblem::Kind::MissingSetting);
            QCOMPARE(problem->fieldKey, QStringLiteral("Region"));
            QVERIFY2(problem->message.contains(QStringLiteral("letters A to Z, digits and hyphens")),
                qPrintable(problem->message));
            QVERIFY(!problem->captionKey.isEmpty());
            return;
        }
        // An empty region passes this check but is not sent, so the row ends here.
        if (region.isEmpty())
            return;
        QVERIFY(engine.setUp(settings).ok());
        QCOMPARE(translateOne(engine, QStringLiteral("a")).status, LineResult::Status::Translated);
        QCOMPARE(server.requests().size(), 1);
        // The region header carries the trimmed value, for example "eastus" for " eastus\t".
        QCOMPARE(server.requests().constFirst().headers.value("ocp-apim-subscription-region"), sent);
    }

    // Each list entry is the Retry-After header of one 429 answer, and an empty entry means no
    // header. Rows give the requests expected and the ending of the error text, or empty when the
    // line ends translated.
    void longRetryAfterEndsTheRunAtOnce_data()
    {
        QTest::addColumn<QByteArrayList>(
            "retryAfters"); // one 429 answer each, then success; empty: no header
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("ending"); // empty: the batch is translated

        // Builds an HTTP date with the C locale, so day and month names are English whatever the
        // system locale, secondsFromNow ahead of the current UTC time.
        const auto httpDate = [](qint64 secondsFromNow) {
            return QLocale::c()
                .toString(QDateTime::currentDateTimeUtc().addSecs(secondsFromNow),
                    QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                .toLatin1();
        };
        // A 3 s wait fits in the 60 s budget, so the line is retried once and translated after 2
        // requests.
        QTest::newRow("seconds within the budget") << QByteArrayList { "3" } << 2 << QString();
        // Waits past the budget are reported in whole minutes, rounded up: 61 s gives 2 minutes.
        QTest::newRow("seconds past the budget")
            << QByteArrayList { "61" } << 1 << QStringLiteral("the service asked to wait 2 minutes");
        QTest::newRow("ten minutes") << QByteArrayList { "600" } << 1
                                     << QStringLiteral("the service asked to wait 10 minutes");
        // A date 300 s ahead reads as 5 minutes.
        QTest::newRow("HTTP date five minutes ahead")
            << QByteArrayList { httpDate(300) } << 1 << QStringLiteral("the service asked to wait 5 minutes");
        // A date already passed means no wait, and the retry goes ahead.
        QTest::newRow("HTTP date passed") << QByteArrayList { httpDate(-60) } << 2 << QString();
        // Two 429 answers with no header are both retried, and the third request succeeds.
        QTest::newRow("absent") << QByteArrayList { QByteArray(), QByteArray() } << 3 << QString();
        // An unreadable value is treated like a missing header and retried.
        QTest::newRow("unreadable") << QByteArrayList { "soon" } << 2 << QString();
        // 4294967296 s is 71582788.27 minutes, rounded up to 71582789.
        QTest::newRow("huge") << QByteArrayList { "4294967296" } << 1
                              << QStringLiteral("the service asked to wait 71582789 minutes");
        // The largest qint64 is 60 × 153722867280912930 + 7 seconds, rounded up to ...931 minutes
        // without overflow.
        QTest::newRow("largest number")
            << QByteArrayList { "9223372036854775807" } << 1
            << QStringLiteral("the service asked to wait 153722867280912931 minutes");
        // After waiting 30 s, 30 s are left, so 40 s is refused. The message rounds 40 s up to 1
        // minute, in the singular.
        QTest::newRow("past what is left of the budget")
            << QByteArrayList { "30", "40" } << 2 << QStringLiteral("the service asked to wait 1 minute");
    }

    void longRetryAfterEndsTheRunAtOnce()
    {
        QFETCH(QByteArrayList, retryAfters);
        QFETCH(int, requests);
        QFETCH(QString, ending);

        FakeAzureServer server;
        // turn counts the 429 answers given. Once the list is used up, each further request is
        // echoed.
        qsizetype turn = 0;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            if (turn >= retryAfters.size())
                return FakeAzureServer::echo(request);
            FakeAzureServer::Response r = FakeAzureServer::serviceError(429, 429001);
            // The header is set only for a non-empty entry.
            if (const QByteArray value = retryAfters.at(turn++); !value.isEmpty())
                r.headers = { { "Retry-After", value } };
            return r;
        });
        AzureEngine engine;
        // Retry seconds last 1 ms here, so the allowed waits do not slow the test.
        engine.setRetrySecond(1ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("a") });

        // The request count shows whether the engine retried or gave up at once.
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(answers.results.size(), 1);
        if (ending.isEmpty()) {
            QCOMPARE(answers.results[0].status, LineResult::Status::Translated);
            return;
        }
        // A run given up is one Error result whose text names HTTP status 429 and ends with the
        // wait the service asked for.
        QCOMPARE(answers.results[0].status, LineResult::Status::Error);
        const QString text = answers.results[0].text;
        QVERIFY2(text.endsWith(ending), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("HTTP status 429")), qPrintable(text));
        // No wait begins for the request that is given up.
        qsizetype waits = 0;
        bool waitStarts = true;
        // Status texts come as runs of non-empty countdown texts, each followed by an empty one.
        // Counting the runs that start after an empty text or at the start gives the waits begun.
        // For the 30-then-40 row, 2 requests give exactly 1 wait.
        for (const QString &status : answers.statusTexts) {
            if (waitStarts && !status.isEmpty())
                ++waits;
            waitStarts = status.isEmpty();
        }
        QCOMPARE(waits, qsizetype(requests - 1));
    }

    void answerLimit()
    {
        // A line that may well translate long: twenty bytes a character and
        // 64 KB beside pass; a little more does not.
        FakeAzureServer server;
        // For 1000 characters, the limit is 20 × 1000 + 64 × 1024 = 85536 bytes.
        const QString line(1000, u'x');
        // An 18000-character translation keeps the answer body far below 85536 bytes. The handler
        // captures allowed by reference, so reassigning it later changes the next answer.
        QByteArray allowed = FakeAzureServer::translated(QString(18000, u'y')).body;
        server.setHandler([&](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.body = allowed;
            return r;
        });
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        QCOMPARE(translateOne(engine, line).status, LineResult::Status::Translated);
        // The translated text alone is now 85536 characters, so the whole body with its JSON
        // wrapper passes the limit.
        allowed = FakeAzureServer::translated(QString(20 * 1000 + 64 * 1024, u'y')).body;
        const LineResult refused = translateOne(engine, line);
        QCOMPARE(refused.status, LineResult::Status::Error);
        // The error text names the limit, 85536.
        QVERIFY2(refused.text.contains(QStringLiteral("85536")), qPrintable(refused.text));
    }

    // Each statuses entry is the server's answer in turn. A negative entry means status 400
    // carrying that service code, and anything past the list is echoed. The retryAfter value goes
    // on every error answer.
    void rateLimitsAreWaitedOut_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // the server's answers in turn; 200 echoes
        QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("waits"); // the first text of each wait
        QTest::addColumn<bool>("translated");

        // The first status text of each wait, naming its length in seconds.
        const auto waiting
            = [](int seconds) { return QStringLiteral("Rate limited, retrying in %1 s...").arg(seconds); };
        // Retry-After 3 gives one wait of 3 s.
        QTest::newRow("429 with Retry-After")
            << QList<int> { 429, 200 } << QByteArray("3") << 2 << QStringList { waiting(3) } << true;
        // Without a header, waits double from 1 s: 1, 2 and 4 s before the fourth request
        // succeeds.
        QTest::newRow("429 without Retry-After")
            << QList<int> { 429, 429, 429, 200 } << QByteArray() << 4
            << QStringList { waiting(1), waiting(2), waiting(4) } << true;
        // 503 is waited out just like 429.
        QTest::newRow("503 then success")
            << QList<int> { 503, 200 } << QByteArray() << 2 << QStringList { waiting(1) } << true;
        // Service code 429001 under HTTP status 400 counts as a rate limit.
        QTest::newRow("service code 429001 with status 400")
            << QList<int> { -429001, 200 } << QByteArray() << 2 << QStringList { waiting(1) } << true;
        // After five waits (1 + 2 + 4 + 8 + 16 s), the sixth 429 ends the run. The 200 answer at
        // the seventh turn is never asked for.
        QTest::newRow("five retries, then the end")
            << QList<int> { 429, 429, 429, 429, 429, 429, 200 } << QByteArray() << 6
            << QStringList { waiting(1), waiting(2), waiting(4), waiting(8), waiting(16) } << false;
        // 61 s is past the budget, so the run ends after the first request with no wait shown.
        QTest::newRow("a wait past 60 s is not begun")
            << QList<int> { 429, 200 } << QByteArray("61") << 1 << QStringList {} << false;
        // Two 30 s waits use up the 60 s, so the third 429 ends the run after 3 requests.
        QTest::newRow("60 s in all") << QList<int> { 429, 429, 429, 200 } << QByteArray("30") << 3
                                     << QStringList { waiting(30), waiting(30) } << false;
    }

    void rateLimitsAreWaitedOut()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, requests);
        QFETCH(QStringList, waits);
        QFETCH(bool, translated);

        FakeAzureServer server;
        int turn = 0;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // Past the end of the list, value() returns 200, which echoes the request.
            const int status = statuses.value(turn++, 200);
            if (status == 200)
                return FakeAzureServer::echo(request);
            // A negative entry gives 400 with code -status. Other entries give code status × 1000,
            // so 429 gives 429000.
            FakeAzureServer::Response r = status < 0 ? FakeAzureServer::serviceError(400, -status)
                                                     : FakeAzureServer::serviceError(status, status * 1000);
            if (!retryAfter.isEmpty())
                r.headers = { { "Retry-After", retryAfter } };
            return r;
        });
        AzureEngine engine;
        // Each retry second lasts 2 ms, so even the 31-step row stays short.
        engine.setRetrySecond(2ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("a"), QStringLiteral("b") });

        QCOMPARE(server.requests().size(), requests);
        // Keeps only the first text of each countdown run, in the same way as
        // longRetryAfterEndsTheRunAtOnce.
        QStringList firstTexts; // the countdown shows each second; the first names the wait
        bool waitStarts = true;
        for (const QString &text : answers.statusTexts) {
            if (waitStarts && !text.isEmpty())
                firstTexts.append(text);
            waitStarts = text.isEmpty();
        }
        QCOMPARE(firstTexts, waits);
        // The last status text must be empty whenever any were shown.
        if (!answers.statusTexts.isEmpty())
            QCOMPARE(answers.statusTexts.constLast(), QString()); // panel 1 is the run's again
        // A retried batch ends with both lines translated in order.
        if (translated) {
            QCOMPARE(answers.texts(), QStringList({ QStringLiteral("[ja] a"), QStringLiteral("[ja] b") }));
            // A retry is the same batch: counted once.
            QCOMPARE(engine.sentCharacters(), 2);
        } else {
            // A run given up returns one Error result for the whole batch, naming 429.
            QCOMPARE(answers.results.size(), 1);
            QCOMPARE(answers.results[0].status, LineResult::Status::Error);
            QVERIFY2(
                answers.results[0].text.contains(QStringLiteral("429")), qPrintable(answers.results[0].text));
        }
    }

    // Rows come from addServerTroubleRows with the columns fetched below: the trouble list, the
    // requests expected, and whether the line ends translated or with an error text.
    void serverTroubleIsRetried_data() { addServerTroubleRows(); }
    void serverTroubleIsRetried()
    {
        QFETCH(QList<int>, troubles);
        QFETCH(int, expectedRequests);
        QFETCH(bool, translated);
        QFETCH(QString, expectedText);
        FakeAzureServer server;
        int turn = 0;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            if (turn >= troubles.size())
                return FakeAzureServer::echo(request);
            const int trouble = troubles.at(turn++);
            FakeAzureServer::Response response;
            // ClosedConnection drops the connection, and CutAnswer truncates an echo. Any other
            // value is an HTTP status with service code status × 1000.
            if (trouble == ClosedConnection) {
                response.action = FakeAzureServer::Response::Action::Drop;
            } else if (trouble == CutAnswer) {
                response = FakeAzureServer::echo(request);
                response.action = FakeAzureServer::Response::Action::Truncate;
            } else {
                response = FakeAzureServer::serviceError(trouble, trouble * 1000);
            }
            return response;
        });
        AzureEngine engine;
        // Retry seconds of 1 ms keep the waits between troubles short.
        engine.setRetrySecond(1ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("a") });
        QCOMPARE(server.requests().size(), expectedRequests);
        if (translated) {
            QCOMPARE(answers.texts(), QStringList { QStringLiteral("[ja] a") });
        } else {
            // When the line is not translated, the last result must be an Error containing the
            // row's text.
            QCOMPARE(answers.last().status, LineResult::Status::Error);
            QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        }
    }

    void stopEndsARateLimitWaitAtOnce_data()
    {
        // In one row, stop comes during the wait. In the other, it comes while the first request
        // awaits its answer.
        QTest::addColumn<bool>("duringWait"); // else while the request is on the wire
        QTest::newRow("during the wait") << true;
        QTest::newRow("before the answer") << false;
    }

    void stopEndsARateLimitWaitAtOnce()
    {
        QFETCH(bool, duringWait);
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r = FakeAzureServer::serviceError(429, 429001);
            // Retry-After 50 fits in the 60 s budget, so the engine really starts a 50 s wait.
            // This engine's retry second is not shortened.
            r.headers = { { "Retry-After", "50" } };
            return r;
        });
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok()); // real seconds: only STOP ends this wait in time
        // requestReceived fires while the request is still unanswered, so stop arrives before the
        // 429 is read.
        if (!duringWait)
            connect(&server, &FakeAzureServer::requestReceived, &engine, [&] { engine.stop(); });
        // In the during-wait row, the callback given to translateLines calls stop, and the
        // expected status texts show that the wait had begun.
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("a") }, [&](BatchAnswers &) {
            if (duringWait)
                engine.stop();
        });
        QCOMPARE(answers.results.size(), 1);
        // Stopping gives one Cancelled result and no second request.
        QCOMPARE(answers.results[0].status, LineResult::Status::Cancelled);
        QCOMPARE(server.requests().size(), 1);
        // A stopped wait shows its first countdown text and then clears the panel. A stop before
        // the answer shows no status text at all.
        QCOMPARE(answers.statusTexts,
            duringWait ? QStringList({ QStringLiteral("Rate limited, retrying in 50 s..."), QString() })
                       : QStringList());
    }

    void batchWithoutTranslationsGoesAgainLineByLine()
    {
        FakeAzureServer server;
        const QByteArray errorObject
            = "{\"error\":{\"code\":400050,\"message\":\"The input text is too long.\"}}";
        server.setHandler([&](const FakeAzureServer::Request &request) {
            // Any request with more than one line, or the line "bad" on its own, gets the error
            // object. Every other single line is echoed.
            if (request.texts.size() > 1 || request.text == QStringLiteral("bad"))
                return FakeAzureServer::Response { FakeAzureServer::Response::Action::Answer, 400,
                    errorObject };
            return FakeAzureServer::echo(request);
        });
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine,
            { QStringLiteral("one"), QStringLiteral("two's"), QStringLiteral("bad"),
                QStringLiteral("four") });

        // Line by line, the run stops at the first Failed line, so "four" gets no result and is
        // never sent on its own.
        QCOMPARE(answers.results.size(), 3);
        QCOMPARE(answers.results[0].text, QStringLiteral("[ja] one"));
        QCOMPARE(answers.results[1].text, QStringLiteral("[ja] two's"));
        QCOMPARE(answers.results[2].status, LineResult::Status::Failed);
        // The Failed line keeps the text it was sent with and shows the service's error body.
        QCOMPARE(answers.results[2].sentText, QStringLiteral("bad"));
        QCOMPARE(answers.results[2].text, QString::fromUtf8(errorObject));
        QCOMPARE(server.requests().size(), 4); // the batch, then one, two's and bad alone
        // The resend starts with the first line alone.
        QCOMPARE(server.requests().at(1).texts, QStringList({ QStringLiteral("one") }));
        // Sent once as a batch: the resent lines are not counted again.
        QCOMPARE(engine.sentCharacters(), 3 + 6 + 3 + 4);
    }

    // The batch is refused, so the engine resends line by line, and stop comes while "a" alone is
    // the second request.
    void stopDuringLineByLineGivesUpTheLineInFlight()
    {
        FakeAzureServer server;
        server.setHandler([&](const FakeAzureServer::Request &request) {
            if (request.texts.size() > 1)
                return FakeAzureServer::serviceError(400, 400000);
            return FakeAzureServer::echo(request);
        });
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        connect(&server, &FakeAzureServer::requestReceived, &engine, [&] {
            if (server.requests().size() == 2)
                engine.stop(); // while "a" is on the wire alone
        });
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        // Only the line in flight is reported, as Cancelled, and "b" and "c" are never sent.
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.results[0].status, LineResult::Status::Cancelled);
        QCOMPARE(server.requests().size(), 2);
    }

    void countMismatchIsNeverAShiftedWrite()
    {
        FakeAzureServer server;
        // Answers every request with translations for all but its first text: 2 translations for 3
        // lines.
        server.setHandler([](const FakeAzureServer::Request &request) {
            return FakeAzureServer::translatedAll(request.texts.mid(1)); // one short
        });
        AzureEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        // A count mismatch gives one Error for the batch. It is neither resent line by line nor
        // written to the lines by position.
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.results[0].status, LineResult::Status::Error);
        QVERIFY(answers.results[0].text.contains(QStringLiteral("answered 2 translations for 3 lines")));
        QCOMPARE(server.requests().size(), 1);
    }

    // Rows give the raw answer, the number of lines sent, the expected Answer kind and the decoded
    // texts, which are empty unless the kind is Translations.
    void readAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("texts");
        const int ok = int(AzureEngine::Answer::Kind::Translations);
        const int mismatch = int(AzureEngine::Answer::Kind::CountMismatch);
        const int none = int(AzureEngine::Answer::Kind::NoTranslations);
        const QByteArray two
            = "[{\"translations\":[{\"text\":\"a\"}]},{\"translations\":[{\"text\":\"b\\nc\"}]}]";
        // As the service wrote them: the line break goes once entities are decoded.
        QTest::newRow("two for two") << two << 2 << ok
                                     << QStringList { QStringLiteral("a"), QStringLiteral("b\nc") };
        // Too few and too many elements are both CountMismatch.
        QTest::newRow("two for three") << two << 3 << mismatch << QStringList {};
        QTest::newRow("two for one") << two << 1 << mismatch << QStringList {};
        // A single element without text makes the whole answer NoTranslations, not a partial
        // result.
        QTest::newRow("one without text")
            << QByteArray("[{\"translations\":[{\"text\":\"a\"}]},{\"translations\":[]}]") << 2 << none
            << QStringList {};
        // An error object is NoTranslations as well.
        QTest::newRow("error object")
            << QByteArray("{\"error\":{\"code\":400000}}") << 1 << none << QStringList {};
        // An empty string is a valid translation.
        QTest::newRow("empty text") << QByteArray("[{\"translations\":[{\"text\":\"\"}]}]") << 1 << ok
                                    << QStringList { QString() };
        // Empty input is NoTranslations.
        QTest::newRow("nothing") << QByteArray() << 1 << none << QStringList {};
        // Text after the array makes the whole answer unreadable.
        QTest::newRow("trailing garbage")
            << QByteArray("[{\"translations\":[{\"text\":\"a\"}]}]x") << 1 << none << QStringList {};
    }

    void readAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, lines);
        QFETCH(int, kind);
        QFETCH(QStringList, texts);
        // readAnswer works on bytes and a line count alone, without a request.
        const AzureEngine::Answer read = AzureEngine::readAnswer(answer, lines);
        QCOMPARE(int(read.kind), kind);
        QCOMPARE(read.texts, texts);
    }

    void shownAnswerIsCutAt4KB()
    {
        // Answers up to 4096 bytes are shown whole.
        QCOMPARE(AzureEngine::shownAnswer("short"), QStringLiteral("short"));
        const QByteArray exact(4096, 'a');
        QCOMPARE(AzureEngine::shownAnswer(exact), QString::fromLatin1(exact));
        // 4095 bytes of 'a', then "é" across the cut: the cut goes before it.
        const QByteArray long_ = QByteArray(4095, 'a') + "\xC3\xA9" + QByteArray(100000, 'b');
        const QString shown = AzureEngine::shownAnswer(long_);
        // The shown part is followed by a line break and a note of how much was shown.
        QVERIFY(shown.startsWith(QString(4095, u'a') + u'\n'));
        // No byte after the cut is shown, and no broken character is left.
        QVERIFY(!shown.contains(QStringLiteral("ab")));
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
        QVERIFY2(shown.contains(QStringLiteral("4095 of 104097 bytes")), qPrintable(shown.right(60)));
    }

    void unreachableServiceIsAnError()
    {
        // A port nobody listens on: take one and close it again.
        QString endpoint;
        {
            // The server gets a port and is destroyed at the end of this block, so nothing listens
            // there any more.
            FakeAzureServer gone;
            endpoint = gone.endpoint();
        }
        AzureEngine engine;
        EngineSettings s;
        s.fromCode = QStringLiteral("en");
        s.toCode = QStringLiteral("de");
        s.values[QStringLiteral("KeyAzure")] = ApiKey;
        s.values[QStringLiteral("Region")] = QStringLiteral("eastus");
        s.values[QStringLiteral("AzureEndpoint")] = endpoint;
        QVERIFY(engine.setUp(s).ok());
        const LineResult result = translateOne(engine, QStringLiteral("x"));
        QCOMPARE(result.status, LineResult::Status::Error);
        // Even a connection error text must not contain the key.
        QVERIFY(!result.text.contains(ApiKey));
    }

    void requestUrl_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("url");
        // An empty endpoint uses the default service address, with the query built from the from
        // and to codes.
        QTest::newRow("default") << QString()
                                 << QStringLiteral("https://api.cognitive.microsofttranslator.com/"
                                                   "translate?api-version=3.0&from=en&to=zh-Hans");
        // An endpoint of blanks counts as empty.
        QTest::newRow("blank is the default")
            << QStringLiteral(" \t")
            << QStringLiteral("https://api.cognitive.microsofttranslator.com/"
                              "translate?api-version=3.0&from=en&to=zh-Hans");
        // A trailing slash on the endpoint is not doubled before "translate".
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
        // With only the endpoint set, an ftp address is reported as a problem and an https address
        // is not.
        s.values[QStringLiteral("AzureEndpoint")] = QStringLiteral("ftp://example.invalid");
        QVERIFY(engine.checkSettings(s).has_value());
        s.values[QStringLiteral("AzureEndpoint")] = QStringLiteral("https://example.invalid");
        QVERIFY(!engine.checkSettings(s).has_value());
    }

    void failedTlsHandshakeIsAnError()
    {
        // A plain TCP listener where TLS is expected: the handshake fails,
        // and the run sees an error, not a hang.
        FakeAzureServer server;
        AzureEngine engine;
        // Bounds the wait should the failed handshake leave the connection open.
        engine.setTransferTimeout(500ms);
        EngineSettings s = settingsFor(server);
        // The server speaks plain HTTP, so switching the scheme to https makes the TLS handshake
        // fail.
        s.values[QStringLiteral("AzureEndpoint")].replace(QStringLiteral("http:"), QStringLiteral("https:"));
        QVERIFY(engine.setUp(s).ok());
        const LineResult result = translateOne(engine, QStringLiteral("x"));
        // The failed handshake ends the line as an Error rather than leaving the run waiting.
        QCOMPARE(result.status, LineResult::Status::Error);
    }
};

LUMACUE_TEST_MAIN(TestAzureEngine)
#include "tst_azureengine.moc"
