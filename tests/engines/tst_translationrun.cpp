// The translation run: the walk, its modes, its ends, with a scripted engine
// and with the Azure client against a stand-in service.
#include "engines/azureengine.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "subtitles/linelistmodel.h"
#include "support/testsupport.h"

#include <QLocale>
#include <QSet>
#include <QSignalSpy>

namespace {

// An engine whose answers the test controls. Answers come from the event
// loop, as a real engine's do; held answers wait until the test releases them.
class ScriptedEngine : public TranslationEngine
{
public:
    explicit ScriptedEngine(RunStyle style = {})
        : m_style(std::move(style))
    { }

    std::optional<SettingsProblem> checkSettings(const EngineSettings &) const override { return problem; }
    void setUp(const EngineSettings &) override { ++log->setUps; }
    void translate(const QString &from) override
    {
        log->sent.append(from);
        count += from.size();
        if (hold)
            return;
        QMetaObject::invokeMethod(
            this, [this] { answer(); }, Qt::QueuedConnection);
    }
    void release() override { ++log->releases; }
    qint64 sentCharacters() const override { return count; }
    RunStyle runStyle() const override { return m_style; }

    // Answers the latest line.
    void answer()
    {
        const QString last = log->sent.constLast();
        LineResult r = script
            ? script(last)
            : LineResult { LineResult::Status::Translated, QStringLiteral("T:") + last, last };
        emit lineFinished(r);
    }

    std::function<LineResult(const QString &)> script;
    std::optional<SettingsProblem> problem;
    // Outlives the engine, which the run deletes once it ends.
    struct Log
    {
        QStringList sent;
        int setUps = 0;
        int releases = 0;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    qint64 count = 0;
    bool hold = false;

private:
    RunStyle m_style;
};

RunStyle azureLikeStyle()
{
    return AzureEngine().runStyle();
}

EngineSettings filledSettings()
{
    EngineSettings s;
    s.fromCode = QStringLiteral("en");
    s.toCode = QStringLiteral("ja");
    s.apiKey = QStringLiteral("key");
    s.region = QStringLiteral("eastus");
    s.pythonFolder = QStringLiteral("/opt/py");
    return s;
}

// Collects what a run tells the window.
struct RunWatch
{
    explicit RunWatch(TranslationRun &run)
    {
        QObject::connect(&run, &TranslationRun::progressTextChanged, &run,
            [this](const QString &t) { progress.append(t); });
        QObject::connect(&run, &TranslationRun::sentCharactersTextChanged, &run,
            [this](const QString &t) { sentTexts.append(t); });
        QObject::connect(
            &run, &TranslationRun::lineFailed, &run, [this](const QString &t) { boxes.append(t); });
        QObject::connect(&run, &TranslationRun::finished, &run, [this](const RunOutcome &o) {
            outcome = o;
            ++finishedCount;
        });
    }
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

QStringList toColumn(const LineListModel &model)
{
    return model.toTexts();
}

} // namespace

class TestTranslationRun : public QObject
{
    Q_OBJECT

private slots:
    void settingsCheck_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("python");
        QTest::addColumn<QString>("message"); // empty: passes
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("field");

        const QString credentials = QStringLiteral(
            "Please enter your credentials for Microsoft Azure.\r\r(2,000,000 characters per month is free)");
        const int azure = int(Engine::Azure);
        const int argos = int(Engine::Argos);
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
                                            << "KeyAzure";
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
    }

    void settingsCheck()
    {
        QFETCH(int, engine);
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
        request.settings.apiKey = key;
        request.settings.region = region;
        request.settings.pythonFolder = python;

        TranslationRun run;
        RunWatch watch(run);
        auto owned = std::make_unique<ScriptedEngine>();
        QPointer<ScriptedEngine> guard(owned.get()); // the run keeps it only when it starts
        const auto result = run.start(Engine(engine), request, std::move(owned));
        if (message.isEmpty()) {
            QVERIFY(result.started());
            QVERIFY(watch.waitFinished());
            return;
        }
        QCOMPARE(result.status, TranslationRun::StartStatus::SettingsProblem);
        QVERIFY(result.problem);
        QCOMPARE(result.problem->kind, SettingsProblem::Kind::MissingSetting);
        QCOMPARE(result.problem->message, message);
        QCOMPARE(result.problem->captionKey, caption);
        QCOMPARE(result.problem->fieldKey, field);
        // Nothing moved: no run, no status text, the engine never set up.
        QVERIFY(!run.isRunning());
        QVERIFY(guard.isNull());
        QVERIFY(watch.progress.isEmpty() && watch.sentTexts.isEmpty());
        QCOMPARE(model.to(0), QString());
    }

