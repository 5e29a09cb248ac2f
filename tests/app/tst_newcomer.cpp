// What a newcomer meets: the tab the window opens on, the keys that switch
// tabs and edit a line, Exit that asks once, the window's size kept, and
// where Load starts.
#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "app/pages/linedocument.h"
#include "core/settings.h"
#include "engines/argos/argosengine.h"
#include "engines/azure/azureengine.h"
#include "engines/enginedescriptor.h"
#include "services/updatecheck.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>

#include <sys/stat.h>

namespace {

QAction *action(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1StringView(name));
}

QTabWidget *tabs(MainWindow &form)
{
    return form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
}

QString shownEngine(MainWindow &form)
{
    return form.activePage()->engine().id;
}

// An `apertium` first on PATH that lists the given directions, for as long as it lives.
class StandInApertium
{
public:
    // Writes a shell script named apertium into its own temporary folder: called with -l it prints
    // the listing and exits 0, otherwise it copies stdin to stdout. The listing sits inside single
    // quotes given to printf, so the "\\n" in the C++ literals reaches printf as \n and prints a
    // newline. An empty listing prints nothing, which the tests use as "no direction installed".
    explicit StandInApertium(const QByteArray &listing)
        : m_oldPath(qgetenv("PATH"))
    {
        const QString program = m_folder.filePath(QStringLiteral("apertium"));
        writeBytes(
            program, "#!/bin/sh\nif [ \"$1\" = \"-l\" ]; then printf '" + listing + "'; exit 0; fi\ncat\n");
        // Adds the owner execute bit so the script can be run as a program once PATH leads to it.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        // Prepending puts this folder ahead of every other PATH entry, so this script is found
        // before any apertium installed on the machine; the colon is the POSIX PATH separator.
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_oldPath);
    }
    // Puts PATH back exactly as it was read in the constructor. Members are destroyed after this
    // body runs, so the folder and script go away only once PATH no longer names them.
    ~StandInApertium() { qputenv("PATH", m_oldPath); }
    // Not copyable: each object owns one folder and one saved PATH, and two copies would each
    // restore PATH.
    StandInApertium(const StandInApertium &) = delete;
    StandInApertium &operator=(const StandInApertium &) = delete;

private:
    // QTemporaryDir removes the folder and the script in it when the object is destroyed.
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};

// Collects the from text of every pair in model order, so two lists can be compared row for row
// with one QCOMPARE.
QStringList fromColumn(const LineListModel &model)
{
    QStringList texts;
    for (const LinePair &pair : model.pairs())
        texts.append(pair.from);
    return texts;
}

// Two SRT cues with CRLF line ends. Once loaded it gives seven list rows, as
// fileGoesToTheOtherTabs shows: six after one row is deleted and seven again after undo.
const QByteArray Subtitle = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n2\r\n00:00:03,000 --> "
                            "00:00:04,000\r\nWorld\r\n";

} // namespace

