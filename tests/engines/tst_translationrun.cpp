// The translation run: the walk, its modes, its ends, with a scripted engine
// and with the Azure client against a stand-in service.
#include "engines/azure/azureengine.h"
#include "engines/engineregistry.h"
#include "engines/storedrunmemory.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "memory/translationmemory.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"
#include "support/testsupport.h"

#include <QLocale>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// An engine whose answers the test controls. Answers come from the event
// loop, as a real engine's do; held answers wait until the test releases them.
// With limits it takes batches; without, one line at a time through the
// interface's own default.
class ScriptedEngine : public TranslationEngine
{
public:
    // Without limits, batchLimits() returns a default BatchLimits and translateBatch() hands its
    // lines to the base class. With limits, each call is logged as one batch. The default RunStyle
    // is an empty one, which the tests use for the Argos-like walk.
    explicit ScriptedEngine(RunStyle style = {}, std::optional<BatchLimits> limits = std::nullopt)
        : m_style(std::move(style))
        , m_limits(limits)
    { }

    // Returns whatever the test put in `problem`. This lets a case make the engine's own settings
    // check refuse a run after the descriptor's checks have passed, as enginesOwnCheckFollows
    // does.
    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override { return problem; }
    // Each call is counted in the shared log, including a failing one.
    // failedSetUpEndsTheRunAsAnError reads that count after the run has already deleted the
    // engine.
    Result<void> setUp(const EngineSettings &) override
    {
        ++log->setUps;
        // A non-empty setUpFailure turns the set-up into a failure carrying that exact text. The
        // run is then expected to report it as the outcome's message.
        if (!setUpFailure.isEmpty())
            return Result<void>::failure(setUpFailure);
        return Result<void>::success();
    }
    // value_or gives the interface's default limits when the engine was built without any. Those
    // defaults are the one-line-at-a-time case of the batch tests.
    BatchLimits batchLimits() const override { return m_limits.value_or(BatchLimits {}); }
    void translateBatch(const QStringList &lines) override
    {
        // No limits of its own: the batch goes through the interface's default path. The log then
        // records what translate() sees, not this call.
        if (!m_limits) {
            TranslationEngine::translateBatch(lines);
            return;
        }
        // The whole batch is logged as one entry before its lines are taken. A batch of three
        // therefore adds one element to batches and three to sent.
        log->batches.append(lines);
        for (const QString &line : lines)
            take(line);
        // The answer is always queued, never given inside this call. A run that reacts to
        // lineFinished by handing over the next batch never re-enters translateBatch from within
        // itself.
        if (!hold)
            QMetaObject::invokeMethod(
                this, [this] { answer(); }, Qt::QueuedConnection);
    }
    void translate(const QString &from) override
    {
        // A single line is logged as a batch of one. The batches log then reads the same whether
        // the run used batches or single lines.
        log->batches.append({ from });
        take(from);
        // While held, the line stays in pending until the test calls answer(). This is how the
        // tests catch a run with a line in flight.
        if (hold)
            return;
        QMetaObject::invokeMethod(
            this, [this] { answer(); }, Qt::QueuedConnection);
    }
    // Every stop is counted, so a test can see that the engine heard of it while it still held a
    // batch. Only a rate-limit wait, set by waitToRetry(), ends at once. Any other line in flight
    // still gets its answer when the test releases it.
    void stop() override
    {
        ++log->stops;
        // Without a wait under way, nothing is emitted. The run must then wait for the held
        // answer, which is how "the batch on the wire is completed" is tested.
        if (!waitingToRetry)
            return;
        waitingToRetry = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A Cancelled result with empty texts is what ends the wait. The run is expected
                // to write nothing for it and finish as Stopped.
                emit lineFinished({ LineResult::Status::Cancelled, QString(), QString() });
            },
            Qt::QueuedConnection);
    }
    // Records whether the run asked the engine to keep tags. scriptRuns checks that a SubStation
    // script turns this on even though the request leaves keepTags off.
    void setKeepsTags(bool on) override { log->keepsTags = on; }
    void release() override { ++log->releases; }
    // The sum of the sizes of every line taken. For example, "Hello" alone gives 5, the count the
    // Azure test sees in the sent-characters text.
    qint64 sentCharacters() const override { return count; }
    RunStyle runStyle() const override { return m_style; }

    // Answers every line handed over and not answered yet.
    void answer()
    {
        // The list is emptied before any answer is emitted. A line the run hands over from inside
        // lineFinished lands in a fresh pending list, not in the one being walked here.
        const QStringList lines = std::exchange(pending, {});
        for (const QString &line : lines) {
            // Without a script, each line comes back as "T:" plus the line. The third field
            // carries the source, so "b" yields { Translated, "T:b", "b" }.
            const LineResult r = script
                ? script(line)
                : LineResult { LineResult::Status::Translated, QStringLiteral("T:") + line, line };
            emit lineFinished(r);
            // The first result that is not Translated ends the walk. The remaining lines of that
            // call get no answer, since pending was already emptied above.
            if (r.status != LineResult::Status::Translated)
                return;
        }
    }
    // A rate-limit wait as the Azure client shows it.
    void waitToRetry()
    {
        // The flag makes the next stop() answer Cancelled at once. The status text matches the
        // Azure client's, so progress checks compare it literally.
        waitingToRetry = true;
        emit statusTextChanged(QStringLiteral("Rate limited, retrying in 8 s..."));
    }

    // Maps a line to its result. When it is empty, answer() uses the "T:" default, and answering()
    // builds tables for it.
    std::function<LineResult(const QString &)> script;
    std::optional<SettingsProblem> problem;
    QString setUpFailure; // set: the set-up fails with this message
    // Outlives the engine, which the run deletes once it ends.
    struct Log
    {
        // Every line handed to the engine in order, across all batches and runs of this engine.
        // Comparisons of what was sent read this list.
        QStringList sent;
        // One entry per translateBatch or translate call. batches() parses the expected form "a|b
        // / c" into the same shape.
        QList<QStringList> batches;
        int setUps = 0;
        int releases = 0;
        int stops = 0;
        bool keepsTags = false;
    };
    // ScriptedRun copies this pointer before the engine moves into the run. The log can then be
    // read after the run has deleted the engine.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Lines handed over and not answered yet. answer() empties it, and
    // engineStatusTextTakesPanel1ForAWhile waits for its size to reach one.
    QStringList pending;
    // Grows by each line's size in take(), in characters of the QString. It is never reset, so a
    // run sees the engine's total.
    qint64 count = 0;
    // While true, the engine queues no answer and the test drives answers by calling answer().
    // Setting it false before answer() lets every later batch answer itself through the event
    // loop.
    bool hold = false;
    // Set only by waitToRetry() and cleared by stop(). It marks a retry wait that a stop should
    // end at once.
    bool waitingToRetry = false;

private:
    // The one place where sent, pending and count all grow. Both the batch path and the
    // single-line path stay consistent through it.
    void take(const QString &line)
    {
        log->sent.append(line);
        pending.append(line);
        count += line.size();
    }

    RunStyle m_style;
    std::optional<BatchLimits> m_limits;
};

// The style is read from a real AzureEngine, built with no settings. Scripted runs then walk as
// the Azure client would, without touching a network.
RunStyle azureLikeStyle()
{
    return AzureEngine().runStyle();
}

// Fills the settings both engines check, with codes en to ja. Cases that test a refusal remove or
// overwrite a value after calling this.
EngineSettings filledSettings()
{
    EngineSettings s;
    // "en" and "ja" appear later in failure boxes as "en-ja", and in the Azure echo as the target
    // code.
    s.fromCode = QStringLiteral("en");
    s.toCode = QStringLiteral("ja");
    s.values[QStringLiteral("KeyAzure")] = QStringLiteral("key");
    s.values[QStringLiteral("Region")] = QStringLiteral("eastus");
    s.values[QStringLiteral("PythonDirectory")] = QStringLiteral("/opt/py");
    return s;
}

// Collects what a run tells the window.
struct RunWatch
{
    // Each connection uses the run as its context, so the lambdas stop being called once the run
    // is gone. They only append to the lists here.
    explicit RunWatch(TranslationRun &run)
    {
        QObject::connect(&run, &TranslationRun::progressTextChanged, &run,
            [this](const QString &t) { progress.append(t); });
        QObject::connect(&run, &TranslationRun::sentCharactersTextChanged, &run,
            [this](const QString &t) { sentTexts.append(t); });
        QObject::connect(
            &run, &TranslationRun::lineFailed, &run, [this](const QString &t) { boxes.append(t); });
        // Keeps the last outcome and counts finished emissions. A second emission from one run
        // would show as finishedCount above one.
        QObject::connect(&run, &TranslationRun::finished, &run, [this](const RunOutcome &o) {
            outcome = o;
            ++finishedCount;
        });
    }
    // Spins the event loop for up to ten seconds until finished has fired. A false result fails
    // the calling QVERIFY.
    bool waitFinished()
    {
        return QTest::qWaitFor([this] { return finishedCount > 0; }, 10000);
    }
    QStringList progress;
    QStringList sentTexts;
    QStringList boxes;
    RunOutcome outcome;
    int finishedCount = 0;
};

// The To column of every row, in row order. Tests compare it with lines(...) of the expected
// texts.
QStringList toColumn(const LineListModel &model)
{
    return model.toTexts();
}

// "a|b|c" as lines; "|" alone gives empty lines.
QStringList lines(const QString &joined)
{
    // An empty string gives one empty line, not an empty list. That is why callers compare with
    // QStringList() when the expected text is empty.
    return joined.split(u'|');
}

// Batches written "a|b / c": lines by "|", batches by " / ".
QList<QStringList> batches(const QString &joined)
{
    QList<QStringList> result;
    // Unlike lines(), an empty string means no batches. That is how the "nothing to send" row
    // expects an empty log.
    if (joined.isEmpty())
        return result;
    // " / " is split first and "|" inside each part. For example, "a|b / c" becomes { {a, b}, {c}
    // }.
    const QStringList parts = joined.split(QStringLiteral(" / "));
    for (const QString &part : parts)
        result.append(part.split(u'|'));
    return result;
}

// Answers given as "source=answer"; every other text comes back "T:" + text.
std::function<LineResult(const QString &)> answering(const QStringList &answers)
{
    QHash<QString, QString> table;
    for (const QString &pair : answers) {
        // The split is at the first "=" only. "b=" maps "b" to an empty answer, and an answer may
        // itself hold "=".
        const qsizetype at = pair.indexOf(u'=');
        table.insert(pair.first(at), pair.sliced(at + 1));
    }
    // The table is captured by value, so the script keeps working inside the engine after
    // answering() has returned.
    return [table](const QString &line) {
        return LineResult { LineResult::Status::Translated, table.value(line, u"T:"_qs + line), line };
    };
}

// A run over a list with a ScriptedEngine in the given style, with the
// request most cases use; a case changes what it needs before start().
// The run owns the engine once started; engine and log stay to steer and read.
struct ScriptedRun
{
    // The members are initialized in their declaration order: owned first, then engine from
    // owned.get(), then log from the engine. Reordering the fields would read a null pointer.
    explicit ScriptedRun(const QStringList &fromTexts, RunStyle style = azureLikeStyle(),
        std::optional<BatchLimits> limits = std::nullopt)
        : owned(std::make_unique<ScriptedEngine>(std::move(style), limits))
        , engine(owned.get())
        , log(engine->log)
    {
        model.setLines(fromTexts);
        request.model = &model;
        request.settings = filledSettings();
    }
    // Moves owned into the run, so owned is null afterwards. A second run from the same fixture
    // needs a fresh ScriptedEngine passed to run.start() directly.
    bool start(QStringView engine = u"azure")
    {
        // engineById picks the descriptor the run checks settings against, while the scripted
        // engine does the translating. A case can then test Argos rules with scripted answers.
        return run.start(*engineById(engine), request, std::move(owned)).started();
    }

    LineListModel model;
    RunRequest request;
    std::unique_ptr<ScriptedEngine> owned;
    ScriptedEngine *engine;
    std::shared_ptr<ScriptedEngine::Log> log;
    // Declared before watch so that RunWatch can connect to it in its initializer.
    TranslationRun run;
    // Built after run, so its connections exist before any case calls start(). Signals emitted
    // inside start() are therefore caught.
    RunWatch watch { run };
};

// A subtitle timing line. The run copies it to To instead of sending it, as batchCutting checks
// through isPassThroughLine.
const QString Timing = QStringLiteral("00:00:01,000 --> 00:00:02,000");

// A memory file in a folder of its own, and the run's view of it, which
// counts the questions asked.
struct MemoryFixture
{
    // Forwards each lookup unchanged and counts it. memoryIsAskedOncePerStretchNotPerLine reads
    // the count.
    class CountingMemory : public StoredRunMemory
    {
    public:
        using StoredRunMemory::StoredRunMemory;
        QHash<QString, QString> lookup(const QString &engineId, const QString &fromCode,
            const QString &toCode, const QStringList &sources) override
        {
            ++lookups;
            return StoredRunMemory::lookup(engineId, fromCode, toCode, sources);
        }
        int lookups = 0;
    };

