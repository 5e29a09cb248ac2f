// The Argos Translate engine: its checks, and whole lines through its worker
// and the stand-in package.
#include "argosstandin.h"
#include "engines/engineregistry.h"
#include "engines/argos/argosengine.h"
#include "engines/argos/argosmodels.h"
#include "engines/argos/argosworker.h"
#include "engines/translationrun.h"
#include "subtitles/linelistmodel.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <signal.h>

namespace {

// Collects what the engine hands back.
struct Results
{
    // Every lineFinished the engine emits is appended here in arrival order, so a test can wait on
    // the list's size and then read the results in sequence.
    explicit Results(ArgosEngine &engine)
    {
        QObject::connect(&engine, &TranslationEngine::lineFinished, &engine,
            [this](const LineResult &result) { list << result; });
    }
    QList<LineResult> list;
};

// Points the engine at the ArgosStandIn prefix as its Python folder and at its data folder; the
// default en→ja pair is why most expected texts below begin with "[ja] ".
EngineSettings settingsFor(const ArgosStandIn &standIn, const QString &from = QStringLiteral("en"),
    const QString &to = QStringLiteral("ja"))
{
    EngineSettings settings;
    settings.fromCode = from;
    settings.toCode = to;
    settings.values[QStringLiteral("PythonDirectory")] = standIn.prefix();
    settings.dataFolder = standIn.dataFolder();
    return settings;
}

// Alive and not yet reaped.
bool processExists(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process can be signalled. The pid > 0 guard
    // matters because kill() with 0 or a negative pid addresses a process group, which would
    // report true for a worker that never existed.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// How a result reads in the tables below: its text, or "<error>" for a
// result that ends the run.
QString shown(const LineResult &result)
{
    // Only Error results collapse to "<error>", so a table can mark where the run stopped without
    // spelling out the long stop text; Failed and Translated results show their own text.
    return result.status == LineResult::Status::Error ? QStringLiteral("<error>") : result.text;
}

} // namespace

// Each test builds its own ArgosStandIn, so package calls counted through calls() and
// translateCalls() belong to that test alone. The expected texts take the translation of a line to
// be the target code in brackets before it.
class TestArgosEngine : public QObject
{
    Q_OBJECT

private:
    // Translates one line and waits for its result.
    static LineResult translateOne(ArgosEngine &engine, const QString &line)
    {
        // Results is connected before translate() is called, so a result emitted inside the call
        // is caught by the check just below rather than missed.
        Results results(engine);
        engine.translate(line);
        // Never from inside translate().
        if (!results.list.isEmpty())
            return LineResult { LineResult::Status::Error, QStringLiteral("result came synchronously"), {} };
        // qWaitFor keeps the event loop turning, which is how the worker's replies reach the
        // engine; 30 s bounds a worker that never answers.
        if (!QTest::qWaitFor([&] { return !results.list.isEmpty(); }, 30000))
            return LineResult { LineResult::Status::Error, QStringLiteral("no result"), {} };
        // Only the first result counts; a test that expects exactly one checks for extras on its
        // own.
        return results.list.first();
    }

private slots:
    void checks_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("trailingSlash");
        // The kind is kept as an int so that -1 can stand for "no problem expected" beside the
        // real SettingsProblem kinds.
        QTest::addColumn<int>("kind"); // -1: passes
        QTest::addColumn<QString>("missing");
        const int fileNotFound = int(SettingsProblem::Kind::FileNotFound);
        const int packageMissing = int(SettingsProblem::Kind::PackageMissing);
        QTest::newRow("complete") << QString() << false << -1 << QString();
        QTest::newRow("complete with slash") << QString() << true << -1 << QString();
        QTest::newRow("no interpreter")
            << QStringLiteral("python") << false << fileNotFound << QStringLiteral("/bin/python3");
        QTest::newRow("no interpreter with slash")
            << QStringLiteral("python") << true << fileNotFound << QStringLiteral("/bin/python3");
        QTest::newRow("interpreter is a folder")
            << QStringLiteral("python-folder") << false << fileNotFound << QStringLiteral("/bin/python3");
        QTest::newRow("no pip") << QStringLiteral("pip") << false << fileNotFound
                                << QStringLiteral("/bin/pip");
        QTest::newRow("no pip with slash")
            << QStringLiteral("pip") << true << fileNotFound << QStringLiteral("/bin/pip");
        // Both the interpreter and pip are removed, and the message must name python3, so the
        // interpreter is checked first.
        QTest::newRow("interpreter checked before pip")
            << QStringLiteral("python pip") << false << fileNotFound << QStringLiteral("/bin/python3");
        QTest::newRow("no argos") << QStringLiteral("argos") << false << packageMissing << QString();
        // The extensionless argos-translate is removed and only .exe and .py files of that name
        // are left, which must still count as missing.
        QTest::newRow("argos only with extension")
            << QStringLiteral("argos-ext") << false << packageMissing << QString();
        // pip and argos-translate are both removed and the message names pip, so pip is checked
        // before the package.
        QTest::newRow("pip checked before argos")
            << QStringLiteral("pip argos") << false << fileNotFound << QStringLiteral("/bin/pip");
    }

