// A subtitle file through a whole run with the LLM engine and the stand-in
// chat server: whatever the server does wrong, the saved file holds each
// line's own translation in its own row, or the run ends without one.
#include "engines/llm/llmdescriptor.h"
#include "engines/llm/llmengine.h"
#include "engines/translationrun.h"
#include "fakellmserver.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"
#include "support/testsupport.h"

#include <QLocale>

using namespace std::chrono_literals;

namespace {

using Request = FakeLlmServer::Request;
using Response = FakeLlmServer::Response;
using Handler = FakeLlmServer::Handler;

// Runs a subtitle file through complete translations against a scripted chat server and checks
// what comes back. srtOf builds a file from Texts, and translateFile loads it into a
// LineListModel, runs a TranslationRun with an LlmEngine pointed at the server, waits for
// finished, then picks out the text rows and saves them. Each data row installs a Handler that
// misbehaves in one way, and the test requires the same exact bytes as a good server gives. Other
// tests make one line fail on every request, and run 300 lines with several requests in flight.
// Texts mixes markup, an override tag, quotes, a backslash and an accented letter, so each must
// survive JSON and UTF-8 both ways.
const QStringList Texts = { QStringLiteral("Where are you going,"), QStringLiteral("my friend?"),
    QStringLiteral("To the <i>station</i>."), QStringLiteral("Mr. Hyde is waiting."),
    QStringLiteral("{\\an8}Tonight?"), QStringLiteral("Yes, \"tonight\"."), QStringLiteral("Then go."),
    QStringLiteral("Café \\ bar") };

// Each cue takes four rows: number, timing, text and a blank line, all ending in CRLF. For i = 0
// it writes "1", then "00:00:00,000 --> 00:00:00,900", then the text. The timing holds a single
// digit, which covers the eight entries in Texts (00 to 07).
QByteArray srtOf(const QStringList &texts)
{
    QByteArray file;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        file += QByteArray::number(i + 1) + "\r\n00:00:0" + QByteArray::number(i) + ",000 --> 00:00:0"
            + QByteArray::number(i) + ",900\r\n" + texts[i].toUtf8() + "\r\n\r\n";
    }
    return file;
}

// Holds the result of one translateFile call; fields it never reached stay default, so a failed
// step shows up as a failed comparison.
struct RunResult
{
    RunOutcome outcome;
    QStringList translations; // the To of each text row, in order
    QByteArray saved;
};

// Loads the file, runs the engine over it, saves as Save does.
RunResult translateFile(FakeLlmServer &server, const QString &folder)
{
    // Each early return hands back this default result, with an empty translation list and nothing
    // saved.
    RunResult result;
    writeBytes(folder + QStringLiteral("in.srt"), srtOf(Texts));
    LineListModel model;
    const Result<SubtitleReadResult> read
        = readSubtitleFile(folder + QStringLiteral("in.srt"), legacyCodePageFor(QLocale::system()));
    if (!read)
        return result;
    model.setLines(read->lines);
    TranslationRun run;
    bool done = false;
    // The lambda captures locals by reference; that is fine because qWaitFor below keeps them
    // alive until the signal fires or the wait times out.
    QObject::connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
        result.outcome = o;
        done = true;
    });
    RunRequest request;
    request.model = &model;
    request.settings.fromCode = QStringLiteral("en");
    request.settings.toCode = QStringLiteral("es");
    request.settings.values.insert(LlmEngine::AddressSetting, server.baseAddress());
    request.settings.values.insert(LlmEngine::ModelSetting, QStringLiteral("llama3.1:8b"));
    auto engine = std::make_unique<LlmEngine>();
    // This is set before the engine is moved into the run, because after std::move this pointer no
    // longer owns it.
    engine->setRetrySecond(10ms);
    if (!run.start(llmEngineDescriptor(), request, std::move(engine)).started())
        return result;
    // Waits up to 30 seconds while processing events; on timeout the outcome keeps its default.
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        return result;
    const QStringList rows = model.toTexts();
    // Stepping by four from row 2 follows the layout srtOf wrote, so these are the text rows: 2,
    // 6, 10 and so on.
    for (qsizetype i = 2; i < rows.size(); i += 4)
        result.translations.append(rows[i]);
    // saved is filled only if the write succeeds, so a failed save makes the byte comparison fail.
    if (writeSubtitleFile(folder + QStringLiteral("out.srt"), rows).ok())
        result.saved = readBytes(folder + QStringLiteral("out.srt"));
    return result;
}

