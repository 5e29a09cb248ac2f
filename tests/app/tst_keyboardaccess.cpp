// The main window and its dialogs without a mouse: Tab order, Alt keys,
// Escape, and names and descriptions for screen readers.
#include "about/aboutdialog.h"
#include "app/editlinedialog.h"
#include "app/feedbackdialog.h"
#include "app/mainwindow.h"
#include "app/panels/argossettingspanel.h"
#include "core/appinfo.h"
#include "desktop/desktop.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

// Looks up a QAction anywhere under the window by object name, searching nested children too; it
// returns null when no child has that name, and the callers trigger the result directly.
QAction *action(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1StringView(name));
}

// Returns the lower-cased Alt key that a Qt label text marks with '&', or a null QChar if there is
// none. For example, "Save && &Quit" skips the escaped "&&" and gives 'q'. A text ending in a lone
// '&' gives null, because the loop never reads past the last character.
QChar mnemonic(const QString &text)
{
    // The bound i + 1 < size keeps text[i + 1] inside the string.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toLower();
            // Steps over the second '&' of an escaped "&&" so that it is not taken as a marker.
            ++i;
        }
    }
    return {};
}

// Every control a keyboard can reach has a name a screen reader speaks; an
// icon-only button and a list also say what they do.
void checkAccessibleNames(QWidget *root)
{
    // The search is recursive and also returns hidden widgets, so the filters below decide which
    // ones a keyboard user can actually reach.
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Controls that cannot take focus and disabled controls are never reached by Tab, so they
        // need no spoken name.
        if (w->focusPolicy() == Qt::NoFocus || w->inherits("QTabBar") || !w->isEnabled())
            continue;
        if (w->parentWidget() && w->parentWidget()->inherits("QTabBar"))
            continue; // the tab bar's own scroll buttons
        if (qobject_cast<QAbstractScrollArea *>(w->parentWidget()))
            continue; // viewports and scroll bars belong to their area
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue; // Qt's own parts of a widget
        if (w->parentWidget() && w->parentWidget()->inherits("QComboBoxPrivateContainer"))
            continue; // a picker's own drop-down list, named by its picker
        // Without an accessible interface there is nothing a screen reader could speak, so the
        // object name is reported for the failure.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(iface, qPrintable(w->objectName()));
        // The '&' markers are removed first, so a name that is only a marker counts as empty.
        const QString name = iface->text(QAccessible::Name).remove(QLatin1Char('&'));
        QVERIFY2(!name.trimmed().isEmpty(),
            qPrintable(QStringLiteral("no accessible name: %1 (%2, in %3)")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                               w->parentWidget() ? w->parentWidget()->objectName() : QString())));
        // An icon-only button (no text) and a table view must also carry a description, because
        // their name alone does not say what they do.
        const auto *button = qobject_cast<QAbstractButton *>(w);
        if ((button && button->text().isEmpty()) || qobject_cast<QTableView *>(w)) {
            QVERIFY2(!w->accessibleDescription().isEmpty(),
                qPrintable(QStringLiteral("no accessible description: ") + w->objectName()));
        }
    }
}

} // namespace

// Each slot builds its own MainWindow over fresh TestFolders, so no test depends on settings or
// files left behind by another.
class TestKeyboardAccess : public QObject
{
    Q_OBJECT

private slots:
    // The list gets three rows, so Down can move the current row from 0 to 1 while the focus stays
    // in the view.
    void tabLeavesTheList()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The window must be active; otherwise no widget reports focus and the hasFocus checks
        // below fail.
        QApplication::setActiveWindow(&form);
        form.lineList(u"argos")->setLines({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        QTableView *view = form.lineView(u"argos");
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));