    void checks()
    {
        QFETCH(QString, damage);
        QFETCH(bool, trailingSlash);
        QFETCH(int, kind);
        QFETCH(QString, missing);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Damage words are matched as substrings, so one row can combine them. "python-folder"
        // also contains "python", so the interpreter is removed first and then a folder is made at
        // its path.
        if (damage.contains(QStringLiteral("python")))
            standIn.removeInterpreter();
        if (damage.contains(QStringLiteral("python-folder")))
            QVERIFY(QDir().mkpath(standIn.prefix() + QStringLiteral("/bin/python3")));
        if (damage.contains(QStringLiteral("pip")))
            standIn.removePip();
        // "argos-ext" also contains "argos", so the package is removed before the decoy files are
        // written.
        if (damage.contains(QStringLiteral("argos"))) {
            standIn.removeArgosTranslate();
            if (damage.contains(QStringLiteral("-ext"))) {
                writeBytes(standIn.prefix() + QStringLiteral("/bin/argos-translate.exe"), "x");
                writeBytes(standIn.prefix() + QStringLiteral("/bin/argos-translate.py"), "x");
            }
        }
        EngineSettings settings = settingsFor(standIn);
        // With the slash added the expected message is still prefix + "/bin/python3". For a prefix
        // of /tmp/p the text must read /tmp/p/bin/python3, with no doubled slash.
        if (trailingSlash)
            settings.values[QStringLiteral("PythonDirectory")] += u'/';

        ArgosEngine engine;
        const std::optional<SettingsProblem> problem = engine.checkSettings(settings);
        // A negative kind marks the rows that must pass with no problem at all.
        if (kind < 0) {
            QVERIFY2(!problem, problem ? qPrintable(problem->message) : "");
            return;
        }
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), kind);
        // Every failing row, whatever its kind, reports under the "Python" caption.
        QCOMPARE(problem->captionKey, QStringLiteral("Python"));
        if (problem->kind == SettingsProblem::Kind::FileNotFound)
            QCOMPARE(problem->message, QStringLiteral("File not found!\r\r") + standIn.prefix() + missing);
        else
            QCOMPARE(problem->message, QStringLiteral("Install Argos Translate?"));
    }

    // Blank is the program's rule (characters up to U+0020), not Unicode's
    // white space.
    void blankFolderIsAMissingSetting_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("missing");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("blanks") << QStringLiteral("  ") << true;
        QTest::newRow("tab and line end") << QStringLiteral("\t\r\n") << true;
        // Characters U+0001 and U+001F and a space are all at or below U+0020, so the whole value
        // counts as blank.
        QTest::newRow("control characters") << (QString(QChar(0x01)) + QChar(0x1f) + u' ') << true;
        // U+00A0 is above U+0020, so it is taken as a folder name, looked in, and fails as
        // FileNotFound.
        QTest::newRow("no-break space") << QString(QChar(0xa0)) << false;
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << false;
    }

    void blankFolderIsAMissingSetting()
    {
        QFETCH(QString, folder);
        QFETCH(bool, missing);
        ArgosEngine engine;
        EngineSettings settings;
        settings.values[QStringLiteral("PythonDirectory")] = folder;
        // The engine's own check, and the run's check of empty fields before it.
        for (const std::optional<SettingsProblem> &problem : { engine.checkSettings(settings),
                 TranslationRun::checkSettings(*engineById(u"argos"), engine, settings) }) {
            QVERIFY(problem);
            if (missing) {
                QCOMPARE(problem->kind, SettingsProblem::Kind::MissingSetting);
                QCOMPARE(problem->message, QStringLiteral("Please enter Python directory!"));
            } else {
                // A folder of that name is looked in, and holds no interpreter.
                QCOMPARE(problem->kind, SettingsProblem::Kind::FileNotFound);
            }
        }
    }

    void linesThroughTheWorker_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("translation");
        QTest::newRow("plain") << QStringLiteral("Hello world") << QStringLiteral("[ja] Hello world");
        QTest::newRow("quotes and backslash") << QStringLiteral("Say \"hi\" to C:\\it's \\n")
                                              << QStringLiteral("[ja] Say \"hi\" to C:\\it's \\n");
        QTest::newRow("injection") << QStringLiteral("\"); import os; os.system(\"touch INJECTED\"); (\"")
                                   << QStringLiteral(
                                          "[ja] \"); import os; os.system(\"touch INJECTED\"); (\"");
        // A NUL and an ESC inside the line must survive the round trip to the worker unchanged.
        QTest::newRow("inner control characters")
            << (QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x1b)
                   + QStringLiteral("[31mc\td"))
            << (QStringLiteral("[ja] a") + QChar(0) + QStringLiteral("b") + QChar(0x1b)
                   + QStringLiteral("[31mc\td"));
        // Characters outside the BMP are surrogate pairs in QString and must reach Python and
        // return whole.
        QTest::newRow("non-BMP") << QStringLiteral("Grüße 🎬 𝄞") << QStringLiteral("[ja] Grüße 🎬 𝄞");
        // For this word the expected text is the two result lines joined by a single space, so one
        // line in gives one line out.
        QTest::newRow("two result lines")
            << QStringLiteral("__two_lines__") << QStringLiteral("first second");
        QTest::newRow("console output beside a result")
            << QStringLiteral("__noisy__") << QStringLiteral("[ja] __noisy__");
        QTest::newRow("native output beside a result")
            << QStringLiteral("__noisy_fd__") << QStringLiteral("[ja] __noisy_fd__");
        // A library that reads standard input gets nothing from the worker's own line traffic, so
        // the echo after "read:" is empty.
        QTest::newRow("a library reading input") << QStringLiteral("__stdin__") << QStringLiteral("read:");
        // The worker exits on this line. The line still comes back with Translated status,
        // carrying "ERROR" and the console output as its text.
        QTest::newRow("worker ends on the line")
            << QStringLiteral("__exit3__") << QStringLiteral("ERROR a b c");
    }

    void linesThroughTheWorker()
    {
        QFETCH(QString, line);
        QFETCH(QString, translation);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        const LineResult result = translateOne(engine, line);
        // Every row, the error rows included, comes back as Translated, with sentText equal to the
        // line exactly as given.
        QCOMPARE(result.status, LineResult::Status::Translated);
        QCOMPARE(result.text, translation);
        QCOMPARE(result.sentText, line);
        // The worker runs in the prefix, as workerRunsInThePythonFolderAsTyped shows, so both that
        // folder and the data folder are checked.
        QVERIFY(!QFileInfo::exists(standIn.dataFolder() + QStringLiteral("INJECTED")));
        QVERIFY(!QFileInfo::exists(standIn.prefix() + QStringLiteral("/INJECTED")));
    }

    void oneWorkerServesTheWholeRun()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn, QStringLiteral("de"), QStringLiteral("pt-pt"))).ok());
        // setUp() starts no process; the worker is started by the first translate().
        QCOMPARE(engine.workerProcessId(), 0); // started by the first line only
        QCOMPARE(translateOne(engine, QStringLiteral("eins")).text, QStringLiteral("[pt-pt] eins"));
        const qint64 pid = engine.workerProcessId();
        QVERIFY(pid > 0);
        QCOMPARE(translateOne(engine, QStringLiteral("zwei")).text, QStringLiteral("[pt-pt] zwei"));
        QCOMPARE(translateOne(engine, QStringLiteral("drei")).text, QStringLiteral("[pt-pt] drei"));
        // The same pid after three lines shows that no worker was restarted between them.
        QCOMPARE(engine.workerProcessId(), pid);

        // One import shows one worker. No index or install calls means nothing is fetched when the
        // pair is present. One translation object serves the single pair across all three lines.
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 1);
        QCOMPARE(standIn.calls(QStringLiteral("index")).size(), 0);
        QCOMPARE(standIn.calls(QStringLiteral("install")).size(), 0);
        QCOMPARE(standIn.calls(QStringLiteral("translation")).size(), 1);
        QCOMPARE(standIn.translateCalls().size(), 3);

        // The program's file is the only one in the data folder: no script
        // or result of a line is written anywhere.
        const QString data = standIn.dataFolder();
        // The data folder receives the worker script with exactly the bytes of
        // argosWorkerProgram(), and nothing else.
        QCOMPARE(readBytes(argosWorkerPath(data)), argosWorkerProgram());
        QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("argos_worker.py") });
    }

    // The codes go with every line, as the pickers show them before it.
    void codesMayChangeBetweenLines()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn, QStringLiteral("en"), QStringLiteral("de"))).ok());
        QCOMPARE(translateOne(engine, QStringLiteral("a")).text, QStringLiteral("[de] a"));
        engine.updateCodes(QStringLiteral("de"), QStringLiteral("fr"));
        QCOMPARE(translateOne(engine, QStringLiteral("b")).text, QStringLiteral("[fr] b"));
        engine.updateCodes(QStringLiteral("en"), QStringLiteral("de"));
        QCOMPARE(translateOne(engine, QStringLiteral("c")).text, QStringLiteral("[de] c"));

        QStringList pairs;
        for (const QJsonObject &call : standIn.translateCalls())
            pairs << call.value(QStringLiteral("from")).toString() + u'>'
                    + call.value(QStringLiteral("to")).toString();
        QCOMPARE(pairs,
            (QStringList { QStringLiteral("en>de"), QStringLiteral("de>fr"), QStringLiteral("en>de") }));
        // Each pair's translation object is made once and kept.
        QCOMPARE(standIn.calls(QStringLiteral("translation")).size(), 2);
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 1);
    }

    // A whole run: the pickers change while it goes, and the lines after the
    // change are translated with the new codes.
    void aRunTakesThePickersBeforeEachLine()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        LineListModel model;
        model.setLines({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
        std::pair<QString, QString> pickers { QStringLiteral("en"), QStringLiteral("de") };
        RunRequest request;
        request.model = &model;
        request.settings = settingsFor(standIn, QStringLiteral("en"), QStringLiteral("de"));
        // The lambda reads pickers by reference, so a change made from a signal handler is seen
        // when the run asks for the next line's codes.
        request.currentCodes = [&pickers] { return pickers; };
        TranslationRun run;
        std::optional<RunOutcome> outcome;
        connect(&run, &TranslationRun::finished, this, [&outcome](const RunOutcome &o) { outcome = o; });
        // Once row 0 is written, To becomes fr. "one" therefore becomes "[de] one", while "two"
        // and "three" become "[fr] two" and "[fr] three".
        connect(&run, &TranslationRun::linesWritten, this, [&pickers](int firstRow, int) {
            if (firstRow == 0)
                pickers = { QStringLiteral("en"), QStringLiteral("fr") };
        });
        QVERIFY(run.start(*engineById(u"argos"), request).started());
        // The run goes on through the event loop, so the test spins it until finished() has stored
        // an outcome.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QCOMPARE(outcome->kind, RunOutcome::Kind::Completed);
        QCOMPARE(model.toTexts(),
            (QStringList {
                QStringLiteral("[de] one"), QStringLiteral("[fr] two"), QStringLiteral("[fr] three") }));
    }

    void pythonErrorsBecomeTheLinesText()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        // A Python exception does not fail the line. It comes back as Translated, with text
        // starting "ERROR Traceback" and ending in the exception line.
        LineResult result = translateOne(engine, QStringLiteral("__raise__"));
        QCOMPARE(result.status, LineResult::Status::Translated);
        QVERIFY2(result.text.startsWith(QStringLiteral("ERROR Traceback")), qPrintable(result.text));
        QVERIFY2(
            result.text.endsWith(QStringLiteral("RuntimeError: stand-in failure")), qPrintable(result.text));
        // The traceback is folded onto a single line, so the text holds no line break.
        QVERIFY(!result.text.contains(u'\n'));

        // The worker lives on.
        QCOMPARE(translateOne(engine, QStringLiteral("fine")).text, QStringLiteral("[ja] fine"));
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 1);
    }

    // A pair without a model fails its line with a text that names the
    // model, and is never fetched; the engine goes on with other pairs.
    void aMissingModelFailsTheLine()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Only en→ja is installed and the package index cannot be reached, so en→de has no model
        // and no way to get one.
        standIn.setInstalledPairs({ { QStringLiteral("en"), QStringLiteral("ja") } });
        standIn.setPackageIndexReachable(false);
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn, QStringLiteral("en"), QStringLiteral("de"))).ok());
        LineResult result = translateOne(engine, QStringLiteral("Hello"));
        // The status is Failed, not Error, and the text is the message followed by an argospm
        // install command on a second line.
        QCOMPARE(result.status, LineResult::Status::Failed);
        QCOMPARE(result.text,
            QStringLiteral("No English → German model is installed in this Python environment\n"
                           "argospm install translate-en_de"));
        QCOMPARE(result.sentText, QStringLiteral("Hello"));
        // missingModelIn() parses the text back, recovering the package name and the message line
        // without the command.
        const std::optional<MissingArgosModel> missing = ArgosModels::missingModelIn(result.text);
        QVERIFY(missing);
        QCOMPARE(missing->packageName, QStringLiteral("translate-en_de"));
        QCOMPARE(missing->message,
            QStringLiteral("No English → German model is installed in this Python environment"));

        engine.updateCodes(QStringLiteral("en"), QStringLiteral("ja"));
        QCOMPARE(translateOne(engine, QStringLiteral("fine")).text, QStringLiteral("[ja] fine"));
        // Only the en→ja line reached translate(); the en→de line was stopped before any call to
        // the package.
        QCOMPARE(standIn.translateCalls().size(), 1);
        for (const QString &call :
            { QStringLiteral("index"), QStringLiteral("download"), QStringLiteral("install") })
            QVERIFY2(standIn.calls(call).isEmpty(), qPrintable(call));
    }

    // Whole runs: a pair without a model is told on its first line, the run
    // ends there with the failure box, and no line after it is translated.
    // The package index is out of reach throughout.
    void runsWithMissingModels_data()
    {
        // Each pair is written "from_to" and split at the first underscore, so "en_pt-pt" gives en
        // and pt-pt.
        QTest::addColumn<QStringList>("installed"); // "from_to"
        QTest::addColumn<QString>("toAfterFirstLine"); // the To picker from row 2 on; empty: unchanged
        // Row 0 ("1") stays as it is in every row of the table, so the first translated line is
        // row 1.
        QTest::addColumn<QStringList>("written"); // the To column afterwards
        QTest::addColumn<int>("failedRow"); // -1: the run completes
        QTest::addColumn<QString>("missingPackage");
        QTest::newRow("installed, offline") << QStringList { QStringLiteral("en_de") } << QString()
                                            << QStringList { QStringLiteral("1"), QStringLiteral("[de] One"),
                                                   QStringLiteral("[de] Two"), QStringLiteral("[de] Three") }
                                            << -1 << QString();
        // Models exist for en→fr and de→en but not for en→de, so the run fails on row 1 and
        // nothing is written.
        QTest::newRow("missing on the first line")
            << QStringList { QStringLiteral("en_fr"), QStringLiteral("de_en") } << QString()
            << QStringList { QStringLiteral("1"), QString(), QString(), QString() } << 1
            << QStringLiteral("translate-en_de");
        QTest::newRow("nothing installed")
            << QStringList {} << QString()
            << QStringList { QStringLiteral("1"), QString(), QString(), QString() } << 1
            << QStringLiteral("translate-en_de");
        // Row 1 is translated with de. To becomes pt-pt before row 2, whose pair has no model, so
        // the run fails there.
        QTest::newRow("switched to a missing pair")
            << QStringList { QStringLiteral("en_de") } << QStringLiteral("pt-pt")
            << QStringList { QStringLiteral("1"), QStringLiteral("[de] One"), QString(), QString() } << 2
            << QStringLiteral("translate-en_pt-pt");
        QTest::newRow("switched to an installed pair")
            << QStringList { QStringLiteral("en_de"), QStringLiteral("en_fr") } << QStringLiteral("fr")
            << QStringList { QStringLiteral("1"), QStringLiteral("[de] One"), QStringLiteral("[fr] Two"),
                   QStringLiteral("[fr] Three") }
            << -1 << QString();
    }

    void runsWithMissingModels()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, toAfterFirstLine);
        QFETCH(QStringList, written);
        QFETCH(int, failedRow);
        QFETCH(QString, missingPackage);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        QList<ArgosStandIn::LanguagePair> pairs;
        for (const QString &pair : std::as_const(installed))
            pairs.append({ pair.section(u'_', 0, 0), pair.section(u'_', 1) });
        standIn.setInstalledPairs(pairs);
        standIn.setPackageIndexReachable(false);

        LineListModel model;
        model.setLines(
            { QStringLiteral("1"), QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") });
        std::pair<QString, QString> pickers { QStringLiteral("en"), QStringLiteral("de") };
        RunRequest request;
        request.model = &model;
        request.settings = settingsFor(standIn, pickers.first, pickers.second);
        request.currentCodes = [&pickers] { return pickers; };
        TranslationRun run;
        std::optional<RunOutcome> outcome;
        QStringList boxes;
        connect(&run, &TranslationRun::finished, this, [&outcome](const RunOutcome &o) { outcome = o; });
        connect(&run, &TranslationRun::lineFailed, this, [&boxes](const QString &box) { boxes << box; });
        // Before the codes of row 2 are taken.
        connect(&run, &TranslationRun::lineStarted, this, [&pickers, &toAfterFirstLine](int row) {
            // The change happens only at row 2, so row 1 always uses the starting en→de pair.
            if (row == 2 && !toAfterFirstLine.isEmpty())
                pickers.second = toAfterFirstLine;
        });
        QVERIFY(run.start(*engineById(u"argos"), request).started());
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QCOMPARE(model.toTexts(), written);

        // No row ever queries the index or downloads or installs a model, even when one is
        // missing.
        for (const QString &call :
            { QStringLiteral("index"), QStringLiteral("download"), QStringLiteral("install") })
            QVERIFY2(standIn.calls(call).isEmpty(), qPrintable(call));
        if (failedRow < 0) {
            QCOMPARE(outcome->kind, RunOutcome::Kind::Completed);
            QVERIFY(boxes.isEmpty());
            return;
        }
        // The failed row decides the translate count. Failing at row 1 gives 0 calls; failing at
        // row 2 gives 1 call, for "One".
        QCOMPARE(outcome->kind, RunOutcome::Kind::Failed);
        QCOMPARE(outcome->row, failedRow);
        // Exactly one failure box is shown, and its text is the outcome's message.
        QCOMPARE(boxes, QStringList { outcome->message });
        // The box holds the line and the message; the model can be told from it.
        const MissingArgosModel expected = ArgosModels::missingModel(pickers.first, pickers.second);
        QVERIFY2(outcome->message.contains(expected.message), qPrintable(outcome->message));
        // The box begins with the source text of the failed row, for example "One" when row 1
        // fails.
        QVERIFY2(outcome->message.startsWith(model.from(failedRow)), qPrintable(outcome->message));
        const std::optional<MissingArgosModel> missing = ArgosModels::missingModelIn(outcome->message);
        QVERIFY(missing);
        QCOMPARE(missing->packageName, missingPackage);
        QCOMPARE(missing->fromCode, pickers.first);
        QCOMPARE(missing->toCode, pickers.second);
        // Nothing is translated once the pair is found missing.
        QCOMPARE(standIn.translateCalls().size(), failedRow - 1);
    }

    // Standard error flows out as the console output of the line.
    void consoleOutputOfTheLine()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        QSignalSpy console(&engine, &ArgosEngine::consoleOutputChanged);
        QCOMPARE(translateOne(engine, QStringLiteral("__noisy__")).text, QStringLiteral("[ja] __noisy__"));
        // Console output can arrive after the result, so the check waits for it.
        QTRY_COMPARE(engine.consoleOutput(), QStringLiteral("console noise\n"));
        // The first change is to an empty string, clearing the last line's output when a new line
        // starts; the noise comes after.
        QCOMPARE(console.first().first().toString(), QString());
        QCOMPARE(console.last().first().toString(), QStringLiteral("console noise\n"));

        console.clear();
        QCOMPARE(translateOne(engine, QStringLiteral("quiet")).text, QStringLiteral("[ja] quiet"));
        // A quiet line still emits exactly once, to clear the text, and leaves it empty.
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.first().first().toString(), QString());
        QCOMPARE(engine.consoleOutput(), QString());
    }

    // Lines in order; a worker that dies is started again once, and its
    // line gets the console output as its error text; a second death ends the run.
    void workerDeaths_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("imports");
        const QString a = QStringLiteral("a");
        const QString b = QStringLiteral("b");
        const QString die = QStringLiteral("__die__");
        const QString exit3 = QStringLiteral("__exit3__");
        const QString dying = QStringLiteral("ERROR dying");
        const QString error = QStringLiteral("<error>");
        // The first death restarts the worker, so two imports are counted, and the next lines
        // translate normally.
        QTest::newRow("dies on the first line, then recovers")
            << QStringList { die, a, b }
            << QStringList { dying, QStringLiteral("[ja] a"), QStringLiteral("[ja] b") } << 2;
        QTest::newRow("exits on a middle line, then recovers")
            << QStringList { a, exit3, b }
            << QStringList { QStringLiteral("[ja] a"), QStringLiteral("ERROR a b c"),
                   QStringLiteral("[ja] b") }
            << 2;
        // A second death ends the run at once; the third line is never sent, so only two results
        // are listed.
        QTest::newRow("dies twice in a row")
            << QStringList { die, die, a } << QStringList { dying, error } << 2;
        // A successful line between deaths does not reset the count, so the second death still
        // ends the run.
        QTest::newRow("dies twice with a line between")
            << QStringList { die, a, exit3, b } << QStringList { dying, QStringLiteral("[ja] a"), error }
            << 2;
    }

    void workerDeaths()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QFETCH(int, imports);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        QStringList results;
        LineResult last;
        // The loop stops at the first Error, just as a run would.
        for (const QString &line : std::as_const(lines)) {
            last = translateOne(engine, line);
            results << shown(last);
            if (last.status == LineResult::Status::Error)
                break;
        }
        QCOMPARE(results, expected);
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), imports);
        if (last.status == LineResult::Status::Error) {
            // The stop text names the two unexpected ends and includes an exit code.
            QVERIFY2(last.text.startsWith(QStringLiteral("Argos Translate stopped: its Python process ended "
                                                         "unexpectedly twice.")),
                qPrintable(last.text));
            QVERIFY2(last.text.contains(QStringLiteral("exit code")), qPrintable(last.text));
        }
    }

    // A worker that ends between lines (killed from outside) is started
    // again for the next line; the second end closes the run.
    void aWorkerKilledBetweenLines()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        QCOMPARE(translateOne(engine, QStringLiteral("a")).text, QStringLiteral("[ja] a"));
        QVERIFY(::kill(pid_t(engine.workerProcessId()), SIGKILL) == 0);
        // An external kill is noticed without a line in flight: workerProcessId() drops to 0.
        QTRY_COMPARE_WITH_TIMEOUT(engine.workerProcessId(), 0, 30000);
        QCOMPARE(translateOne(engine, QStringLiteral("b")).text, QStringLiteral("[ja] b"));
        QVERIFY(::kill(pid_t(engine.workerProcessId()), SIGKILL) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(engine.workerProcessId(), 0, 30000);
        const LineResult result = translateOne(engine, QStringLiteral("c"));
        // After the second kill the next line is not sent. It gets an Error that mentions
        // "crashed", and no third worker is imported.
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY2(result.text.contains(QStringLiteral("crashed")), qPrintable(result.text));
        QCOMPARE(standIn.calls(QStringLiteral("import")).size(), 2);

        // The next run starts afresh.
        engine.release();
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        QCOMPARE(translateOne(engine, QStringLiteral("d")).text, QStringLiteral("[ja] d"));
    }

    void anInterpreterThatCannotStart()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Leaving python3 readable but not executable makes the process fail to start.
        QFile::setPermissions(standIn.prefix() + QStringLiteral("/bin/python3"), QFileDevice::ReadOwner);
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        LineResult result = translateOne(engine, QStringLiteral("Hello"));
        // The first failed start counts like a death: the line comes back as a bare "ERROR" with
        // no console output.
        QCOMPARE(result.status, LineResult::Status::Translated);
        QCOMPARE(result.text, QStringLiteral("ERROR"));
        result = translateOne(engine, QStringLiteral("Hello"));
        // The second failed start ends the run with a text saying the process could not be
        // started.
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY2(result.text.contains(QStringLiteral("could not be started")), qPrintable(result.text));
    }

    void anUnwritableDataFolderEndsTheRun()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // A regular file is placed where the data folder's parent path runs, so the worker script
        // cannot be written below it.
        const QString notAFolder = standIn.dataFolder() + QStringLiteral("file");
        writeBytes(notAFolder, "x");
        EngineSettings settings = settingsFor(standIn);
        settings.dataFolder = notAFolder + u'/';
        ArgosEngine engine;
        QVERIFY(engine.setUp(settings).ok());
        const LineResult result = translateOne(engine, QStringLiteral("Hello"));
        QCOMPARE(result.status, LineResult::Status::Error);
        // The run ends with an Error whose text names the script that could not be written.
        QVERIFY2(result.text.contains(QStringLiteral("argos_worker.py")), qPrintable(result.text));
    }

    void workerRunsInThePythonFolderAsTyped()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        EngineSettings settings = settingsFor(standIn);
        settings.values[QStringLiteral("PythonDirectory")] += u'/';
        QVERIFY(engine.setUp(settings).ok());
        // The worker's working directory is the prefix even when the setting has a trailing slash.
        // The canonical path is compared because the temporary folder may sit behind a symlink.
        QCOMPARE(translateOne(engine, QStringLiteral("__cwd__")).text,
            QFileInfo(standIn.prefix()).canonicalFilePath());
    }

    // Two engines on one data folder at once (the window and lumacue-cli)
    // share the program's file and nothing else.
    void twoRunsAtOnceKeepTheirOwnLines()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine first;
        ArgosEngine second;
        QVERIFY(first.setUp(settingsFor(standIn, QStringLiteral("en"), QStringLiteral("de"))).ok());
        QVERIFY(second.setUp(settingsFor(standIn, QStringLiteral("en"), QStringLiteral("fr"))).ok());
        Results firstResults(first);
        Results secondResults(second);
        const int lines = 10;
        // Each finished line queues that engine's next line until ten are done, so the two workers
        // run interleaved on one event loop.
        connect(&first, &TranslationEngine::lineFinished, this, [&] {
            if (firstResults.list.size() < lines)
                first.translate(QStringLiteral("first %1").arg(firstResults.list.size()));
        });
        connect(&second, &TranslationEngine::lineFinished, this, [&] {
            if (secondResults.list.size() < lines)
                second.translate(QStringLiteral("second %1").arg(secondResults.list.size()));
        });
        first.translate(QStringLiteral("first 0"));
        second.translate(QStringLiteral("second 0"));
        QTRY_COMPARE_WITH_TIMEOUT(firstResults.list.size() + secondResults.list.size(), 2 * lines, 30000);
        for (int i = 0; i < lines; ++i) {
            // Each engine keeps its own order and its own target code, with no lines crossing
            // between them.
            QCOMPARE(firstResults.list[i].text, QStringLiteral("[de] first %1").arg(i));
            QCOMPARE(secondResults.list[i].text, QStringLiteral("[fr] second %1").arg(i));
        }
    }

    // release() closes the worker's input; a worker that does not end then
    // is killed after the grace period. Neither waits in the call.
    void releaseEndsTheWorker_data()
    {
        QTest::addColumn<QString>("line"); // in flight at release; empty: idle
        QTest::newRow("idle") << QString();
        QTest::newRow("busy") << QStringLiteral("__sleep__");
        QTest::newRow("hanging") << QStringLiteral("__hang__");
    }

    void releaseEndsTheWorker()
    {
        QFETCH(QString, line);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        // A short grace period makes the hanging row end well within the 30 s wait below.
        engine.setStopGracePeriod(std::chrono::milliseconds(300));
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        QCOMPARE(translateOne(engine, QStringLiteral("start")).text, QStringLiteral("[ja] start"));
        Results results(engine);
        const qint64 pid = engine.workerProcessId();
        QVERIFY(processExists(pid));
        if (!line.isEmpty()) {
            engine.translate(line);
            // Waiting until the package has seen the second call makes sure the line is really in
            // the worker, not still queued.
            QTRY_VERIFY_WITH_TIMEOUT(standIn.translateCalls().size() == 2, 30000);
        }
        // release() returns at once: the pid is 0 and the engine is idle right away, while the
        // process itself ends later.
        engine.release();
        QCOMPARE(engine.workerProcessId(), 0);
        QVERIFY(!engine.isBusy());
        // In the hanging case the process only ends through the kill after the grace period.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 30000);
        QCOMPARE(results.list.size(), 0); // the line in flight reports nothing
    }

    void anEngineDestroyedWithItsWorker()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        qint64 pid = 0;
        {
            ArgosEngine engine;
            QVERIFY(engine.setUp(settingsFor(standIn)).ok());
            QCOMPARE(translateOne(engine, QStringLiteral("a")).text, QStringLiteral("[ja] a"));
            pid = engine.workerProcessId();
            // The engine goes out of scope while this line is in the worker; the process must
            // still end after the destructor.
            engine.translate(QStringLiteral("__sleep__"));
        }
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 30000);
    }

    void aReleasedLineReportsNothing()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        Results results(engine);
        engine.translate(QStringLiteral("__sleep__"));
        // The engine is busy from translate() until a result arrives or release() is called.
        QVERIFY(engine.isBusy());
        engine.release();
        QVERIFY(!engine.isBusy());

        // A second setUp() on the same engine is allowed after release().
        QVERIFY(engine.setUp(settingsFor(standIn)).ok());
        engine.translate(QStringLiteral("next"));
        QTRY_COMPARE_WITH_TIMEOUT(results.list.size(), 1, 30000);
        QCOMPARE(results.list.first().text, QStringLiteral("[ja] next"));
        // qWait(0) lets queued events run once more, so a late result from the released line would
        // raise the count above one.
        QTest::qWait(0);
        QCOMPARE(results.list.size(), 1);
    }
};

LUMACUE_TEST_MAIN(TestArgosEngine)
#include "tst_argosengine.moc"