// A Qt Test class: each private slot is one test, and a slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestNewcomer : public QObject
{
    Q_OBJECT

private slots:
    // Each row sets at most one stored setting and an apertium listing, then names the engine id
    // the window must show once the directions are in.
    void opensOnTheRightTab_data()
    {
        QTest::addColumn<QByteArray>("listing"); // what `apertium -l` says
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("storedValue");
        QTest::addColumn<bool>("session"); // a real session, not a window test
        QTest::addColumn<QString>("expected");

        // With a direction listed and nothing stored, a real session opens on apertium rather than
        // the first tab.
        QTest::newRow("first start, a direction installed, nothing set up")
            << QByteArray("eng-spa\\n") << QString() << QString() << true << u"apertium"_qs;
        // Any stored set-up of another engine wins over the installed direction, and the expected
        // result is argos.
        QTest::newRow("first start, a Python environment stored")
            << QByteArray("eng-spa\\n") << ArgosEngine::PythonFolderSetting << u"/opt/venv"_qs << true
            << u"argos"_qs;
        QTest::newRow("first start, an Azure key stored")
            << QByteArray("eng-spa\\n") << AzureEngine::KeySetting << u"0123456789abcdef"_qs << true
            << u"argos"_qs;
        // A value of only spaces must count as nothing stored, so the apertium choice still
        // applies.
        QTest::newRow("first start, a blank Python folder is nothing set up")
            << QByteArray("eng-spa\\n") << ArgosEngine::PythonFolderSetting << u"  "_qs << true
            << u"apertium"_qs;
        // With an empty listing there is no direction, so the window falls back to argos.
        QTest::newRow("first start, no direction installed")
            << QByteArray() << QString() << QString() << true << u"argos"_qs;
        QTest::newRow("the tab used last wins")
            << QByteArray("eng-spa\\n") << Settings::keyName(Settings::LastTab) << u"azure"_qs << true
            << u"azure"_qs;
        // An unknown stored id is ignored and the first tab is shown; the window-test row further
        // down shows that the first tab is argos.
        QTest::newRow("a tab used last that is gone: the first")
            << QByteArray("eng-spa\\n") << Settings::keyName(Settings::LastTab) << u"babelfish"_qs << true
            << u"argos"_qs;
        // With session false, neither stored set-up nor listed directions choose the tab.
        QTest::newRow("window tests start on the first tab")
            << QByteArray("eng-spa\\n") << QString() << QString() << false << u"argos"_qs;
    }

    void opensOnTheRightTab()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QString, storedKey);
        QFETCH(QString, storedValue);
        QFETCH(bool, session);
        QFETCH(QString, expected);

        // Declared first so it is destroyed last: the window lists directions in the background
        // after construction, and the script must still be on PATH then.
        const StandInApertium apertium(listing);
        TestFolders folders;
        // The setting is written before the window is built, so it is there when the window
        // starts.
        if (!storedKey.isEmpty())
            QVERIFY(Settings(folders.programFolder).setValue(storedKey, storedValue));
        FakeDesktop desktop;
        StartupPaths paths = folders.paths();
        // The session column decides whether the window may pick a ready engine or must stay on
        // the first tab.
        paths.openOnReadyEngine = session;
        MainWindow form(paths);
        // The directions are listed in the background: the tab follows them.
        QTRY_VERIFY(form.page(u"apertium")->directionsListed());
        QCOMPARE(shownEngine(form), expected);
        // The keyboard is in the list of that tab.
        QCOMPARE(form.focusWidget(), form.lineView(expected));
    }

    // The directions come after the window is there: a tab the user has
    // gone to meanwhile stays.
    void aTabChosenBeforeTheDirectionsComeStays()
    {
        // Same set-up as the first row of opensOnTheRightTab, which would end on apertium if
        // nothing intervened.
        const StandInApertium apertium("eng-spa\\n");
        TestFolders folders;
        FakeDesktop desktop;
        StartupPaths paths = folders.paths();
        paths.openOnReadyEngine = true;
        MainWindow form(paths);
        // Checked right after construction: the listing has not arrived yet, so the switch below
        // comes before it.
        QVERIFY(!form.page(u"apertium")->directionsListed());
        // Index 1 is the azure tab, as the comparison below expects.
        tabs(form)->setCurrentIndex(1);
        // QTRY_VERIFY keeps running the event loop until the listing is done or the wait times
        // out.
        QTRY_VERIFY(form.page(u"apertium")->directionsListed());
        QCOMPARE(shownEngine(form), u"azure"_qs);
    }

    // A Python the search comes upon in the home folder (pyenv's, say) is
    // no set-up of Argos: the first start is still on Apertium.
    void aPythonFoundBySearchIsNoSetUp()
    {
        const StandInApertium apertium("eng-spa\\n");
        TestFolders folders;
        // A versioned Python under the home folder. The field is expected to show the folder two
        // levels up from bin/python3.
        const QString python = folders.home + QStringLiteral("/.pyenv/versions/3.11.7/bin/python3");
        // The script body does nothing; here the file only needs to exist and be executable.
        writeBytes(python, "#!/bin/sh\n");
        QFile::setPermissions(python, QFile::permissions(python) | QFileDevice::ExeOwner);
        FakeDesktop desktop;
        StartupPaths paths = folders.paths();
        paths.openOnReadyEngine = true;
        MainWindow form(paths);
        QTRY_VERIFY(form.page(u"apertium")->directionsListed());
        // The search found it: the field shows it.
        QCOMPARE(
            form.settingsPanel(u"argos")->findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->text(),
            folders.home + QStringLiteral("/.pyenv/versions/3.11.7"));
        // Because the found folder was never stored, it does not count as set-up, and the apertium
        // choice stands.
        QCOMPARE(shownEngine(form), u"apertium"_qs);
    }

    void theTabShownAtCloseIsRemembered()
    {
        TestFolders folders;
        FakeDesktop desktop;
        {
            MainWindow form(folders.paths());
            tabs(form)->setCurrentIndex(1);
            // close() returns true only when the close is accepted; nothing is edited, so no
            // question is asked.
            QVERIFY(form.close());
        }
        StartupPaths paths = folders.paths();
        // This is the real-session case, where a stored last tab decides, as in the "the tab used
        // last wins" row.
        paths.openOnReadyEngine = true;
        MainWindow again(paths);
        QCOMPARE(tabs(again)->currentIndex(), 1);
    }

    void tabKeysWorkFromAnywhere_data()
    {
        // The focus column puts the keyboard either in the line list or in the From picker before
        // the key is sent.
        QTest::addColumn<QString>("focus"); // "list" or "picker"
        QTest::addColumn<int>("startTab");
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<int>("expectedTab");

        const QKeyCombination next(Qt::ControlModifier, Qt::Key_PageDown);
        const QKeyCombination previous(Qt::ControlModifier, Qt::Key_PageUp);
        const QKeyCombination tab(Qt::ControlModifier, Qt::Key_Tab);
        // Ctrl+Shift+Tab arrives as Key_Backtab with Shift held, so the combination carries both.
        const QKeyCombination backtab(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab);
        QTest::newRow("Ctrl+PgDn in a list") << u"list"_qs << 0 << next << 1;
        QTest::newRow("Ctrl+PgDn in a picker") << u"picker"_qs << 1 << next << 2;
        QTest::newRow("Ctrl+PgUp in a picker") << u"picker"_qs << 1 << previous << 0;
        QTest::newRow("Ctrl+Tab in a picker") << u"picker"_qs << 1 << tab << 2;
        QTest::newRow("Ctrl+Shift+Tab in a list") << u"list"_qs << 1 << backtab << 0;
        // -1 stands for the last tab and is resolved in the test from the tab count.
        QTest::newRow("Ctrl+PgUp on the first tab wraps") << u"list"_qs << 0 << previous << -1;
    }

    void tabKeysWorkFromAnywhere()
    {
        QFETCH(QString, focus);
        QFETCH(int, startTab);
        QFETCH(QKeyCombination, key);
        QFETCH(int, expectedTab);

        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTabWidget *engineTabs = tabs(form);
        // With three tabs, -1 becomes 2, so Ctrl+PgUp from index 0 must wrap to index 2.
        if (expectedTab < 0)
            expectedTab = engineTabs->count() - 1;
        engineTabs->setCurrentIndex(startTab);
        EnginePage *page = form.activePage();
        // The Azure tab's From picker: a fixed table where PgDn would pick another entry.
        QComboBox *picker = page->fromPicker();
        QWidget *target = focus == u"picker" ? static_cast<QWidget *>(picker) : page->view();
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // Remembered so the test can show that the key switched tabs without also moving the
        // picker to another entry.
        const int pickedBefore = picker->currentIndex();

        // The key goes to the focused child rather than to the window, so the tab switch must
        // happen even though the picker handles PgUp and PgDn itself.
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QCOMPARE(engineTabs->currentIndex(), expectedTab);
        QCOMPARE(picker->currentIndex(), pickedBefore);
        // After the switch, the keyboard must land in the list of the tab now shown.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.activePage()->view()));
    }

    void editKeysOpenTheCurrentLine_data()
    {
        // Keys are stored as int and turned back into Qt::Key when sent.
        QTest::addColumn<int>("key");
        QTest::newRow("F2") << int(Qt::Key_F2);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void editKeysOpenTheCurrentLine()
    {
        QFETCH(int, key);
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString source = folders.root.filePath(QStringLiteral("movie.en.srt"));
        writeBytes(source, Subtitle);
        // The file is loaded into the argos tab, whose list is the one used below.
        QVERIFY(form.loadFile(source));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableView *view = form.lineView(u"argos");
        view->setFocus();
        // The current index decides which row the edit key opens, so row 2 is made current and
        // selected.
        view->selectionModel()->setCurrentIndex(
            view->model()->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        QTest::keyClick(view, Qt::Key(key));
        QDialog *dialog = nullptr;
        // The dialog may open through the event loop, so the lookup is retried; the assignment
        // inside keeps the found pointer for closing.
        QTRY_VERIFY((dialog = form.findChild<QDialog *>()) && dialog->isVisible());
        // Closed so no editor is left open when the window is destroyed at the end of the test.
        dialog->close();
    }

    void exitAsksOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("quits");
        QTest::newRow("Discard") << 1 << true;
        QTest::newRow("Cancel") << 2 << false;
    }

    void exitAsksOnce()
    {
        // Quitting closes every window, so the close that follows Exit must
        // not ask a second time; it takes the running event loop to see it.
        QFETCH(int, answer);
        QFETCH(bool, quits);
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString source = folders.root.filePath(QStringLiteral("movie.en.srt"));
        writeBytes(source, Subtitle);
        QVERIFY(form.loadFile(source));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableView *view = form.lineView(u"argos");
        // Selecting row 0 and deleting it marks the tab as modified, which is what makes Exit ask
        // a question.
        view->selectionModel()->select(
            view->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        action(&form, "deleteSelectedAction")->trigger();
        QVERIFY(form.isModified(u"argos"));

        // Answers are consumed in order, and the first one goes to the Exit question.
        desktop.messageAnswers.enqueue(answer);
        // If a second question were asked it would be answered Cancel and recorded in messages, so
        // the count check would fail.
        desktop.messageAnswers.enqueue(2); // a second question would be cancelled
        // A zero-delay timer makes Exit run inside the event loop that exec() starts below.
        QTimer::singleShot(0, &form, [&form] { action(&form, "exitAction")->trigger(); });
        // The program's loop ends with Exit; when Exit is cancelled, this ends it.
        QTimer::singleShot(500, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        QCOMPARE(desktop.messages.size(), 1);
        // Discard quits and hides the window, and Cancel leaves it shown.
        QCOMPARE(form.isVisible(), !quits);
    }

    void geometryComesBackOnTheScreen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("placed");
        // The first three rows store an older x,y,width,height text; the last row is neither that
        // nor a saved geometry.
        QTest::newRow("an older form, larger than the screen") << u"100,100,5000,4000"_qs << true;
        QTest::newRow("an older form, off to the right") << u"700,20,400,300"_qs << true;
        // The placed column marks rows whose stored size the window is expected to keep, at least
        // in part.
        QTest::newRow("an older form on no screen") << u"-9000,-9000,400,300"_qs << false;
        QTest::newRow("not a geometry") << u"not base64 at all!"_qs << false;
    }

    void geometryComesBackOnTheScreen()
    {
        QFETCH(QString, stored);
        QFETCH(bool, placed);
        TestFolders folders;
        // Written before construction so the window restores this value when it starts.
        QVERIFY(Settings(folders.programFolder).setValue(Settings::WindowGeometry, stored));
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect available = form.screen()->availableGeometry();
        const QRect frame = form.frameGeometry();
        // On failure, the message prints the frame and the available area as "x,y wxh" so the
        // overlap can be seen.
        QVERIFY2(available.contains(frame),
            qPrintable(QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(available.x())
                           .arg(available.y())
                           .arg(available.width())
                           .arg(available.height())));
        if (placed)
            QVERIFY(form.width() <= available.width() && form.width() >= 400);
    }

    void geometryStaysPutOverStarts()
    {
        TestFolders folders;
        FakeDesktop desktop;
        QRect first;
        // Start 0 sets a geometry, and starts 1 and 2 must bring back the same rectangle each
        // time.
        for (int start = 0; start < 3; ++start) {
            MainWindow form(folders.paths());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            if (start == 0) {
                form.setGeometry(60, 70, 640, 420);
                // QTRY_COMPARE waits because the window system may apply the new geometry only
                // later.
                QTRY_COMPARE(form.geometry(), QRect(60, 70, 640, 420));
                first = form.geometry();
            }
            QCOMPARE(form.geometry(), first);
            // Closing here is what stores the geometry for the next start.
            QVERIFY(form.close());
        }
    }

    void loadStartsInTheLastSubtitleFolder()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString folder = folders.root.filePath(QStringLiteral("films"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/movie.en.srt");
        writeBytes(source, Subtitle);
        QVERIFY(form.loadFile(source));

        action(&form, "loadAction")->trigger(); // cancelled: the fake answers no name
        // Exactly one file dialog is recorded for the single Load.
        QCOMPARE(desktop.dialogs.size(), 1);
        // The dialog opens in the folder of the file loaded last, not in the current directory.
        QCOMPARE(desktop.dialogs.last().dialog.directory, folder);
    }

    void updateCheckStoreIsTheOwnersOnly_data()
    {
        QTest::addColumn<bool>("existed"); // a file from an earlier version, readable by all
        QTest::newRow("new file") << false;
        QTest::newRow("file readable by all") << true;
    }

    void updateCheckStoreIsTheOwnersOnly()
    {
        QFETCH(bool, existed);
        QTemporaryDir folder;
        // In the "new file" row nothing creates the subfolders here, so the store must make them
        // itself.
        const QString path = folder.filePath(QStringLiteral("TALVEXA/Lumacue/updatecheck.ini"));
        // A umask of 022 would leave new files readable by group and others, so only the store's
        // own permission handling can pass the check.
        const mode_t oldMask = ::umask(022);
        // The guard restores the old umask even when a QVERIFY returns from the test early.
        const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        if (existed) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            writeBytes(path, "[Settings]\nHowMany=2\n");
            // Makes the existing file readable by others, which the store must undo when it
            // writes.
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther));
        }
        UpdateStore store(path);
        // Setting a value makes the store write the file, which creates it or rewrites it.
        store.setValue(UpdateStore::HowMany, 3);
        QCOMPARE(store.integer(UpdateStore::HowMany), 3);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        // None of the group or other bits may be left, whichever row ran.
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    }

    void columnsWithoutAnInstalledDirection()
    {
        // Brace initialisation is needed here: with parentheses, apertium(QByteArray()) would
        // declare a function instead of an object.
        const StandInApertium apertium { QByteArray() };
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        EnginePage *page = form.page(u"apertium");
        QTRY_VERIFY(page->directionsListed());
        // An empty listing leaves the From picker with no entries.
        QCOMPARE(page->fromPicker()->count(), 0);
        page->refreshCaptions();
        // With no direction to name them, the captions fall back to the plain words From and To.
        QCOMPARE(form.lineList(u"apertium")->caption(LineListModel::FromColumn), QStringLiteral("From"));
        QCOMPARE(form.lineList(u"apertium")->caption(LineListModel::ToColumn), QStringLiteral("To"));
    }

    void loadClearsTheNothingToTranslateNote()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // Translating with nothing loaded puts a note in status panel 1.
        action(&form, "translateAction")->trigger();
        QVERIFY(form.statusPanel(1)->text().startsWith(QStringLiteral("Nothing to translate")));
        const QString source = folders.root.filePath(QStringLiteral("movie.en.srt"));
        writeBytes(source, Subtitle);
        QVERIFY(form.loadFile(source));
        // A successful load must leave that panel empty.
        QCOMPARE(form.statusPanel(1)->text(), QString());
    }

    // A script's Dialogue rows go with the fields before their Text, so the
    // other tabs save the script whole.
    void scriptGoesToTheOtherTabsWhole()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString source = folders.root.filePath(QStringLiteral("episode.en.ass"));
        // A single Dialogue line with override tags and a \N break inside its Text field.
        writeBytes(source,
            "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}Hello, you{\\i0}\\NThere\r\n");
        QVERIFY(form.loadFile(source));
        // Copies the loaded file from the active tab to every other tab.
        action(&form, "useFileOnOtherTabsAction")->trigger();
        // The active tab is still the one that loaded the script, so its model is the reference.
        const LineListModel &loaded = *form.activePage()->model();
        for (EnginePage *page : form.pages()) {
            const LineListModel &model = *page->model();
            QCOMPARE(model.count(), loaded.count());
            for (int row = 0; row < model.count(); ++row) {
                QCOMPARE(model.pair(row).from, loaded.pair(row).from);
                // fieldsBefore holds the Dialogue fields that come before Text; without them the
                // other tabs could not save the row whole.
                QCOMPARE(model.pair(row).fieldsBefore, loaded.pair(row).fieldsBefore);
                QCOMPARE(model.pair(row).format, loaded.pair(row).format);
            }
        }
        // Row 5 is expected to hold the dialogue's Text.
        QCOMPARE(loaded.pair(5).format, RowFormat::ScriptText);
    }

    // The file of one tab goes to the others as its list holds it, without
    // Load; a tab with unsaved work is asked about first.
    void fileGoesToTheOtherTabs()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString source = folders.root.filePath(QStringLiteral("movie.en.srt"));
        writeBytes(source, Subtitle);
        const QString otherFile = folders.root.filePath(QStringLiteral("other.en.srt"));
        writeBytes(otherFile, "1\r\n00:00:01,000 --> 00:00:02,000\r\nBye\r\n");
        // The second tab gets its own file and an unsaved edit, so it is the one tab that must be
        // asked about.
        EnginePage *second = form.pages()[1];
        tabs(form)->setCurrentWidget(second);
        QVERIFY(form.loadFile(otherFile));
        // Edits row 2, whose from text is Bye, so the second tab is modified before the copy.
        form.applyEdit(second->model(), 2, QStringLiteral("Bye"), QStringLiteral("Adiós"));
        QVERIFY(second->document()->isModified());

        EnginePage *first = form.pages()[0];
        tabs(form)->setCurrentWidget(first);
        QVERIFY(form.loadFile(source));
        // Deleting row 0 of the seven loaded rows leaves six, the list that must reach the other
        // tabs.
        first->view()->selectRow(0);
        action(&form, "deleteSelectedAction")->trigger();
        const QStringList fromLines = fromColumn(*first->model());
        QCOMPARE(fromLines.size(), 6);

        // Cancel must leave every tab unchanged, including the second tab's edit.
        desktop.messageAnswers.enqueue(2); // Cancel
        action(&form, "useFileOnOtherTabsAction")->trigger();
        QCOMPARE(desktop.messages.size(), 1);
        // The question names the file of the tab that would lose its work.
        QVERIFY2(desktop.messages[0].text.contains(QStringLiteral("other.en.srt")),
            qPrintable(desktop.messages[0].text));
        QCOMPARE(second->model()->to(2), QStringLiteral("Adiós"));
        QVERIFY(second->document()->isModified());
        QCOMPARE(form.activePage(), first);

        desktop.messageAnswers.enqueue(1); // Discard
        action(&form, "useFileOnOtherTabsAction")->trigger();
        // Only the modified second tab adds a question; the unchanged tabs take the file without
        // asking.
        QCOMPARE(desktop.messages.size(), 2); // the tabs without changes ask nothing
        QCOMPARE(form.activePage(), first);
        for (EnginePage *page : form.pages()) {
            if (page == first)
                continue;
            QCOMPARE(fromColumn(*page->model()), fromLines);
            // The copies carry only the from column; every to text is empty.
            QVERIFY(page->model()->toTexts().join(QString()).isEmpty());
            // Each copy records the source file's absolute path, so a later save goes to that
            // file.
            QCOMPARE(page->document()->filePath(), QFileInfo(source).absoluteFilePath());
            QVERIFY(!page->document()->isModified());
            // A copy starts clean, with no undo history.
            QVERIFY(!page->document()->undoStack()->canUndo());
        }
        // The tab it came from keeps its own history and changes.
        QVERIFY(first->document()->isModified());
        // Undo on the first tab brings back the deleted row (7), while the second tab keeps the
        // six it was given.
        action(&form, "undoAction")->trigger();
        QCOMPARE(first->model()->count(), 7);
        QCOMPARE(second->model()->count(), 6);
        tabs(form)->setCurrentWidget(second);
        // The window title follows the active tab, so it now names the file the second tab holds.
        QCOMPARE(form.windowTitle(), QStringLiteral("movie.en.srt - TALVEXA - Lumacue"));
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestNewcomer)
#include "tst_newcomer.moc"