    // Opens a SQLite file inside the temporary folder. Any failure aborts the whole test binary
    // with qFatal instead of continuing without a memory.
    MemoryFixture()
    {
        Result<std::unique_ptr<TranslationMemory>> opened
            = TranslationMemory::open(dir.filePath(QStringLiteral("memory.sqlite")));
        // Result converts to false on failure, and error() then holds the message printed by
        // qFatal.
        if (!opened)
            qFatal("cannot open the test memory: %s", qPrintable(opened.error()));
        // The unique_ptr becomes a shared_ptr so that the file and the run memory share one
        // database. Tests store person translations through file while runs read them through
        // runMemory.
        file = std::shared_ptr<TranslationMemory>(std::move(opened).value().release());
        // Each fixture has its own folder and file, so memory from one data row never reaches
        // another.
        runMemory = std::make_shared<CountingMemory>(file);
    }

    QTemporaryDir dir;
    std::shared_ptr<TranslationMemory> file;
    std::shared_ptr<CountingMemory> runMemory;
};

// One whole run of from with engine engineId, codes "en>de", and the
// memory (or none); batches of up to three lines.
struct MemoryRunResult
{
    QStringList sent;
    QStringList to;
    int memoryLines = 0;
    RunOutcome::Kind kind = RunOutcome::Kind::Completed;
};

// Returns the default result (empty lists, zero lines, Completed) when the run fails to start or
// to finish. The caller's check of sent then fails instead of reading a dead run.
MemoryRunResult runWithMemory(const QStringList &from, const QString &engineId, const QString &codes,
    bool wholeCues, std::shared_ptr<RunMemory> memory, bool keepTags = false)
{
    // The limits read { maxLines, maxCharacters, firstBatch }, with 0 characters meaning no
    // character limit as in the batch table. That gives batches of three lines from the first one.
    ScriptedRun r(from, azureLikeStyle(), BatchLimits { 3, 0, 3 });
    // "en>de" splits into { "en", "de" }, so the first part is the source code and the last part
    // the target code.
    const QStringList pair = codes.split(u'>');
    r.request.settings.fromCode = pair.constFirst();
    r.request.settings.toCode = pair.constLast();
    r.request.wholeCues = wholeCues;
    r.request.keepTags = keepTags;
    r.request.memory = std::move(memory);
    MemoryRunResult result;
    // Short-circuits: when start() fails, waitFinished() is not called, which would otherwise wait
    // its full ten seconds.
    if (!r.start(engineId) || !r.watch.waitFinished())
        return result;
    result.sent = r.log->sent;
    result.to = toColumn(r.model);
    result.memoryLines = r.watch.outcome.memoryLineCount;
    result.kind = r.watch.outcome.kind;
    return result;
}

} // namespace

