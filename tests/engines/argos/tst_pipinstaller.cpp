// Running console programs, pip installing Argos Translate, argospm
// installing its models, and their window.
#include "app/pipinstalldialog.h"
#include "argosstandin.h"
#include "engines/engineregistry.h"
#include "engines/argos/argosmodels.h"
#include "engines/argos/pipinstaller.h"
#include "engines/argos/pythonenv.h"
#include "engines/translationrun.h"
#include "subtitles/linelistmodel.h"
#include "support/windowtestsupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

// Tests the path from console programs to the install window. CommandRunner runs a program with
// its arguments passed directly, in a given working folder. It collects stdout and stderr into one
// output in write order and emits finished with the exit code, or -1 when the program cannot
// start. PipInstaller uses a programs folder to run either pip install argostranslate (start) or
// argospm install with a package (startModelInstallation), and cuts the raw output into outputLine
// signals. showPipInstallation and showModelInstallation open a non-modal PipInstallDialog that
// shows those lines and a status, and emits installFinished. ArgosStandIn supplies a Python prefix
// whose pip and argospm scripts record their calls and take exit codes, installed pairs and index
// reachability from each test.
class TestPipInstaller : public QObject
{
    Q_OBJECT

private slots:
    void runnerCollectsBothChannelsInOrder()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        QTemporaryDir dir;
        // The script writes to both channels, prints its working folder and exits with 3, so one
        // run checks channel merging, the working-folder argument and a non-zero exit code.
        runner.runCommand(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; pwd; exit 3") }, dir.path());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), 3);
        // pwd prints the resolved folder, so the temporary path is compared in canonical form in
        // case it lies under a symbolic link.
        QCOMPARE(runner.output(),
            QStringLiteral("out\nerr\n") + QFileInfo(dir.path()).canonicalFilePath() + u'\n');
        QVERIFY(!runner.isRunning());
    }