    void enginesOwnCheckFollows()
    {
        LineListModel model;
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto engine = std::make_unique<ScriptedEngine>();
        engine->problem = SettingsProblem { SettingsProblem::Kind::FileNotFound,
            QStringLiteral("File not found!\r\r/x"), QStringLiteral("Python") };
        TranslationRun run;
        const auto result = run.start(Engine::Argos, request, std::move(engine));
        QCOMPARE(result.status, TranslationRun::StartStatus::SettingsProblem);
        QCOMPARE(result.problem->kind, SettingsProblem::Kind::FileNotFound);
    }

    void azureRunOverCueTimingAndText()
    {
        FakeAzureServer server;
        LineListModel model;
        model.setLines({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("Hello"), QString(), QStringLiteral("   "), QStringLiteral("WEBVTT") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.settings.endpoint = server.endpoint();

        TranslationRun run;
        RunWatch watch(run);
        QSignalSpy started(&run, &TranslationRun::started);
        QVERIFY(run.start(Engine::Azure, request).started());
        QCOMPARE(started.size(), 1);
        // Panel 0 keeps the last run's count until the first translated line.
        QVERIFY(watch.sentTexts.isEmpty());
        QVERIFY(watch.waitFinished());

        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().text, QStringLiteral("Hello"));
        QCOMPARE(toColumn(model),
            QStringList({ QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
                QStringLiteral("[ja] Hello"), QString(), QStringLiteral("   "), QStringLiteral("WEBVTT") }));
        QCOMPARE(watch.sentTexts, QStringList({ TranslationRun::sentCharactersText(5) }));
        QCOMPARE(run.sentCharacters(), 5);
        QCOMPARE(watch.progress.constFirst(), QStringLiteral("Translating \"1\"..."));
        QVERIFY(watch.progress.contains(QStringLiteral("Translating \"Hello\"...")));
        QCOMPARE(watch.progress.constLast(), QString()); // panel 1 emptied at the end
    }

    void argosStyleWalk()
    {
        LineListModel model;
        model.setLines(
            { QStringLiteral("Hello"), QStringLiteral("  "), QStringLiteral("2"), QStringLiteral("World") });
        model.setTo(1, QStringLiteral("keep me"));
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto owned = std::make_unique<ScriptedEngine>();
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;

        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Argos, request, std::move(owned)).started());
        QCOMPARE(watch.sentTexts, QStringList({ QString() })); // panel 0 emptied at the start
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(toColumn(model),
            QStringList({ QStringLiteral("T:Hello"), QStringLiteral("keep me"), QStringLiteral("2"),
                QStringLiteral("T:World") }));
        QCOMPARE(watch.progress,
            QStringList(
                { QStringLiteral("Initializing, please wait..."), QStringLiteral("Translating \"2\"..."),
                    QStringLiteral("Translating \"World\"..."), QString() }));
        QCOMPARE(watch.sentTexts.size(), 1);
        QCOMPARE(log->setUps, 1);
        QCOMPARE(log->releases, 1);
    }

