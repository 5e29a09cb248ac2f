// The LibreTranslate client and its language list against a stand-in server
// on 127.0.0.1.
#include "batchanswers.h"
#include "engines/libretranslate/libretranslatedescriptor.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "engines/libretranslate/libretranslatelanguages.h"
#include "fakelibretranslateserver.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// A distinctive key, so that keyNeverShown can look for a piece of it in the engine's messages.
const QString ApiKey = QStringLiteral("lt-key-very-secret");

EngineSettings settingsFor(const FakeLibreTranslateServer &server, const QString &key = ApiKey,
    const QString &from = QStringLiteral("en"), const QString &to = QStringLiteral("de"))
{
    EngineSettings s;
    s.fromCode = from;
    s.toCode = to;
    s.values.insert(LibreTranslateEngine::AddressSetting, server.address());
    s.values.insert(LibreTranslateEngine::KeySetting, key);
    return s;
}

} // namespace

class TestLibreTranslateEngine : public QObject
{
    Q_OBJECT

private slots:
    void requestAsTheServerExpects_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("body");
        // The expected body is compact JSON with its keys in alphabetical order. The quotes and
        // the tab inside the lines are escaped, while the non-ASCII letters stay as they are.
        QTest::newRow("with a key")
            << ApiKey << QStringLiteral("en")
            << QByteArray(
                   "{\"api_key\":\"lt-key-very-secret\",\"format\":\"text\",\"q\":[\"It's \\\"Grüße\\\"\","
                   "\"tab\\tthere\"],\"source\":\"en\",\"target\":\"de\"}");
        // With an empty key the api_key field is left out entirely, not sent blank, and "auto"
        // goes through as the source unchanged.
        QTest::newRow("no key: no api_key; Detect as the server's auto")
            << QString() << QStringLiteral("auto")
            << QByteArray(
                   "{\"format\":\"text\",\"q\":[\"It's \\\"Grüße\\\"\",\"tab\\tthere\"],\"source\":\"auto\","
                   "\"target\":\"de\"}");
    }
    void requestAsTheServerExpects()
    {
        QFETCH(QString, key);
        QFETCH(QString, from);
        QFETCH(QByteArray, body);
        FakeLibreTranslateServer server;
        LibreTranslateEngine engine;
        QVERIFY(engine.setUp(settingsFor(server, key, from)).ok());
        const QStringList lines { QStringLiteral("It's \"Grüße\""), QStringLiteral("tab\tthere") };
        const BatchAnswers answers = translateLines(engine, lines);

        QCOMPARE(answers.texts(),
            QStringList({ QStringLiteral("[de] ") + lines[0], QStringLiteral("[de] ") + lines[1] }));
        QCOMPARE(server.requests().size(), 1);
        const FakeLibreTranslateServer::Request r = server.requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/translate"));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.body, body);
        QVERIFY(!r.headers.contains("authorization")); // the key goes in the body only
        // The count is of the lines' characters, not of the JSON body: 12 for the first line plus
        // 9 for the second makes 21.
        QCOMPARE(engine.sentCharacters(), qint64(lines[0].size() + lines[1].size()));
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("valid");
        QTest::newRow("blank: the default")
            << QStringLiteral("  ") << QStringLiteral("http://localhost:5000") << true;
        QTest::newRow("trailing slashes dropped") << QStringLiteral("https://lt.example.org/api//")
                                                  << QStringLiteral("https://lt.example.org/api") << true;
        QTest::newRow("not http") << QStringLiteral("ftp://lt.example.org")
                                  << QStringLiteral("ftp://lt.example.org") << false;
        QTest::newRow("a query would change the request")
            << QStringLiteral("http://lt.example.org/?x=1") << QStringLiteral("http://lt.example.org/?x=1")
            << false;
        QTest::newRow("no host") << QStringLiteral("http://") << QStringLiteral("http:") << false;
    }
    void serverAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, base);
        QFETCH(bool, valid);
        // baseAddress and checkSettings are checked together, and any problem found must name the
        // address field.
        QCOMPARE(LibreTranslateEngine::baseAddress(address), base);
        EngineSettings s;
        s.fromCode = QStringLiteral("en");
        s.toCode = QStringLiteral("de");
        s.values.insert(LibreTranslateEngine::AddressSetting, address);
        const std::optional<SettingsProblem> problem = LibreTranslateEngine().checkSettings(s);
        QCOMPARE(!problem.has_value(), valid);
        if (problem)
            QCOMPARE(problem->fieldKey, LibreTranslateEngine::AddressSetting);
    }

    // The rows bracket the accepted range: 1 and 16 pass, the neighbours 0 and 17 fail, and a
    // missing value passes.
    void requestsAtOnce_data()
    {
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<bool>("valid");
        QTest::newRow("unset") << QString() << true;
        QTest::newRow("one") << QStringLiteral("1") << true;
        QTest::newRow("the most") << QStringLiteral("16") << true;
        QTest::newRow("none") << QStringLiteral("0") << false;
        QTest::newRow("too many") << QStringLiteral("17") << false;
        QTest::newRow("not a number") << QStringLiteral("four") << false;
    }
    void requestsAtOnce()
    {
        QFETCH(QString, atOnce);
        QFETCH(bool, valid);
        EngineSettings s;
        s.fromCode = QStringLiteral("en");
        s.toCode = QStringLiteral("de");
        s.values.insert(LibreTranslateEngine::RequestsAtOnceSetting, atOnce);
        const std::optional<SettingsProblem> problem = LibreTranslateEngine().checkSettings(s);
        QCOMPARE(!problem.has_value(), valid);
        // Every rejected row gets the same message, naming the whole range.
        if (problem) {
            QCOMPARE(
                problem->message, QStringLiteral("Requests at once must be a whole number from 1 to 16."));
            QCOMPARE(problem->fieldKey, LibreTranslateEngine::RequestsAtOnceSetting);
        }
    }

    // "auto" is accepted as a From (see requestAsTheServerExpects) but rejected as a To.
    void detectIsNoTarget()
    {
        EngineSettings s;
        s.fromCode = QStringLiteral("en");
        s.toCode = QStringLiteral("auto");
        const std::optional<SettingsProblem> problem = LibreTranslateEngine().checkSettings(s);
        QVERIFY(problem && problem->message.contains(QStringLiteral("choose one under To")));
    }

    // html is chosen only when tags are kept and a line holds a tag. In that case plain-text
    // characters are sent as entities, so "&" goes as "&amp;" and the "<" in "a < b" as "&lt;",
    // while the real <i> tag stays.
    void htmlOnlyForInnerTags_data()
    {
        QTest::addColumn<bool>("keepsTags");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("sent");
        const QStringList tagged { QStringLiteral("Tom & <i>Jerry</i>"), QStringLiteral("a < b") };
        QTest::newRow("tags kept, a tag inside a line: html, plain text as entities")
            << true << tagged << QStringLiteral("html")
            << QStringList { QStringLiteral("Tom &amp; <i>Jerry</i>"), QStringLiteral("a &lt; b") };
        QTest::newRow("tags kept, no tags: text")
            << true << QStringList { QStringLiteral("a & b") } << QStringLiteral("text")
            << QStringList { QStringLiteral("a & b") };
        // Without kept tags the same lines go unchanged in text mode, tags and all.
        QTest::newRow("tags not kept: text") << false << tagged << QStringLiteral("text") << tagged;
    }
    void htmlOnlyForInnerTags()
    {
        QFETCH(bool, keepsTags);
        QFETCH(QStringList, lines);
        QFETCH(QString, format);
        QFETCH(QStringList, sent);
        FakeLibreTranslateServer server;
        LibreTranslateEngine engine;
        engine.setKeepsTags(keepsTags);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, lines);
        const FakeLibreTranslateServer::Request r = server.requests().constFirst();
        QCOMPARE(r.json.value(QStringLiteral("format")).toString(), format);
        QCOMPARE(r.texts, sent);
        // Entities come back as the characters they stand for.
        QStringList expected;
        for (const QString &line : lines)
            expected.append(QStringLiteral("[de] ") + line);
        QCOMPARE(answers.texts(), expected);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedStatus");
        // An empty expectedText, as in the null-element row, matches any text, so that row checks
        // only the status.
        QTest::addColumn<QString>("expectedText"); // a part of the last answer's text

        const int translated = int(LineResult::Status::Translated);
        const int failed = int(LineResult::Status::Failed);
        const int error = int(LineResult::Status::Error);
        QTest::newRow("line breaks become blanks")
            << 200 << QByteArray("{\"translatedText\":[\"a\\r\\nb\",\"c\\nd\"]}") << translated
            << QStringLiteral("c d");
        // A short answer is an Error for the whole batch, and its message gives both counts.
        QTest::newRow("fewer translations than lines")
            << 200 << QByteArray("{\"translatedText\":[\"a\"]}") << error
            << QStringLiteral("LibreTranslate answered 1 translations for 2 lines.");
        // A single string where an array of two was expected is a Failed line that still carries
        // the server's text.
        QTest::newRow("one text for an array of two")
            << 200 << QByteArray("{\"translatedText\":\"a b\"}") << failed << QStringLiteral("a b");
        QTest::newRow("an element not a text")
            << 200 << QByteArray("{\"translatedText\":[\"a\",null]}") << failed << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>proxy</html>") << failed
                                  << QStringLiteral("<html>proxy</html>");
        QTest::newRow("400 with the server's words")
            << 400 << QByteArray("{\"error\":\"xx is not supported\"}") << error
            << QStringLiteral("HTTP status 400 (Failed): xx is not supported");
        QTest::newRow("403 with the server's words")
            << 403 << QByteArray("{\"error\":\"Invalid API key\"}") << error
            << QStringLiteral("HTTP status 403 (Failed): Invalid API key");
        QTest::newRow("501 without words shows the answer")
            << 501 << QByteArray("Not Implemented") << error << QStringLiteral("Not Implemented");
        QTest::newRow("redirect not followed")
            << 301 << QByteArray() << error << QStringLiteral("Redirects are not followed");
    }
    // The handler captures status and body by reference from this row. A 301 gets a Location
    // header, so only the refusal to follow it is tested.
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);
        FakeLibreTranslateServer server;
        server.setHandler([&](const FakeLibreTranslateServer::Request &) {
            FakeLibreTranslateServer::Response response { status, body };
            if (status == 301)
                response.headers.append({ QByteArray("Location"), QByteArray("http://elsewhere.invalid/") });
            return response;
        });
        LibreTranslateEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one"), QStringLiteral("two") });
        // Only the last answer is judged, and its status is compared as an int to match the column
        // type.
        QCOMPARE(int(answers.last().status), expectedStatus);
        QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        // Every row makes exactly one request: none of these answers is retried.
        QCOMPARE(server.requests().size(), 1);
    }

    void keyNeverShown()
    {
        FakeLibreTranslateServer server;
        server.setHandler([](const FakeLibreTranslateServer::Request &request) {
            return FakeLibreTranslateServer::failure(
                403, "Invalid API key " + request.json.value(QStringLiteral("api_key")).toString().toUtf8());
        });
        LibreTranslateEngine engine;
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const LineResult result = translateLines(engine, { QStringLiteral("one") }).last();
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY2(!result.text.contains(QStringLiteral("very-secret")), qPrintable(result.text));
        QVERIFY(result.text.contains(QStringLiteral("Invalid API key ********")));
    }

    void unreachableServerNamed()
    {
        quint16 port = 0;
        {
            FakeLibreTranslateServer gone;
            port = quint16(QUrl(gone.address()).port());
        }
        EngineSettings s;
        s.fromCode = QStringLiteral("en");
        s.toCode = QStringLiteral("de");
        s.values.insert(
            LibreTranslateEngine::AddressSetting, QStringLiteral("http://127.0.0.1:%1").arg(port));
        LibreTranslateEngine engine;
        QVERIFY(engine.setUp(s).ok());
        const LineResult result = translateLines(engine, { QStringLiteral("one") }).last();
        QCOMPARE(result.status, LineResult::Status::Error);
        // The error must name the address that was tried, port included.
        QVERIFY2(
            result.text.contains(
                QStringLiteral("Cannot reach the LibreTranslate server at http://127.0.0.1:%1").arg(port)),
            qPrintable(result.text));
    }

    // Each row gives limitedAnswers 429s and then standard answers. "to the last try" shows that
    // six 429s in a row end in an Error after six requests. A Retry-After of 61 is refused at once
    // and reported as 2 minutes.
    void rateLimit_data()
    {
        QTest::addColumn<int>("limitedAnswers"); // 429s before the server answers
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedText");
        const int translated = int(LineResult::Status::Translated);
        const int error = int(LineResult::Status::Error);
        QTest::newRow("waited out") << 2 << QByteArray() << 3 << translated << QStringLiteral("[de] one");
        QTest::newRow("as long as asked")
            << 1 << QByteArray("2") << 2 << translated << QStringLiteral("[de] one");
        QTest::newRow("to the last try")
            << 6 << QByteArray("0") << 6 << error << QStringLiteral("HTTP status 429");
        QTest::newRow("longer than the budget")
            << 1 << QByteArray("61") << 1 << error << QStringLiteral("asked to wait 2 minutes");
    }
    void rateLimit()
    {
        QFETCH(int, limitedAnswers);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, expectedRequests);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedText);
        FakeLibreTranslateServer server;
        // answered counts calls across this one handler. A Retry-After header is added only when
        // the row gives one.
        server.setHandler([&, answered = 0](const FakeLibreTranslateServer::Request &request) mutable {
            if (answered++ < limitedAnswers) {
                FakeLibreTranslateServer::Response response
                    = FakeLibreTranslateServer::failure(429, "Too many request limits violations");
                if (!retryAfter.isEmpty())
                    response.headers.append({ QByteArray("Retry-After"), retryAfter });
                return response;
            }
            return FakeLibreTranslateServer::standard(request);
        });
        LibreTranslateEngine engine;
        // A 5 ms retry second keeps the waits in these rows short.
        engine.setRetrySecond(5ms);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers = translateLines(engine, { QStringLiteral("one") });
        QCOMPARE(int(answers.last().status), expectedStatus);
        QVERIFY2(answers.last().text.contains(expectedText), qPrintable(answers.last().text));
        QCOMPARE(server.requests().size(), expectedRequests);
        // When a retry happens, the first status text gives the wait in seconds, at least 1: no
        // header or "0" shows 1 s and "2" shows 2 s. The last status text is empty, which clears
        // it.
        if (expectedRequests > 1) {
            QCOMPARE(answers.statusTexts.constFirst(),
                QStringLiteral("Rate limited, retrying in %1 s...")
                    .arg(retryAfter.isEmpty() ? 1 : std::max(1, retryAfter.toInt())));
            QCOMPARE(answers.statusTexts.constLast(), QString());
        }
    }

    void serverTroubleIsRetried_data() { addServerTroubleRows(); }
    void serverTroubleIsRetried()
    {
        QFETCH(QList<int>, troubles);
        QFETCH(int, expectedRequests);
        QFETCH(bool, translated);
        QFETCH(QString, expectedText);
        FakeLibreTranslateServer server;
        // Each entry in troubles answers one request in order, and after them the standard answer
        // follows. ClosedConnection drops the connection, CutAnswer truncates a standard answer,
        // and any other entry is a failure with that status.
        server.setHandler([&, answered = 0](const FakeLibreTranslateServer::Request &request) mutable {
            if (answered >= troubles.size())
                return FakeLibreTranslateServer::standard(request);
            const int trouble = troubles.at(answered++);
            FakeLibreTranslateServer::Response response = FakeLibreTranslateServer::failure(trouble, "busy");
            if (trouble == ClosedConnection)
                response.drop = true;
            if (trouble == CutAnswer) {
                response = FakeLibreTranslateServer::standard(request);
                response.truncate = true;
            }
            return response;
        });
        LibreTranslateEngine engine;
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

    void stopDuringAWaitCancels()
    {
        FakeLibreTranslateServer server;
        server.setHandler([](const FakeLibreTranslateServer::Request &) {
            return FakeLibreTranslateServer::failure(429, "slow down");
        });
        LibreTranslateEngine engine;
        engine.setRetrySecond(10s);
        QVERIFY(engine.setUp(settingsFor(server)).ok());
        const BatchAnswers answers
            = translateLines(engine, { QStringLiteral("one") }, [&](BatchAnswers &) { engine.stop(); });
        // Stopping gives one Cancelled result and sends no second request.
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.last().status, LineResult::Status::Cancelled);
        QCOMPARE(server.requests().size(), 1);
    }

    void languagesRejected_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error") << 500 << QByteArray("{}") << QStringLiteral("HTTP status 500");
        QTest::newRow("not a list") << 200 << QByteArray("{\"error\":\"x\"}")
                                    << QStringLiteral("sent no list of languages");
        // One code that could add a parameter to a request makes the whole list rejected, with the
        // same message as a non-list.
        QTest::newRow("a code that could change a request")
            << 200 << QByteArray("[{\"code\":\"en&api_key=x\",\"name\":\"English\",\"targets\":[]}]")
            << QStringLiteral("sent no list of languages");
    }
    void languagesRejected()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeLibreTranslateServer server;
        server.setHandler([&](const FakeLibreTranslateServer::Request &) {
            return FakeLibreTranslateServer::Response { status, body };
        });
        LibreTranslateServer asker;
        QSignalSpy failed(&asker, &LibreTranslateServer::languagesFailed);
        asker.fetchLanguages(server.address());
        QVERIFY(failed.wait());
        QVERIFY2(failed.at(0).at(0).toString().contains(message), qPrintable(failed.at(0).at(0).toString()));
        // A failed fetch leaves nothing stored for the session under that address.
        QVERIFY(!LibreTranslateLanguages::session(server.address()));
    }

    void languagesFromTheServer()
    {
        FakeLibreTranslateServer server;
        LibreTranslateServer asker;
        QSignalSpy fetched(&asker, &LibreTranslateServer::languagesFetched);
        // A trailing slash on the address still asks GET /languages.
        asker.fetchLanguages(server.address() + u'/');
        QVERIFY(fetched.wait());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().method, QByteArray("GET"));
        QCOMPARE(server.requests().constFirst().target, QByteArray("/languages"));
        const LibreTranslateLanguages languages = fetched.at(0).at(0).value<LibreTranslateLanguages>();
        // The entries are listed by name with Detect first, each with its code in brackets.
        QCOMPARE(languages.entries(),
            QStringList({ QStringLiteral("Detect [auto]"), QStringLiteral("English [en]"),
                QStringLiteral("French [fr]"), QStringLiteral("German [de]"),
                QStringLiteral("Spanish [es]") }));
        // To offers only what the chosen From goes to.
        QCOMPARE(languages.targetEntries(QStringLiteral("es")),
            QStringList({ QStringLiteral("English [en]"), QStringLiteral("French [fr]") }));
        QCOMPARE(
            languages.targetEntries(QStringLiteral("de")), QStringList { QStringLiteral("English [en]") });
        // With Detect as From, To offers every language the server knows.
        QCOMPARE(languages.targetEntries(QStringLiteral("auto")),
            QStringList({ QStringLiteral("English [en]"), QStringLiteral("French [fr]"),
                QStringLiteral("German [de]"), QStringLiteral("Spanish [es]") }));

        // Kept for the session: asked again, no request.
        LibreTranslateServer again;
        QSignalSpy fetchedAgain(&again, &LibreTranslateServer::languagesFetched);
        again.fetchLanguages(server.address());
        // The answer is delivered after the call returns, so wait() receives it through the event
        // loop.
        QCOMPARE(fetchedAgain.size(), 0); // never from inside the call
        QVERIFY(fetchedAgain.wait());
        QCOMPARE(server.requests().size(), 1);
    }

    void descriptorNamesTheSettings()
    {
        // The descriptor is checked without any server: its id, name, setting declarations and
        // built-in language list.
        const EngineDescriptor &engine = libreTranslateEngineDescriptor();
        QCOMPARE(engine.id, QStringLiteral("libretranslate"));
        QCOMPARE(engine.displayName, QStringLiteral("LibreTranslate"));
        const EngineSettingDeclaration *address = engine.setting(LibreTranslateEngine::AddressSetting);
        QVERIFY(address && !address->required && !address->hidden);
        QCOMPARE(address->defaultValue, QStringLiteral("http://localhost:5000"));
        const EngineSettingDeclaration *key = engine.setting(LibreTranslateEngine::KeySetting);
        QVERIFY(key && key->secret && !key->required && key->optionName.isEmpty());
        QCOMPARE(key->environmentVariable, QStringLiteral("LUMACUE_LIBRETRANSLATE_KEY"));
        // --endpoint, as every engine's address; --server, its older name, still works.
        QCOMPARE(address->optionName, QStringLiteral("endpoint"));
        QCOMPARE(address->optionAliases, QStringList { QStringLiteral("server") });
        QCOMPARE(engine.setting(LibreTranslateEngine::RequestsAtOnceSetting)->optionName,
            QStringLiteral("parallel"));
        // A blank key is no missing setting: most servers ask for none.
        EngineSettings blank;
        // A blank set of values raises no missing-setting problem, because the key is optional.
        QVERIFY(!engine.missingSettingProblem(blank));
        // The descriptor's own list also starts with Detect.
        const QStringList &entries = *engine.languages.entries;
        QCOMPARE(entries.constFirst(), QStringLiteral("Detect [auto]"));
        QVERIFY(entries.contains(QStringLiteral("English [en]"))
            && entries.contains(QStringLiteral("German [de]")));
    }
};

LUMACUE_TEST_MAIN(TestLibreTranslateEngine)
#include "tst_libretranslateengine.moc"
