// The engine for OpenAI-compatible chat servers against a stand-in server on
// 127.0.0.1: the request, the answers it refuses, the errors and the context.
#include "batchanswers.h"
#include "engines/llm/llmengine.h"
#include "engines/llm/llmmodellist.h"
#include "engines/llm/llmrequest.h"
#include "fakellmserver.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

// The key every engine under test is given. Tests check that it arrives in a Bearer header and
// that it never appears in error text.
const QString ApiKey = QStringLiteral("sk-very-secret-0123456789");
using Request = FakeLlmServer::Request;
using Response = FakeLlmServer::Response;

// Builds English-to-Spanish settings for address with a fixed model, the key and one line of user
// instructions. No temperature, deadline or request count is set, so the engine's own defaults
// apply. An empty key leaves out the authorization header.
EngineSettings settingsFor(const QString &address, const QString &key = ApiKey)
{
    EngineSettings s;
    s.fromCode = QStringLiteral("en");
    s.toCode = QStringLiteral("es");
    s.values.insert(LlmEngine::AddressSetting, address);
    s.values.insert(LlmEngine::ModelSetting, QStringLiteral("llama3.1:8b"));
    s.values.insert(LlmEngine::KeySetting, key);
    s.values.insert(LlmEngine::InstructionsSetting, QStringLiteral("Keep 'Mr. Hyde' as it is."));
    return s;
}

QStringList numberedLines(int count, const QString &prefix = QStringLiteral("line "))
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
}

// The texts the default handler gives back for lines, each with "[es] " in front, as the expected
// results of a batch answered well.
QStringList translationsOf(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out.append(FakeLlmServer::translationOf(line));
    return out;
}

// How many lines each request asked for, in the order they came.
QList<int> linesPerRequest(const FakeLlmServer &server)
{
    // Comparing these counts with a list shows how the engine split a batch into halves and
    // retried it.
    QList<int> counts;
    for (const Request &r : server.requests())
        counts.append(int(r.ids.size()));
    return counts;
}

// A faulty answer for a request of several lines, or nothing to answer it well.
using Fault = std::function<std::optional<QString>(const Request &)>;

// The correct answer without its last id, as a model that dropped a line would write it. The
// request needs at least one line.
QString withoutLast(const Request &r)
{
    auto members = FakeLlmServer::translations(r);
    members.removeLast();
    return FakeLlmServer::jsonObject(members);
}

QString mergedFirstTwo(const Request &r)
{
    auto members = FakeLlmServer::translations(r);
    members[0].second += u' ' + members[1].second;
    members.removeAt(1);
    return FakeLlmServer::jsonObject(members);
}

// The correct answer plus id 999, which no request of these tests reaches.
QString withExtraId(const Request &r)
{
    auto members = FakeLlmServer::translations(r);
    members.append({ QStringLiteral("999"), QStringLiteral("[es] a line nobody asked for") });
    return FakeLlmServer::jsonObject(members);
}

// chop(1) removes the closing brace of the correct object so one more member can be appended. The
// last id is then written a second time, with the number 7 as its value.
QString withNumberValue(const Request &r)
{
    QString object = FakeLlmServer::jsonObject(FakeLlmServer::translations(r));
    object.chop(1);
    return object + QStringLiteral(", \"") + r.ids.constLast() + QStringLiteral("\": 7}");
}

} // namespace