    void contextMenuTranslate()
    {
        // The second and fifth lines selected.
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
            QStringLiteral("e"), QStringLiteral("f") });
        for (int i = 0; i < model.count(); ++i)
            model.setTo(i, QStringLiteral("old"));
        const QSet<int> selected { 4, 1 };
        QVERIFY(TranslationRun::prepareSelectedRun(model, { 4, 1 }));
        QCOMPARE(model.to(1), QString());
        QCOMPARE(model.to(4), QStringLiteral("old"));

        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.selectedOnly = true;
        request.isSelected = [&](int row) { return selected.contains(row); };
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        QVERIFY(watch.waitFinished());
        QCOMPARE(log->sent, QStringList({ QStringLiteral("b"), QStringLiteral("e") }));
        QCOMPARE(toColumn(model),
            QStringList({ QStringLiteral("old"), QStringLiteral("T:b"), QStringLiteral("old"),
                QStringLiteral("old"), QStringLiteral("T:e"), QStringLiteral("old") }));

        // Nothing selected: the whole list, nothing emptied beforehand.
        QVERIFY(!TranslationRun::prepareSelectedRun(model, {}));
        request.selectedOnly = false;
        auto again = std::make_unique<ScriptedEngine>(azureLikeStyle());
        engine = again.get();
        log = engine->log;
        RunWatch watch2(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(again)).started());
        QVERIFY(watch2.waitFinished());
        QCOMPARE(log->sent.size(), 6);
    }

    void selectionIsReadBeforeEachLine()
    {
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        QSet<int> selected { 0, 1 };
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.selectedOnly = true;
        request.isSelected = [&](int row) { return selected.contains(row); };
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        engine->hold = true;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        QTRY_COMPARE(log->sent.size(), 1);
        selected = { 0, 2 }; // the user changes the selection during the run
        engine->hold = false;
        engine->answer();
        QVERIFY(watch.waitFinished());
        QCOMPARE(log->sent, QStringList({ QStringLiteral("a"), QStringLiteral("c") }));
    }

    void stopCompletesTheLineInFlight()
    {
        LineListModel model;
        model.setLines({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        engine->hold = true;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        QTRY_COMPARE(log->sent.size(), 1);
        run.stop();
        QVERIFY(run.isRunning());
        engine->answer();
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Stopped);
        QCOMPARE(toColumn(model), QStringList({ QStringLiteral("T:one"), QString(), QString() }));
        QCOMPARE(log->sent.size(), 1);
        QCOMPARE(log->releases, 1);
        QVERIFY(watch.boxes.isEmpty());
        QVERIFY(!run.isRunning());

        // The next run clears the flag.
        auto next = std::make_unique<ScriptedEngine>(azureLikeStyle());
        RunWatch watch2(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(next)).started());
        QVERIFY(!run.stopRequested());
        QVERIFY(watch2.waitFinished());
        QCOMPARE(watch2.outcome.kind, RunOutcome::Kind::Completed);
    }

    void failureOnTheThirdOfTen()
    {
        FakeAzureServer server;
        const QByteArray errorObject
            = "{\"error\":{\"code\":400036,\"message\":\"The target language is not valid.\"}}";
        server.setHandler([&](const FakeAzureServer::Request &r) {
            if (r.text != QStringLiteral("line 3"))
                return FakeAzureServer::echo(r);
            FakeAzureServer::Response failure;
            failure.status = 400;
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
        request.settings.endpoint = server.endpoint();
        // The box names the pickers' codes at that moment, not the run's.
        request.currentCodes = [] { return std::pair(QStringLiteral("de"), QStringLiteral("fr")); };

        TranslationRun run;
        RunWatch watch(run);
        bool runningDuringBox = false;
        connect(&run, &TranslationRun::lineFailed, this, [&] { runningDuringBox = run.isRunning(); });
        QVERIFY(run.start(Engine::Azure, request).started());
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Failed);
        QCOMPARE(watch.boxes.size(), 1);
        QVERIFY(runningDuringBox); // the box comes before the closing steps
        const QString box = QStringLiteral("line 3\rde-fr\r\rAzure Response:\r")
            + QString::fromUtf8(errorObject) + QStringLiteral("\r\nsecond line\r\n");
        QCOMPARE(watch.boxes.constFirst(), box);
        QCOMPARE(watch.outcome.message, box);
        QCOMPARE(watch.outcome.row, 2);
        QCOMPARE(server.requests().size(), 3);
        QStringList expected(10);
        expected[0] = QStringLiteral("[ja] line 1");
        expected[1] = QStringLiteral("[ja] line 2");
        QCOMPARE(toColumn(model), expected);
        QCOMPARE(watch.progress.constLast(), QString());
    }

    void serverErrorEndsTheRun()
    {
        FakeAzureServer server;
        server.setHandler([](const FakeAzureServer::Request &) {
            FakeAzureServer::Response r;
            r.status = 500;
            return r;
        });
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        request.settings.endpoint = server.endpoint();
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request).started());
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Error);
        QVERIFY(watch.outcome.message.contains(QStringLiteral("500")));
        QVERIFY(!watch.outcome.message.contains(request.settings.apiKey + QStringLiteral("x")));
        QVERIFY(watch.boxes.isEmpty());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(toColumn(model), QStringList({ QString(), QString() }));
    }

    void deletedRowInFlightIsDropped()
    {
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        engine->hold = true;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        QTRY_COMPARE(log->sent.size(), 1);
        model.removeRowsAt({ 0 }); // "a" goes while it is being translated
        engine->hold = false;
        engine->answer();
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Completed);
        QCOMPARE(log->sent, QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        QCOMPARE(toColumn(model), QStringList({ QStringLiteral("T:b"), QStringLiteral("T:c") }));
    }

    void rowAboveDeletedInFlight()
    {
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        engine->hold = true;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        QTRY_COMPARE(log->sent.size(), 1);
        engine->answer();
        QTRY_COMPARE(log->sent.size(), 2); // "b" in flight
        model.removeRowsAt({ 0 });
        engine->hold = false;
        engine->answer();
        QVERIFY(watch.waitFinished());
        QCOMPARE(log->sent, QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        QCOMPARE(toColumn(model), QStringList({ QStringLiteral("T:b"), QStringLiteral("T:c") }));
    }

    void reloadedListInFlightEndsTheRun_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("reloaded") << false;
        QTest::newRow("cleared") << true;
    }

    void reloadedListInFlightEndsTheRun()
    {
        QFETCH(bool, clear);
        LineListModel model;
        model.setLines({ QStringLiteral("a"), QStringLiteral("b") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        engine->hold = true;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        QTRY_COMPARE(log->sent.size(), 1);
        if (clear)
            model.clear();
        else
            model.setLines({ QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z") });
        engine->answer();
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.outcome.kind, RunOutcome::Kind::Stopped);
        QCOMPARE(log->sent.size(), 1);
        QCOMPARE(toColumn(model), clear ? QStringList() : QStringList({ QString(), QString(), QString() }));
    }

    void secondRunIsRefused()
    {
        LineListModel model;
        model.setLines({ QStringLiteral("a") });
        RunRequest request;
        request.model = &model;
        request.settings = filledSettings();
        auto owned = std::make_unique<ScriptedEngine>(azureLikeStyle());
        ScriptedEngine *engine = owned.get();
        auto log = engine->log;
        engine->hold = true;
        TranslationRun run;
        RunWatch watch(run);
        QVERIFY(run.start(Engine::Azure, request, std::move(owned)).started());
        const auto second = run.start(Engine::Argos, request, std::make_unique<ScriptedEngine>());
        QCOMPARE(second.status, TranslationRun::StartStatus::AlreadyRunning);
        QCOMPARE(run.engineKind(), Engine::Azure);
        QTRY_COMPARE(log->sent.size(), 1);
        engine->answer();
        QVERIFY(watch.waitFinished());
        QCOMPARE(watch.finishedCount, 1);
        QCOMPARE(model.to(0), QStringLiteral("T:a"));
    }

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

    void failureBoxText()
    {
        QCOMPARE(
            TranslationRun::failureBoxText(QStringLiteral("It\\'s"), QStringLiteral("en"),
                QStringLiteral("ja"), QStringLiteral("Azure Response:"), QStringLiteral("a\r\nb\rc\nd\n")),
            QStringLiteral("It\\'s\ren-ja\r\rAzure Response:\ra\r\nb\r\nc\r\nd\r\n"));
        QCOMPARE(TranslationRun::failureBoxText(
                     QStringLiteral("x"), QString(), QString(), QStringLiteral("Azure Response:"), QString()),
            QStringLiteral("x\r-\r\rAzure Response:\r"));
    }
};

LUMACUE_TEST_MAIN(TestTranslationRun)
#include "tst_translationrun.moc"
