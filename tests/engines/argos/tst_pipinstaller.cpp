// Running console programs, pip installing Argos Translate, and its window.
#include "app/pipinstalldialog.h"
#include "argosstandin.h"
#include "engines/pipinstaller.h"
#include "engines/pythonenv.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

class TestPipInstaller : public QObject
{
    Q_OBJECT

private slots:
    void runnerCollectsBothChannelsInOrder()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        QTemporaryDir dir;
        runner.runCommand(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; pwd; exit 3") }, dir.path());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), 3);
        QCOMPARE(runner.output(),
            QStringLiteral("out\nerr\n") + QFileInfo(dir.path()).canonicalFilePath() + u'\n');
        QVERIFY(!runner.isRunning());
    }

    void runnerPassesArgumentsWithoutAShell()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        const QString tricky = QStringLiteral("$(touch x); `y` 'z' \"w\" ; | &");
        runner.runCommand(QStringLiteral("/bin/echo"), { tricky }, QString());
        QVERIFY(finished.wait(10000));
        QCOMPARE(runner.output(), tricky + u'\n');
    }

    void runnerReportsAProgramThatCannotStart()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        runner.runCommand(QStringLiteral("/no/such/program"), {}, QString());
        QCOMPARE(finished.count(), 0); // never from inside the call
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), -1);
        QCOMPARE(runner.output(), QString());
    }

    void aStoppedProgramReportsNothing()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        runner.runCommand(QStringLiteral("/bin/sleep"), { QStringLiteral("30") }, QString());
        QVERIFY(runner.isRunning());
        runner.stop();
        QVERIFY(!runner.isRunning());
        runner.runCommand(QStringLiteral("/bin/echo"), { QStringLiteral("next") }, QString());
        QVERIFY(finished.wait(10000));
        QTest::qWait(0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(runner.output(), QStringLiteral("next\n"));
    }

    void installerOutcome_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("success") << 0 << QStringLiteral("Successfully installed argostranslate-0.0.0");
        QTest::newRow("failure") << 1
                                 << QStringLiteral(
                                        "ERROR: No matching distribution found for argostranslate");
    }

    void installerOutcome()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        standIn.removeArgosTranslate();
        standIn.setPipExitCode(exitCode);

        PipInstaller installer;
        QStringList lines;
        connect(
            &installer, &PipInstaller::outputLine, this, [&lines](const QString &line) { lines << line; });
        QSignalSpy finished(&installer, &PipInstaller::finished);
        installer.start(PythonEnv::programsFolder(standIn.prefix()));
        QCOMPARE(
            installer.commandLine(), standIn.prefix() + QStringLiteral("/bin/pip install argostranslate"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), exitCode);
        QCOMPARE(lines,
            (QStringList { QStringLiteral("Collecting argostranslate"),
                QStringLiteral("pip arguments: install argostranslate"),
                QStringLiteral("stand-in note on stderr"), lastLine }));
        QCOMPARE(QFileInfo::exists(standIn.prefix() + QStringLiteral("/bin/argos-translate")), exitCode == 0);
    }

    void installerSplitsLinesAcrossPieces()
    {
        PipInstaller installer;
        QStringList lines;
        connect(
            &installer, &PipInstaller::outputLine, this, [&lines](const QString &line) { lines << line; });
        QSignalSpy finished(&installer, &PipInstaller::finished);
        QTemporaryDir dir;
        // A pip that writes half lines, progress redrawn with CR, and no final line end.
        writeBytes(dir.filePath(QStringLiteral("bin/pip")),
            "#!/bin/sh\nprintf 'Down'; sleep 0.1; printf 'loading\\r\\n10%%\\r50%%\\r'; sleep 0.1;"
            " printf '\\ndone'\n");
        QFile::setPermissions(
            dir.filePath(QStringLiteral("bin/pip")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        installer.start(dir.filePath(QStringLiteral("bin")));
        QVERIFY(finished.wait(10000));
        QCOMPARE(lines,
            (QStringList { QStringLiteral("Downloading"), QStringLiteral("10%"), QStringLiteral("50%"),
                QStringLiteral("done") }));
    }

    void dialogShowsPipAsItRuns_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("status");
        QTest::newRow("success") << 0
                                 << QStringLiteral("Argos Translate is installed. Press Translate to start.");
        QTest::newRow("failure") << 2 << QStringLiteral("Installation failed (pip exit code 2).");
    }

    void dialogShowsPipAsItRuns()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, status);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        standIn.setPipExitCode(exitCode);
        QWidget owner;
        QPointer<PipInstallDialog> dialog
            = showPipInstallation(PythonEnv::programsFolder(standIn.prefix()), &owner);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        auto *statusLabel = dialog->findChild<QLabel *>(QStringLiteral("PipStatus"));
        auto *output = dialog->findChild<QPlainTextEdit *>(QStringLiteral("PipOutput"));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("PipClose"));
        QVERIFY(statusLabel && output && close);
        QCOMPARE(statusLabel->text(), QStringLiteral("Installing Argos Translate, please wait..."));
        QCOMPARE(close->text(), QStringLiteral("Cancel"));

        QSignalSpy done(dialog.data(), &PipInstallDialog::installFinished);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toBool(), exitCode == 0);
        QCOMPARE(statusLabel->text(), status);
        QVERIFY(output->toPlainText().startsWith(QStringLiteral("Collecting argostranslate\n")));
        QCOMPARE(close->text(), QStringLiteral("Close"));

        close->click();
        QTRY_VERIFY(dialog.isNull());
    }

    void closingTheDialogStopsPip()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("finished"));
        writeBytes(dir.filePath(QStringLiteral("bin/pip")),
            QStringLiteral("#!/bin/sh\necho started\nsleep 30\ntouch '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(
            dir.filePath(QStringLiteral("bin/pip")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QWidget owner;
        QPointer<PipInstallDialog> dialog = showPipInstallation(dir.filePath(QStringLiteral("bin")), &owner);
        auto *output = dialog->findChild<QPlainTextEdit *>(QStringLiteral("PipOutput"));
        QTRY_COMPARE(output->toPlainText(), QStringLiteral("started"));
        PipInstaller *installer = dialog->installer();
        QVERIFY(installer->isRunning());
        dialog->findChild<QPushButton *>(QStringLiteral("PipClose"))->click();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!QFileInfo::exists(marker));
    }
};

LUMACUE_TEST_MAIN(TestPipInstaller)
#include "tst_pipinstaller.moc"