// Drives LlmEngine through translateLines against a FakeLlmServer on 127.0.0.1. Each test scripts
// the server's answers and then checks the results, status texts and the requests that arrived.
class TestLlmEngine : public QObject
{
    Q_OBJECT

private slots:
    // Translates one batch of two lines and inspects the single request: method, path, headers,
    // model, default temperature 0.2, JSON-object response format, no streaming, system then user
    // roles, the prompt's content and the token limit.
    void requestAsTheServerExpects()
    {
        FakeLlmServer server;
        LlmEngine engine;
        // The trailing slash on the base address must not double the slash in the path: the target
        // is still /v1/chat/completions.
        QVERIFY(engine.setUp(settingsFor(server.baseAddress() + u'/')).ok());
        // The quotes in the second line let the test check the JSON escaping of the user message.
        const QStringList lines { QStringLiteral("Where are you going,"), QStringLiteral("my \"friend\"?") };
        const BatchAnswers answers = translateLines(engine, lines);

        QCOMPARE(answers.texts(), translationsOf(lines));
        // sentText keeps each source line as given.
        QCOMPARE(answers.results.at(1).sentText, lines.at(1));
        QCOMPARE(server.requests().size(), 1);
        const Request r = server.requests().constFirst();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/v1/chat/completions"));
        QCOMPARE(r.headers.value("authorization"), QByteArray("Bearer ") + ApiKey.toUtf8());
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.model, QStringLiteral("llama3.1:8b"));
        // 0.2 is what the engine sends when the settings carry no temperature.
        QCOMPARE(r.temperature, 0.2);
        QVERIFY(r.responseFormat);
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(body.value(u"stream"), QJsonValue(false));
        QCOMPARE(body.value(u"messages").toArray().at(0).toObject().value(u"role").toString(),
            QStringLiteral("system"));
        QCOMPARE(body.value(u"messages").toArray().last().toObject().value(u"role").toString(),
            QStringLiteral("user"));
        // The languages by their English names, the rules and the user's own words.
        QVERIFY(r.systemMessage.contains(QStringLiteral("from English to Spanish")));
        QVERIFY(r.systemMessage.contains(QStringLiteral("Never merge, split, add, drop")));
        QVERIFY(r.systemMessage.contains(QStringLiteral("{\\an8}")));
        // The user's instructions are placed at the very end of the system message.
        QVERIFY(r.systemMessage.endsWith(QStringLiteral("Keep 'Mr. Hyde' as it is.")));
        QCOMPARE(r.from, QStringLiteral("English"));
        QCOMPARE(r.to, QStringLiteral("Spanish"));
        // Ids are counted by the engine from 1, so a first batch of two lines gets "1" and "2".
        QCOMPARE(r.ids, (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
        QCOMPARE(r.texts, lines);
        // The user message ends with the lines object: ids as keys in the lines' order and inner
        // quotes escaped.
        QVERIFY(r.userMessage.endsWith(
            QStringLiteral("\"lines\":{\"1\":\"Where are you going,\",\"2\":\"my \\\"friend\\\"?\"}}")));
        // The answer is bounded by the batch, so a model that runs away stops.
        QCOMPARE(body.value(u"max_tokens").toInteger(), llmAnswerTokenLimit(lines));
        // Two short lines get a limit under 400 tokens, while 40 lines of 100 characters get more
        // than 4000, so the limit grows with the batch's text.
        QVERIFY(llmAnswerTokenLimit(lines) < 400);
        QVERIFY(llmAnswerTokenLimit(numberedLines(40, QString(100, u'x'))) > 40 * 100);
    }

    // A base address as a user would type it, with the chat and model-list URLs expected from it.
    // An empty expected value means the URL converts to an empty string.
    void addresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("chat"); // empty: not an address
        QTest::addColumn<QString>("models");
        QTest::newRow("local Ollama") << QStringLiteral("http://localhost:11434/v1")
                                      << QStringLiteral("http://localhost:11434/v1/chat/completions")
                                      << QStringLiteral("http://localhost:11434/v1/models");
        // Blanks around the address and any number of trailing slashes are removed before the
        // paths are added.
        QTest::newRow("slashes at the end") << QStringLiteral(" https://openrouter.ai/api/v1// ")
                                            << QStringLiteral("https://openrouter.ai/api/v1/chat/completions")
                                            << QStringLiteral("https://openrouter.ai/api/v1/models");
        // A base that already ends in /chat/completions is kept as it is for chat. For the model
        // list, that ending is replaced by /models.
        QTest::newRow("the whole chat address")
            << QStringLiteral("https://api.openai.com/v1/chat/completions")
            << QStringLiteral("https://api.openai.com/v1/chat/completions")
            << QStringLiteral("https://api.openai.com/v1/models");
        // Without a scheme or without a host, both functions give an empty URL.
        QTest::newRow("no scheme") << QStringLiteral("localhost:8080/v1") << QString() << QString();
        QTest::newRow("no host") << QStringLiteral("http:///v1") << QString() << QString();
    }
    void addresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, chat);
        QFETCH(QString, models);
        QCOMPARE(llmChatUrl(base).toString(), chat);
        QCOMPARE(llmModelsUrl(base).toString(), models);
    }

    void idsKeepTheLinesOrderAcrossBatches()
    {
        // Past nine lines a sorted object would put "10" before "2".
        FakeLlmServer server;
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        // Twelve lines make the ids reach two digits.
        const QStringList first = numberedLines(12);
        QCOMPARE(translateLines(engine, first).texts(), translationsOf(first));
        // A second batch on the same engine goes on from id 13 instead of starting again at 1.
        const QStringList second = numberedLines(3, QStringLiteral("next "));
        QCOMPARE(translateLines(engine, second).texts(), translationsOf(second));

        QStringList firstIds;
        for (int i = 1; i <= 12; ++i)
            firstIds.append(QString::number(i));
        // Ids are compared in the order the user message wrote them, so "10" to "12" must follow
        // "9".
        QCOMPARE(server.requests().at(0).ids, firstIds);
        QCOMPARE(server.requests().at(1).ids,
            (QStringList { QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15") }));
    }

    void noKeyNoAuthorization()
    {
        FakeLlmServer server;
        LlmEngine engine;
        // An empty key sends no authorization header at all, not an empty Bearer header.
        QVERIFY(engine.setUp(settingsFor(server.baseAddress(), QString())).ok());
        QCOMPARE(translateLines(engine, { QStringLiteral("Hello.") }).texts(),
            QStringList { QStringLiteral("[es] Hello.") });
        QVERIFY(!server.requests().constFirst().headers.contains("authorization"));
    }

    // Each row spoils only the first, four-line answer and gives the request sizes that follow. A
    // refused answer leads to two halves answered well, giving 4, 2, 2. An accepted answer leaves
    // a single request.
    void faultyAnswerIsNeverUsed_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QList<int>>("requestSizes");
        QTest::addColumn<QString>("finishReason"); // of the answers the fault gives

        const QString stop = QStringLiteral("stop");
        const QString length = QStringLiteral("length");
        // once passes the faulty answer only to the four-line request. The two-line halves fall
        // through to the default translation.
        const auto once = [](std::function<QString(const Request &)> faulty) {
            return Fault([faulty](const Request &r) -> std::optional<QString> {
                if (r.ids.size() == 4)
                    return faulty(r);
                return std::nullopt;
            });
        };
        // Replaces the second line's translation with value and keeps every id, so only the value
        // itself can make the answer fail.
        const auto withSecondValue = [](const QString &value) {
            return [value](const Request &r) {
                auto members = FakeLlmServer::translations(r);
                members[1].second = value;
                return FakeLlmServer::jsonObject(members);
            };
        };
        const auto whole = [](const Request &r) { return FakeLlmServer::jsonObject(FakeLlmServer::translations(r)); };
        // The four lines once, then each half of two lines answered well.
        const QList<int> halved { 4, 2, 2 };
        QTest::newRow("a line dropped") << once(withoutLast) << halved << stop;
        QTest::newRow("two lines merged") << once(mergedFirstTwo) << halved << stop;
        // A merge that keeps every id writes "" for the line it took.
        QTest::newRow("two lines merged, an empty value") << once([](const Request &r) {
            auto members = FakeLlmServer::translations(r);
            members[0].second += u' ' + members[1].second;
            members[1].second.clear();
            return FakeLlmServer::jsonObject(members);
        }) << halved << stop;
        // A value made only of zero-width characters counts as no translation, so the answer is
        // refused and halved.
        QTest::newRow("a value of invisible characters")
            << once(withSecondValue(QStringLiteral("\u200B\uFEFF"))) << halved << stop;
        // A translation that reads like a subtitle timing line is refused like a missing one.
        QTest::newRow("a value that reads as a timing line")
            << once(withSecondValue(QStringLiteral("00:00:09,000 --> 00:00:10,000"))) << halved << stop;
        QTest::newRow("an id added") << once(withExtraId) << halved << stop;
        QTest::newRow("a number for a text") << once(withNumberValue) << halved << stop;
        QTest::newRow("prose only") << once([](const Request &) {
            return QStringLiteral("Sure! Here you go.");
        }) << halved << stop;
        // Two copies of a correct object are refused as a whole, as the reader refuses any answer
        // with a second object.
        QTest::newRow("two objects") << once([](const Request &r) {
            const QString object = FakeLlmServer::jsonObject(FakeLlmServer::translations(r));
            return object + u'\n' + object;
        }) << halved << stop;
        QTest::newRow("fenced, accepted") << once([](const Request &r) {
            return QStringLiteral("```json\n") + FakeLlmServer::jsonObject(FakeLlmServer::translations(r))
                + QStringLiteral("\n```");
        }) << QList<int> { 4 } << stop;
        QTest::newRow("sentence around, accepted") << once([](const Request &r) {
            return QStringLiteral("Here are the translations: ")
                + FakeLlmServer::jsonObject(FakeLlmServer::translations(r)) + QStringLiteral(" Enjoy!");
        }) << QList<int> { 4 } << stop;
        // Unlike braces in prose before the object, a closed think block holding braces does not
        // spoil the answer: one request is enough.
        QTest::newRow("thoughts holding braces first, accepted") << once([](const Request &r) {
            return QStringLiteral("<think>They want {\"1\": ...} back; keep {\\an8} as is.</think>\n")
                + FakeLlmServer::jsonObject(FakeLlmServer::translations(r));
        }) << QList<int> { 4 } << stop;
        // The answer ends inside the think block at the token limit: no object arrives, and the
        // batch is halved.
        QTest::newRow("cut while thinking") << once([](const Request &) {
            return QStringLiteral("<think>They want {\"1\": ");
        }) << halved << length;
        // At the token limit, but the object came whole with every id.
        QTest::newRow("cut after the object, accepted") << once(whole) << QList<int> { 4 } << length;
        // chopped(12) cuts off the object's end, so an answer stopped at the token limit is
        // refused.
        QTest::newRow("cut inside the object") << once([whole](const Request &r) {
            return whole(r).chopped(12);
        }) << halved << length;
        // Halves of halves: each of the two-line requests fails as well.
        QTest::newRow("down to single lines") << Fault([](const Request &r) -> std::optional<QString> {
            // Every request over one line loses its last id, so halving goes on to single lines,
            // depth first: 4, then 2 and its 1 and 1, then the second 2 and its 1 and 1.
            if (r.ids.size() > 1)
                return withoutLast(r);
            return std::nullopt;
        }) << QList<int> { 4, 2, 1, 1, 2, 1, 1 } << stop;
    }
    // The handler asks the row's fault first and falls back to the default translation. Faulty
    // answers carry the row's finish reason.
    void faultyAnswerIsNeverUsed()
    {
        QFETCH(Fault, fault);
        QFETCH(QList<int>, requestSizes);
        QFETCH(QString, finishReason);

        FakeLlmServer server;
        server.setHandler([fault, finishReason](const Request &r) {
            const std::optional<QString> faulty = fault(r);
            return faulty ? FakeLlmServer::chat(*faulty, r, finishReason) : FakeLlmServer::translate(r);
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        const QStringList lines = numberedLines(4);
        const BatchAnswers answers = translateLines(engine, lines);

        // Every line has its own translation and nothing of the faulty answer.
        QCOMPARE(answers.texts(), translationsOf(lines));
        // The request sizes show whether the faulty answer was refused and how the batch was
        // split.
        QCOMPARE(linesPerRequest(server), requestSizes);
    }

    // A line that keeps failing, even when asked alone, ends as Failed and ends the batch. Each
    // row gives the fault, the model's answer for the line alone and part of the reason shown.
    void lineWithoutValidAnswerFailsTheBatch_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("answer"); // the model's answer for the line alone
        QTest::addColumn<QString>("reason"); // why it was refused, as the failure box says
        QTest::newRow("dropped whenever asked")
            << QStringLiteral("drop") << QStringLiteral("{}") << QStringLiteral("no translation for id 3");
        QTest::newRow("cut whenever asked") << QStringLiteral("cut") << QStringLiteral("{\"3\": \"[es] li")
                                            << QStringLiteral("cut off at the token limit");
        // An empty string for a line asked alone is a failure, though the reader itself accepts ""
        // as a text.
        QTest::newRow("empty whenever asked") << QStringLiteral("empty") << QStringLiteral("{\"3\": \"\"}")
                                              << QStringLiteral("Id 3: The translation is empty.");
    }
    void lineWithoutValidAnswerFailsTheBatch()
    {
        QFETCH(QString, fault);
        QFETCH(QString, answer);
        QFETCH(QString, reason);
        const QString stubborn = QStringLiteral("line 3");
        FakeLlmServer server;
        server.setHandler([&](const Request &r) {
            if (!r.texts.contains(stubborn))
                return FakeLlmServer::translate(r);
            auto members = FakeLlmServer::translations(r);
            const qsizetype at = r.texts.indexOf(stubborn);
            if (fault == u"cut") {
                members = members.mid(0, at + 1);
                members[at].second = QStringLiteral("[es] li");
                return FakeLlmServer::chat(FakeLlmServer::jsonObject(members).chopped(2), r, QStringLiteral("length"));
            }
            if (fault == u"empty")
                members[at].second.clear();
            else
                members.removeAt(at);
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), r);
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        const BatchAnswers answers = translateLines(engine, numberedLines(4));

        QCOMPARE(answers.results.size(), 3);
        QCOMPARE(answers.results.at(0).text, QStringLiteral("[es] line 1"));
        QCOMPARE(answers.results.at(1).text, QStringLiteral("[es] line 2"));
        const LineResult failed = answers.results.at(2);
        QCOMPARE(failed.status, LineResult::Status::Failed);
        QCOMPARE(failed.sentText, stubborn);
        // The model's own answer for the line, as it came, and why it was refused.
        QCOMPARE(failed.text, answer);
        QVERIFY2(failed.reason.contains(reason), qPrintable(failed.reason));
        // The whole, the halves, then the line twice; line 4 never goes alone.
        QCOMPARE(linesPerRequest(server), (QList<int> { 4, 2, 2, 1, 1 }));
    }

    // The server answers 10000 'x' characters and no object. The failed line keeps only
    // ShownAnswerBytes of them, then a newline and a note of how much was shown out of how much
    // arrived.
    void failureShowsAtMostFourKilobytes()
    {
        FakeLlmServer server;
        server.setHandler([](const Request &r) { return FakeLlmServer::chat(QString(10000, u'x'), r); });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        const LineResult failed = translateLines(engine, { QStringLiteral("Hello.") }).results.constLast();
        QCOMPARE(failed.status, LineResult::Status::Failed);
        // Each 'x' is one byte in UTF-8, so the count of bytes and characters agree.
        QVERIFY(failed.text.startsWith(QString(LlmEngine::ShownAnswerBytes, u'x') + u'\n'));
        QVERIFY(failed.text.contains(QStringLiteral("4096 of 10000")));
    }

    void errorsEndTheRun_data()
    {
        QTest::addColumn<QList<Response>>("responses"); // one per request, the last repeated
        QTest::addColumn<QString>("expected"); // the start of the error text
        QTest::addColumn<QString>("alsoShown"); // the server's own words
        QTest::addColumn<int>("requestCount");

        QTest::newRow("401") << QList<Response> { FakeLlmServer::error(
            401, QStringLiteral("Incorrect API key provided")) }
                             << QStringLiteral("the server refused the API key (HTTP 401)")
                             << QStringLiteral("Incorrect API key provided") << 1;
        QTest::newRow("403") << QList<Response> { FakeLlmServer::error(403, QStringLiteral("forbidden")) }
                             << QStringLiteral("the server refused the API key (HTTP 403)")
                             << QStringLiteral("forbidden") << 1;
        QTest::newRow("404 on the model")
            << QList<Response> { FakeLlmServer::error(404, QStringLiteral("model 'llama3.1:8b' not found")) }
            << QStringLiteral("the server has no model llama3.1:8b")
            << QStringLiteral("model 'llama3.1:8b' not found") << 1;
        // A 500 is retried, so the run ends only after four requests.
        QTest::newRow("500 four times") << QList<Response> { FakeLlmServer::error(
            500, QStringLiteral("out of memory")) }
                                        << QStringLiteral("The server answered with HTTP status 500")
                                        << QStringLiteral("out of memory") << 4;
        // Only a 400 that names response_format is answered without it.
        QTest::newRow("400 not about response_format")
            << QList<Response> { FakeLlmServer::error(400, QStringLiteral("'temperature' is out of range")) }
            << QStringLiteral("The server answered with HTTP status 400")
            << QStringLiteral("'temperature' is out of range") << 1;
        // Three lines, then a first half of one line that is too large as well: two requests. The
        // error then says one line does not fit.
        QTest::newRow("context too small even for one line")
            << QList<Response> { FakeLlmServer::error(400,
                   QStringLiteral("the request exceeds the available context size, try increasing it")) }
            << QStringLiteral("The model's context is too small even for one line.")
            << QStringLiteral("exceeds the available context size") << 2;
        // A status 200 with a JSON body but no chat message in it.
        Response notChat;
        notChat.body = "{\"object\": \"list\"}";
        QTest::newRow("no chat message")
            << QList<Response> { notChat } << QStringLiteral("The server's answer holds no chat message.")
            << QStringLiteral("{\"object\": \"list\"}") << 1;
        // Deflated: 17 MB of blanks in a few kilobytes on the wire.
        Response packed;
        // qCompress puts 4 bytes of length before its zlib stream; mid(4) leaves just the stream
        // to send as deflate. 17 MB of blanks unpack past the 16777216-byte limit.
        packed.body = qCompress(QByteArray(17 * 1024 * 1024, ' '), 9).mid(4);
        packed.headers = { { "Content-Encoding", "deflate" } };
        QTest::newRow("compressed past the limit")
            << QList<Response> { packed }
            << QStringLiteral("The server sent a compressed answer that does not unpack within 16777216 bytes.")
            << QString() << 1;
        Response notUtf8;
        // The lone 0xff byte makes the body invalid UTF-8.
        notUtf8.body = "{\"choices\": \"\xff\"}";
        QTest::newRow("not UTF-8") << QList<Response> { notUtf8 }
                                   << QStringLiteral("The server sent an answer that is not valid UTF-8.")
                                   << QString() << 1;
        // A 307 with a Location is not followed; the error names the target.
        Response redirect;
        redirect.status = 307;
        redirect.headers = { { "Location", "http://elsewhere.example/v1/chat/completions" } };
        QTest::newRow("redirect not followed")
            << QList<Response> { redirect } << QStringLiteral("The server redirected the request (HTTP 307)")
            << QStringLiteral("http://elsewhere.example/v1/chat/completions") << 1;
    }
    void errorsEndTheRun()
    {
        QFETCH(QList<Response>, responses);
        QFETCH(QString, expected);
        QFETCH(QString, alsoShown);
        QFETCH(int, requestCount);

        FakeLlmServer server;
        server.setHandler([&](const Request &) {
            // Request i gets responses[i]; once the list runs out, every later request gets its
            // last entry.
            return responses.value(server.requests().size(), responses.constLast());
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        // The retry waits are measured in this unit, so the 500 row's three retries pass in
        // milliseconds.
        engine.setRetrySecond(1ms);
        const BatchAnswers answers = translateLines(engine, numberedLines(3));

        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.results.constFirst().status, LineResult::Status::Error);
        const QString text = answers.results.constFirst().text;
        QVERIFY2(text.startsWith(expected), qPrintable(text));
        QVERIFY2(text.contains(alsoShown), qPrintable(text));
        // The error is attached to the batch's first line.
        QCOMPARE(answers.results.constFirst().sentText, QStringLiteral("line 1"));
        QCOMPARE(server.requests().size(), requestCount);
    }

    void keyNeverShown()
    {
        // A server that writes the key back, whole and percent-encoded.
        FakeLlmServer server;
        server.setHandler([](const Request &r) {
            // mid(7) drops the 7 characters of "Bearer " and leaves the key.
            const QByteArray key = r.headers.value("authorization").mid(7);
            return FakeLlmServer::error(401,
                QStringLiteral("Incorrect API key provided: %1 (%2)")
                    .arg(QString::fromUtf8(key), QString::fromUtf8(key.toPercentEncoding("", "-"))));
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        const QString text = translateLines(engine, { QStringLiteral("Hello.") }).results.constFirst().text;
        QVERIFY2(!text.contains(u"very-secret") && !text.contains(u"0123456789"), qPrintable(text));
        // Both forms of the key are replaced by eight asterisks.
        QVERIFY2(text.contains(QStringLiteral("provided: ******** (********)")), qPrintable(text));
    }

    void connectionRefusedNamesTheAddress()
    {
        QTcpServer closed;
        // Port 0 lets the system pick a free port; closing the server then leaves a port where
        // nothing answers.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString address = QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort());
        closed.close();
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(address)).ok());
        const LineResult result = translateLines(engine, { QStringLiteral("Hello.") }).results.constFirst();
        QCOMPARE(result.status, LineResult::Status::Error);
        // The whole message, with the address as configured.
        QCOMPARE(result.text,
            QStringLiteral(
                "no server answers at %1: start your local server (for example `ollama serve`) or set "
                "the address")
                .arg(address));
    }

    // The troubles are answered in order before the translation. statusTexts lists every status
    // text emitted, where an empty text clears the status.
    void serverTroubleIsRetried_data()
    {
        QTest::addColumn<QList<Response>>("troubles"); // the answers before the translation
        QTest::addColumn<QStringList>("statusTexts");
        // Each wait text counts down once per retry unit, and the status is cleared before the
        // request goes out again.
        const auto failing = [](int status) { return FakeLlmServer::error(status, QStringLiteral("trouble")); };
        const auto wait = [](int s) { return QStringLiteral("Server error, retrying in %1 s...").arg(s); };
        // A status 200 that sends its head and half the body and then closes.
        Response cut = FakeLlmServer::error(500, QStringLiteral("never seen whole"));
        cut.status = 200;
        cut.action = Response::Action::Truncate;
        Response closed;
        closed.action = Response::Action::Drop;

        // Waits double from one retry to the next: 1, then 2, then 4, each counted down to 1 and
        // then cleared.
        QTest::newRow("500, 502, 504: after 1, 2, 4 s")
            << QList<Response> { failing(500), failing(502), failing(504) }
            << QStringList { wait(1), QString(), wait(2), wait(1), QString(), wait(4), wait(3), wait(2), wait(1),
                   QString() };
        QTest::newRow("408, 529") << QList<Response> { failing(408), failing(529) }
                                  << QStringList { wait(1), QString(), wait(2), wait(1), QString() };
        // A connection that broke off goes again at once.
        QTest::newRow("answer cut") << QList<Response> { cut } << QStringList();
        QTest::newRow("connection closed") << QList<Response> { closed } << QStringList();
    }
    void serverTroubleIsRetried()
    {
        QFETCH(QList<Response>, troubles);
        QFETCH(QStringList, statusTexts);
        FakeLlmServer server;
        server.setHandler([&](const Request &r) {
            return server.requests().size() < troubles.size() ? troubles[server.requests().size()]
                                                              : FakeLlmServer::translate(r);
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        engine.setRetrySecond(1ms);
        const QStringList lines = numberedLines(3);
        const BatchAnswers answers = translateLines(engine, lines);
        QCOMPARE(answers.texts(), translationsOf(lines));
        QCOMPARE(answers.statusTexts, statusTexts);
        // One request per trouble, plus the one that got the translation.
        QCOMPARE(server.requests().size(), troubles.size() + 1);
    }

    void troubleThatStaysEndsTheRun_data()
    {
        QTest::addColumn<Response>("trouble");
        QTest::addColumn<int>("requestCount");
        QTest::addColumn<QString>("expected");
        Response cut = FakeLlmServer::error(500, QStringLiteral("never seen whole"));
        cut.status = 200;
        cut.action = Response::Action::Truncate;
        Response closed;
        closed.action = Response::Action::Drop;
        // A 529 is retried three times; the fourth answer ends the run.
        QTest::newRow("529 four times") << FakeLlmServer::error(529, QStringLiteral("overloaded")) << 4
                                        << QStringLiteral("HTTP status 529");
        // A broken-off answer is sent again at once, without a wait. The second one ends the run.
        QTest::newRow("cut twice") << cut << 2 << QStringLiteral("broke off");
        // Qt itself may send a request again once when a connection closes
        // before any answer: at most one more.
        QTest::newRow("closed twice") << closed << 3 << QStringLiteral("Cannot reach the server");
    }
    void troubleThatStaysEndsTheRun()
    {
        QFETCH(Response, trouble);
        QFETCH(int, requestCount);
        QFETCH(QString, expected);
        FakeLlmServer server;
        server.setHandler([&](const Request &) { return trouble; });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        engine.setRetrySecond(1ms);
        const BatchAnswers answers = translateLines(engine, numberedLines(3));
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.last().status, LineResult::Status::Error);
        QVERIFY2(answers.last().text.contains(expected), qPrintable(answers.last().text));
        // A range rather than an exact count, because the transport's own resend may or may not
        // add one request.
        QVERIFY(server.requests().size() >= 2);
        QVERIFY(server.requests().size() <= requestCount);
    }

    void contextTooSmallGoesInHalves_data()
    {
        // What the servers answer to a prompt or an answer past the context.
        QTest::addColumn<Response>("tooLarge");
        // A context-length error with status 400 and a machine-readable code.
        Response openAi;
        openAi.status = 400;
        openAi.body = "{\"error\":{\"message\":\"This model's maximum context length is 8192 tokens. However, "
                      "your messages resulted in 9000 tokens.\",\"type\":\"invalid_request_error\",\"param\":"
                      "\"messages\",\"code\":\"context_length_exceeded\"}}";
        QTest::newRow("OpenAI") << openAi;
        // Another status 400 whose message says the request exceeds the context size.
        Response llamaPrompt;
        llamaPrompt.status = 400;
        llamaPrompt.body = "{\"error\":{\"code\":400,\"message\":\"the request exceeds the available context "
                           "size, try increasing it\",\"type\":\"exceed_context_size_error\","
                           "\"n_prompt_tokens\":1200,\"n_ctx\":1024}}";
        QTest::newRow("llama.cpp, the prompt") << llamaPrompt;
        // A status 500 whose message only says context shift is disabled. Like the two above, it
        // must lead to halving, not to a retry or an error.
        Response llamaShift;
        llamaShift.status = 500;
        llamaShift.body
            = "{\"error\":{\"code\":500,\"message\":\"context shift is disabled\",\"type\":\"server_error\"}}";
        QTest::newRow("llama.cpp, the answer") << llamaShift;
    }
    void contextTooSmallGoesInHalves()
    {
        QFETCH(Response, tooLarge);
        FakeLlmServer server;
        // Every request of more than one line is too large, and single lines are translated.
        server.setHandler([&](const Request &r) { return r.ids.size() > 1 ? tooLarge : FakeLlmServer::translate(r); });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        const QStringList lines = numberedLines(4);
        QCOMPARE(translateLines(engine, lines).texts(), translationsOf(lines));
        // Halving goes depth first down to single lines.
        QCOMPARE(linesPerRequest(server), (QList<int> { 4, 2, 1, 1, 2, 1, 1 }));
        // Nothing was wrong with response_format.
        for (const Request &r : server.requests())
            QVERIFY(r.responseFormat);
    }

    // loadingAnswers is the number of "Loading model" answers before the translation, and -1 means
    // the model never loads. deadlineMs is the request deadline the engine is given.
    void loadingModelIsWaitedFor_data()
    {
        QTest::addColumn<int>("loadingAnswers"); // -1: loading for good
        QTest::addColumn<int>("deadlineMs");
        // More than a rate limit's five retries and 31 s.
        QTest::newRow("loaded after 12 tries") << 12 << 300000;
        QTest::newRow("past the deadline") << -1 << 400;
    }
    void loadingModelIsWaitedFor()
    {
        QFETCH(int, loadingAnswers);
        QFETCH(int, deadlineMs);
        // llama.cpp's llama-server while it loads its model.
        Response loading;
        // A 503 whose message says the model is loading.
        loading.status = 503;
        loading.body = "{\"error\":{\"code\":503,\"message\":\"Loading model\",\"type\":\"unavailable_error\"}}";
        FakeLlmServer server;
        server.setHandler([&](const Request &r) {
            return loadingAnswers < 0 || server.requests().size() < loadingAnswers ? loading
                                                                                  : FakeLlmServer::translate(r);
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        // With a unit of 10ms, twelve retries fit well within the deadline, while the status text
        // still reads "1 s".
        engine.setRetrySecond(10ms);
        // The deadline also bounds how long loading is waited for: 400ms shows as "0.4 seconds".
        engine.setRequestDeadline(std::chrono::milliseconds(deadlineMs));
        const QStringList lines = numberedLines(2);
        const BatchAnswers answers = translateLines(engine, lines);
        QVERIFY(answers.statusTexts.contains(
            QStringLiteral("The server is loading its model; trying again in 1 s...")));
        if (loadingAnswers >= 0) {
            QCOMPARE(answers.texts(), translationsOf(lines));
            // Each loading answer costs one request, plus the one that got the translation.
            QCOMPARE(server.requests().size(), loadingAnswers + 1);
            return;
        }
        QCOMPARE(answers.last().status, LineResult::Status::Error);
        QVERIFY2(answers.last().text.startsWith(
                     QStringLiteral("The server was still loading its model after 0.4 seconds.")),
            qPrintable(answers.last().text));
        // More than two requests shows that loading was retried several times before the deadline
        // ended it.
        QVERIFY(server.requests().size() > 2);
    }

    // A 429 with a Retry-After of 2 is waited out as 2, then 1, then cleared. Without a
    // Retry-After, the waits are 1 and then 2.
    void rateLimitIsWaitedOut_data()
    {
        QTest::addColumn<QByteArray>("retryAfter"); // empty: none given
        QTest::addColumn<int>("limitedAnswers");
        QTest::addColumn<QStringList>("statusTexts");

        const auto wait = [](int s) { return QStringLiteral("Rate limited, retrying in %1 s...").arg(s); };
        QTest::newRow("Retry-After 2") << QByteArray("2") << 1 << QStringList { wait(2), wait(1), QString() };
        QTest::newRow("1, 2 s without one")
            << QByteArray() << 2 << QStringList { wait(1), QString(), wait(2), wait(1), QString() };
    }
    void rateLimitIsWaitedOut()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, limitedAnswers);
        QFETCH(QStringList, statusTexts);

        FakeLlmServer server;
        server.setHandler([&](const Request &r) {
            if (server.requests().size() >= limitedAnswers)
                return FakeLlmServer::translate(r);
            Response limited = FakeLlmServer::error(429, QStringLiteral("Rate limit reached"));
            // Retry-After is sent only when the row gives one.
            if (!retryAfter.isEmpty())
                limited.headers = { { "Retry-After", retryAfter } };
            return limited;
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        engine.setRetrySecond(10ms);
        const QStringList lines = numberedLines(2);
        const BatchAnswers answers = translateLines(engine, lines);
        QCOMPARE(answers.texts(), translationsOf(lines));
        QCOMPARE(answers.statusTexts, statusTexts);
        // One request per limited answer, plus the one that got the translation.
        QCOMPARE(server.requests().size(), limitedAnswers + 1);
    }

    void stopDuringRateLimitWaitCancels()
    {
        FakeLlmServer server;
        // Every answer asks for a wait of 30 units, so the engine is still waiting when it is
        // stopped.
        server.setHandler([](const Request &) {
            Response limited = FakeLlmServer::error(429, QStringLiteral("slow down"));
            limited.headers = { { "Retry-After", "30" } };
            return limited;
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        // The engine is stopped from the callback given to translateLines. Only one request goes
        // out, and the batch gives a single Cancelled result.
        const BatchAnswers answers
            = translateLines(engine, numberedLines(2), [&engine](BatchAnswers &) { engine.stop(); });
        QCOMPARE(answers.results.size(), 1);
        QCOMPARE(answers.results.constFirst().status, LineResult::Status::Cancelled);
        QCOMPARE(server.requests().size(), 1);
    }

    void stopBeforeHalvesAreSentCancels()
    {
        // STOP while the request is on the wire: it is given up, and its
        // faulty answer is not followed by its halves.
        FakeLlmServer server;
        server.setHandler([](const Request &r) { return FakeLlmServer::chat(withoutLast(r), r); });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        QList<LineResult> results;
        connect(
            &engine, &TranslationEngine::lineFinished, this, [&](const LineResult &r) { results.append(r); });
        // The stop is issued as soon as the server has the request, before its answer is read.
        connect(&server, &FakeLlmServer::requestReceived, &engine, [&engine] { engine.stop(); });
        engine.translateBatch(numberedLines(4));
        // QTRY_COMPARE keeps the event loop running until the result arrives.
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.constFirst().status, LineResult::Status::Cancelled);
        // The answer lacks a line, yet no halves follow it.
        QCOMPARE(server.requests().size(), 1);
    }

    // A 400 that names response_format makes the engine send the same lines again without it.
    // Every later batch of that setUp leaves it out too, and asksForJsonObject reports this.
    void refusedResponseFormatIsLeftOutForTheRun()
    {
        FakeLlmServer server;
        server.setHandler([](const Request &r) {
            if (r.responseFormat)
                return FakeLlmServer::error(400, QStringLiteral("response_format is not supported"));
            return FakeLlmServer::translate(r);
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        QCOMPARE(translateLines(engine, numberedLines(2)).texts(), translationsOf(numberedLines(2)));
        QCOMPARE(translateLines(engine, { QStringLiteral("more") }).texts(),
            QStringList { QStringLiteral("[es] more") });
        // Three requests: the two lines with the format and then without it, and "more" without
        // it.
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(server.requests().at(0).responseFormat);
        QVERIFY(!server.requests().at(1).responseFormat);
        QVERIFY(!server.requests().at(2).responseFormat);
        QVERIFY(!engine.asksForJsonObject());

        // A new run asks again: the server may have changed.
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        QVERIFY(engine.asksForJsonObject());
    }

    void contextAroundEachRequest()
    {
        FakeLlmServer server;
        server.setHandler([](const Request &r) {
            // The second batch is answered well only line by line.
            if (r.texts.constFirst().startsWith(u"b") && r.ids.size() > 1)
                return FakeLlmServer::chat(withoutLast(r), r);
            return FakeLlmServer::translate(r);
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        const QStringList first = numberedLines(12, QStringLiteral("a"));
        // The lines that follow the next batch, given before it is translated.
        engine.setLinesAfter({ QStringLiteral("b1"), QStringLiteral("b2") });
        translateLines(engine, first);
        engine.setLinesAfter(numberedLines(5, QStringLiteral("c")));
        translateLines(engine, { QStringLiteral("b1"), QStringLiteral("b2") });

        const QList<Request> &requests = server.requests();
        QCOMPARE(requests.size(), 4); // a1-a12, b1-b2, b1, b2
        // The first batch has nothing translated before it.
        QVERIFY(requests.at(0).before.isEmpty());
        // After: the lines given, never more than three.
        QCOMPARE(requests.at(0).after, (QStringList { QStringLiteral("b1"), QStringLiteral("b2") }));
        // Of the five lines given, only the first three are sent.
        QCOMPARE(requests.at(1).after, numberedLines(3, QStringLiteral("c")));
        // Before: the last ten lines translated, with their translations.
        QCOMPARE(requests.at(1).before.size(), 10);
        // a3 to a12 are the last ten lines of the first batch.
        QCOMPARE(requests.at(1).before.constFirst().text, QStringLiteral("a3"));
        QCOMPARE(requests.at(1).before.constLast().text, QStringLiteral("a12"));
        QCOMPARE(requests.at(1).before.constLast().translation, QStringLiteral("[es] a12"));
        // A half sees the lines of its batch around it: b2 follows b1, and
        // b1, translated by now, comes before b2 with its translation.
        QCOMPARE(requests.at(2).texts, QStringList { QStringLiteral("b1") });
        // The first half sees b2 from its own batch, then c1 and c2: three lines after in all.
        QCOMPARE(requests.at(2).after,
            (QStringList { QStringLiteral("b2"), QStringLiteral("c1"), QStringLiteral("c2") }));
        QCOMPARE(requests.at(3).texts, QStringList { QStringLiteral("b2") });
        QCOMPARE(requests.at(3).before.constLast().text, QStringLiteral("b1"));
        QCOMPARE(requests.at(3).before.constLast().translation, QStringLiteral("[es] b1"));
        // b2's context moved by one line: a4 to a12, then b1, still ten lines.
        QCOMPARE(requests.at(3).before.constFirst().text, QStringLiteral("a4"));

        // contextCharacters counts the context sent so far, and it is above zero after these
        // requests.
        const qint64 contextBefore = engine.contextCharacters();
        QVERIFY(contextBefore > 0);

        // Source lines only: the context every request of a parallel run reads.
        engine.setContextTranslations(false);
        translateLines(engine, { QStringLiteral("d1") });
        // Still ten lines before, but none carries a translation.
        QCOMPARE(requests.constLast().before.size(), 10);
        for (const FakeLlmServer::ContextLine &line : requests.constLast().before)
            QVERIFY(!line.hasTranslation);

        // Lines before given by the caller stand in for the engine's own.
        engine.setContextTranslations(true);
        // z2 comes with an empty translation and is sent as a line without one.
        engine.setLinesBefore(
            { { QStringLiteral("z1"), QStringLiteral("Z1") }, { QStringLiteral("z2"), QString() } });
        translateLines(engine, { QStringLiteral("e1") });
        const QList<FakeLlmServer::ContextLine> given = requests.constLast().before;
        QCOMPARE(given.size(), 2);
        QCOMPARE(given.at(0).text, QStringLiteral("z1"));
        QCOMPARE(given.at(0).translation, QStringLiteral("Z1"));
        QCOMPARE(given.at(1).text, QStringLiteral("z2"));
        QVERIFY(!given.at(1).hasTranslation);
        // Given once: the next batch has the engine's own lines before it again.
        translateLines(engine, { QStringLiteral("e2") });
        // The given lines were used once. After that, the line before is e1, the last line the
        // engine translated.
        QCOMPARE(requests.constLast().before.constLast().text, QStringLiteral("e1"));
    }

    // FakeLlmServer counts characters as tokens, and the engine sums prompt and completion tokens
    // over every request. tokensChanged carries the running totals.
    void usageIsSummed()
    {
        FakeLlmServer server;
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        QSignalSpy tokens(&engine, &LlmEngine::tokensChanged);
        translateLines(engine, numberedLines(2));
        translateLines(engine, { QStringLiteral("x") });

        // The stand-in counts the user message and the answer's characters.
        qint64 prompt = 0;
        qint64 completion = 0;
        for (const Request &r : server.requests()) {
            prompt += r.userMessage.size();
            // The default answer's content is jsonObject of the translations, so its size is the
            // completion count.
            completion += FakeLlmServer::jsonObject(FakeLlmServer::translations(r)).size();
        }
        QCOMPARE(engine.promptTokens(), prompt);
        QCOMPARE(engine.completionTokens(), completion);
        // Two emissions for the two requests, and the last one carries the totals.
        QCOMPARE(tokens.size(), 2);
        QCOMPARE(tokens.constLast().at(0).toLongLong(), prompt);
        QCOMPARE(tokens.constLast().at(1).toLongLong(), completion);
    }

    void deadlineEndsASilentRequest()
    {
        FakeLlmServer server;
        // The server never answers, so only the deadline can end the request.
        server.setHandler([](const Request &) {
            Response silent;
            silent.action = Response::Action::Silent;
            return silent;
        });
        LlmEngine engine;
        QVERIFY(engine.setUp(settingsFor(server.baseAddress())).ok());
        engine.setRequestDeadline(200ms);
        const LineResult result = translateLines(engine, { QStringLiteral("Hello.") }).results.constFirst();
        QCOMPARE(result.status, LineResult::Status::Error);
        // 200ms is shown as "0.2 seconds".
        QCOMPARE(result.text, QStringLiteral("The server did not finish its answer within 0.2 seconds."));
    }

    // Each row changes one setting from settingsFor. The setting is accepted when checkSettings
    // finds no problem; otherwise the problem must name that setting's key.
    void settingsChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");

        // An empty address is accepted.
        QTest::newRow("default address") << LlmEngine::AddressSetting << QString() << true;
        QTest::newRow("hosted address")
            << LlmEngine::AddressSetting << QStringLiteral("https://api.openai.com/v1") << true;
        QTest::newRow("no scheme") << LlmEngine::AddressSetting << QStringLiteral("localhost:11434/v1")
                                   << false;
        QTest::newRow("ftp") << LlmEngine::AddressSetting << QStringLiteral("ftp://example.com/v1") << false;
        QTest::newRow("temperature 0") << LlmEngine::TemperatureSetting << QStringLiteral("0") << true;
        // 2.5 is refused while 0 is accepted, and a decimal comma is refused.
        QTest::newRow("temperature 2.5") << LlmEngine::TemperatureSetting << QStringLiteral("2.5") << false;
        QTest::newRow("temperature comma") << LlmEngine::TemperatureSetting << QStringLiteral("0,2") << false;
        // A deadline of 0 is refused, while 600 is accepted.
        QTest::newRow("deadline 0") << LlmEngine::DeadlineSetting << QStringLiteral("0") << false;
        QTest::newRow("deadline 600") << LlmEngine::DeadlineSetting << QStringLiteral("600") << true;
        QTest::newRow("requests 4") << LlmEngine::RequestsAtOnceSetting << QStringLiteral("4") << true;
        // Zero requests at once is refused.
        QTest::newRow("requests 0") << LlmEngine::RequestsAtOnceSetting << QStringLiteral("0") << false;
    }
    void settingsChecked()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);

        // The base settings have an empty address, which the first row shows is accepted.
        EngineSettings settings = settingsFor(QString());
        settings.values.insert(key, value);
        const std::optional<SettingsProblem> problem = LlmEngine().checkSettings(settings);
        QCOMPARE(!problem.has_value(), accepted);
        if (problem)
            QCOMPARE(problem->fieldKey, key);
    }

    void temperatureAndDeadlineFromSettings()
    {
        FakeLlmServer server;
        server.setHandler([](const Request &) {
            Response silent;
            silent.action = Response::Action::Silent;
            return silent;
        });
        EngineSettings settings = settingsFor(server.baseAddress());
        // Settings arrive as text. The temperature "0.7" is sent as the number 0.7, and the
        // deadline "1" is read as seconds.
        settings.values.insert(LlmEngine::TemperatureSetting, QStringLiteral("0.7"));
        settings.values.insert(LlmEngine::DeadlineSetting, QStringLiteral("1"));
        LlmEngine engine;
        QVERIFY(engine.setUp(settings).ok());
        const LineResult result = translateLines(engine, { QStringLiteral("Hello.") }).results.constFirst();
        QCOMPARE(server.requests().constFirst().temperature, 0.7);
        // The silent server makes the deadline fire after one second, and the message keeps the
        // plural "seconds".
        QCOMPARE(result.text, QStringLiteral("The server did not finish its answer within 1 seconds."));
    }

    void modelListFromTheServer()
    {
        FakeLlmServer server;
        server.setModels({ QStringLiteral("llama3.1:8b"), QStringLiteral("qwen2.5:14b") });
        // LlmModelList sends GET /v1/models with the same Bearer key, and modelsFound carries the
        // names in the order the server lists them.
        LlmModelList list;
        QSignalSpy found(&list, &LlmModelList::modelsFound);
        list.fetch(server.baseAddress(), ApiKey);
        // wait() runs the event loop until the signal comes or QSignalSpy's default timeout
        // passes.
        QVERIFY(found.wait());
        QCOMPARE(found.constFirst().constFirst().toStringList(),
            (QStringList { QStringLiteral("llama3.1:8b"), QStringLiteral("qwen2.5:14b") }));
        QCOMPARE(server.requests().constFirst().method, QByteArray("GET"));
        QCOMPARE(server.requests().constFirst().target, QByteArray("/v1/models"));
        QCOMPARE(server.requests().constFirst().headers.value("authorization"),
            QByteArray("Bearer ") + ApiKey.toUtf8());
    }

    void modelListFailures_data()
    {
        // "refused" uses a port that was listened on and then released.
        QTest::addColumn<QString>("address"); // empty: a port nobody listens on
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << QString() << QStringLiteral("no server answers at ");
        // "localhost" has no scheme, so the fetch fails before any connection with a message
        // naming the address.
        QTest::newRow("not an address")
            << QStringLiteral("localhost") << QStringLiteral("The server address is not valid: localhost");
    }
    void modelListFailures()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        if (address.isEmpty()) {
            // closed is destroyed at the end of the if block and stops listening, so the port is
            // free when the fetch connects.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort());
        }
        LlmModelList list;
        QSignalSpy failed(&list, &LlmModelList::fetchFailed);
        list.fetch(address, QString());
        QVERIFY(failed.wait());
        QVERIFY2(failed.constFirst().constFirst().toString().startsWith(expected),
            qPrintable(failed.constFirst().constFirst().toString()));
    }
};

LUMACUE_TEST_MAIN(TestLlmEngine)
#include "tst_llmengine.moc"