// The expected answer for each text, taken from the same server helper that makes good replies.
QStringList translated(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        out.append(FakeLlmServer::translationOf(text));
    return out;
}

// Answers the first request with faulty, every later one well.
Handler firstAnswer(std::function<Response(const Request &)> faulty)
{
    // The Handler may be copied, so the count sits in shared storage and all copies share one
    // counter. The post-increment sends only call 0 to faulty.
    auto count = std::make_shared<int>(0);
    return [count, faulty](
               const Request &r) { return (*count)++ == 0 ? faulty(r) : FakeLlmServer::translate(r); };
}

} // namespace

class TestLlmRun : public QObject
{
    Q_OBJECT

private slots:
    void savedFileIsExact_data()
    {
        QTest::addColumn<Handler>("handler");

        // Every row must end with the same file; only the server's behaviour differs.
        QTest::newRow("a good server") << Handler(&FakeLlmServer::translate);
        QTest::newRow("drops a line") << firstAnswer([](const Request &r) {
            auto members = FakeLlmServer::translations(r);
            members.removeAt(1);
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), r);
        });
        QTest::newRow("merges two lines") << firstAnswer([](const Request &r) {
            auto members = FakeLlmServer::translations(r);
            // Member 0 gets both first translations, member 1 takes member 2's text, and member 2
            // is removed, so every text after the first is shifted one id.
            members[0].second += u' ' + members[1].second;
            members[1].second = members[2].second;
            members.removeAt(2);
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), r);
        });
        // Every reply, not only the first, is wrapped in a json code fence, so the engine has to
        // strip the fence each time.
        QTest::newRow("fences its answer") << Handler([](const Request &r) {
            return FakeLlmServer::chat(QStringLiteral("```json\n")
                    + FakeLlmServer::jsonObject(FakeLlmServer::translations(r)) + QStringLiteral("\n```"),
                r);
        });
        QTest::newRow("adds an id") << firstAnswer([](const Request &r) {
            auto members = FakeLlmServer::translations(r);
            // Adds a member keyed "0" that the request never asked for.
            members.append({ QStringLiteral("0"), QStringLiteral("[es] nobody asked") });
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), r);
        });
        QTest::newRow("500 once") << firstAnswer(
            [](const Request &) { return FakeLlmServer::error(500, QStringLiteral("loading")); });
        QTest::newRow("429 with Retry-After") << firstAnswer([](const Request &) {
            Response r = FakeLlmServer::error(429, QStringLiteral("slow down"));
            r.headers = { { "Retry-After", "1" } };
            return r;
        });
        // Any request that sets response_format is refused, so the run completes only if the
        // engine later asks without it.
        QTest::newRow("refuses response_format") << Handler([](const Request &r) {
            return r.responseFormat
                ? FakeLlmServer::error(400, QStringLiteral("unknown field response_format"))
                : FakeLlmServer::translate(r);
        });
    }
    void savedFileIsExact()
    {
        QFETCH(Handler, handler);
        FakeLlmServer server;
        server.setHandler(handler);
        QTemporaryDir dir;
        const RunResult result = translateFile(server, dir.path() + u'/');
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.translations, translated(Texts));
        // The saved file must be a UTF-8 byte order mark followed by exactly the CRLF layout srtOf
        // gives.
        QCOMPARE(result.saved, "\xEF\xBB\xBF" + srtOf(translated(Texts)));
    }

    void lineNeverAnsweredEndsTheRun_data()
    {
        QTest::addColumn<bool>("keepsId"); // the merged line's id stays, with ""
        QTest::addColumn<QString>("reason");
        // Both reasons name id 4, which the expected rows below tie to Texts[3].
        QTest::newRow("its id dropped") << false << QStringLiteral("The answer has no translation for id 4.");
        QTest::newRow("its id kept, empty") << true << QStringLiteral("Id 4: The translation is empty.");
    }
    void lineNeverAnsweredEndsTheRun()
    {
        QFETCH(bool, keepsId);
        QFETCH(QString, reason);
        // The model always merges the fourth line into the one before.
        const QString stubborn = Texts.at(3);
        FakeLlmServer server;
        // This applies to every batch that holds the line, so no retry can get it answered. When
        // the line is first in its batch (at == 0) there is nothing to merge into, and only the
        // remove or clear happens.
        server.setHandler([&](const Request &r) {
            const qsizetype at = r.texts.indexOf(stubborn);
            if (at < 0)
                return FakeLlmServer::translate(r);
            auto members = FakeLlmServer::translations(r);
            if (at > 0)
                members[at - 1].second += u' ' + members[at].second;
            if (keepsId)
                members[at].second.clear();
            else
                members.removeAt(at);
            return FakeLlmServer::chat(FakeLlmServer::jsonObject(members), r);
        });
        QTemporaryDir dir;
        const RunResult result = translateFile(server, dir.path() + u'/');
        QCOMPARE(result.outcome.kind, RunOutcome::Kind::Failed);
        QVERIFY2(result.outcome.message.contains(stubborn), qPrintable(result.outcome.message));
        QVERIFY2(result.outcome.message.contains(reason), qPrintable(result.outcome.message));
        // Tokens are counted even though the run failed.
        QVERIFY(result.outcome.tokens.sent > 0);
        // The lines before it have their own translations; it and the lines
        // after it have none, and no row holds another row's text.
        QStringList expected = translated(Texts.first(3));
        while (expected.size() < Texts.size())
            expected.append(QString());
        QCOMPARE(result.translations, expected);
    }

    void requestsAtOnce_data()
    {
        QTest::addColumn<int>("atOnce");
        QTest::newRow("one") << 1;
        QTest::newRow("four") << 4;
    }

    void requestsAtOnce()
    {
        // "Requests at once" keeps that many batches in flight, never more,
        // and the rows still get their own translations in order.
        QFETCH(int, atOnce);
        QStringList texts;
        // 300 lines give enough batches that all atOnce slots can fill at once.
        for (int i = 0; i < 300; ++i)
            texts.append(QStringLiteral("Line %1 of the film.").arg(i));
        FakeLlmServer server;
        // Each reply is delayed so that requests overlap and the peak in flight can be measured.
        server.setLatency(30ms, 0ms);
        LineListModel model;
        model.setLines(texts);
        TranslationRun run;
        RunOutcome outcome;
        bool done = false;
        QObject::connect(&run, &TranslationRun::finished, &run, [&](const RunOutcome &o) {
            outcome = o;
            done = true;
        });
        RunRequest request;
        request.model = &model;
        request.settings.fromCode = QStringLiteral("en");
        request.settings.toCode = QStringLiteral("es");
        request.settings.values.insert(LlmEngine::AddressSetting, server.baseAddress());
        request.settings.values.insert(LlmEngine::ModelSetting, QStringLiteral("llama3.1:8b"));
        request.settings.values.insert(LlmEngine::RequestsAtOnceSetting, QString::number(atOnce));
        // Unlike translateFile, no engine or retry interval is passed here.
        QVERIFY(run.start(llmEngineDescriptor(), request).started());
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(outcome.kind, RunOutcome::Kind::Completed);
        QStringList translations;
        for (int row = 0; row < model.count(); ++row)
            translations.append(model.to(row));
        QCOMPARE(translations, translated(texts));
        // This is an equality, so the run must reach the limit as well as stay under it.
        QCOMPARE(server.mostInFlight(), atOnce);
        // The tokens the server counted, summed over every engine of the run.
        qint64 promptTokens = 0;
        for (const Request &sent : server.requests())
            promptTokens += sent.userMessage.size();
        // tokens.sent must equal the sum over every recorded request, so the run's total covers
        // every request it made.
        QCOMPARE(outcome.tokens.sent, promptTokens);
        QVERIFY(outcome.tokens.received > 0);
        QCOMPARE(TranslationRun::tokensText(outcome.tokens, QLocale::c()).startsWith(u"Tokens: "), true);
        // An empty TokenUsage produces no text at all.
        QCOMPARE(TranslationRun::tokensText(TokenUsage {}, QLocale::c()), QString());
        if (atOnce > 1) {
            // Context then carries source lines only: no request names a
            // translation of a line before its batch.
            for (const Request &sent : server.requests())
                QVERIFY(!sent.body.contains("[es] "));
        }
    }
};

LUMACUE_TEST_MAIN(TestLlmRun)
#include "tst_llmrun.moc"
