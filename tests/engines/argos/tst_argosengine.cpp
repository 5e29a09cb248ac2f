// The Argos Translate engine: its checks and whole lines through the stand-in.
#include "argosstandin.h"
#include "engines/argosengine.h"
#include "engines/argosscript.h"
#include "engines/translationrun.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Collects what the engine hands back.
struct Results
{
    explicit Results(ArgosEngine &engine)
    {
        QObject::connect(&engine, &TranslationEngine::lineFinished, &engine,
            [this](const LineResult &result) { list << result; });
    }
    QList<LineResult> list;
};

EngineSettings settingsFor(const ArgosStandIn &standIn, const QString &from = QStringLiteral("en"),
    const QString &to = QStringLiteral("ja"))
{
    EngineSettings settings;
    settings.fromCode = from;
    settings.toCode = to;
    settings.pythonFolder = standIn.prefix();
    settings.dataFolder = standIn.dataFolder();
    return settings;
}

} // namespace

class TestArgosEngine : public QObject
{
    Q_OBJECT

private:
    // Translates one line and waits for its result.
    static LineResult translateOne(ArgosEngine &engine, const QString &line)
    {
        Results results(engine);
        engine.translate(line);
        // Never from inside translate().
        if (!results.list.isEmpty())
            return LineResult { LineResult::Status::Error, QStringLiteral("result came synchronously"), {} };
        if (!QTest::qWaitFor([&] { return !results.list.isEmpty(); }, 30000))
            return LineResult { LineResult::Status::Error, QStringLiteral("no result"), {} };
        return results.list.first();
    }

private slots:
    void checks_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("trailingSlash");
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
        QTest::newRow("interpreter checked before pip")
            << QStringLiteral("python pip") << false << fileNotFound << QStringLiteral("/bin/python3");
        QTest::newRow("no argos") << QStringLiteral("argos") << false << packageMissing << QString();
        QTest::newRow("argos only with extension")
            << QStringLiteral("argos-ext") << false << packageMissing << QString();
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
        if (damage.contains(QStringLiteral("python")))
            standIn.removeInterpreter();
        if (damage.contains(QStringLiteral("python-folder")))
            QVERIFY(QDir().mkpath(standIn.prefix() + QStringLiteral("/bin/python3")));
        if (damage.contains(QStringLiteral("pip")))
            standIn.removePip();
        if (damage.contains(QStringLiteral("argos"))) {
            standIn.removeArgosTranslate();
            if (damage.contains(QStringLiteral("-ext"))) {
                writeBytes(standIn.prefix() + QStringLiteral("/bin/argos-translate.exe"), "x");
                writeBytes(standIn.prefix() + QStringLiteral("/bin/argos-translate.py"), "x");
            }
        }
        EngineSettings settings = settingsFor(standIn);
        if (trailingSlash)
            settings.pythonFolder += u'/';