    void runnerPassesArgumentsWithoutAShell()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        // Every piece of shell syntax here would run a command or be rewritten if a shell saw it;
        // echo printing it back unchanged shows it reached the program as a single argument.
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
        // A program that cannot start reports -1 and leaves the output empty.
        QCOMPARE(finished.first().first().toInt(), -1);
        QCOMPARE(runner.output(), QString());
    }

    void aStoppedProgramReportsNothing()
    {
        CommandRunner runner;
        QSignalSpy finished(&runner, &CommandRunner::finished);
        runner.runCommand(QStringLiteral("/bin/sleep"), { QStringLiteral("30") }, QString());
        QVERIFY(runner.isRunning());
        // stop ends the sleep at once, so isRunning is false right away and the same runner can
        // take the next command.
        runner.stop();
        QVERIFY(!runner.isRunning());
        runner.runCommand(QStringLiteral("/bin/echo"), { QStringLiteral("next") }, QString());
        QVERIFY(finished.wait(10000));
        // Letting queued events run before counting means any late finished from the stopped sleep
        // would show up; a count of one shows only the echo reported.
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
        // With the program removed first, its presence afterwards shows that pip created it, and
        // only on success.
        standIn.removeArgosTranslate();
        standIn.setPipExitCode(exitCode);

        PipInstaller installer;
        QStringList lines;
        connect(
            &installer, &PipInstaller::outputLine, this, [&lines](const QString &line) { lines << line; });
        QSignalSpy finished(&installer, &PipInstaller::finished);
        // The command line below shows that programsFolder of a prefix is its bin folder and that
        // pip is called from there.
        installer.start(PythonEnv::programsFolder(standIn.prefix()));
        QCOMPARE(
            installer.commandLine(), standIn.prefix() + QStringLiteral("/bin/pip install argostranslate"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), exitCode);
        // stdout and stderr lines arrive through the same outputLine signal in the order the
        // script wrote them; here the stderr note comes third.
        QCOMPARE(lines,
            (QStringList { QStringLiteral("Collecting argostranslate"),
                QStringLiteral("pip arguments: install argostranslate"),
                QStringLiteral("stand-in note on stderr"), lastLine }));
        QCOMPARE(QFileInfo::exists(standIn.prefix() + QStringLiteral("/bin/argos-translate")), exitCode == 0);
    }

    void modelInstallerOutcome_data()
    {
        QTest::addColumn<QString>("packageName");
        QTest::addColumn<bool>("indexReachable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("installed") << QStringLiteral("translate-en_de") << true << 0
                                   << QStringLiteral("Installed package to /stand-in/en_de.argosmodel");
        // A language code may hold a hyphen; only the underscore separates the two codes.
        QTest::newRow("hyphenated code")
            << QStringLiteral("translate-pt-pt_ja") << true << 0
            << QStringLiteral("Installed package to /stand-in/pt-pt_ja.argosmodel");
        QTest::newRow("no such package")
            << QStringLiteral("translate-en_xx") << true << 1 << QStringLiteral("Package not found");
        // With the index unreachable, argospm fails with a ConnectionError line and exit code 1.
        QTest::newRow("offline") << QStringLiteral("translate-en_de") << false << 1
                                 << QStringLiteral(
                                        "ConnectionError: stand-in: the package index is unreachable "
                                        "(download)");
    }

    void modelInstallerOutcome()
    {
        QFETCH(QString, packageName);
        QFETCH(bool, indexReachable);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // A pair that is already installed must survive the installation, which is checked at the
        // end.
        standIn.setInstalledPairs({ { QStringLiteral("en"), QStringLiteral("ja") } });
        standIn.setPackageIndexReachable(indexReachable);

        PipInstaller installer;
        QStringList lines;
        connect(
            &installer, &PipInstaller::outputLine, this, [&lines](const QString &line) { lines << line; });
        QSignalSpy finished(&installer, &PipInstaller::finished);
        installer.startModelInstallation(PythonEnv::programsFolder(standIn.prefix()), packageName);
        QCOMPARE(installer.installation(), PipInstaller::Installation::Model);
        QCOMPARE(installer.commandLine(),
            standIn.prefix() + QStringLiteral("/bin/argospm install ") + packageName);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toInt(), exitCode);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), lastLine);

        const QList<QJsonObject> calls = standIn.calls(QStringLiteral("argospm"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(QStringLiteral("args")).toArray(),
            (QJsonArray { QStringLiteral("install"), packageName }));
        // Worked example: translate-pt-pt_ja loses its ten-character prefix to give pt-pt_ja,
        // which splits at the first underscore into pt-pt and ja.
        const QString pair = packageName.mid(QStringLiteral("translate-").size());
        const ArgosStandIn::LanguagePair installed { pair.section(u'_', 0, 0), pair.section(u'_', 1) };
        QCOMPARE(standIn.installedPairs().contains(installed), exitCode == 0);
        QVERIFY(standIn.installedPairs().contains({ QStringLiteral("en"), QStringLiteral("ja") }));
    }

    void anEnvironmentWithoutArgospm()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Without argospm the model installation cannot start and finishes with -1.
        standIn.removeArgospm();
        PipInstaller installer;
        QSignalSpy finished(&installer, &PipInstaller::finished);
        installer.startModelInstallation(
            PythonEnv::programsFolder(standIn.prefix()), QStringLiteral("translate-en_de"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), -1);

        // The same installer installs Argos Translate next.
        finished.clear();
        installer.start(PythonEnv::programsFolder(standIn.prefix()));
        // installation() follows the last start call, so it switches from Model to ArgosTranslate.
        QCOMPARE(installer.installation(), PipInstaller::Installation::ArgosTranslate);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), 0);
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
        // Owner read and execute permissions are enough for the runner to start the script.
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
        // The failure status includes pip's exit code.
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
        // The dialog deletes itself after it is closed, so a QPointer is used to see it become
        // null; owner is its parent.
        QPointer<PipInstallDialog> dialog
            = showPipInstallation(PythonEnv::programsFolder(standIn.prefix()), &owner);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        auto *statusLabel = dialog->findChild<QLabel *>(QStringLiteral("PipStatus"));
        auto *output = dialog->findChild<QPlainTextEdit *>(QStringLiteral("PipOutput"));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("PipClose"));
        QVERIFY(statusLabel && output && close);
        QCOMPARE(statusLabel->text(), QStringLiteral("Installing Argos Translate, please wait..."));
        // While pip runs, the button cancels; once it finishes the same button reads Close.
        QCOMPARE(close->text(), QStringLiteral("Cancel"));

        QSignalSpy done(dialog.data(), &PipInstallDialog::installFinished);
        QVERIFY(done.wait(10000));
        // installFinished carries true only for a zero exit code.
        QCOMPARE(done.first().first().toBool(), exitCode == 0);
        QCOMPARE(statusLabel->text(), status);
        // The output box keeps each line pip printed, ended by a newline.
        QVERIFY(output->toPlainText().startsWith(QStringLiteral("Collecting argostranslate\n")));
        QCOMPARE(close->text(), QStringLiteral("Close"));

        close->click();
        QTRY_VERIFY(dialog.isNull());
    }

    void dialogShowsTheModelInstallation_data()
    {
        QTest::addColumn<bool>("removeArgospm");
        QTest::addColumn<QString>("packageFrom"); // the model asked for: en > this
        QTest::addColumn<QString>("status");
        QTest::newRow("success") << false << QStringLiteral("de")
                                 << QStringLiteral(
                                        "The English → German model is installed. Press Translate to start.");
        QTest::newRow("failure") << false << QStringLiteral("xx")
                                 << QStringLiteral("Installation failed (argospm exit code 1).");
        // When argospm is missing, the status says it could not be started instead of giving an
        // exit code.
        QTest::newRow("no argospm") << true << QStringLiteral("de")
                                    << QStringLiteral("Installation failed: argospm could not be started.");
    }

    void dialogShowsTheModelInstallation()
    {
        QFETCH(bool, removeArgospm);
        QFETCH(QString, packageFrom);
        QFETCH(QString, status);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // With no pairs installed, the English-to-German model still has to be installed.
        standIn.setInstalledPairs({});
        if (removeArgospm)
            standIn.removeArgospm();
        // missingModel gives the package name and the display name of the target language used in
        // the title and status.
        const MissingArgosModel model = ArgosModels::missingModel(QStringLiteral("en"), packageFrom);
        QWidget owner;
        QPointer<PipInstallDialog> dialog
            = showModelInstallation(PythonEnv::programsFolder(standIn.prefix()), model, &owner);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        auto *heading = dialog->findChild<QLabel *>(QStringLiteral("PipCommand"));
        auto *statusLabel = dialog->findChild<QLabel *>(QStringLiteral("PipStatus"));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("PipClose"));
        QVERIFY(heading && statusLabel && close);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Install the English → %1 model").arg(model.toName));
        QCOMPARE(
            heading->text(), standIn.prefix() + QStringLiteral("/bin/argospm install ") + model.packageName);
        QCOMPARE(statusLabel->text(),
            QStringLiteral("Installing the English → %1 model, please wait...").arg(model.toName));
        QCOMPARE(close->text(), QStringLiteral("Cancel"));

        QSignalSpy done(dialog.data(), &PipInstallDialog::installFinished);
        QVERIFY(done.wait(30000));
        // Only the success status starts with The, so that prefix tells which outcome is expected.
        QCOMPARE(done.first().first().toBool(), status.startsWith(QStringLiteral("The ")));
        QCOMPARE(statusLabel->text(), status);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        close->click();
        QTRY_VERIFY(dialog.isNull());
    }

    // What the window does with a run that fails for a missing model: find
    // the model in the failure box, install it, and the next run translates.
    void aMissingModelInstalledFromTheFailure()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        // Only English to Japanese is installed, so an English-to-German run fails for lack of its
        // model.
        standIn.setInstalledPairs({ { QStringLiteral("en"), QStringLiteral("ja") } });
        LineListModel lines;
        lines.setLines({ QStringLiteral("Hello"), QStringLiteral("World") });
        RunRequest request;
        request.model = &lines;
        request.settings.fromCode = QStringLiteral("en");
        request.settings.toCode = QStringLiteral("de");
        request.settings.values[QStringLiteral("PythonDirectory")] = standIn.prefix();
        request.settings.dataFolder = standIn.dataFolder();
        TranslationRun run;
        std::optional<RunOutcome> outcome;
        connect(&run, &TranslationRun::finished, this, [&outcome](const RunOutcome &o) { outcome = o; });

        QVERIFY(run.start(*engineById(u"argos"), request).started());
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QCOMPARE(outcome->kind, RunOutcome::Kind::Failed);
        // missingModelIn reads the failure message back into the model to install; the message is
        // printed if it cannot.
        const std::optional<MissingArgosModel> missing = ArgosModels::missingModelIn(outcome->message);
        QVERIFY2(missing, qPrintable(outcome->message));
        // The failed run leaves both lines empty.
        QCOMPARE(lines.toTexts(), (QStringList { QString(), QString() }));

        QWidget owner;
        QPointer<PipInstallDialog> dialog
            = showModelInstallation(PythonEnv::programsFolder(standIn.prefix()), *missing, &owner);
        QSignalSpy done(dialog.data(), &PipInstallDialog::installFinished);
        QVERIFY(done.wait(30000));
        // On failure, argospm's output from the dialog is printed to show why.
        QVERIFY2(done.first().first().toBool(),
            qPrintable(dialog->findChild<QPlainTextEdit *>(QStringLiteral("PipOutput"))->toPlainText()));

        // The package index was reached by argospm only.
        standIn.clearCalls();
        // With the index unreachable, the second run can only complete with the model already
        // installed.
        standIn.setPackageIndexReachable(false);
        outcome.reset();
        QVERIFY(run.start(*engineById(u"argos"), request).started());
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QCOMPARE(outcome->kind, RunOutcome::Kind::Completed);
        QCOMPARE(
            lines.toTexts(), (QStringList { QStringLiteral("[de] Hello"), QStringLiteral("[de] World") }));
        // The translation run made no download call of its own.
        QVERIFY(standIn.calls(QStringLiteral("download")).isEmpty());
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
        // Waiting for started ensures pip is running before the dialog is closed.
        QTRY_COMPARE(output->toPlainText(), QStringLiteral("started"));
        PipInstaller *installer = dialog->installer();
        QVERIFY(installer->isRunning());
        // Clicking the button while pip runs stops the installer and closes the dialog, which
        // deletes itself.
        dialog->findChild<QPushButton *>(QStringLiteral("PipClose"))->click();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!QFileInfo::exists(marker));
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestPipInstaller)
#include "tst_pipinstaller.moc"