// Drives TranslationRun through scripted and Azure engines and checks its settings refusals, the
// walk over subtitle lines, batching, stopping, deleted rows, failure boxes, tidied answers and
// the translation memory across runs.
class TestTranslationRun : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the engine id, the three setting values, and the expected problem's message,
    // caption key and field key. An empty message means the run must start.
    void settingsCheck_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("python");
        QTest::addColumn<QString>("message"); // empty: passes
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("field");

        // The run's message, with "\r" as its line breaks, as the failure boxes elsewhere also
        // use.
        const QString credentials = QStringLiteral(
            "Please enter your credentials for Microsoft Azure.\r\r(2,000,000 characters per month is free)");
        const QString azure = QStringLiteral("azure");
        const QString argos = QStringLiteral("argos");
        QTest::newRow("azure filled") << azure << "k"
                                      << "r"
                                      << "" << QString() << QString() << QString();
        QTest::newRow("azure no key") << azure << ""
                                      << "eastus"
                                      << "" << credentials << "CREDENTIALS"
                                      << "KeyAzure";
        QTest::newRow("azure blank region") << azure << "k"
                                            << "  "
                                            << "" << credentials << "CREDENTIALS"
                                            << "Region";
        // Values with blanks around them still count as filled. Only a value that is blank as a
        // whole is missing.
        QTest::newRow("azure untrimmed passes") << azure << " k "
                                                << " r"
                                                << "" << QString() << QString() << QString();
        QTest::newRow("argos empty folder")
            << argos << ""
            << ""
            << " " << QStringLiteral("Please enter Python directory!") << "Python"
            << "PythonDirectory";
        QTest::newRow("argos folder") << argos << ""
                                      << ""
                                      << "/opt/py" << QString() << QString() << QString();
        // Blank means characters up to U+0020 only, as for the lines.
        QTest::newRow("azure control characters only") << azure << QStringLiteral("\t\x01") << "r"
                                                       << "" << credentials << "CREDENTIALS"
                                                       << "KeyAzure";
        // U+00A0 and U+3000 lie above U+0020, so by the rule stated just above they are values,
        // not blanks.
        QTest::newRow("azure no-break space is a value")
            << azure << QStringLiteral("\u00A0") << QStringLiteral("\u3000") << "" << QString() << QString()
            << QString();
        QTest::newRow("argos ideographic space is a value")
            << argos << ""
            << "" << QStringLiteral("\u3000") << QString() << QString() << QString();
    }

    void settingsCheck()
    {
        QFETCH(QString, engine);
        QFETCH(QString, key);
        QFETCH(QString, region);
        QFETCH(QString, python);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(QString, field);

        LineListModel model;
        model.setLines({ QStringLiteral("Hello") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.settings.values[QStringLiteral("KeyAzure")] = key;
        request.settings.values[QStringLiteral("Region")] = region;
        request.settings.values[QStringLiteral("PythonDirectory")] = python;

        TranslationRun run;
        RunWatch watch(run);
        auto owned = std::make_unique<ScriptedEngine>();
        QPointer<ScriptedEngine> guard(owned.get()); // the run keeps it only when it starts
        const auto result = run.start(*engineById(engine), request, std::move(owned));
        // A started run is still waited for, so that it ends before the local model and engine go
        // out of scope.
        if (message.isEmpty()) {
            QVERIFY(result.started());
            QVERIFY(watch.waitFinished());
            return;
        }
        // A refusal is expected to come back from start() itself as a MissingSetting problem,
        // without a finished signal.
        QCOMPARE(result.status, TranslationRun::StartStatus::SettingsProblem);
        QVERIFY(result.problem);
        QCOMPARE(result.problem->kind, SettingsProblem::Kind::MissingSetting);
        QCOMPARE(result.problem->message, message);
        QCOMPARE(result.problem->captionKey, caption);
        QCOMPARE(result.problem->fieldKey, field);
        // Nothing moved: no run, no status text, the engine never set up.
        QVERIFY(!run.isRunning());
        // The refused start destroyed the engine it was given, so the QPointer has gone null.
        QVERIFY(guard.isNull());
        QVERIFY(watch.progress.isEmpty() && watch.sentTexts.isEmpty());
        QCOMPARE(model.to(0), QString());
    }

    // filledSettings passes the Argos descriptor's checks, so the FileNotFound problem here can
    // only come from the engine's own checkSettings, which the run calls afterwards.
    void enginesOwnCheckFollows()
    {
        LineListModel model;
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto engine = std::make_unique<ScriptedEngine>();
        // The message and field key are arbitrary. Only the kind is compared with the result.
        engine->problem = SettingsProblem { SettingsProblem::Kind::FileNotFound,
            QStringLiteral("File not found!\r\r/x"), QStringLiteral("Python") };
        TranslationRun run;
        const auto result = run.start(*engineById(u"argos"), request, std::move(engine));
        QCOMPARE(result.status, TranslationRun::StartStatus::SettingsProblem);
        QCOMPARE(result.problem->kind, SettingsProblem::Kind::FileNotFound);
    }

    // Uses the real Azure client, because start() is called without an engine, pointed at a local
    // server. Of six rows, only "Hello" is text; the cue number, timing, blank, spaces and WEBVTT
    // header are copied.
    void azureRunOverCueTimingAndText()
    {
        FakeAzureServer server;
        LineListModel model;
        model.setLines({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("Hello"), QString(), QStringLiteral("   "), QStringLiteral("WEBVTT") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        // The AzureEndpoint setting sends the client's requests to the local server instead of the
        // service.
        request.settings.values[QStringLiteral("AzureEndpoint")] = server.endpoint();

        TranslationRun run;
        RunWatch watch(run);
        QSignalSpy started(&run, &TranslationRun::started);
        // With two arguments, start() builds the engine from the descriptor itself.
        QVERIFY(run.start(*engineById(u"azure"), request).started());
        // started has already fired by the time start() returns, not later from the event loop.
        QCOMPARE(started.size(), 1);
        // Panel 0 counts this run's characters from nothing.
        QCOMPARE(watch.sentTexts, QStringList({ TranslationRun::sentCharactersText(0) }));
        QVERIFY(watch.waitFinished());

        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Completed);
        // One request for the one line of text. The copied rows cost nothing.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().text, QStringLiteral("Hello"));
        // "[ja] Hello" is the local server's echo of the line for target ja. Every other row keeps
        // its From unchanged.
        QCOMPARE(toColumn(model),
            QStringList({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
                QStringLiteral("[ja] Hello"), QString(), QStringLiteral("   "), QStringLiteral("WEBVTT") }));
        // Two texts: 0 at the start, then 5 once "Hello" (five characters) has been sent.
        QCOMPARE(watch.sentTexts,
            QStringList({ TranslationRun::sentCharactersText(0), TranslationRun::sentCharactersText(5) }));
        QCOMPARE(run.sentCharacters(), 5);
        // The cue number and timing before it are copied, not translated.
        QCOMPARE(watch.progress,
            QStringList({ QStringLiteral("Translating \"Hello\"..."), QString() })); // emptied at the end
    }

    // RunStyle {} is the Argos-like walk. Row 1 is blank with To preset to "keep me", and row 2 is
    // a cue number copied as "2".
    void argosStyleWalk()
    {
        ScriptedRun r(
            { QStringLiteral("Hello"), QStringLiteral("  "), QStringLiteral("2"), QStringLiteral("World") },
            RunStyle {});
        // A blank row's To is left as it is, not emptied or overwritten, as the expected column
        // shows.
        r.model.setTo(1, QStringLiteral("keep me"));

        QVERIFY(r.start(u"argos"));
        // In this style, the sent-characters panel is emptied once at the start and never shows a
        // count.
        QCOMPARE(r.watch.sentTexts, QStringList({ QString() })); // panel 0 emptied at the start
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(toColumn(r.model),
            QStringList({ QStringLiteral("T:Hello"), QStringLiteral("keep me"), QStringLiteral("2"),
                QStringLiteral("T:World") }));
        // The first line is announced as initialization, and only "World" gets a "Translating"
        // text. The closing empty string clears the panel.
        QCOMPARE(r.watch.progress,
            QStringList({ QStringLiteral("Initializing, please wait..."),
                QStringLiteral("Translating \"World\"..."), QString() }));
        QCOMPARE(r.watch.sentTexts.size(), 1);
        // Set up once and released once for the whole run, not once per line.
        QCOMPARE(r.log->setUps, 1);
        QCOMPARE(r.log->releases, 1);
    }

    // A set-up failure still counts as a started run: started fires and finished follows with an
    // Error outcome and no row.
    void failedSetUpEndsTheRunAsAnError()
    {
        // The run has started when the set-up fails: the window shows the
        // message as any other engine error, and the engine is released.
        ScriptedRun r({ QStringLiteral("a"), QStringLiteral("b") });
        // Row 1 is emptied as the run starts, and the failure that follows does not bring "old"
        // back.
        r.request.emptyToRowOnStart = 1;
        r.model.setTo(1, QStringLiteral("old"));
        r.engine->setUpFailure = QStringLiteral("The engine could not start.");
        QSignalSpy started(&r.run, &TranslationRun::started);

        QVERIFY(r.start(u"azure"));
        QCOMPARE(started.size(), 1);
        // finished has already fired inside start(), so no wait is needed.
        QCOMPARE(r.watch.finishedCount, 1);
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Error);
        QCOMPARE(r.watch.outcome.message, QStringLiteral("The engine could not start."));
        // -1 means the error belongs to no line.
        QCOMPARE(r.watch.outcome.row, -1);
        QVERIFY(!r.run.isRunning());
        QCOMPARE(r.log->setUps, 1);
        QCOMPARE(r.log->releases, 1);
        QVERIFY(r.log->sent.isEmpty());
        // Both rows end empty: row 1 from emptyToRowOnStart, row 0 because it never had a To.
        QCOMPARE(toColumn(r.model), QStringList({ QString(), QString() }));
        QCOMPARE(r.watch.progress, QStringList({ QString() }));
    }

    // Every row starts with To "old". Only rows 1 and 4 are selected, and only they may change.
    void contextMenuTranslate()
    {
        // The second and fifth lines selected.
        ScriptedRun r({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
            QStringLiteral("e"), QStringLiteral("f") });
        for (int i = 0; i < r.model.count(); ++i)
            r.model.setTo(i, QStringLiteral("old"));
        // The set holds the rows in any order. isSelected reads it through the reference, so it
        // must outlive the run.
        const QSet<int> selected { 4, 1 };
        r.request.isSelected = [&](int row) { return selected.contains(row); };
        // Given rows { 4, 1 }, the call sets selectedOnly and returns true. The refused-run case
        // shows that emptyToRowOnStart becomes the smallest selected row.
        QVERIFY(TranslationRun::prepareSelectedRun(r.request, { 4, 1 }));
        QVERIFY(r.request.selectedOnly);
        QCOMPARE(r.model.to(1), QStringLiteral("old")); // nothing changes before the run starts

        r.engine->hold = true;
        QVERIFY(r.start());
        // Row 1 is emptied by the start itself, before its answer comes.
        QCOMPARE(r.model.to(1), QString()); // emptied as the run starts
        // Row 4 keeps "old" until its own answer is written.
        QCOMPARE(r.model.to(4), QStringLiteral("old"));
        QTRY_COMPARE(r.log->sent.size(), 1);
        r.engine->hold = false;
        // With hold now off, answering "b" lets "e" be answered through the event loop without the
        // test's help.
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.log->sent, QStringList({ QStringLiteral("b"), QStringLiteral("e") }));
        QCOMPARE(toColumn(r.model),
            QStringList({ QStringLiteral("old"), QStringLiteral("T:b"), QStringLiteral("old"),
                QStringLiteral("old"), QStringLiteral("T:e"), QStringLiteral("old") }));

        // Nothing selected: the whole list, nothing emptied beforehand.
        QVERIFY(!TranslationRun::prepareSelectedRun(r.request, {}));
        QVERIFY(!r.request.selectedOnly);
        QCOMPARE(r.request.emptyToRowOnStart, -1);
        // The first engine was moved into the run and deleted with it, so a second run needs a new
        // one. engine and log are pointed at it.
        auto again = std::make_unique<ScriptedEngine>(azureLikeStyle());
        r.engine = again.get();
        r.log = r.engine->log;
        // A fresh watch, because the first one already counts a finished run.
        RunWatch watch2(r.run);
        QVERIFY(r.run.start(*engineById(u"azure"), r.request, std::move(again)).started());
        QVERIFY(watch2.waitFinished());
        // All six rows go, since selectedOnly is now off.
        QCOMPARE(r.log->sent.size(), 6);
    }

    void refusedSelectedRunLosesNoTranslation_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("azure without a key") << QStringLiteral("azure");
        QTest::newRow("argos without a folder") << QStringLiteral("argos");
    }

    // Both the key and the folder are removed, so each engine's descriptor refuses. The prepared
    // emptyToRowOnStart must then change nothing.
    void refusedSelectedRunLosesNoTranslation()
    {
        QFETCH(QString, engine);
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b") });
        model.setTo(0, QStringLiteral("kept"));
        model.setTo(1, QStringLiteral("kept too"));
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        // Removing rather than blanking the key covers a value that is missing altogether.
        request.settings.values.remove(QStringLiteral("KeyAzure"));
        request.settings.values.remove(QStringLiteral("PythonDirectory"));
        request.isSelected = [](int) { return true; };
        // Rows { 1, 0 } give emptyToRowOnStart 0, the smallest one.
        QVERIFY(TranslationRun::prepareSelectedRun(request, { 1, 0 }));
        QCOMPARE(request.emptyToRowOnStart, 0);
        TranslationRun run;
        // The refusal happens before any row is emptied, so both "kept" texts survive.
        const auto result = run.start(*engineById(engine), request, std::make_unique<ScriptedEngine>());
        QCOMPARE(result.status, TranslationRun::StartStatus::SettingsProblem);
        QCOMPARE(toColumn(model), QStringList({ QStringLiteral("kept"), QStringLiteral("kept too") }));
    }

    // Rows 0 and 1 are selected at the start. The selection is changed while "a" is in flight.
    void selectionIsReadBeforeEachLine()
    {
        ScriptedRun r({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        QSet<int> selected { 0, 1 };
        r.request.selectedOnly = true;
        // Captured by reference, so later changes to selected are seen by the run.
        r.request.isSelected = [&](int row) { return selected.contains(row); };
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->sent.size(), 1);
        // Row 1 is dropped and row 2 added while row 0 is still waiting for its answer.
        selected = { 0, 2 }; // the user changes the selection during the run
        r.engine->hold = false;
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        // "b" is never sent and "c" is, so each row was judged when the walk reached it.
        QCOMPARE(r.log->sent, QStringList({ QStringLiteral("a"), QStringLiteral("c") }));
    }

    // A stop while "one" is held: the run keeps running until that answer arrives, then writes it
    // and ends.
    void stopCompletesTheLineInFlight()
    {
        ScriptedRun r({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->sent.size(), 1);
        // This engine has no retry wait, so stop() ends nothing by itself.
        r.run.stop();
        // Still running, because the line in flight must be completed first.
        QVERIFY(r.run.isRunning());
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Stopped);
        // The answer that arrived after the stop is written. The rows not yet reached stay empty.
        QCOMPARE(toColumn(r.model), QStringList({ QStringLiteral("T:one"), QString(), QString() }));
        QCOMPARE(r.log->sent.size(), 1);
        QCOMPARE(r.log->releases, 1);
        QVERIFY(r.watch.boxes.isEmpty());
        QVERIFY(!r.run.isRunning());

        // The next run clears the flag.
        auto next = std::make_unique<ScriptedEngine>(azureLikeStyle());
        // A fresh watch, because the first one's finishedCount is already one.
        RunWatch watch2(r.run);
        QVERIFY(r.run.start(*engineById(u"azure"), r.request, std::move(next)).started());
        // A new start clears the stop request of the previous run.
        QVERIFY(!r.run.stopRequested());
        QVERIFY(watch2.waitFinished());
        QCOMPARE(watch2.outcome.kind, RunOutcome::Kind::Completed);
    }

    void failureOnTheThirdOfTen()
    {
        FakeAzureServer server;
        const QByteArray errorObject
            = "{\"error\":{\"code\":400036,\"message\":\"The target language is not valid.\"}}";
        // A batch that holds the bad line fails as a whole; alone, only it does.
        server.setHandler([&](const FakeAzureServer::Request &r) {
            // Any request without the bad line, batch or single, is echoed back.
            if (!r.texts.contains(QStringLiteral("line 3")))
                return FakeAzureServer::echo(r);
            FakeAzureServer::Response failure;
            failure.status = 400;
            // A body of two lines separated by "\n", so the box shows how the run rewrites line
            // breaks.
            failure.body = errorObject + "\n" + "second line";
            return failure;
        });
        LineListModel model;
        QStringList lines;
        for (int i = 1; i <= 10; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        lines[2] = QStringLiteral("line 3");
        model.setLines(lines);
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.settings.values[QStringLiteral("AzureEndpoint")] = server.endpoint();
        // The box names the pickers' codes at that moment, not the run's.
        request.currentCodes = [] { return std::pair(QStringLiteral("de"), QStringLiteral("fr")); };

        TranslationRun run;
        RunWatch watch(run);
        bool runningDuringBox = false;
        // Records whether the run was still running when the box was shown.
        connect(&run, &TranslationRun::lineFailed, this, [&] { runningDuringBox = run.isRunning(); });
        QVERIFY(run.start(*engineById(u"azure"), request).started());
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Failed);
        QCOMPARE(watch.boxes.size(), 1);
        QVERIFY(runningDuringBox); // the box comes before the closing steps
        // Heading: the source line, "\r", the picker codes "de-fr" from currentCodes, "\r\r", the
        // response heading and "\r". The body then follows with each line break made "\r\n", as
        // failureBoxText tests.
        const QString box = QStringLiteral("line 3\rde-fr\r\rAzure Response:\r")
            + QString::fromUtf8(errorObject) + QStringLiteral("\r\nsecond line\r\n");
        QCOMPARE(watch.boxes.constFirst(), box);
        QCOMPARE(watch.outcome.message, box);
        // The outcome names row 2, the bad line, by row index.
        QCOMPARE(watch.outcome.row, 2);
        // The first batch of eight, then its lines alone up to the bad one.
        QCOMPARE(server.requests().size(), 4);
        QCOMPARE(server.requests().constFirst().texts.size(), AzureEngine::FirstBatchLines);
        QStringList expected(10);
        expected[0] = QStringLiteral("[ja] line 1");
        expected[1] = QStringLiteral("[ja] line 2");
        QCOMPARE(toColumn(model), expected);
        // The run's last progress text is empty, clearing the panel.
        QCOMPARE(watch.progress.constLast(), QString());
    }

    // A 501 on the first batch ends the whole run as an Error, with no box and no second try.
    void serverErrorEndsTheRun()
    {
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            // Not a status the engines retry, so exactly one request is made.
            r.status = 501; // not one the engines ask again
            return r;
        });
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.settings.values[QStringLiteral("AzureEndpoint")] = server.endpoint();
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(*engineById(u"azure"), request).started());
        QVERIFY(watch.waitFinished());
        // Error rather than Failed: the failure is the service's, not one line's.
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Error);
        QVERIFY(watch.outcome.message.contains(QStringLiteral("501")));
        QVERIFY(!watch.outcome.message.contains(
            request.settings.values[QStringLiteral("KeyAzure")] + QStringLiteral("x")));
        // Only a line's failure shows a box, so this one shows none.
        QVERIFY(watch.boxes.isEmpty());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(toColumn(model), QStringList({ QString(), QString() }));
    }

    // Row 0 is removed while "a" is in flight. Its answer must be thrown away rather than written
    // into the row that moved up.
    void deletedRowInFlightIsDropped()
    {
        ScriptedRun r({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->sent.size(), 1);
        r.model.removeRowsAt({ 0 }); // "a" goes while it is being translated
        r.engine->hold = false;
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(r.log->sent, QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        // "b" and "c" now sit at rows 0 and 1, and each got its own answer.
        QCOMPARE(toColumn(r.model), QStringList({ QStringLiteral("T:b"), QStringLiteral("T:c") }));
    }

    // Row 0 is removed while "b", then at row 1, is in flight. Its answer must follow it to row 0.
    void rowAboveDeletedInFlight()
    {
        ScriptedRun r({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->sent.size(), 1);
        // Only "a" is answered, because hold is still on. The run then hands over "b" and waits.
        r.engine->answer();
        QTRY_COMPARE(r.log->sent.size(), 2); // "b" in flight
        // "b" moves from row 1 to row 0 under the run.
        r.model.removeRowsAt({ 0 });
        r.engine->hold = false;
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.log->sent, QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        QCOMPARE(toColumn(r.model), QStringList({ QStringLiteral("T:b"), QStringLiteral("T:c") }));
    }

    // Two ways of replacing the list under a run: loading new lines, or clearing them.
    void reloadedListInFlightEndsTheRun_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("reloaded") << false;
        QTest::newRow("cleared") << true;
    }

    // Either way, the answer in flight belongs to no row any more, so the run stops without
    // writing it.
    void reloadedListInFlightEndsTheRun()
    {
        QFETCH(bool, clear);
        ScriptedRun r({ QStringLiteral("a"), QStringLiteral("b") });
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->sent.size(), 1);
        if (clear)
            r.model.clear();
        else
            r.model.setLines({ QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z") });
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        // The run ends as Stopped, not as an Error.
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Stopped);
        QCOMPARE(r.log->sent.size(), 1);
        // The three new rows keep empty To. A cleared list has no rows at all.
        QCOMPARE(toColumn(r.model), clear ? QStringList() : QStringList({ QString(), QString(), QString() }));
    }

    // A second start while the first run holds a line is refused and leaves the first run
    // untouched.
    void secondRunIsRefused()
    {
        ScriptedRun r({ QStringLiteral("a") });
        r.engine->hold = true;
        QVERIFY(r.start());
        // Asking for another engine does not switch the running one.
        const auto second = r.run.start(*engineById(u"argos"), r.request, std::make_unique<ScriptedEngine>());
        QCOMPARE(second.status, TranslationRun::StartStatus::AlreadyRunning);
        // The descriptor is still azure, not argos.
        QCOMPARE(r.run.engineDescriptor(), engineById(u"azure"));
        QTRY_COMPARE(r.log->sent.size(), 1);
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.finishedCount, 1);
        QCOMPARE(r.model.to(0), QStringLiteral("T:a"));
    }

    // Rows give the list, the three limits (0 characters means none) and the expected batches.
    // Only text lines go; copied lines are skipped when cutting.
    void batchCutting_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("maxCharacters");
        QTest::addColumn<int>("firstBatch");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one line at a time by default")
            << QStringLiteral("a|b|c") << 1 << 0 << 1 << QStringLiteral("a / b / c");
        // First batch 2, then batches of 5: 12 lines give 2, 5 and 5.
        QTest::newRow("a small first batch, then full ones") << QStringLiteral(
            "a|b|c|d|e|f|g|h|i|j|k|l") << 5 << 0 << 2 << QStringLiteral("a|b / c|d|e|f|g / h|i|j|k|l");
        // Cue numbers, timings, WEBVTT and blanks never enter a batch. Only t1 to t4 are counted
        // against the limits.
        QTest::newRow("across cue numbers, timings and blanks")
            << QStringLiteral("1|t1|") + Timing + QStringLiteral("|t2||2|t3|WEBVTT|t4|") << 2 << 0 << 2
            << QStringLiteral("t1|t2 / t3|t4");
        // Limit 8: aaaa plus bbbb is 8 and fits; cc plus dddddd is 8; e goes alone.
        QTest::newRow("character limit") << QStringLiteral("aaaa|bbbb|cc|dddddd|e") << 10 << 8 << 10
                                         << QStringLiteral("aaaa|bbbb / cc|dddddd / e");
        // aaaaa reaches the limit of 5 exactly, so adding b (6) would pass it and b starts the
        // next batch.
        QTest::newRow("exactly at the character limit")
            << QStringLiteral("aaaaa|b") << 10 << 5 << 10 << QStringLiteral("aaaaa / b");
        // A 12-character line over the limit of 5 is still sent, in a batch of its own.
        QTest::newRow("a line longer than the limit goes alone") << QStringLiteral(
            "aa|xxxxxxxxxxxx|bb") << 10 << 5 << 10 << QStringLiteral("aa / xxxxxxxxxxxx / bb");
        QTest::newRow("a long line first")
            << QStringLiteral("xxxxxxxxxx|a|b") << 10 << 5 << 10 << QStringLiteral("xxxxxxxxxx / a|b");
        // A first batch of 8 is cut to the 2-line maximum.
        QTest::newRow("first batch larger than the limit is cut to it")
            << QStringLiteral("a|b|c|d") << 2 << 0 << 8 << QStringLiteral("a|b / c|d");
        // The list "1", "" and a timing holds no text, so no batch is sent and the run still
        // completes.
        QTest::newRow("nothing to send") << QStringLiteral("1||") + Timing << 5 << 0 << 2 << QString();
    }

    // Each row must end translated or copied, whatever the batching.
    void batchCutting()
    {
        QFETCH(QString, list);
        QFETCH(int, maxLines);
        QFETCH(int, maxCharacters);
        QFETCH(int, firstBatch);
        QFETCH(QString, expected);

        ScriptedRun r(lines(list), azureLikeStyle(), BatchLimits { maxLines, maxCharacters, firstBatch });
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(r.log->batches, batches(expected));
        // Every line ends where it belongs, translated or copied.
        for (int row = 0; row < r.model.count(); ++row) {
            const QString from = r.model.from(row);
            // isPassThroughLine decides which rows are copied from From instead of translated.
            QCOMPARE(r.model.to(row), isPassThroughLine(from) ? from : QStringLiteral("T:") + from);
        }
    }

    // Ten rows: "1", a, timing, b, blank, "2", c, d, "3", e. The test stops during the first or
    // second batch, either on the wire or in a retry wait.
    void stopEndsTheRunAfterTheBatch_data()
    {
        QTest::addColumn<int>("stopInBatch"); // 1 for the first
        QTest::addColumn<bool>("duringWait"); // the engine waits to send again
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("sent");

        // Batches of two: a b, c d, e.
        QTest::newRow("first batch on the wire")
            << 1 << false << QStringLiteral("1|T:a|") + Timing + QStringLiteral("|T:b||||||") << 2;
        // The second batch's answers are written. The "3" row after it is never copied, because
        // the walk stops there.
        QTest::newRow("second batch on the wire")
            << 2 << false << QStringLiteral("1|T:a|") + Timing + QStringLiteral("|T:b||2|T:c|T:d||") << 4;
        // A stop in the wait cancels the first batch: only "1", copied before it, stays. Even the
        // timing between a and b is left empty.
        QTest::newRow("first batch waiting to be sent again")
            << 1 << true << QStringLiteral("1|||||||||") << 2;
        // The "2" row was copied before c and d went out, and the cancelled batch writes nothing.
        QTest::newRow("second batch waiting to be sent again")
            << 2 << true << QStringLiteral("1|T:a|") + Timing + QStringLiteral("|T:b||2||||") << 4;
    }

    void stopEndsTheRunAfterTheBatch()
    {
        QFETCH(int, stopInBatch);
        QFETCH(bool, duringWait);
        QFETCH(QString, to);
        QFETCH(int, sent);

        // Limits { 2, 0, 2 } make batches a b, c d, e.
        ScriptedRun r(lines(QStringLiteral("1|a|") + Timing + QStringLiteral("|b||2|c|d|3|e")),
            azureLikeStyle(), BatchLimits { 2, 0, 2 });
        r.engine->hold = true;
        QVERIFY(r.start());
        // Answers the earlier batches by hand, so the batch to stop in is the one the engine
        // holds.
        for (int batch = 1; batch < stopInBatch; ++batch) {
            QTRY_COMPARE(r.log->batches.size(), batch);
            r.engine->answer();
        }
        // The wanted batch has reached the engine and is held there.
        QTRY_COMPARE(r.log->batches.size(), stopInBatch);
        if (duringWait) {
            // The wait shows its status text in the progress panel at once.
            r.engine->waitToRetry();
            QCOMPARE(r.watch.progress.constLast(), QStringLiteral("Rate limited, retrying in 8 s..."));
        }
        r.run.stop();
        // The engine hears of the stop inside run.stop(), before control returns.
        QCOMPARE(r.log->stops, 1); // the engine hears of it while it holds the batch
        if (!duringWait) {
            QVERIFY(r.run.isRunning()); // the batch on the wire is completed
            r.engine->answer();
        }
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Stopped);
        QCOMPARE(toColumn(r.model), lines(to));
        QCOMPARE(r.log->sent.size(), sent); // nothing after the batch
        QVERIFY(r.watch.boxes.isEmpty());
        QCOMPARE(r.watch.progress.constLast(), QString());
    }

    // The Azure client meets a 429 with Retry-After 50. The test stops the run as soon as the wait
    // is shown, and it must end at once.
    void stopEndsARateLimitWaitOfTheAzureClient()
    {
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) {
            // Every request is answered with the same rate-limit error.
            FakeAzureServer::Response r = FakeAzureServer::serviceError(429, 429001);
            // 50 seconds is far above waitFinished's ten, so a run that waited out the delay would
            // fail the test.
            r.headers = { { "Retry-After", "50" } };
            return r;
        });
        LineListModel model;
        model.setLines({ QStringLiteral("1"), QStringLiteral("Hello"), QStringLiteral("World") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.settings.values[QStringLiteral("AzureEndpoint")] = server.endpoint();
        TranslationRun run;
        RunWatch watch(run);
        // Stops the run from inside the progress signal, as a user pressing Stop during the wait
        // would.
        connect(&run, &TranslationRun::progressTextChanged, this, [&](const QString &text) {
            if (text.startsWith(QStringLiteral("Rate limited")))
                run.stop();
        });
        QVERIFY(run.start(*engineById(u"azure"), request).started());
        // Finishing within waitFinished's ten seconds shows the 50 s wait was cut short.
        QVERIFY(watch.waitFinished()); // long before 50 s
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Stopped);
        QVERIFY(watch.progress.contains(QStringLiteral("Rate limited, retrying in 50 s...")));
        QCOMPARE(watch.progress.constLast(), QString());
        QCOMPARE(server.requests().size(), 1);
        // Only the cue number is copied. Neither text row gets anything.
        QCOMPARE(toColumn(model), QStringList({ QStringLiteral("1"), QString(), QString() }));
        QVERIFY(watch.boxes.isEmpty());
    }

    // An engine's status text takes the progress panel, and an empty one gives the panel back to
    // the run's own text.
    void engineStatusTextTakesPanel1ForAWhile()
    {
        ScriptedRun r({ QStringLiteral("a") }, azureLikeStyle(), BatchLimits { 5, 0, 5 });
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.engine->pending.size(), 1);
        r.engine->waitToRetry();
        QCOMPARE(r.watch.progress.constLast(), QStringLiteral("Rate limited, retrying in 8 s..."));
        // An empty status text from the engine ends its turn.
        emit r.engine->statusTextChanged(QString());
        // The run puts back its text for the line in flight.
        QCOMPARE(r.watch.progress.constLast(), QStringLiteral("Translating \"a\"..."));
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
    }

    // Rows deleted while a, b, c and d are one batch on the wire. Each row tells which rows
    // remain, as From=To.
    void rowsDeletedWhileABatchIsInFlight_data()
    {
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QString>("left"); // From=To of the rows left, by "|"

        // 0 "1", 1 a, 2 timing, 3 b, 4 blank, 5 c, 6 d, 7 e (the next batch)
        const QString t = Timing + u'=' + Timing;
        // Nothing deleted: the copied rows show From=To too, and the blank row is "=".
        QTest::newRow("nothing") << QList<int> {}
                                 << QStringLiteral("1=1|a=T:a|") + t
                + QStringLiteral("|b=T:b|=|c=T:c|d=T:d|e=T:e");
        QTest::newRow("a line of the batch")
            << QList<int> { 3 } << QStringLiteral("1=1|a=T:a|") + t + QStringLiteral("|=|c=T:c|d=T:d|e=T:e");
        QTest::newRow("the first line of the batch")
            << QList<int> { 1 } << QStringLiteral("1=1|") + t + QStringLiteral("|b=T:b|=|c=T:c|d=T:d|e=T:e");
        QTest::newRow("the last line of the batch")
            << QList<int> { 6 } << QStringLiteral("1=1|a=T:a|") + t + QStringLiteral("|b=T:b|=|c=T:c|e=T:e");
        // Deleting the copied timing row between batch lines must not shift any answer.
        QTest::newRow("a copied line between")
            << QList<int> { 2 } << QStringLiteral("1=1|a=T:a|b=T:b|=|c=T:c|d=T:d|e=T:e");
        QTest::newRow("the row above the batch")
            << QList<int> { 0 }
            << QStringLiteral("a=T:a|") + t + QStringLiteral("|b=T:b|=|c=T:c|d=T:d|e=T:e");
        // e is deleted before its batch is sent, so only four lines go.
        QTest::newRow("the next batch's line")
            << QList<int> { 7 } << QStringLiteral("1=1|a=T:a|") + t + QStringLiteral("|b=T:b|=|c=T:c|d=T:d");
        // Every row except c is deleted. c's answer still finds it at its new row 0.
        QTest::newRow("all but one") << QList<int> { 0, 1, 2, 3, 4, 6, 7 } << QStringLiteral("c=T:c");
        QTest::newRow("everything") << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 } << QString();
    }

    void rowsDeletedWhileABatchIsInFlight()
    {
        QFETCH(QList<int>, deleted);
        QFETCH(QString, left);

        // Limits of four take exactly the four text lines as the first batch.
        ScriptedRun r(lines(QStringLiteral("1|a|") + Timing + QStringLiteral("|b||c|d|e")), azureLikeStyle(),
            BatchLimits { 4, 0, 4 });
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->batches.size(), 1);
        QCOMPARE(r.log->batches.constFirst(), lines(QStringLiteral("a|b|c|d")));
        // All listed rows go in one call while the batch is held.
        r.model.removeRowsAt(deleted);
        r.engine->hold = false;
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QStringList now;
        for (int row = 0; row < r.model.count(); ++row)
            now.append(r.model.from(row) + u'=' + r.model.to(row));
        // An empty "left" means no rows. lines("") would give one empty line instead.
        QCOMPARE(now, left.isEmpty() ? QStringList() : lines(left));
    }

    // 30,001 rows, of which only the last is text. Copying the rest must happen in a few
    // stretches, not row by row.
    void stretchesOfCopiedLinesAreProportionate()
    {
        // A long film's structure and one line of text at the end.
        QStringList list;
        // Three rows per cue until the list reaches 30,000, which is 10,000 cues of number, timing
        // and blank.
        for (int cue = 1; list.size() < 30000; ++cue)
            list << QString::number(cue) << Timing << QString();
        list << QStringLiteral("The end");
        ScriptedRun r(list, azureLikeStyle(), BatchLimits { 100, 0, 8 });
        QSignalSpy changed(&r.model, &QAbstractItemModel::dataChanged);
        QSignalSpy started(&r.run, &TranslationRun::lineStarted);
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QList<QString> expected = list;
        expected.last() = QStringLiteral("T:The end");
        QCOMPARE(toColumn(r.model), expected);
        // A change signal and a progress text per stretch of up to 10,000
        // lines, not per line; the event loop runs between them.
        QVERIFY2(changed.size() <= 5, qPrintable(QString::number(changed.size())));
        // Up to six progress texts: one per stretch plus the line's own text and the closing empty
        // one.
        QVERIFY2(r.watch.progress.size() <= 6, qPrintable(r.watch.progress.join(u'\n')));
        // lineStarted fires between three and five times, once per stretch, not once per row.
        QVERIFY2(started.size() <= 5, qPrintable(QString::number(started.size())));
        QVERIFY(started.size() >= 3);
    }

    // Default style on the argos descriptor. Answers for "a" and "c" are error texts, which the
    // run counts but still writes, and the run completes.
    void engineErrorTextsAreCounted()
    {
        ScriptedRun r(lines(QStringLiteral("a|1|b|c|ERROR in the source")), RunStyle {});
        // Only "a" and "c" get an answer starting "ERROR". "ERROR in the source" comes back with
        // the "T:" prefix.
        r.engine->script = [](const QString &line) {
            if (line == u"a" || line == u"c")
                return LineResult { LineResult::Status::Translated,
                    QStringLiteral("ERROR no model for ") + line, line };
            return LineResult { LineResult::Status::Translated, QStringLiteral("T:") + line, line };
        };
        QVERIFY(r.start(u"argos"));
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        // Two error lines, a and c. The cue number "1" between them is copied, not counted.
        QCOMPARE(r.watch.outcome.errorLineCount, 2);
        QCOMPARE(r.watch.outcome.firstErrorText, QStringLiteral("ERROR no model for a"));
        QCOMPARE(r.watch.outcome.firstErrorRow, 0);
        QCOMPARE(r.model.to(4), QStringLiteral("T:ERROR in the source")); // a translation, not an error
    }

    // An engine that skips blank lines skips only those made of characters up to U+0020. No-break
    // and ideographic spaces are text.
    void blankRuleOfTheRun_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("skipped"); // by an engine that skips blank lines
        // Tab, U+0001 and space are all at or below U+0020, so the line is blank and its To stays
        // "kept".
        QTest::newRow("control characters") << QStringLiteral("\t\x01 ") << true;
        QTest::newRow("no-break space") << QStringLiteral("\u00A0") << false;
        QTest::newRow("ideographic space") << QStringLiteral("\u3000\u3000") << false;
    }

    // One row with To preset to "kept". The default ScriptedEngine answers "T:" plus the line if
    // it is sent.
    void blankRuleOfTheRun()
    {
        QFETCH(QString, line);
        QFETCH(bool, skipped);
        LineListModel model;
        model.setLines({ line });
        model.setTo(0, QStringLiteral("kept"));
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        TranslationRun run;
        RunWatch watch(run);
        // No limits are given, so the argos walk goes one line at a time.
        QVERIFY(run.start(*engineById(u"argos"), request, std::make_unique<ScriptedEngine>()).started());
        QVERIFY(watch.waitFinished());
        // A skipped line keeps its To. A sent one gets "T:" plus its From.
        QCOMPARE(model.to(0), skipped ? QStringLiteral("kept") : QStringLiteral("T:") + line);
    }

    // The count is grouped by the given locale: comma for en_US, full stop for de_DE.
    void sentCharactersText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("en small") << "en_US" << qint64(5) << QStringLiteral("Sent Characters: 5");
        QTest::newRow("en grouped") << "en_US" << qint64(1234567)
                                    << QStringLiteral("Sent Characters: 1,234,567");
        QTest::newRow("de grouped") << "de_DE" << qint64(1234567)
                                    << QStringLiteral("Sent Characters: 1.234.567");
        // The C locale groups with commas too, so 2000000 reads 2,000,000.
        QTest::newRow("C grouped") << "C" << qint64(2000000) << QStringLiteral("Sent Characters: 2,000,000");
        QTest::newRow("zero") << "en_US" << qint64(0) << QStringLiteral("Sent Characters: 0");
    }

    void sentCharactersText()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(TranslationRun::sentCharactersText(count, QLocale(locale)), text);
    }

    // Each row gives the list, preset To texts, the selection, three options, what the engine must
    // receive, and the To column after the run.
    void subtitleAwareRuns_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("presetTo"); // "" leaves every To empty
        QTest::addColumn<QList<int>>("selected"); // empty: the whole list
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<bool>("emptyOnly");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("to");

        // Two cues: the first holds two text lines, the second one.
        const QString cue = u"1|"_qs + Timing + u"|I don't think that you|should go there alone.||2|"_qs
            + Timing + u"|Yes."_qs;
        QTest::newRow("lines alone, as ever")
            << cue << QString() << QList<int>() << false << false << false
            << QStringList { u"I don't think that you"_qs, u"should go there alone."_qs, u"Yes."_qs }
            << u"1|"_qs + Timing + u"|T:I don't think that you|T:should go there alone.||2|"_qs + Timing
                + u"|T:Yes."_qs;
        // With whole cues, a cue's lines go as one text joined by a space. The answer is then
        // spread back over the cue's lines.
        QTest::newRow("whole cue of two lines")
            << cue << QString() << QList<int>() << true << false << false
            << QStringList { u"I don't think that you should go there alone."_qs, u"Yes."_qs }
            << u"1|"_qs + Timing + u"|T:I don't think that you|should go there alone.||2|"_qs + Timing
                + u"|T:Yes."_qs;
        // Three lines without cue numbers or timings are still one cue and go as one text.
        QTest::newRow("whole cue of three lines")
            << u"one two|three four|five six"_qs << QString() << QList<int>() << true << false << false
            << QStringList { u"one two three four five six"_qs } << u"T:one two|three four|five six"_qs;
        // Lines that start with a hyphen or an en dash each go alone, even with whole cues on.
        QTest::newRow("dialogue dashes are never joined")
            << u"He said|- Where are you?|- Here.|\u2013 Gone."_qs << QString() << QList<int>() << true
            << false << false
            << QStringList { u"He said"_qs, u"- Where are you?"_qs, u"- Here."_qs, u"\u2013 Gone."_qs }
            << u"T:He said|T:- Where are you?|T:- Here.|T:\u2013 Gone."_qs;
        // Rows 0, 2, 4 and 5 are selected. a and c are not neighbours because b between them is
        // not, so only d and e join. Unselected rows, including the timing, stay empty.
        QTest::newRow("selected-only joins only neighbouring selected lines")
            << u"a|b|c|"_qs + Timing + u"|d|e"_qs << QString() << QList<int> { 0, 2, 4, 5 } << true << false
            << false << QStringList { u"a"_qs, u"c"_qs, u"d e"_qs } << u"T:a||T:c||T:d|e"_qs;
        // With tags kept, leading tags and a dash are taken off before sending and put back around
        // the answer. A closing tag inside the text goes with the text.
        QTest::newRow("tags and dash taken off and put back")
            << u"<i>Hello</i>|{\\an8}<b>Hi</b> there|- <font color=\"red\">No</font>"_qs << QString()
            << QList<int>() << false << true << false
            << QStringList { u"Hello"_qs, u"Hi</b> there"_qs, u"No"_qs }
            << u"<i>T:Hello</i>|{\\an8}<b>T:Hi</b> there|- <font color=\"red\">T:No</font>"_qs;
        QTest::newRow("tags off: lines go raw")
            << u"<i>Hello</i>|- No"_qs << QString() << QList<int>() << false << false << false
            << QStringList { u"<i>Hello</i>"_qs, u"- No"_qs } << u"T:<i>Hello</i>|T:- No"_qs;
        QTest::newRow("whole cue with tags on each line")
            << u"<i>I don't think that you</i>|<i>should go there alone.</i>"_qs << QString() << QList<int>()
            << true << true << false << QStringList { u"I don't think that you should go there alone."_qs }
            << u"<i>T:I don't think that you</i>|<i>should go there alone.</i>"_qs;
        QTest::newRow("dash lines with tags kept")
            << u"- Where?|- <i>Here.</i>"_qs << QString() << QList<int>() << true << true << false
            << QStringList { u"Where?"_qs, u"Here."_qs } << u"- T:Where?|- <i>T:Here.</i>"_qs;
        // WebVTT header, timestamp map, NOTE block and cue identifier are copied. A line with a
        // voice tag goes alone with the tag kept aside.
        QTest::newRow("WebVTT: cue text only, a voice stays alone")
            << u"WEBVTT|X-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000||NOTE words here||intro|00:00:01.000 --> "
               u"00:00:02.000|I don't think that you|should go there alone.||00:00:03.000 --> 00:00:04.000|"
               u"<v Bob>Hi!|<v Ann>Bye!"_qs
            << QString() << QList<int>() << true << true << false
            << QStringList { u"I don't think that you should go there alone."_qs, u"Hi!"_qs, u"Bye!"_qs }
            << u"WEBVTT|X-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000||NOTE words here||intro|00:00:01.000 --> "
               u"00:00:02.000|T:I don't think that you|should go there alone.||00:00:03.000 --> 00:00:04.000|"
               u"<v Bob>T:Hi!|<v Ann>T:Bye!"_qs;
        // Only rows with an empty To are sent. Row 3, a timing with empty To, is copied.
        QTest::newRow("empty lines only")
            << u"a|b|c|"_qs + Timing << u"A||C|"_qs << QList<int>() << false << false << true
            << QStringList { u"b"_qs } << u"A|T:b|C|"_qs + Timing;
        // Whole cues join only the lines left empty, so "b c" goes and "a" keeps "A".
        QTest::newRow("empty lines only, whole cues join what is left")
            << u"a|b|c"_qs << u"A||"_qs << QList<int>() << true << false << true << QStringList { u"b c"_qs }
            << u"A|T:b|c"_qs;
        // Every To is filled, so nothing is sent and nothing changes.
        QTest::newRow("empty lines only, nothing empty")
            << u"a|b"_qs << u"A|B"_qs << QList<int>() << true << true << true << QStringList() << u"A|B"_qs;
    }

    // Runs each row with batches of up to ten, so a whole list fits in one batch.
    void subtitleAwareRuns()
    {
        QFETCH(QString, from);
        QFETCH(QString, presetTo);
        QFETCH(QList<int>, selected);
        QFETCH(bool, wholeCues);
        QFETCH(bool, keepTags);
        QFETCH(bool, emptyOnly);
        QFETCH(QStringList, sent);
        QFETCH(QString, to);

        ScriptedRun r(lines(from), azureLikeStyle(), BatchLimits { 10, 0, 10 });
        // Preset To texts are written from row 0 down.
        if (!presetTo.isEmpty())
            r.model.setToRange(0, lines(presetTo));
        r.request.wholeCues = wholeCues;
        r.request.keepTags = keepTags;
        r.request.emptyOnly = emptyOnly;
        r.request.selectedOnly = !selected.isEmpty();
        // An empty selection list means the whole list, since selectedOnly is then false.
        r.request.isSelected = [&selected](int row) { return selected.contains(row); };
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(r.log->sent, sent);
        QCOMPARE(toColumn(r.model), lines(to));
    }

    // Panel 1 (and lumacue-cli's progress) names the first text of each
    // batch as it goes to the engine: never a cue number, timing, header or
    // blank line copied on the way, nor tags that stay behind.
    void progressNamesTextsSent_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<bool>("argos");
        QTest::addColumn<QStringList>("progress"); // the texts shown, the closing empty one left out

        // Cues numbered from 0: the "0" row is a cue number like any other, not text.
        QTest::newRow("cues from 0") << u"0|"_qs + Timing + u"|Hello||1|"_qs + Timing + u"|World"_qs << false
                                     << false
                                     << QStringList { u"Translating \"Hello\"..."_qs,
                                            u"Translating \"World\"..."_qs };
        QTest::newRow("blank lines first")
            << u"||  |Hello"_qs << false << false << QStringList { u"Translating \"Hello\"..."_qs };
        QTest::newRow("WebVTT header and cue identifier")
            << u"WEBVTT||intro|00:00:01.000 --> 00:00:02.000|Hi"_qs << false << false
            << QStringList { u"Translating \"Hi\"..."_qs };
        QTest::newRow("kept tags stay behind") << u"1|"_qs + Timing + u"|<i>Hello</i>"_qs << true << false
                                               << QStringList { u"Translating \"Hello\"..."_qs };
        QTest::newRow("tags sent as text") << u"1|"_qs + Timing + u"|<i>Hello</i>"_qs << false << false
                                           << QStringList { u"Translating \"<i>Hello</i>\"..."_qs };
        // Only the Text field after the ninth comma of a Dialogue line is text. A drawing is not
        // text, and "{\\an8}Open\\Nthe door" is named by its first piece.
        QTest::newRow("a script's Dialogue Text, not its fields or blocks")
            << u"[Events]|Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text|"
               u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\p1}m 0 0 l 1 1{\\p0}|"
               u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}Open\\Nthe door"_qs
            << true << false << QStringList { u"Translating \"Open\"..."_qs };
        // The engine starts with the first batch, wherever its line stands.
        QTest::newRow("Argos starts at the first text")
            << u"1|"_qs + Timing + u"|Hello||2|"_qs + Timing + u"|World"_qs << false << true
            << QStringList { u"Initializing, please wait..."_qs, u"Translating \"World\"..."_qs };
    }

    // Every progress text but the last names a text as it is sent. The last is the empty one that
    // clears the panel.
    void progressNamesTextsSent()
    {
        QFETCH(QString, from);
        QFETCH(bool, keepTags);
        QFETCH(bool, argos);
        QFETCH(QStringList, progress);
        // One line a batch, so that each text is a batch of its own.
        ScriptedRun r(lines(from), argos ? RunStyle {} : azureLikeStyle(), BatchLimits { 1, 0, 1 });
        r.request.keepTags = keepTags;
        QVERIFY(r.start(argos ? u"argos" : u"azure"));
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(r.watch.progress.constLast(), QString());
        // Drops the closing empty text before comparing.
        QCOMPARE(r.watch.progress.first(r.watch.progress.size() - 1), progress);
    }

    // A SubStation script: only the Texts of its Dialogue lines go, each
    // piece alone or, with whole cues, an event's pieces as one; the rest of
    // the file is copied, and Save writes every line with its fields.
    void scriptRuns_data()
    {
        QTest::addColumn<QString>("texts"); // the Texts of the Dialogue lines, "|" between them
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("batches");
        QTest::addColumn<QString>("to"); // the Texts saved

        // "\\N" splits a Dialogue Text into pieces, each sent alone. Tags inside a piece go with
        // it, and the drawing is copied.
        QTest::newRow("pieces alone")
            << u"{\\i1}One{\\i0}\\NTwo|Say {\\b1}this{\\b0} now|{\\p1}m 0 0 l 1 1{\\p0}"_qs << false << 10
            << u"One|Two|Say {\\b1}this{\\b0} now"_qs
            << u"{\\i1}T:One{\\i0}\\NT:Two|T:Say {\\b1}this{\\b0} now|{\\p1}m 0 0 l 1 1{\\p0}"_qs;
        // With whole cues, pieces join with a space. "\\n" breaks too, and dash pieces still go
        // alone.
        QTest::newRow("whole cues") << u"Yes,\\Nno.|- Hi.\\n- Bye.|Alone"_qs << true << 10
                                    << u"Yes, no.|Hi.|Bye.|Alone"_qs
                                    << u"T:Yes,\\Nno.|- T:Hi.\\n- T:Bye.|T:Alone"_qs;
        // A batch never ends inside an event: its row is written once.
        QTest::newRow("an event's pieces in one batch")
            << u"a|b\\Nc\\Nd|e"_qs << false << 2 << u"a / b|c|d / e"_qs << u"T:a|T:b\\NT:c\\NT:d|T:e"_qs;
        // A piece already answered in the run is not sent again.
        QTest::newRow("a repeated piece goes once")
            << u"Run!\\NRun!|Run!"_qs << false << 10 << u"Run!"_qs << u"T:Run!\\NT:Run!|T:Run!"_qs;
    }

    // A SubStation script: six header rows, then one Dialogue row per text of the data row. Only
    // the Dialogue Texts may change.
    void scriptRuns()
    {
        QFETCH(QString, texts);
        QFETCH(bool, wholeCues);
        QFETCH(int, maxLines);
        QFETCH(QString, batches);
        QFETCH(QString, to);

        // The nine fields before Text, the same for every event.
        const QString fields = u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"_qs;
        // Header rows and a Comment event are copied as they are. The Comment's text is never
        // sent.
        QStringList script { u"[Script Info]"_qs, u"Title: Run"_qs, QString(), u"[Events]"_qs,
            u"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"_qs,
            u"Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,Not this"_qs };
        for (const QString &text : lines(texts))
            script.append(fields + text);
        ScriptedRun r(script, azureLikeStyle(), BatchLimits { maxLines, 0, maxLines });
        r.request.wholeCues = wholeCues;
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        // The run asks the engine to keep tags for a script even though the request leaves
        // keepTags off.
        QVERIFY(r.log->keepsTags);
        QCOMPARE(r.log->batches, ::batches(batches));
        // The six header rows come first in the saved column.
        QStringList saved = script.first(6);
        for (const QString &text : lines(to))
            saved.append(fields + text);
        QCOMPARE(toColumn(r.model), saved);
    }

    // Signs, songs and karaoke are the user's to leave as they are; a note
    // for the editor inside a line stays a note whatever the engine made of it.
    void scriptStylesAndComments_data()
    {
        QTest::addColumn<QStringList>("only");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("every style") << QStringList() << QStringList()
                                     << QStringList { u"I'm {TLC: the car} fine"_qs, u"EXIT"_qs,
                                            u"ka{\\k30}ra"_qs };
        // "signs" and "KARAOKE" skip the Signs and Karaoke styles whatever their letter case.
        QTest::newRow("skipped, letter case aside")
            << QStringList() << QStringList { u"signs"_qs, u"KARAOKE"_qs }
            << QStringList { u"I'm {TLC: the car} fine"_qs };
        QTest::newRow("only one") << QStringList { u"Signs"_qs } << QStringList()
                                  << QStringList { u"EXIT"_qs };
    }

    // Three events with styles Default, Signs and Karaoke. only and skipped decide which ones go.
    void scriptStylesAndComments()
    {
        QFETCH(QStringList, only);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, sent);
        const QStringList events {
            u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,I'm {TLC: the car} fine"_qs,
            u"Dialogue: 0,0:00:01.00,0:00:02.00,Signs,,0,0,0,,{\\an8}EXIT"_qs,
            u"Dialogue: 0,0:00:01.00,0:00:02.00,Karaoke,,0,0,0,,{\\k20}ka{\\k30}ra"_qs
        };
        const QStringList script = QStringList { u"[Events]"_qs } + events;
        ScriptedRun r(script, azureLikeStyle(), BatchLimits { 10, 0, 10 });
        // namesOf reads a comma-joined list of style names.
        r.request.styles.only = StyleChoice::namesOf(only.join(u','));
        // Skipped names take the same form as the only list.
        r.request.styles.skipped = StyleChoice::namesOf(skipped.join(u','));
        // The engine translates every word it sees, the note's too.
        r.engine->script = [](const QString &line) {
            QString text = line;
            text.replace(u"the car"_qs, u"el coche"_qs).replace(u"fine"_qs, u"bien"_qs);
            return LineResult { LineResult::Status::Translated, u"T:"_qs + text, line };
        };
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(r.log->sent, sent);
        const QStringList to = r.model.toTexts();
        QCOMPARE(to.constFirst(), script.constFirst());
        for (qsizetype i = 0; i < events.size(); ++i) {
            // The fourth comma-separated field, the style, such as "Signs".
            const QString style = events[i].section(u',', 3, 3);
            // A row changes exactly when its style is sent.
            const bool translated = r.request.styles.sends(style);
            QVERIFY2((to[i + 1] != events[i]) == translated, qPrintable(to[i + 1]));
        }
        // The engine turned "the car" into "el coche" inside the note, yet the note is expected as
        // it was. Only "fine" outside it changed.
        if (sent.contains(u"I'm {TLC: the car} fine"_qs))
            QCOMPARE(
                to[1], u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,T:I'm {TLC: the car} bien"_qs);
    }

    // With tags kept, the outer italic is taken off and the inner bold goes with the text. The
    // engine loses </b> and both underline tags.
    void keptTagsAreRepairedAfterTheEngine()
    {
        ScriptedRun r(lines(u"<i>Hello <b>dear</b> friend</i>|Tom & <u>Jerry</u>"_qs), azureLikeStyle(),
            BatchLimits { 10, 0, 10 });
        r.request.keepTags = true;
        // The engine loses the closing bold tag and every underline tag.
        r.engine->script = [](const QString &line) {
            QString text = line;
            // A lost closing tag and a lost pair are both restored by the run.
            text.remove(u"</b>"_qs).remove(u"<u>"_qs).remove(u"</u>"_qs);
            return LineResult { LineResult::Status::Translated, u"T:"_qs + text, line };
        };
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        // "Tom & <u>Jerry</u>" loses only its closing tag at the end. The opening one inside the
        // text is sent.
        QCOMPARE(r.log->sent, QStringList({ u"Hello <b>dear</b> friend"_qs, u"Tom & <u>Jerry"_qs }));
        // </b> comes back at the end of the text. The underline, lost whole, wraps the entire
        // answer.
        QCOMPARE(toColumn(r.model),
            QStringList({ u"<i>T:Hello <b>dear friend</b></i>"_qs, u"<u>T:Tom & Jerry</u>"_qs }));
    }

    // Limits of one send "a b" as one cue. Row 1 is removed while it is in flight.
    void joinedCueLosingARowInFlightIsDropped()
    {
        ScriptedRun r(lines(u"a|b||c|d"_qs), azureLikeStyle(), BatchLimits { 1, 0, 1 });
        r.request.wholeCues = true;
        r.engine->hold = true;
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->sent.size(), 1);
        QCOMPARE(r.log->sent.constFirst(), u"a b"_qs);
        r.model.removeRowsAt({ 1 }); // "b" goes while its cue is being translated
        r.engine->hold = false;
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        // Nothing of "a b" lands anywhere: "a", now a cue of its own, goes again.
        QCOMPARE(r.log->sent, QStringList({ u"a b"_qs, u"a"_qs, u"c d"_qs }));
        // "a" now stands alone and gets its own answer. "c d" is split over its two rows.
        QCOMPARE(toColumn(r.model), lines(u"T:a||T:c|d"_qs));
    }

    // Answers lose blanks at both ends and double blanks inside, unless the source had double
    // blanks. They gain no tags the line did not have.
    void answersAreTidiedAndGainNoTags_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QString>("to");

        // Two blanks between words become one.
        QTest::newRow("double blank inside")
            << u"Tonight we watch."_qs << QStringList { u"Tonight we watch.=Esta noche  miramos."_qs }
            << false << u"Esta noche miramos."_qs;
        QTest::newRow("blank at the start and inside")
            << u"He said he'd come."_qs << QStringList { u"He said he'd come.= Dijo que  vendría."_qs }
            << false << u"Dijo que vendría."_qs;
        QTest::newRow("tabs and blanks at both ends and inside")
            << u"a|b"_qs << QStringList { u"a=\t x \t y \t"_qs, u"b=y   "_qs } << false << u"x y|y"_qs;
        // The source has double blanks inside, so the answer's inside is kept. Only the ends are
        // trimmed.
        QTest::newRow("a source with double blanks keeps the answer's inside")
            << u"Name:  Tom"_qs << QStringList { u"Name:  Tom= Nombre:  Tom   el  gato "_qs } << false
            << u"Nombre:  Tom   el  gato"_qs;
        // U+00A0 is kept where the answer put it. Only the ordinary trailing blank goes.
        QTest::newRow("no-break spaces are typography")
            << u"Yes!"_qs << QStringList { u"Yes!=\u00A0Oui\u00A0\u00A0! "_qs } << false
            << u"\u00A0Oui\u00A0\u00A0!"_qs;
        QTest::newRow("kept tags go back around the tidied text")
            << u"<i>Tonight we watch.</i>"_qs
            << QStringList { u"Tonight we watch.= Esta noche  miramos. "_qs } << true
            << u"<i>Esta noche miramos.</i>"_qs;
        // An answer with nothing to tidy is written unchanged.
        QTest::newRow("a tidy answer is written as it is")
            << u"a"_qs << QStringList { u"a=x y"_qs } << false << u"x y"_qs;
        // Tags the line did not have never come in, whatever the option.
        QTest::newRow("tags off: a tag of the engine's own goes")
            << u"Hello there"_qs << QStringList { u"Hello there=<b>Hola</b> ahí"_qs } << false
            << u"Hola ahí"_qs;
        QTest::newRow("tags off: a tag read as words hides none of them")
            << u"Hi <b>you</b> there"_qs
            << QStringList { u"Hi <b>you</b> there=Hola <negrita>t\u00fa</negrita> ah\u00ed"_qs } << false
            << u"<b>Hola negritat\u00fa/negrita ah\u00ed</b>"_qs;
        QTest::newRow("tags on: a tag of the engine's own goes")
            << u"<i>Tonight we watch.</i>"_qs
            << QStringList { u"Tonight we watch.=Esta <u>noche</u> miramos."_qs } << true
            << u"<i>Esta noche miramos.</i>"_qs;
    }

    // Batches of ten, with the engine's answer for each source given by the table.
    void answersAreTidiedAndGainNoTags()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, answers);
        QFETCH(bool, keepTags);
        ScriptedRun r(lines(from), azureLikeStyle(), BatchLimits { 10, 0, 10 });
        r.request.keepTags = keepTags;
        r.engine->script = answering(answers);
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        // QTEST reads "to" from the data row and compares it with the joined column.
        QTEST(toColumn(r.model).join(u'|'), "to");
    }

    // An answer that is empty or only blanks, for a line with text, fails the run at that line.
    // The rows after it stay empty.
    void emptyAnswerForTextIsNoAnswer_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("response"); // the box after the heading; failed runs only
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("to");

        // The box: source, codes, the reason, the heading, then the raw answer. For an empty
        // answer it ends after the heading.
        QTest::newRow("empty") << u"a|b|c"_qs << QStringList { u"b="_qs } << false << true
                               << u"b\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r"_qs << 1 << u"T:a||"_qs;
        // The failure box names the reason; the line break came as a blank.
        QTest::newRow("blanks and a line break")
            << u"a|b|c"_qs << QStringList { u"b= \t\r\n"_qs } << false << true
            << u"b\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r \t \r\n"_qs << 1 << u"T:a||"_qs;
        // U+3000 counts as empty in an answer, unlike in a source line, which the blank rule
        // treats as text.
        QTest::newRow("ideographic spaces")
            << u"a|b"_qs << QStringList { u"b=\u3000\u3000"_qs } << false << true
            << u"b\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r\u3000\u3000\r\n"_qs << 1 << u"T:a|"_qs;
        QTest::newRow("the first line") << u"a|b"_qs << QStringList { u"a="_qs } << false << true
                                        << u"a\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r"_qs << 0 << u"|"_qs;
        QTest::newRow("only the source's tags come back")
            << u"Hello <b>dear</b> friend|b"_qs << QStringList { u"Hello <b>dear</b> friend="_qs } << true
            << true << u"Hello <b>dear</b> friend\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r"_qs << 0 << u"|"_qs;
        QTest::newRow("tags kept aside, the text answered empty")
            << u"<i>Hello</i>|b"_qs << QStringList { u"Hello="_qs } << true << true
            << u"Hello\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r"_qs << 0 << u"|"_qs;
        // Nothing to translate, nothing missing: written as the engine answers.
        QTest::newRow("a line of tags only") << u"<i></i>|b"_qs << QStringList { u"<i></i>="_qs } << true
                                             << false << QString() << -1 << u"<i></i>|T:b"_qs;
        // Its tags are never lost, kept or not.
        QTest::newRow("a line of tags only, tags not kept")
            << u"{\\an8}|b"_qs << QStringList { u"{\\an8}="_qs } << false << false << QString() << -1
            << u"{\\an8}|T:b"_qs;
        // A line of only U+00A0 has no text, so an empty answer is written without failing.
        QTest::newRow("a line of a no-break space") << u"\u00A0|b"_qs << QStringList { u"\u00A0="_qs }
                                                    << false << false << QString() << -1 << u"|T:b"_qs;
        // One character is enough for an answer.
        QTest::newRow("a short answer is an answer")
            << u"a|b"_qs << QStringList { u"b=."_qs } << false << false << QString() << -1 << u"T:a|."_qs;
    }

    // failed decides both the outcome and whether exactly one box was shown with the outcome's
    // message.
    void emptyAnswerForTextIsNoAnswer()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, answers);
        QFETCH(bool, keepTags);
        QFETCH(bool, failed);
        QFETCH(QString, response);
        QFETCH(int, row);
        QFETCH(QString, to);

        ScriptedRun r(lines(from), azureLikeStyle(), BatchLimits { 10, 0, 10 });
        r.request.keepTags = keepTags;
        r.engine->script = answering(answers);
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, failed ? RunOutcome::Kind::Failed : RunOutcome::Kind::Completed);
        QCOMPARE(r.watch.boxes, failed ? QStringList { response } : QStringList());
        QCOMPARE(r.watch.outcome.message, failed ? response : QString());
        QCOMPARE(r.watch.outcome.row, row);
        QCOMPARE(toColumn(r.model), lines(to));
    }

    // With whole cues, an answer with fewer words than the cue has lines sends the cue's lines
    // again one by one, after the rest of the batch.
    void cueAnswerTooShortGoesLineByLine_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<RunOutcome::Kind>("outcome");
        QTest::addColumn<QString>("to");

        const QString cue = u"1|"_qs + Timing + u"|Thank|you.||2|"_qs + Timing + u"|Yes."_qs;
        // Builds the expected column for the two cues from the three To texts.
        const auto cueTo = [](const QString &first, const QString &second, const QString &yes) {
            return u"1|"_qs + Timing + u'|' + first + u'|' + second + u"||2|"_qs + Timing + u'|' + yes;
        };
        // "Gracias." is one word for two lines, so Thank and you. go again after Yes.
        QTest::newRow("one word for two lines")
            << cue << QStringList { u"Thank you.=Gracias."_qs, u"Thank=Gracias"_qs, u"you.=a ti."_qs }
            << false << QStringList { u"Thank you."_qs, u"Yes."_qs, u"Thank"_qs, u"you."_qs }
            << RunOutcome::Kind::Completed << cueTo(u"Gracias"_qs, u"a ti."_qs, u"T:Yes."_qs);
        // An empty answer for a joined cue is not a failure. The lines are sent alone instead.
        QTest::newRow("nothing for two lines")
            << cue << QStringList { u"Thank you.="_qs } << false
            << QStringList { u"Thank you."_qs, u"Yes."_qs, u"Thank"_qs, u"you."_qs }
            << RunOutcome::Kind::Completed << cueTo(u"T:Thank"_qs, u"T:you."_qs, u"T:Yes."_qs);
        QTest::newRow("enough words: split as ever")
            << cue << QStringList { u"Thank you.=Muchas gracias."_qs } << false
            << QStringList { u"Thank you."_qs, u"Yes."_qs } << RunOutcome::Kind::Completed
            << cueTo(u"Muchas"_qs, u"gracias."_qs, u"T:Yes."_qs);
        QTest::newRow("two words for three lines")
            << u"one|two|three"_qs << QStringList { u"one two three=uno dos"_qs } << false
            << QStringList { u"one two three"_qs, u"one"_qs, u"two"_qs, u"three"_qs }
            << RunOutcome::Kind::Completed << u"T:one|T:two|T:three"_qs;
        QTest::newRow("tags kept around each line sent again")
            << u"<i>Thank</i>|<i>you.</i>"_qs << QStringList { u"Thank you.=Gracias."_qs } << true
            << QStringList { u"Thank you."_qs, u"Thank"_qs, u"you."_qs } << RunOutcome::Kind::Completed
            << u"<i>T:Thank</i>|<i>T:you.</i>"_qs;
        // A line without text may stay empty: the tags the engine lost come
        // back around the whole answer, as ever.
        QTest::newRow("a line of tags only in the cue")
            << u"Thank you.|<i></i>"_qs << QStringList { u"Thank you. <i></i>=Gracias."_qs } << true
            << QStringList { u"Thank you. <i></i>"_qs } << RunOutcome::Kind::Completed
            << u"<i>Gracias.</i>|"_qs;
        // A retried line that comes back empty fails the run at row 3, the "you." row.
        QTest::newRow("a line sent again comes back empty")
            << cue << QStringList { u"Thank you.=Gracias."_qs, u"you.="_qs } << false
            << QStringList { u"Thank you."_qs, u"Yes."_qs, u"Thank"_qs, u"you."_qs }
            << RunOutcome::Kind::Failed << cueTo(u"T:Thank"_qs, QString(), u"T:Yes."_qs);
    }

    // Whole cues with batches of ten. When outcome is Failed, the box and row must also match.
    void cueAnswerTooShortGoesLineByLine()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, answers);
        QFETCH(bool, keepTags);
        QFETCH(QStringList, sent);
        QFETCH(RunOutcome::Kind, outcome);
        QFETCH(QString, to);

        ScriptedRun r(lines(from), azureLikeStyle(), BatchLimits { 10, 0, 10 });
        r.request.wholeCues = true;
        r.request.keepTags = keepTags;
        r.engine->script = answering(answers);
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, outcome);
        QCOMPARE(r.log->sent, sent);
        QCOMPARE(toColumn(r.model), lines(to));
        if (outcome == RunOutcome::Kind::Failed) {
            // The box names the retried line, "you.", not the joined cue.
            QCOMPARE(r.watch.boxes, QStringList { u"you.\ren-ja\r\rThe translation is empty.\r\rAzure Response:\r"_qs });
            QCOMPARE(r.watch.outcome.row, 3);
        }
    }

    void cueSentAgainShowsProgressAndHonoursStop_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("goes on") << false;
        QTest::newRow("stopped while the cue is out") << true;
    }

    // One word for three lines sends the lines again. A stop made while the first cue is out
    // prevents that.
    void cueSentAgainShowsProgressAndHonoursStop()
    {
        QFETCH(bool, stopFirst);
        ScriptedRun r(lines(u"Title|Thank|you."_qs), azureLikeStyle(), BatchLimits { 10, 0, 10 });
        r.request.wholeCues = true;
        // Only the joined text has an answer. The retried lines fall back to the "T:" default.
        r.engine->script = answering({ u"Title Thank you.=Gracias."_qs });
        r.engine->hold = true;
        QSignalSpy started(&r.run, &TranslationRun::lineStarted);
        QVERIFY(r.start());
        QTRY_COMPARE(r.log->batches.size(), 1);
        if (stopFirst)
            r.run.stop();
        r.engine->answer();
        if (stopFirst) {
            QVERIFY(r.watch.waitFinished());
            QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Stopped);
            QCOMPARE(r.log->sent, QStringList { u"Title Thank you."_qs });
            QCOMPARE(toColumn(r.model), lines(u"||"_qs)); // nothing empty written for text
            return;
        }
        // The retry goes out as a second batch of the three single lines.
        QTRY_COMPARE(r.log->batches.size(), 2);
        QCOMPARE(r.log->batches.constLast(), lines(u"Title|Thank|you."_qs));
        QCOMPARE(started.size(), 2);
        // The second lineStarted names row 0, where the retried lines begin.
        QCOMPARE(started.constLast().constFirst().toInt(), 0);
        r.engine->answer();
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(toColumn(r.model), lines(u"T:Title|T:Thank|T:you."_qs));
    }

    // With whole cues, a run of up to eight lines and 1,000 characters is one cue. Longer runs go
    // line by line.
    void longRunsOfTextGoLineByLine_data()
    {
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<bool>("emptyOnly");
        QTest::addColumn<QList<int>>("sentLines"); // lines per text sent, in order

        const auto words = [](int count, int from = 1) {
            QStringList list;
            for (int i = from; i < from + count; ++i)
                list.append(u"w"_qs + QString::number(i));
            return list;
        };
        // Eight lines are still within the limit.
        QTest::newRow("eight lines are a cue") << words(8) << false << QList<int> { 8 };
        // Nine lines pass it, so each goes alone.
        QTest::newRow("nine lines go one by one") << words(9) << false << QList<int>(9, 1);
        QTest::newRow("the cue after a long run is joined") << words(9) + QStringList { QString() }
                + words(2, 10) << false << QList<int>(9, 1) + QList<int> { 2 };
        // The dash line breaks the run into 4 joined, the dash alone, then 5 joined.
        QTest::newRow("a dash line ends the run")
            << words(4) + QStringList { u"- Yes."_qs } + words(5, 5) << false << QList<int> { 4, 1, 5 };
        // Twelve empty lines pass the limit, so each of them goes alone.
        QTest::newRow("lines left empty of a long run go one by one")
            << words(12) << true << QList<int>(12, 1);
        // 499 characters each. With the joining space, 499 + 1 + 500 makes 1,000 and 499 + 1 + 501
        // makes 1,001.
        const QString half(499, u'x');
        QTest::newRow("1,000 characters are a cue")
            << QStringList { half, u'y' + half } << false << QList<int> { 2 };
        QTest::newRow("1,001 characters go one by one")
            << QStringList { half, u"yy"_qs + half } << false << QList<int> { 1, 1 };
        QStringList script;
        for (int i = 1; i <= 5000; ++i)
            script.append(u"Line %1 of the script says what the hero sees."_qs.arg(i));
        QTest::newRow("a text of 5,000 lines") << script << false << QList<int>(5000, 1);
    }

    // Works out how many rows each sent text joined, from the text's length, and compares it with
    // sentLines.
    void longRunsOfTextGoLineByLine()
    {
        QFETCH(QStringList, from);
        QFETCH(bool, emptyOnly);
        QFETCH(QList<int>, sentLines);

        ScriptedRun r(from, azureLikeStyle(), BatchLimits { 100, 0, 100 });
        r.request.wholeCues = true;
        r.request.emptyOnly = emptyOnly;
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        // Count lines by what was joined: each sent text is some rows' From.
        QList<int> rowsPerText;
        // Walks the rows once across all sent texts, in order.
        int row = 0;
        for (const QString &text : std::as_const(r.log->sent)) {
            while (row < r.model.count() && r.model.from(row).isEmpty())
                ++row;
            int joined = 0;
            QString rebuilt;
            // Joins rows until the rebuilt text is as long as the sent one. For "w1 w2", "w1" (2)
            // is shorter than 5, then "w1 w2" (5) stops it after two rows.
            while (row < r.model.count() && rebuilt.size() < text.size()) {
                rebuilt = joined == 0 ? r.model.from(row) : rebuilt + u' ' + r.model.from(row);
                ++joined;
                ++row;
            }
            QCOMPARE(rebuilt, text);
            rowsPerText.append(joined);
        }
        QCOMPARE(rowsPerText, sentLines);
        // Every row with text got a To.
        for (int i = 0; i < r.model.count(); ++i)
            QVERIFY(r.model.from(i).isEmpty() || !r.model.to(i).isEmpty());
    }

    // Identical units go once per run, and every place they stand gets the answer.
    void identicalUnitsGoOnce_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<bool>("keepTags");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("to");

        QTest::newRow("repeats within a batch and across batches")
            << u"Yeah.|What?|Yeah.|Thank you.|What?|Yeah.|No."_qs << false << false
            << QStringList { u"Yeah."_qs, u"What?"_qs, u"Thank you."_qs, u"No."_qs }
            << u"T:Yeah.|T:What?|T:Yeah.|T:Thank you.|T:What?|T:Yeah.|T:No."_qs;
        // With tags kept, the italic, plain and dash lines all send "Yeah.", so they are one unit.
        QTest::newRow("a line differing in its tags is the same unit")
            << u"<i>Yeah.</i>|Yeah.|- Yeah."_qs << false << true << QStringList { u"Yeah."_qs }
            << u"<i>T:Yeah.</i>|T:Yeah.|- T:Yeah."_qs;
        // With tags left on, the tag is part of the text, so two units go.
        QTest::newRow("tags left on: a tag makes another unit")
            << u"<i>Yeah.</i>|Yeah."_qs << false << false << QStringList { u"<i>Yeah.</i>"_qs, u"Yeah."_qs }
            << u"T:<i>Yeah.</i>|T:Yeah."_qs;
        QTest::newRow("a repeated cue goes once, its lines in their places")
            << u"Where are|you going?||Yes.||Where are|you going?"_qs << true << false
            << QStringList { u"Where are you going?"_qs, u"Yes."_qs }
            << u"T:Where are|you going?||T:Yes.||T:Where are|you going?"_qs;
    }

    // Also with no memory at all: a repeat is never paid for twice.
    void identicalUnitsGoOnce()
    {
        QFETCH(QString, from);
        QFETCH(bool, wholeCues);
        QFETCH(bool, keepTags);
        QFETCH(QStringList, sent);
        QFETCH(QString, to);

        // No memory is passed, so saving repeats is the run's own work and memoryLines stays 0.
        const MemoryRunResult result
            = runWithMemory(lines(from), u"azure"_qs, u"en>de"_qs, wholeCues, {}, keepTags);
        QCOMPARE(result.kind, RunOutcome::Kind::Completed);
        QCOMPARE(result.sent, sent);
        QCOMPARE(result.to, lines(to));
        QCOMPARE(result.memoryLines, 0);
    }

    // A first run fills the memory with azure and en>de. The second run varies the engine, the
    // pair or the whole-cues option.
    void memoryAcrossRuns_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("firstWholeCues");
        QTest::addColumn<QString>("secondEngine");
        QTest::addColumn<QString>("secondCodes");
        QTest::addColumn<bool>("secondWholeCues");
        QTest::addColumn<QStringList>("personEntries"); // "source=translation", for en>de
        QTest::addColumn<QStringList>("secondSent");
        QTest::addColumn<QString>("secondTo"); // empty: as the first run's
        QTest::addColumn<int>("secondMemoryLines");

        const QString film = u"Yeah.|What?|Yeah.|Thank you.|What?"_qs;
        const QString cues = u"I don't think that you|should go there alone.||Yes."_qs;
        // Same engine and pair: all five rows come from memory.
        QTest::newRow("same engine and pair: nothing sent")
            << film << false << u"azure"_qs << u"en>de"_qs << false << QStringList() << QStringList()
            << QString() << 5;
        QTest::newRow("another pair sends again")
            << film << false << u"azure"_qs << u"en>fr"_qs << false << QStringList()
            << QStringList { u"Yeah."_qs, u"What?"_qs, u"Thank you."_qs } << QString() << 0;
        QTest::newRow("another engine sends again")
            << film << false << u"argos"_qs << u"en>de"_qs << false << QStringList()
            << QStringList { u"Yeah."_qs, u"What?"_qs, u"Thank you."_qs } << QString() << 0;
        QTest::newRow("a person's translation wins over the engine's")
            << film << false << u"azure"_qs << u"en>de"_qs << false << QStringList { u"Yeah.=Ja, klar."_qs }
            << QStringList() << u"Ja, klar.|T:What?|Ja, klar.|T:Thank you.|T:What?"_qs << 5;
        QTest::newRow("a person's translation serves every engine")
            << film << false << u"argos"_qs << u"en>de"_qs << false << QStringList { u"What?=Was?"_qs }
            << QStringList { u"Yeah."_qs, u"Thank you."_qs } << u"T:Yeah.|Was?|T:Yeah.|T:Thank you.|Was?"_qs
            << 2;
        QTest::newRow("whole cues again: nothing sent") << cues << true << u"azure"_qs << u"en>de"_qs << true
                                                        << QStringList() << QStringList() << QString() << 3;
        // The cue's entry does not serve its lines alone. Only "Yes.", the same unit both times,
        // comes from memory.
        QTest::newRow("a cue's entry does not serve its lines alone")
            << cues << true << u"azure"_qs << u"en>de"_qs << false << QStringList()
            << QStringList { u"I don't think that you"_qs, u"should go there alone."_qs }
            << u"T:I don't think that you|T:should go there alone.||T:Yes."_qs << 1;
    }

    void memoryAcrossRuns()
    {
        QFETCH(QString, from);
        QFETCH(bool, firstWholeCues);
        QFETCH(QString, secondEngine);
        QFETCH(QString, secondCodes);
        QFETCH(bool, secondWholeCues);
        QFETCH(QStringList, personEntries);
        QFETCH(QStringList, secondSent);
        QFETCH(QString, secondTo);
        QFETCH(int, secondMemoryLines);

        // A fresh memory file per data row.
        MemoryFixture memory;
        const MemoryRunResult first
            = runWithMemory(lines(from), u"azure"_qs, u"en>de"_qs, firstWholeCues, memory.runMemory);
        QCOMPARE(first.kind, RunOutcome::Kind::Completed);
        QCOMPARE(first.memoryLines, 0);
        // Person translations are stored for en>de only, directly in the file.
        for (const QString &entry : personEntries) {
            const qsizetype at = entry.indexOf(u'=');
            QVERIFY(memory.file->storePersonTranslation(
                { u"en"_qs, u"de"_qs }, entry.first(at), entry.sliced(at + 1)));
        }

        // The second run reads the same memory through the same run memory object.
        const MemoryRunResult second
            = runWithMemory(lines(from), secondEngine, secondCodes, secondWholeCues, memory.runMemory);
        QCOMPARE(second.kind, RunOutcome::Kind::Completed);
        QCOMPARE(second.sent, secondSent);
        QCOMPARE(second.to, secondTo.isEmpty() ? first.to : lines(secondTo));
        QCOMPARE(second.memoryLines, secondMemoryLines);
        // An empty problem text means the memory reported no trouble during either run.
        QCOMPARE(memory.runMemory->problem(), QString());
    }

    // Error texts and empty answers are not stored, so a later run sends those lines again.
    void memoryKeepsOnlyTranslations()
    {
        // An error text and an empty answer are no translation: a later run
        // must send those lines again.
        MemoryFixture memory;
        {
            // The default style: an engine that writes its error text as the line's.
            ScriptedRun r(lines(u"good|bad|empty"_qs), RunStyle(), BatchLimits { 3, 0, 3 });
            // The source code stays "en" from filledSettings, so these entries are for en>de.
            r.request.settings.toCode = u"de"_qs;
            r.request.memory = memory.runMemory;
            // "bad" answers with an error text and "empty" with nothing. The empty answer fails
            // the run.
            r.engine->script = answering({ u"bad=ERROR 401 refused"_qs, u"empty="_qs });
            QVERIFY(r.start());
            QVERIFY(r.watch.waitFinished());
            QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Failed);
        }
        const MemoryRunResult again
            = runWithMemory(lines(u"good|bad|empty"_qs), u"azure"_qs, u"en>de"_qs, false, memory.runMemory);
        // "good" comes from memory. "bad" and "empty" are sent again.
        QCOMPARE(again.sent, lines(u"bad|empty"_qs));
        QCOMPARE(again.memoryLines, 1);
    }

    // A server that writes the key back into a translation: the list, and
    // so the saved file of the window and of lumacue-cli, and the memory get
    // it masked, as the engines mask their messages. Each engine's secret is
    // the one its descriptor declares.
    void translationHoldingTheKeyIsMasked_data()
    {
        // One row per registered engine that declares a secret setting.
        QTest::addColumn<QString>("engineId");
        // The rows come from the registry itself, so a new keyed engine is covered without
        // changing the test.
        for (const EngineDescriptor *descriptor : registeredEngines()) {
            const bool keyed = std::any_of(descriptor->settings.cbegin(), descriptor->settings.cend(),
                [](const EngineSettingDeclaration &setting) { return setting.secret; });
            if (keyed)
                QTest::newRow(qPrintable(descriptor->id)) << descriptor->id;
        }
    }

    // The key goes into each secret setting. The answers hold it in other forms, and every form
    // must be masked.
    void translationHoldingTheKeyIsMasked()
    {
        QFETCH(QString, engineId);
        const QString key = u"Sk-7f3Q/x9"_qs;
        MemoryFixture memory;
        ScriptedRun r(lines(u"key|encoded|plain"_qs), azureLikeStyle(), BatchLimits { 3, 0, 3 });
        r.request.settings.toCode = u"de"_qs;
        // Required settings left empty get "x", so the descriptor's check passes and only the
        // secret carries the key.
        for (const EngineSettingDeclaration &setting : engineById(engineId)->settings) {
            if (setting.secret)
                r.request.settings.values[setting.key] = key;
            else if (setting.required && r.request.settings.value(setting.key).isEmpty())
                r.request.settings.values[setting.key] = u"x"_qs;
        }
        r.request.memory = memory.runMemory;
        // The answers hold the key in another letter case and with its slash escaped in two ways.
        r.engine->script = answering({ u"key=Der Schlüssel ist sk-7F3q/X9."_qs,
            u"encoded=Sk-7f3Q%2Fx9 und Sk-7f3Q\\/x9"_qs });
        QVERIFY(r.start(engineId));
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Completed);
        // Each form of the key becomes eight asterisks. The plain answer is untouched.
        const QStringList masked { u"Der Schlüssel ist ********."_qs, u"******** und ********"_qs,
            u"T:plain"_qs };
        QCOMPARE(toColumn(r.model), masked);
        // The memory holds the masked texts too, never the key.
        const QHash<QString, QString> kept
            = memory.runMemory->lookup(engineId, u"en"_qs, u"de"_qs, lines(u"key|encoded|plain"_qs));
        QCOMPARE(kept.value(u"key"_qs), masked[0]);
        QCOMPARE(kept.value(u"encoded"_qs), masked[1]);
    }

    // A run stopped after its first batch keeps that batch's answers in memory.
    void stoppedRunKeepsWhatItGot()
    {
        MemoryFixture memory;
        {
            ScriptedRun r(lines(u"a|b|c|d|e|f"_qs), azureLikeStyle(), BatchLimits { 2, 0, 2 });
            r.request.settings.toCode = u"de"_qs;
            r.request.memory = memory.runMemory;
            // Stops on the first linesWritten, so only a and b are written and stored.
            QObject::connect(&r.run, &TranslationRun::linesWritten, &r.run, [&r] { r.run.stop(); });
            QVERIFY(r.start());
            QVERIFY(r.watch.waitFinished());
            QCOMPARE(r.watch.outcome.kind, RunOutcome::Kind::Stopped);
            QCOMPARE(r.log->sent, lines(u"a|b"_qs));
        }
        // The next run takes a and b from memory and sends c to f.
        const MemoryRunResult again
            = runWithMemory(lines(u"a|b|c|d|e|f"_qs), u"azure"_qs, u"en>de"_qs, false, memory.runMemory);
        QCOMPARE(again.sent, lines(u"c|d|e|f"_qs));
        QCOMPARE(again.memoryLines, 2);
    }

    // 300 lines through an engine without limits are sent one at a time, yet the memory is asked
    // only once.
    void memoryIsAskedOncePerStretchNotPerLine()
    {
        // An engine taking one line at a time must not cost a query per line.
        MemoryFixture memory;
        QStringList from;
        for (int i = 0; i < 300; ++i)
            from.append(u"line "_qs + QString::number(i));
        // No BatchLimits: the one-line-at-a-time path.
        ScriptedRun r(from, azureLikeStyle());
        r.request.settings.toCode = u"de"_qs;
        r.request.memory = memory.runMemory;
        QVERIFY(r.start());
        QVERIFY(r.watch.waitFinished());
        QCOMPARE(r.log->sent.size(), 300);
        // One lookup for the whole stretch, not 300.
        QCOMPARE(memory.runMemory->lookups, 1);
    }

    // The source, "\r", from-to codes, "\r\r", the heading, "\r", then the response with each
    // "\r\n", "\r" or "\n" made "\r\n".
    void failureBoxText()
    {
        // "a\r\nb\rc\nd\n" becomes "a\r\nb\r\nc\r\nd\r\n". The escaped quote in the source passes
        // unchanged.
        QCOMPARE(
            TranslationRun::failureBoxText(QStringLiteral("It\\'s"), QStringLiteral("en"),
                QStringLiteral("ja"), QStringLiteral("Azure Response:"), QStringLiteral("a\r\nb\rc\nd\n")),
            QStringLiteral("It\\'s\ren-ja\r\rAzure Response:\ra\r\nb\r\nc\r\nd\r\n"));
        // Empty codes give "-", and an empty response ends the text after the heading's "\r".
        QCOMPARE(TranslationRun::failureBoxText(
                     QStringLiteral("x"), QString(), QString(), QStringLiteral("Azure Response:"), QString()),
            QStringLiteral("x\r-\r\rAzure Response:\r"));
    }
};

LUMACUE_TEST_MAIN(TestTranslationRun)
#include "tst_translationrun.moc"