        // Arrow keys move inside the list ...
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(view->hasFocus());
        // ... Tab and Shift+Tab leave it.
        QTest::keyClick(view, Qt::Key_Tab);
        // Polls until the focus has moved on; the widget that receives it becomes the starting
        // point for Shift+Tab back.
        QTRY_VERIFY(!view->hasFocus());
        QWidget *next = QApplication::focusWidget();
        QVERIFY(next);
        QTest::keyClick(next, Qt::Key_Backtab);
        QTRY_VERIFY(view->hasFocus());
        // Shift+Tab from the list must reach the widget before it, so the list does not trap focus
        // in either direction.
        QTest::keyClick(view, Qt::Key_Backtab);
        QTRY_VERIFY(!view->hasFocus());
    }

    // The window is never shown, so page controls are judged by their own hidden state
    // (isVisibleTo), not by what is on screen.
    void altKeysDoNotClash()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        // The menu bar, the toolbar and each tab's labels and buttons share the window.
        QList<QChar> windowKeys;
        // Every top-level menu title needs a key; these keys seed the set that every later control
        // must avoid.
        for (QAction *menu : form.menuBar()->actions()) {
            const QChar key = mnemonic(menu->text());
            QVERIFY2(!key.isNull(), qPrintable(menu->text()));
            windowKeys.append(key);
        }
        for (QToolButton *button : form.findChildren<QToolButton *>()) {
            // Only tool buttons whose direct parent is named "toolbar" share the window's keys;
            // tool buttons elsewhere are checked with their page.
            if (button->parentWidget()->objectName() != QStringLiteral("toolbar"))
                continue;
            const QChar key = mnemonic(button->text());
            QVERIFY2(!key.isNull(), qPrintable(button->objectName()));
            QVERIFY2(!windowKeys.contains(key), qPrintable(button->text()));
            windowKeys.append(key);
        }
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // Each tab starts again from the window's keys. Two pages may therefore reuse a
            // letter, because only one page shows at a time, but no page may use a menu or toolbar
            // key.
            QList<QChar> keys = windowKeys;
            QWidget *pageWidget = tabs->widget(tab);
            QStringList texts;
            for (QLabel *label : pageWidget->findChildren<QLabel *>()) {
                // Only a label with a buddy passes its Alt key to a control, so labels without a
                // buddy are ignored.
                if (label->buddy())
                    texts.append(label->text());
            }
            for (QAbstractButton *button : pageWidget->findChildren<QAbstractButton *>()) {
                if (!button->text().isEmpty())
                    texts.append(button->text());
            }
            // Requiring at least four texts keeps the check from passing trivially on a page where
            // the searches found nothing.
            QVERIFY(texts.size() >= 4);
            for (const QString &text : std::as_const(texts)) {
                const QChar key = mnemonic(text);
                QVERIFY2(!key.isNull(), qPrintable(QStringLiteral("no Alt key: ") + text));
                QVERIFY2(!keys.contains(key),
                    qPrintable(QStringLiteral("Alt key taken: ") + text + QStringLiteral(" (on this tab: ")
                        + texts.join(QStringLiteral(", ")) + u')'));
                keys.append(key);
            }
        }
        // The tabs' keys: none taken by the menus, the toolbar, another tab
        // or a control the tab's own page shows while the settings are
        // hidden. (Every letter but b, j and z is some page's in English,
        // so a tab may share one with a control of another page's settings.)
        QString tabKeys;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            QWidget *page = tabs->widget(tab);
            QList<QChar> pageKeys;
            for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
                // Only controls the page shows while the settings are hidden can clash with the
                // tab's own key. Null entries from controls with no mnemonic are harmless, because
                // a tab's key is already required to be non-null.
                if (button->isVisibleTo(page))
                    pageKeys.append(mnemonic(button->text()));
            }
            for (QLabel *label : page->findChildren<QLabel *>()) {
                if (label->buddy() && label->isVisibleTo(page))
                    pageKeys.append(mnemonic(label->text()));
            }
            // tabKeys collects the keys of the earlier tabs, and it also appears in the failure
            // message to show which letters were already used.
            const QString text = tabs->tabText(tab);
            const QChar key = mnemonic(text);
            QVERIFY2(!key.isNull(),
                qPrintable(QStringLiteral("no Alt key: ") + text + QStringLiteral(" (tabs before: ") + tabKeys
                    + u')'));
            QVERIFY2(!windowKeys.contains(key) && !pageKeys.contains(key) && !tabKeys.contains(key),
                qPrintable(QStringLiteral("Alt key taken: ") + text));
            tabKeys.append(key);
        }
        // Each menu's entries differ among themselves.
        for (QMenu *menu : form.findChildren<QMenu *>()) {
            QList<QChar> keys;
            for (QAction *entry : menu->actions()) {
                // A line that only says something (the memory's counts,
                // filled when the menu opens) is never chosen: no key.
                if (entry->isSeparator() || entry->text().isEmpty())
                    continue;
                const QChar key = mnemonic(entry->text());
                QVERIFY2(!key.isNull(), qPrintable(entry->text()));
                QVERIFY2(!keys.contains(key), qPrintable(entry->text()));
                keys.append(key);
            }
        }
    }

    // The Edit menu holds the list's own actions: a copy would bind each
    // key twice, which Qt takes as ambiguous and ignores.
    void editMenuSharesTheListActions()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        // The expected order is undo, redo, a separator ("-"), then copy, delete and select all.
        // The index checks below depend on that order.
        auto *edit = form.menuBar()->findChild<QMenu *>(QStringLiteral("editMenu"));
        QVERIFY(edit);
        QStringList names;
        for (QAction *entry : edit->actions())
            names.append(entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
        QCOMPARE(names,
            QStringList({ QStringLiteral("undoAction"), QStringLiteral("redoAction"), QStringLiteral("-"),
                QStringLiteral("copySelectedAction"), QStringLiteral("deleteSelectedAction"),
                QStringLiteral("selectAllAction") }));
        auto *list = form.findChild<QMenu *>(QStringLiteral("listMenu"));
        // The list menu must hold the very same QAction objects as the Edit menu, not copies, so
        // each shortcut is bound exactly once.
        QVERIFY(list->actions().contains(edit->actions()[3]));
        QVERIFY(list->actions().contains(edit->actions()[4]));
        QCOMPARE(edit->actions()[5]->shortcut(), QKeySequence(QKeySequence::SelectAll));
        // Each key of the window is bound once, and a list's own keys
        // (which work while it has the focus) are no window key.
        QList<QKeySequence> windowKeys;
        for (QAction *action : form.findChildren<QAction *>()) {
            // A WidgetShortcut action fires only while its widget has the focus, so it is left out
            // of the window-wide set and checked against it below.
            if (action->shortcutContext() == Qt::WidgetShortcut)
                continue;
            for (const QKeySequence &key : action->shortcuts()) {
                QVERIFY2(!windowKeys.contains(key), qPrintable(key.toString() + QStringLiteral(" twice")));
                windowKeys.append(key);
            }
        }
        QList<QKeySequence> listKeys;
        // The view's own actions must not repeat among themselves or reuse any key already taken
        // window-wide, and Copy has to be one of them.
        for (QAction *action : form.lineView(u"argos")->actions()) {
            for (const QKeySequence &key : action->shortcuts()) {
                QVERIFY2(!listKeys.contains(key) && !windowKeys.contains(key),
                    qPrintable(key.toString() + QStringLiteral(" twice")));
                listKeys.append(key);
            }
        }
        QVERIFY(listKeys.contains(QKeySequence(QKeySequence::Copy)));
    }

    // Keys pressed in a list: Delete, Ctrl+Z, and both redo keys, each a
    // single binding that Qt carries out.
    void listKeysDeleteUndoAndRedo_data()
    {
        QTest::addColumn<QKeyCombination>("redoKey");
        // Each row runs the whole sequence below with a different redo key, so both bindings are
        // proven to work.
        QTest::newRow("Ctrl+Y") << QKeyCombination(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z") << QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    }

    void listKeysDeleteUndoAndRedo()
    {
        QFETCH(QKeyCombination, redoKey);
        TestFolders folders;
        // FakeDesktop supplies the clipboard text that the Ctrl+C check reads.
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        LineListModel *list = form.lineList(u"argos");
        list->setLines({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        QTableView *view = form.lineView(u"argos");
        view->setFocus();
        // Keys are sent only once the view really has focus, because the list's own shortcuts work
        // only while it is focused.
        QTRY_VERIFY(view->hasFocus());
        view->selectRow(1);

        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // The expected text is the selected row's "b", a tab, an empty second cell, and a CRLF
        // line end.
        QCOMPARE(desktop.clipboard, QStringLiteral("b\t\r\n"));
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(list->count(), 2);
        // Deleting row 1 of a, b, c leaves a, c, so row 1 now reads "c".
        QCOMPARE(list->from(1), QStringLiteral("c"));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->from(1), QStringLiteral("b"));
        // Redo repeats the deletion (3 rows back to 2), and the undo that follows shows the
        // history still works after a redo.
        QTest::keyClick(view, redoKey.key(), redoKey.keyboardModifiers());
        QCOMPARE(list->count(), 2);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(list->count(), 3);

        // Ctrl+A on the focused view selects all three rows.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view->selectionModel()->selectedRows().size(), 3);
    }

    void everyControlHasAnAccessibleName()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Triggering the settings action brings the settings panels' controls into the check as
        // well.
        action(&form, "settingsAction")->trigger(); // the settings panels too
        checkAccessibleNames(&form);

        form.lineList(u"argos")->setLines({ QStringLiteral("a") });
        form.lineView(u"argos")->selectRow(0);
        // trigger() returns with the dialog still open as a child of the form, which is why
        // findChild can reach it and check it while it is showing.
        action(&form, "editAction")->trigger();
        auto *edit = form.findChild<EditLineDialog *>();
        QVERIFY(edit);
        checkAccessibleNames(edit);

        FeedbackDialog feedback;
        feedback.show();
        checkAccessibleNames(&feedback);

        AboutDialog about;
        about.show();
        checkAccessibleNames(&about);
    }

    void editDialogEnterPressesOk()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        LineListModel *list = form.lineList(u"argos");
        list->setLines({ QStringLiteral("a") });
        form.lineView(u"argos")->selectRow(0);
        action(&form, "editAction")->trigger();
        auto *dialog = form.findChild<EditLineDialog *>();
        QVERIFY(dialog);
        auto *to = dialog->findChild<QLineEdit *>(QStringLiteral("toEdit"));
        to->setText(QStringLiteral("b"));
        // Return in the text field must act as the dialog's OK button and write "b" into row 0's
        // second column.
        QTest::keyClick(to, Qt::Key_Return);
        QCOMPARE(list->to(0), QStringLiteral("b"));
        // The dialog disappears through the event loop rather than at once, so the test polls
        // until no EditLineDialog child remains.
        QTRY_VERIFY(form.findChildren<EditLineDialog *>().isEmpty());
    }

    void emptyListShowsAHint()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *hint = form.findChild<QLabel *>(QStringLiteral("argosEmptyHint"));
        QVERIFY(hint);
        // The hint is visible only while the list is empty: it hides after one line is set and
        // shows again after clear().
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Open or drop a subtitle file, Ctrl+O"));
        form.lineList(u"argos")->setLines({ QStringLiteral("a") });
        QVERIFY(!hint->isVisible());
        form.lineList(u"argos")->clear();
        QVERIFY(hint->isVisible());

        // Translate on an empty list says so instead of asking for settings.
        FakeDesktop desktop;
        form.lineList(u"argos")->clear();
        action(&form, "translateAction")->trigger();
        // An empty list must give a status message only, with no message box asking for settings.
        QVERIFY(desktop.messages.isEmpty());
        QCOMPARE(form.statusPanel(1)->text(),
            QStringLiteral("Nothing to translate: open or drop a subtitle file first."));
    }

    void windowSizeAndPlaceAreRemembered()
    {
        TestFolders folders;
        FakeDesktop desktop;
        {
            MainWindow form(folders.paths());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.resize(720, 530);
            form.move(40, 30);
            // The window system may apply a resize later, so the size is polled before closing;
            // close() returns true when the window accepted closing.
            QTRY_COMPARE(form.size(), QSize(720, 530));
            QVERIFY(form.close());
        }
        const QString ini
            = QString::fromUtf8(readBytes(folders.programFolder + QStringLiteral("settings.ini")));
        QVERIFY2(ini.contains(QStringLiteral("WindowGeometry=")), qPrintable(ini));
        // A normal, unmaximized window must be recorded as WindowMaximized=0 so that the size is
        // restored, not a maximized state.
        QVERIFY(ini.contains(QStringLiteral("WindowMaximized=0")));
        MainWindow again(folders.paths());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(720, 530));
    }

    // Both only print, so they work where no display is (a terminal over
    // ssh, a packaging script): the widget application is never made.
    void programPrintsHelpAndVersionWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("--version") << QStringLiteral("--version") << QByteArray("2.6");
        QTest::newRow("--help") << QStringLiteral("--help") << QByteArray("FILE...");
        // This row puts a file name before -h, so the option is still honoured when it does not
        // come first.
        QTest::newRow("-h after a file") << QStringLiteral("-h") << QByteArray("FILE...");
    }

    void programPrintsHelpAndVersionWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, printed);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing both display variables while forcing the xcb platform below means any attempt
        // to open the widget application would fail. A clean exit with the expected text therefore
        // shows the option was handled first.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The platform a desktop session would use, which needs a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(environment);
        QStringList arguments { option };
        if (option == QStringLiteral("-h"))
            arguments.prepend(QStringLiteral("movie.srt"));
        program.start(QStringLiteral(LUMACUE_PROGRAM), arguments);
        // Waits up to 30 seconds for the program to finish; on failure, whatever it printed to
        // stderr becomes the message.
        QVERIFY(program.waitForFinished(30000));
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, errors.constData());
        QVERIFY(program.readAllStandardOutput().contains(printed));
    }

    void saveFilterGivesTheExtension_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("one pattern") << QStringLiteral("SRT File (*.srt)") << QStringLiteral("srt");
        // Only a filter with exactly one concrete pattern gives a suffix; several patterns, or
        // "*.*", give an empty string.
        QTest::newRow("several") << QStringLiteral("Subtitle File (*.srt *.vtt *.mks)") << QString();
        QTest::newRow("any file") << QStringLiteral("Any File (*.*)") << QString();
    }

    void saveFilterGivesTheExtension()
    {
        QFETCH(QString, filter);
        // QTEST compares filterSuffix(filter) with this row's "suffix" column.
        QTEST(filterSuffix(filter), "suffix");
    }

    void pythonFolderWithoutAnInterpreterIsRefused()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        auto *edit = form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"));
        const QString before = edit->text();
        const QString notAnEnvironment = folders.root.filePath(QStringLiteral("plain-folder"));
        QVERIFY(QDir().mkpath(notAnEnvironment));
        // The fake desktop answers the next folder dialog with this queued path, so
        // choosePythonFolder runs without a real dialog.
        desktop.fileAnswers.enqueue(notAnEnvironment);
        form.findChild<ArgosSettingsPanel *>()->choosePythonFolder();
        // A folder without bin/python3 is refused: the field keeps its old text and a note names
        // the missing interpreter.
        QCOMPARE(edit->text(), before);
        auto *note = form.findChild<QLabel *>(QStringLiteral("pythonFolderNote"));
        QVERIFY(!note->isHidden());
        QVERIFY2(note->text().contains(QStringLiteral("bin/python3")), qPrintable(note->text()));

        // A folder that holds bin/python3 is taken and the note goes, typed
        // or pasted (not for a folder that is none) or chosen.
        const QString environment = folders.root.filePath(QStringLiteral("venv"));
        writeBytes(environment + QStringLiteral("/bin/python3"), "#!/bin/sh\n");
        // The script is made readable, writable and executable by its owner so that it is a
        // runnable bin/python3.
        QFile::setPermissions(environment + QStringLiteral("/bin/python3"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // setText with a folder that is not an environment keeps the note shown.
        edit->setText(notAnEnvironment);
        QVERIFY(!note->isHidden());
        edit->selectAll();
        // The whole text is selected first, so the typed path replaces it; the note must hide as
        // the typing completes a valid folder.
        QTest::keyClicks(edit, environment);
        QVERIFY(note->isHidden());

        // The note comes back when a later choice is refused, and it goes once a valid folder is
        // chosen, which also fills the field.
        desktop.fileAnswers.enqueue(notAnEnvironment);
        form.findChild<ArgosSettingsPanel *>()->choosePythonFolder();
        QVERIFY(!note->isHidden());
        desktop.fileAnswers.enqueue(environment);
        form.findChild<ArgosSettingsPanel *>()->choosePythonFolder();
        QCOMPARE(edit->text(), environment);
        QVERIFY(note->isHidden());
    }

    void licenseShowsInAWindowWithoutATextViewer()
    {
        TestFolders folders;
        FakeDesktop desktop;
        // openUrlResult = false makes opening the license file fail, as if no program handles text
        // files.
        desktop.openUrlResult = false; // no program for text files
        writeBytes(folders.programFolder + QStringLiteral("license.txt"), "MIT License\n\nCopyright\n");
        // The app info now points at the program folder, so the About dialog finds the license.txt
        // just written there.
        setAppInfo(programAppInfo(folders.programFolder));
        AboutDialog about;
        about.findChild<QAction *>(QStringLiteral("licenseItem"))->trigger();
        auto *text = about.findChild<QPlainTextEdit *>(QStringLiteral("licenseText"));
        QVERIFY(text);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->toPlainText().startsWith(QStringLiteral("MIT License")));
        // The license must show in a read-only text window inside the dialog, with no message box
        // about the failed open.
        QVERIFY(desktop.messages.isEmpty());
    }

    // The box that shows an address the desktop could not open is a real
    // message box: Escape closes it, copying nothing; Copy copies.
    void addressBoxClosesWithEscape_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("copied");
        QTest::newRow("Escape") << true << QString();
        QTest::newRow("Copy") << false << QStringLiteral("https://example.invalid/help");
    }

    void addressBoxClosesWithEscape()
    {
        QFETCH(bool, escape);
        QFETCH(QString, copied);
        // Opens nothing and keeps the clipboard, but shows the real box.
        class NoBrowserDesktop : public FakeDesktop
        {
        public:
            // Clears the installed desktop so that instance() gives the one used when none is set,
            // keeps that as m_real, then installs itself. Opening still fails and the clipboard
            // stays the fake one.
            NoBrowserDesktop()
            {
                Desktop::setInstance(nullptr);
                m_real = &Desktop::instance();
                Desktop::setInstance(this);
                openUrlResult = false;
            }
            int message(QWidget *parent, Icon icon, const QString &caption, const QString &text,
                const QStringList &buttons, int cancelButton) override
            {
                // Messages go to the kept desktop, so a real QMessageBox appears that keys and
                // clicks can reach.
                return m_real->message(parent, icon, caption, text, buttons, cancelButton);
            }

        private:
            Desktop *m_real = nullptr;
        };
        NoBrowserDesktop desktop;

        bool answered = false;
        // The test fails through this flag rather than hanging if Escape leaves the box open.
        bool forced = false; // the box stayed open and was closed by its Close button
        QElapsedTimer sinceAnswer;
        QTimer driver;
        // openUrlOrShowAddress blocks inside the box's own event loop, so a timer firing every 20
        // ms is what answers it from within that loop.
        connect(&driver, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const QList<QAbstractButton *> buttons = box->buttons();
            // Finds a button by its caption with the '&' markers removed, or null if none matches.
            const auto named = [&](const QString &caption) {
                for (QAbstractButton *b : buttons) {
                    if (b->text().remove(u'&') == caption)
                        return b;
                }
                return static_cast<QAbstractButton *>(nullptr);
            };
            if (!answered) {
                answered = true;
                sinceAnswer.start();
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    named(QStringLiteral("Copy"))->click();
            } else if (sinceAnswer.elapsed() > 10000 && !forced) {
                forced = true;
                named(QStringLiteral("Close"))->click();
            }
        });
        driver.start(20);
        const bool opened = openUrlOrShowAddress(nullptr, QUrl(QStringLiteral("https://example.invalid/help")));
        driver.stop();
        QVERIFY(!opened);
        // answered shows the box really appeared, and the clipboard holds the address only in the
        // Copy row.
        QVERIFY(answered);
        QVERIFY2(!forced, "Escape left the box open");
        QCOMPARE(desktop.clipboard, copied);
    }

    void columnsShareTheWidthUntilResized()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.resize(800, 500);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.lineList(u"argos")->setLines({ QStringLiteral("a") });
        QTableView *view = form.lineView(u"argos");
        // The two columns split the viewport width. With an odd width such as 781, column 0 gets
        // 781 / 2 = 390 and column 1 gets 391, hence the tolerance of one pixel.
        QTRY_COMPARE(view->columnWidth(0), view->viewport()->width() / 2);
        QVERIFY(qAbs(view->columnWidth(1) - view->columnWidth(0)) <= 1);
        // Interactive mode lets the user drag the column edge.
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

        // Once the user moves the edge the window keeps it.
        view->horizontalHeader()->resizeSection(0, 100);
        form.resize(900, 500);
        // Waits until the new window width has reached the viewport before reading the column
        // width.
        QTRY_COMPARE(view->viewport()->width() > 700, true);
        QCOMPARE(view->columnWidth(0), 100);
        QVERIFY(form.minimumSize().width() > 0);
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestKeyboardAccess)
#include "tst_keyboardaccess.moc"
