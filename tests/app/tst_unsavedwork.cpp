// Work is never lost without a question: the title's mark, the save
// question of New, Load, Exit and close, and undo of every list command.
#include "app/editlinedialog.h"
#include "app/mainwindow.h"
#include "azurewindow.h"
#include "engines/translationrun.h"
#include "fakeazureserver.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Finds an action of the window by its object name. The tests drive commands through actions, not
// through menus or keys.
QAction *action(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1StringView(name));
}

// Replaces the selection with whole rows, selected in the order given; { 2, 0 } selects row 2
// first, then row 0.
void selectRows(QTableView *view, const QList<int> &rows)
{
    view->selectionModel()->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(
            view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The captions of the save question. The Answer values below index this list.
const QStringList SaveQuestionButtons { QStringLiteral("&Save"), QStringLiteral("&Discard"),
    QStringLiteral("&Cancel") };
// The number queued as a message answer is the index of the chosen button; Cancel, 2, is also
// passed as the box's cancel button.
enum Answer { Save = 0, Discard = 1, Cancel = 2 };

// A window with movie.en.srt loaded into the Argos list through Load.
struct LoadedWindow
{
    TestFolders folders;
    FakeDesktop desktop;
    // Members are built in declaration order, so folders and desktop exist before the window is
    // made from folders.paths().
    MainWindow form { folders.paths() };
    QString source;

    LoadedWindow()
    {
        source = folders.root.filePath(QStringLiteral("movie.en.srt"));
        // The file has no trailing blank line, so the list holds seven rows: number, times and
        // text for each cue, with one empty row between the cues.
        writeBytes(source,
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n2\r\n00:00:03,000 --> "
            "00:00:04,000\r\nWorld\r\n");
        // The queued path answers the open dialog that loadAction shows, so the load needs no
        // user.
        desktop.fileAnswers.enqueue(source);
        action(&form, "loadAction")->trigger();
    }
    LineListModel *list() const { return form.lineList(u"argos"); }
    QTableView *view() const { return form.lineView(u"argos"); }

    // Deletes row 0 through the Delete command: a change.
    void change()
    {
        // Deleting row 0 leaves six rows and marks the Argos list modified.
        selectRows(view(), { 0 });
        action(&form, "deleteSelectedAction")->trigger();
    }
};

} // namespace

class TestUnsavedWork : public QObject
{
    Q_OBJECT

private slots:
    void titleMarksUnsavedChanges()
    {
        LoadedWindow w;
        // The title is the file name followed by a fixed tail; a leading asterisk marks unsaved
        // changes.
        QCOMPARE(w.form.windowTitle(), QStringLiteral("movie.en.srt - TALVEXA - Lumacue"));
        w.change();
        QCOMPARE(w.form.windowTitle(), QStringLiteral("*movie.en.srt - TALVEXA - Lumacue"));

        // Save clears the mark; the suggested name carries the target language.
        const QString target = w.folders.root.filePath(QStringLiteral("movie.ja.srt"));
        // The queued path equals the expected suggestion, and the check below reads the directory
        // the save dialog was given.
        w.desktop.fileAnswers.enqueue(target);
        action(&w.form, "saveAction")->trigger();
        QCOMPARE(w.desktop.dialogs.last().dialog.directory, target);
        QCOMPARE(w.form.windowTitle(), QStringLiteral("movie.en.srt - TALVEXA - Lumacue"));
        QVERIFY(!w.form.isModified(u"argos"));

        // Undo after a save is a change again; the other tab has none.
        action(&w.form, "undoAction")->trigger();
        QCOMPARE(w.form.windowTitle(), QStringLiteral("*movie.en.srt - TALVEXA - Lumacue"));
        // Index 1 is a tab with no file, so the title has neither file name nor asterisk.
        w.form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        QCOMPARE(w.form.windowTitle(), QStringLiteral("TALVEXA - Lumacue"));
    }

    void commandsAskBeforeDroppingChanges_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesAhead");
        QTest::addColumn<QString>("before"); // how the question ends: what the command is about to do
        // Each command is paired with the words that end its question. "close" is not an action;
        // the test calls close() on the window instead.
        const std::pair<const char *, const char *> commands[] = { { "newAction", "starting a new list" },
            { "loadAction", "loading another file" }, { "exitAction", "closing" }, { "close", "closing" } };
        for (const auto &[command, before] : commands) {
            const QString name = QString::fromLatin1(command);
            const QString ending = QString::fromLatin1(before);
            // Three rows per command, one per answer; only Cancel stops the command.
            QTest::addRow("%s, Cancel", command) << name << int(Cancel) << false << ending;
            QTest::addRow("%s, Discard", command) << name << int(Discard) << true << ending;
            QTest::addRow("%s, Save", command) << name << int(Save) << true << ending;
        }
    }

    void commandsAskBeforeDroppingChanges()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(bool, goesAhead);
        QFETCH(QString, before);
        LoadedWindow w;
        w.change();
        // Counts the dialogs shown so far, so the load case can tell how many file dialogs the
        // command itself opened.
        const int dialogsBefore = int(w.desktop.dialogs.size());
        const QString target = w.folders.root.filePath(QStringLiteral("saved.srt"));
        // The question takes this answer. A Save answer also needs the path for the save dialog
        // that follows it.
        w.desktop.messageAnswers.enqueue(answer);
        if (answer == Save)
            w.desktop.fileAnswers.enqueue(target);
        QSignalSpy quit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);

        bool closed = false;
        // close() returns whether the window accepted closing, which is compared with goesAhead
        // below.
        if (command == QStringLiteral("close"))
            closed = w.form.close();
        else
            action(&w.form, command.toLatin1().constData())->trigger();

        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Question);
        QCOMPARE(w.desktop.messages[0].caption, QStringLiteral("Lumacue"));
        QCOMPARE(w.desktop.messages[0].text,
            QStringLiteral("Save changes to “movie.en.srt” (Argos Translate (Offline)) before %1?").arg(before));
        QCOMPARE(w.desktop.messages[0].buttons, SaveQuestionButtons);
        QCOMPARE(w.desktop.messages[0].cancelButton, int(Cancel));
        if (answer == Save) {
            QCOMPARE(readBytes(target),
                QByteArray("\xEF\xBB\xBF\r\n\r\n\r\n\r\n\r\n\r\n")); // the To column, one line fewer
        }
        if (command == QStringLiteral("newAction"))
            QCOMPARE(w.list()->count(), goesAhead ? 0 : 6);
        if (command == QStringLiteral("loadAction")) // the open dialog comes only after the question
            QCOMPARE(w.desktop.dialogs.size() - dialogsBefore, goesAhead ? (answer == Save ? 2 : 1) : 0);
        if (command == QStringLiteral("close"))
            QCOMPARE(closed, goesAhead);
        if (!goesAhead)
            QCOMPARE(w.list()->count(), 6); // nothing lost
    }

    // New starts the shown tab afresh: another tab's list, changed or not,
    // is neither asked about nor emptied.
    void newActsOnTheShownTabOnly()
    {
        LoadedWindow w;
        w.change();
        LineListModel *azure = w.form.lineList(u"azure");
        // setLines alone does not mark a list modified, so New on this tab asks nothing even
        // though the list has a line.
        azure->setLines({ QStringLiteral("kept") });
        w.form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        action(&w.form, "newAction")->trigger();
        QVERIFY(w.desktop.messages.isEmpty());
        QCOMPARE(azure->count(), 0);
        // The Argos list keeps its six rows and its change.
        QCOMPARE(w.list()->count(), 6);
        QVERIFY(w.form.isModified(u"argos"));

        w.form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(0);
        QCOMPARE(w.form.windowTitle(), QStringLiteral("*movie.en.srt - TALVEXA - Lumacue"));
    }

    // Several lists with changes: one question names them all; Save All
    // saves each in turn, and a save not made keeps the window.
    void closingWithSeveralChangedListsAsksOnce_data()
    {
        QTest::addColumn<QList<int>>("answers"); // the question's, then how many save dialogs are answered
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("saved");
        QTest::newRow("Cancel") << QList<int> { Cancel, 0 } << false << 0;
        QTest::newRow("Discard All") << QList<int> { Discard, 0 } << true << 0;
        QTest::newRow("Save All") << QList<int> { Save, 2 } << true << 2;
        // Only one path is queued. The first save succeeds, and the second save dialog gets no
        // answer, which counts as cancelled and keeps the window open.
        QTest::newRow("Save All, the second save cancelled") << QList<int> { Save, 1 } << false << 1;
    }

    void closingWithSeveralChangedListsAsksOnce()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, closes);
        QFETCH(int, saved);
        LoadedWindow w;
        w.change();
        LineListModel *azure = w.form.lineList(u"azure");
        azure->setLines({ QStringLiteral("Hello") });
        // The edit marks the Azure list changed. The Apertium list, filled with setLines only,
        // stays out of the question.
        w.form.applyEdit(azure, 0, QStringLiteral("Hello"), QStringLiteral("Hallo"));
        w.form.lineList(u"apertium")->setLines({ QStringLiteral("unchanged") });
        w.desktop.messageAnswers.enqueue(answers[0]);
        for (int i = 0; i < answers[1]; ++i)
            w.desktop.fileAnswers.enqueue(w.folders.root.filePath(QStringLiteral("saved%1.srt").arg(i)));

        QCOMPARE(w.form.close(), closes);
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].text,
            QStringLiteral("These lists have unsaved changes:\n\n"
                           "“movie.en.srt” on the Argos Translate (Offline) tab\n"
                           "“Untitled” on the Microsoft Azure API (Online) tab\n\n"
                           "Save them before closing?"));
        QCOMPARE(w.desktop.messages[0].buttons,
            (QStringList { QStringLiteral("Save &All"), QStringLiteral("&Discard All"), QStringLiteral("&Cancel") }));
        QCOMPARE(w.desktop.messages[0].cancelButton, int(Cancel));
        const qsizetype saveDialogs = std::count_if(w.desktop.dialogs.cbegin(), w.desktop.dialogs.cend(),
            [](const FakeDesktop::Dialog &d) { return d.save; });
        // With Save All every save dialog shown is counted, including the one left unanswered, up
        // to the two changed lists: answers of 2 and of 1 both give 2.
        QCOMPARE(int(saveDialogs), answers[0] == Save ? qMin(answers[1] + 1, 2) : 0);
        // Lists are saved in the order the question names them, Argos first, so one save clears
        // only Argos.
        QCOMPARE(w.form.isModified(u"argos"), saved < 1);
        QCOMPARE(w.form.isModified(u"azure"), saved < 2);
    }

    // The real box: Escape and the frame's close button answer the cancel
    // button, Enter the first one, a click its own.
    void saveQuestionBoxAnswers_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("answer");
        QTest::newRow("Escape") << QStringLiteral("Escape") << int(Cancel);
        QTest::newRow("close button") << QStringLiteral("close") << int(Cancel);
        QTest::newRow("Enter") << QStringLiteral("Enter") << int(Save);
        QTest::newRow("Alt+D") << QStringLiteral("Alt+D") << int(Discard);
        QTest::newRow("click Discard") << QStringLiteral("click 1") << int(Discard);
        QTest::newRow("click Cancel") << QStringLiteral("click 2") << int(Cancel);
    }

    void saveQuestionBoxAnswers()
    {
        QFETCH(QString, gesture);
        QFETCH(int, answer);
        bool shown = false;
        // message() blocks in the box's own event loop, so a timer started beforehand answers the
        // box once it is the active modal widget and visible.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            shown = true;
            // The box lays its buttons out by role; they are found by caption.
            const auto button = [box](int index) {
                const QList<QAbstractButton *> buttons = box->buttons();
                // Buttons are matched on their exact caption, including the "&" marker.
                return *std::find_if(buttons.cbegin(), buttons.cend(),
                    [index](QAbstractButton *b) { return b->text() == SaveQuestionButtons[index]; });
            };
            if (gesture == QStringLiteral("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (gesture == QStringLiteral("close"))
                box->close(); // what the frame's button and Alt+F4 send
            else if (gesture == QStringLiteral("Enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (gesture == QStringLiteral("Alt+D"))
                QTest::keyClick(box, Qt::Key_D, Qt::AltModifier);
            else
                button(gesture.back().digitValue())->click();
        });
        poll.start();
        // No FakeDesktop exists in this test, so the box is really shown; the call returns the
        // index of the answer, with Cancel passed as the cancel button.
        const int given = Desktop::instance().message(nullptr, Desktop::Icon::Question,
            QStringLiteral("Lumacue"), QStringLiteral("Save changes?"), SaveQuestionButtons, Cancel);
        QVERIFY(shown);
        QCOMPARE(given, answer);
    }

    // A box of one button closed from the frame answers that button.
    void boxOfOneButtonClosesWithIt()
    {
        QTimer poll;
        poll.setInterval(10);
        // Closes the first visible modal widget and stops polling.
        connect(&poll, &QTimer::timeout, this, [&poll] {
            if (QWidget *box = QApplication::activeModalWidget(); box && box->isVisible()) {
                poll.stop();
                box->close();
            }
        });
        poll.start();
        // A message given no button list; closing it from the frame must answer 0.
        QCOMPARE(Desktop::instance().message(
                     nullptr, Desktop::Icon::Information, QStringLiteral("Lumacue"), QStringLiteral("Note")),
            0);
    }

    void cancelledSaveDialogKeepsTheWork()
    {
        LoadedWindow w;
        w.change();
        // No file answer is queued, so the save dialog goes unanswered and counts as cancelled.
        // New must then not go ahead.
        w.desktop.messageAnswers.enqueue(Save); // and then cancel the save dialog
        action(&w.form, "newAction")->trigger();
        QCOMPARE(w.list()->count(), 6);
        QVERIFY(w.form.isModified(u"argos"));
    }

    void noQuestionWithoutChanges()
    {
        LoadedWindow w;
        // Without a change New empties the list and close succeeds, neither with a question.
        action(&w.form, "newAction")->trigger();
        QVERIFY(w.desktop.messages.isEmpty());
        QCOMPARE(w.list()->count(), 0);
        QVERIFY(w.form.close());
        QVERIFY(w.desktop.messages.isEmpty());
    }

    void undoAndRedoEachCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("fromAfter");
        // The From texts of the seven loaded rows, in order.
        const QStringList all { QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:02,000"),
            QStringLiteral("Hello"), QString(), QStringLiteral("2"),
            QStringLiteral("00:00:03,000 --> 00:00:04,000"), QStringLiteral("World") };
        // Index 2 is removed before index 0, so the earlier index still points at the same row.
        // This is the list after Delete with rows 2 and 0 selected.
        QStringList deleted = all;
        deleted.removeAt(2);
        deleted.removeAt(0);
        QTest::newRow("Delete") << QStringLiteral("deleteSelectedAction") << deleted;
        QTest::newRow("Delete All") << QStringLiteral("deleteAllAction") << QStringList();
        QTest::newRow("New") << QStringLiteral("newAction") << QStringList();
        QStringList edited = all;
        edited[2] = QStringLiteral("Hallo");
        QTest::newRow("Edit") << QStringLiteral("editAction") << edited;
    }

    void undoAndRedoEachCommand()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, fromAfter);
        LoadedWindow w;
        w.desktop.messageAnswers.enqueue(Discard); // New after an earlier change, if asked
        const QList<LinePair> before = w.list()->pairs();
        // Rows 2 and 0 are selected for every command; Delete removes both, and Edit acts on a
        // single row.
        selectRows(w.view(), { 2, 0 });
        action(&w.form, command.toLatin1().constData())->trigger();
        if (command == QStringLiteral("editAction")) {
            auto *dialog = w.form.findChild<EditLineDialog *>();
            QVERIFY(dialog);
            // The first selected row is 0; edit row 2 instead.
            selectRows(w.view(), { 2 });
            // Only the From text is set, which gives the "Hallo" in the expected texts.
            dialog->findChild<QLineEdit *>(QStringLiteral("fromEdit"))->setText(QStringLiteral("Hallo"));
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        }
        const auto fromTexts = [&w] {
            QStringList texts;
            for (const LinePair &pair : w.list()->pairs())
                texts.append(pair.from);
            return texts;
        };
        QCOMPARE(fromTexts(), fromAfter);

        QAction *undo = action(&w.form, "undoAction");
        QVERIFY(undo->isEnabled());
        undo->trigger();
        // One undo restores all seven From texts for every command. The list is unmodified again
        // because the history is back at the load.
        QCOMPARE(w.list()->count(), before.size());
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(w.list()->from(i), before[i].from);
        QVERIFY(!undo->isEnabled()); // one step
        QVERIFY(!w.form.isModified(u"argos"));

        QAction *redo = action(&w.form, "redoAction");
        QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        // Each key once (twice would make it ambiguous, and do nothing), and
        // the other common one too.
        QCOMPARE(redo->shortcuts().count(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)), 1);
        QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
        // Redo reapplies the command in one step, giving the same texts as before the undo.
        redo->trigger();
        QCOMPARE(fromTexts(), fromAfter);
    }

    void aWholeRunIsOneStep()
    {
        // Three From lines, the middle one empty.
        AzureWindow w({ QStringLiteral("a"), QString(), QStringLiteral("b") });
        LineListModel *list = w.list();

        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        action(&w.form, "translateAction")->trigger();
        // The run has up to ten seconds to finish; the last line then holds its translation.
        QVERIFY(finished.wait(10000));
        QCOMPARE(list->to(2), QStringLiteral("[ja] b"));
        QVERIFY(w.form.isModified(u"azure"));
        QVERIFY(w.form.windowTitle().startsWith(QLatin1Char('*')));

        // Ctrl+Q right after a run asks before the translation is lost.
        w.desktop.messageAnswers.enqueue(Cancel);
        // The exit question is answered Cancel, so the window and the run's translation remain for
        // the undo below.
        action(&w.form, "exitAction")->trigger();
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].text,
            QStringLiteral("Save changes to “Untitled” (Microsoft Azure API (Online)) before closing?"));

        // A single undo clears every To line the run filled, so the whole run is one history step.
        action(&w.form, "undoAction")->trigger();
        QCOMPARE(list->to(0), QString());
        QCOMPARE(list->to(2), QString());
        QVERIFY(!w.form.isModified(u"azure"));
        action(&w.form, "redoAction")->trigger();
        QCOMPARE(list->to(0), QStringLiteral("[ja] a"));
    }

    // The run owns its list until it ends: the commands that change a list
    // wait, so an Undo cannot replace the list under the run (which took
    // that for a reload and stopped) and the history stays whole.
    void listCommandsWaitForTheRun()
    {
        AzureWindow w({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        QTableView *view = w.form.lineView(u"azure");
        // Deleting row 2 before the run leaves a step in the history below the run's own.
        selectRows(view, { 2 });
        action(&w.form, "deleteSelectedAction")->trigger();
        selectRows(view, { 0 });
        // The edit dialog is opened on row 0 and left open, so its OK button can be checked while
        // the run works.
        action(&w.form, "editAction")->trigger();
        auto *dialog = w.form.findChild<EditLineDialog *>();
        QVERIFY(dialog);
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton"));

        QSignalSpy finished(w.form.translationRun(), &TranslationRun::finished);
        action(&w.form, "translateAction")->trigger();
        QVERIFY(w.form.translationRun()->isRunning());
        // Every command that changes a list; all must be disabled while the run is going.
        const char *const changes[]
            = { "undoAction", "redoAction", "editAction", "deleteSelectedAction", "deleteAllAction", "newAction" };
        for (const char *name : changes)
            QVERIFY2(!action(&w.form, name)->isEnabled(), name);
        QVERIFY(!ok->isEnabled());
        // Keys and the double-click reach nothing either.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Delete);
        // editCurrentPair is what a double-click reaches; it must not open a second edit dialog.
        w.form.editCurrentPair();
        QCOMPARE(w.form.findChildren<EditLineDialog *>().size(), 1);
        // Still two rows: neither Delete nor Ctrl+Z removed or restored a row during the run.
        QCOMPARE(w.list()->count(), 2);

        QVERIFY(finished.wait(10000));
        // The run completed instead of stopping, since nothing replaced its list.
        QCOMPARE(finished.constFirst().constFirst().value<RunOutcome>().kind, RunOutcome::Kind::Completed);
        QCOMPARE(w.list()->to(1), QStringLiteral("[ja] b"));
        // Redo stays disabled after the run because there is nothing to redo.
        for (const char *name : changes) {
            if (QByteArrayView(name) != "redoAction")
                QVERIFY2(action(&w.form, name)->isEnabled(), name);
        }
        QVERIFY(ok->isEnabled());
        // The history is whole: the run, then the delete before it.
        action(&w.form, "undoAction")->trigger();
        QCOMPARE(w.list()->to(1), QString());
        action(&w.form, "undoAction")->trigger();
        // The second undo restores row 2, and redo becomes available.
        QCOMPARE(w.list()->count(), 3);
        QVERIFY(action(&w.form, "redoAction")->isEnabled());
    }

    void saveWarnsAboutErrorLines()
    {
        LoadedWindow w;
        // Rows 2 and 6 are the text rows of the two cues. The question counts the To lines that
        // begin with the error text: 2 here.
        w.list()->setTo(2, QStringLiteral("ERROR Traceback (most recent call last)"));
        w.list()->setTo(6, QStringLiteral("ERROR Traceback (most recent call last)"));
        w.desktop.messageAnswers.enqueue(1); // No
        action(&w.form, "saveAction")->trigger();
        QCOMPARE(w.desktop.messages.size(), 1);
        QCOMPARE(w.desktop.messages[0].icon, Desktop::Icon::Warning);
        QCOMPARE(w.desktop.messages[0].text,
            QStringLiteral("2 lines hold an error instead of a translation. Save anyway?"));
        QCOMPARE(w.desktop.dialogs.size(), 1); // only the load dialog: nothing saved

        const QString target = w.folders.root.filePath(QStringLiteral("out.srt"));
        // Index 0 is Yes; with a path queued, the file is written with the error lines in it.
        w.desktop.messageAnswers.enqueue(0); // Yes
        w.desktop.fileAnswers.enqueue(target);
        action(&w.form, "saveAction")->trigger();
        QVERIFY(readBytes(target).contains("ERROR Traceback"));
    }

    // Only Argos writes its error text into a line; on another tab a line
    // that begins so is a translation like any other.
    void saveWarnsOnlyWhereTheEngineWritesErrors()
    {
        AzureWindow w({ QStringLiteral("ERROR 404 is not an error here"), QStringLiteral("b") });
        // A real run on the Azure tab, so the first To line begins with the ERROR text of its
        // source line.
        w.translate();
        QCOMPARE(w.list()->to(0), QStringLiteral("[ja] ERROR 404 is not an error here"));
        w.list()->setTo(0, QStringLiteral("ERROR 404 no es un error aqu\u00ed"));
        const QString target = w.folders.root.filePath(QStringLiteral("out.txt"));
        w.desktop.fileAnswers.enqueue(target);
        action(&w.form, "saveAction")->trigger();
        // No warning at all: the save goes straight to the file dialog and writes the text as
        // given.
        QCOMPARE(w.desktop.messages.size(), 0);
        QVERIFY(readBytes(target).contains("ERROR 404 no es un error"));
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