        ArgosEngine engine;
        const std::optional<SettingsProblem> problem = engine.checkSettings(settings);
        if (kind < 0) {
            QVERIFY2(!problem, problem ? qPrintable(problem->message) : "");
            return;
        }
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), kind);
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
        QTest::newRow("control characters") << (QString(QChar(0x01)) + QChar(0x1f) + u' ') << true;
        QTest::newRow("no-break space") << QString(QChar(0xa0)) << false;
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << false;
    }

    void blankFolderIsAMissingSetting()
    {
        QFETCH(QString, folder);
        QFETCH(bool, missing);
        ArgosEngine engine;
        EngineSettings settings;
        settings.pythonFolder = folder;
        // The engine's own check, and the run's check of empty fields before it.
        for (const std::optional<SettingsProblem> &problem : { engine.checkSettings(settings),
                 TranslationRun::checkSettings(Engine::Argos, engine, settings) }) {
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

    void linesThroughTheStandIn_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("translation");
        QTest::newRow("plain") << QStringLiteral("Hello world") << QStringLiteral("[ja] Hello world");
        QTest::newRow("quotes and backslash")
            << QStringLiteral("Say \"hi\" to C:\\it's") << QStringLiteral("[ja] Say \"hi\" to C:\\it's");
        QTest::newRow("injection") << QStringLiteral("\"); import os; os.system(\"touch INJECTED\"); (\"")
                                   << QStringLiteral(
                                          "[ja] \"); import os; os.system(\"touch INJECTED\"); (\"");
        QTest::newRow("unicode") << QStringLiteral("Grüße 🎬") << QStringLiteral("[ja] Grüße 🎬");
        QTest::newRow("two result lines")
            << QStringLiteral("__two_lines__") << QStringLiteral("first second");
        QTest::newRow("three output lines, no result")
            << QStringLiteral("__exit3__") << QStringLiteral("ERROR a b c");
        QTest::newRow("console output beside a result")
            << QStringLiteral("__noisy__") << QStringLiteral("[ja] __noisy__");
    }

    void linesThroughTheStandIn()
    {
        QFETCH(QString, line);
        QFETCH(QString, translation);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        engine.setUp(settingsFor(standIn));
        const LineResult result = translateOne(engine, line);
        QCOMPARE(result.status, LineResult::Status::Translated);
        QCOMPARE(result.text, translation);
        QCOMPARE(result.sentText, line);
        QVERIFY(!QFileInfo::exists(standIn.dataFolder() + QStringLiteral("INJECTED")));
        QVERIFY(!QFileInfo::exists(standIn.prefix() + QStringLiteral("/INJECTED")));
    }

    void scriptRefreshesIndexAndInstallsThePairEachLine()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        engine.setUp(settingsFor(standIn, QStringLiteral("de"), QStringLiteral("pt-pt")));
        QCOMPARE(translateOne(engine, QStringLiteral("eins")).text, QStringLiteral("[pt-pt] eins"));
        QCOMPARE(translateOne(engine, QStringLiteral("zwei")).text, QStringLiteral("[pt-pt] zwei"));

        QStringList calls;
        for (const QJsonObject &call : standIn.calls())
            calls << (call.value(QStringLiteral("call")).toString() + u' '
                + call.value(QStringLiteral("from")).toString() + u' '
                + call.value(QStringLiteral("to")).toString() + u' '
                + call.value(QStringLiteral("text")).toString())
                         .trimmed();
        QCOMPARE(calls,
            (QStringList { QStringLiteral("index"), QStringLiteral("install de pt-pt"),
                QStringLiteral("translate de pt-pt eins"), QStringLiteral("index"),
                QStringLiteral("install de pt-pt"), QStringLiteral("translate de pt-pt zwei") }));

        // Both files stay after the run: the script of the last line and its result.
        const QString data = standIn.dataFolder();
        QCOMPARE(readBytes(data + QStringLiteral("temp.py")),
            argosScript(QStringLiteral("zwei"), QStringLiteral("de"), QStringLiteral("pt-pt"),
                data + QStringLiteral("temp.txt")));
        QCOMPARE(readBytes(data + QStringLiteral("temp.txt")), QByteArray("[pt-pt] zwei"));
    }

    void pythonErrorsBecomeTheTranslation()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        engine.setUp(settingsFor(standIn));
        QSignalSpy console(&engine, &ArgosEngine::consoleOutputChanged);
        LineResult result = translateOne(engine, QStringLiteral("__raise__"));
        QVERIFY(console.size() >= 2);
        QCOMPARE(console.first().first().toString(), QString());
        QCOMPARE(console.last().first().toString(), engine.consoleOutput());
        QCOMPARE(result.status, LineResult::Status::Translated);
        QVERIFY2(result.text.startsWith(QStringLiteral("ERROR Traceback")), qPrintable(result.text));
        QVERIFY2(
            result.text.endsWith(QStringLiteral("RuntimeError: stand-in failure")), qPrintable(result.text));
        QVERIFY(!result.text.contains(u'\n'));
        QVERIFY(engine.consoleOutput().contains(u'\n'));

        engine.setUp(settingsFor(standIn, QStringLiteral("en"), QStringLiteral("xx")));
        result = translateOne(engine, QStringLiteral("Hello"));
        QVERIFY2(result.text.startsWith(QStringLiteral("ERROR "))
                && result.text.contains(QStringLiteral("StopIteration")),
            qPrintable(result.text));
    }

    void aResultOfAnEarlierLineIsNeverTaken()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        writeBytes(standIn.dataFolder() + QStringLiteral("temp.txt"), "stale");
        writeBytes(standIn.dataFolder() + QStringLiteral("temp.py"), "raise SystemExit(5)\n");
        ArgosEngine engine;
        engine.setUp(settingsFor(standIn));
        QCOMPARE(translateOne(engine, QStringLiteral("__exit3__")).text, QStringLiteral("ERROR a b c"));
    }

    void scriptRunsInThePythonFolderAsTyped()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        EngineSettings settings = settingsFor(standIn);
        settings.pythonFolder += u'/';
        engine.setUp(settings);
        QCOMPARE(translateOne(engine, QStringLiteral("__cwd__")).text,
            QFileInfo(standIn.prefix()).canonicalFilePath());
    }

    void anInterpreterThatCannotStartGivesError()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        QFile::setPermissions(standIn.prefix() + QStringLiteral("/bin/python3"), QFileDevice::ReadOwner);
        ArgosEngine engine;
        engine.setUp(settingsFor(standIn));
        const LineResult result = translateOne(engine, QStringLiteral("Hello"));
        QCOMPARE(result.status, LineResult::Status::Translated);
        QCOMPARE(result.text, QStringLiteral("ERROR"));
    }

    void anUnwritableDataFolderEndsTheRun()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        const QString notAFolder = standIn.dataFolder() + QStringLiteral("file");
        writeBytes(notAFolder, "x");
        EngineSettings settings = settingsFor(standIn);
        settings.dataFolder = notAFolder + u'/';
        ArgosEngine engine;
        engine.setUp(settings);
        const LineResult result = translateOne(engine, QStringLiteral("Hello"));
        QCOMPARE(result.status, LineResult::Status::Error);
        QVERIFY2(result.text.contains(QStringLiteral("temp.py")), qPrintable(result.text));
    }

    void aReleasedLineReportsNothing()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        ArgosEngine engine;
        engine.setUp(settingsFor(standIn));
        Results results(engine);
        engine.translate(QStringLiteral("__sleep__"));
        QVERIFY(engine.isBusy());
        engine.release();
        QVERIFY(!engine.isBusy());

        engine.setUp(settingsFor(standIn));
        engine.translate(QStringLiteral("next"));
        QTRY_COMPARE_WITH_TIMEOUT(results.list.size(), 1, 30000);
        QCOMPARE(results.list.first().text, QStringLiteral("[ja] next"));
        QTest::qWait(0);
        QCOMPARE(results.list.size(), 1);
    }
};

LUMACUE_TEST_MAIN(TestArgosEngine)
#include "tst_argosengine.moc"
