// The main window driven through its real widgets on the offscreen platform.
#include "app/editlinedialog.h"
#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "app/pages/linedocument.h"
#include "app/panels/enginesettingspanel.h"
#include "core/appinfo.h"
#include "engines/enginedescriptor.h"
#include "engines/engineregistry.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// Reads the whole settings.ini from the program folder as UTF-8 text. The tests compare it exactly
// or by substring, so the CRLF line endings and the "[Settings]" header are part of what they
// check.
QString iniText(const TestFolders &folders)
{
    return QString::fromUtf8(readBytes(folders.programFolder + QStringLiteral("settings.ini")));
}

// All From texts go in through one setLines call, which creates one row per pair. The To texts are
// then set row by row by index. A null second string leaves that row's To empty. For example,
// {{"a",""},{"b","x"}} gives two rows, and only row 1 has a To.
void fill(LineListModel *model, const QList<std::pair<QString, QString>> &pairs)
{
    QStringList from;
    for (const auto &p : pairs)
        from.append(p.first);
    model->setLines(from);
    for (int i = 0; i < pairs.size(); ++i)
        model->setTo(i, pairs[i].second);
}

// The selection is cleared first, so that afterwards exactly the listed rows are selected. Each
// row is selected through its column-0 index with the Rows flag, which selects the whole row. The
// order of the list does not matter, and an empty list leaves nothing selected.
void selectRows(QTableView *view, const QList<int> &rows)
{
    view->selectionModel()->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(
            view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Finds an action by its object name anywhere under the window. When none is found, it logs the
// missing name and returns null, so a failing test shows which command it could not find.
QAction *action(QWidget *window, const char *name)
{
    auto *a = window->findChild<QAction *>(QLatin1StringView(name));
    if (!a)
        qWarning("no action %s", name);
    return a;
}

} // namespace

// Each slot builds its own TestFolders and MainWindow on the stack, so no settings file, list or
// window state carries over from one slot to the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTitleTabsAndDefaults()
    {
        // TestFolders provides fresh program and home folders. The window gets them through
        // paths(), and every file these tests read or write lives there.
        TestFolders folders;
        MainWindow form(folders.paths());
        QCOMPARE(form.windowTitle(), QStringLiteral("TALVEXA - Lumacue"));
        // Building the window records the application info, and its data folder is the test's
        // program folder, which iniText and the settings checks rely on.
        QCOMPARE(appInfo().versionText, QStringLiteral("2.6"));
        QCOMPARE(appInfo().dataFolder, folders.programFolder);

        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 7);
        // Tab texts may carry an '&' mnemonic marker, so it is stripped before each caption is
        // compared.
        QCOMPARE(tabs->tabText(0).remove(u'&'), QStringLiteral("Argos Translate (Offline)"));
        QCOMPARE(tabs->tabText(1).remove(u'&'), QStringLiteral("Microsoft Azure API (Online)"));
        QCOMPARE(tabs->tabText(2).remove(u'&'), QStringLiteral("Apertium (Offline)"));
        QCOMPARE(tabs->tabText(3).remove(u'&'), QStringLiteral("LLM (OpenAI-compatible)"));
        QCOMPARE(tabs->tabText(4).remove(u'&'), QStringLiteral("DeepL"));
        QCOMPARE(tabs->tabText(5).remove(u'&'), QStringLiteral("LibreTranslate"));
        QCOMPARE(tabs->tabText(6).remove(u'&'), QStringLiteral("Google"));
        QCOMPARE(tabs->currentIndex(), 0);

        // Each default picker is named together with the entry it must show. The pickers must not
        // be editable, so only entries from the list can be chosen.
        const struct
        {
            const char *name;
            QString text;
        } pickers[] = {
            { "argosFromPicker", QStringLiteral("English [en]") },
            { "argosToPicker", QStringLiteral("Japanese [ja]") },
            { "azureFromPicker", QStringLiteral("English [en]") },
            { "azureToPicker", QStringLiteral("Japanese [ja]") },
        };
        for (const auto &p : pickers) {
            auto *combo = form.findChild<QComboBox *>(QLatin1StringView(p.name));
            QVERIFY2(combo, p.name);
            QCOMPARE(combo->currentText(), p.text);
            QVERIFY(!combo->isEditable());
        }
        // The Azure headers follow the pickers from the start; Argos keeps From and To.
        QCOMPARE(form.lineList(u"azure")->caption(LineListModel::FromColumn), QStringLiteral("English [en]"));
        QCOMPARE(form.lineList(u"azure")->caption(LineListModel::ToColumn), QStringLiteral("Japanese [ja]"));
        QCOMPARE(form.lineList(u"argos")->caption(LineListModel::FromColumn), QStringLiteral("From"));
        QCOMPARE(form.lineList(u"argos")->caption(LineListModel::ToColumn), QStringLiteral("To"));
        // With no settings file, the region field starts at its default.
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("regionEdit"))->text(), QStringLiteral("eastus"));
        QVERIFY(form.settingsPanel(u"argos")->isHidden());
        QVERIFY(form.settingsPanel(u"azure")->isHidden());

        // Nothing was written: no Python environment was found.
        QVERIFY(!QFile::exists(folders.programFolder + QStringLiteral("settings.ini")));

        // The line view is read-only, with extended row selection. The copy, delete and edit
        // commands below all work from this row selection.
        auto *view = form.findChild<QTableView *>(QStringLiteral("argosList"));
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(form.findChild<QTableView *>(QStringLiteral("azureList")));
    }

    // At its first size the window shows every engine's tab whole, the
    // running mark included, where the screen is wide enough; on a narrower
    // one the captions shorten. No tab ever hides behind scroll arrows.
    void everyTabShowsAtTheFirstSize()
    {
        // This slot compares the tab bar against the window and the screen, so it needs a shown,
        // exposed window.
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTabBar *bar = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->tabBar();
        // Tab 2 gets the running mark put in front of its caption, so that the widest caption a
        // tab can have is measured.
        bar->setTabText(2, QStringLiteral("\u25B6 ") + bar->tabText(2));
        QVERIFY(!bar->usesScrollButtons());
        // The frame is the width the window needs beyond the bar. For example, a 1000-pixel window
        // around a 980-pixel bar gives 20. A bar hint of 900 then needs 920 pixels of screen.
        const int frame = form.frameGeometry().width() - bar->width();
        // When the bar's full width plus the frame fits on the screen, the bar must be at least as
        // wide as its hint. Otherwise the window must take the whole available screen width, and
        // the captions shorten instead.
        if (bar->sizeHint().width() + frame <= form.screen()->availableGeometry().width())
            QVERIFY2(bar->sizeHint().width() <= bar->width(),
                qPrintable(QStringLiteral("%1 > %2").arg(bar->sizeHint().width()).arg(bar->width())));
        else
            QCOMPARE(form.frameGeometry().width(), form.screen()->availableGeometry().width());
        // Every tab's rectangle must lie inside the bar, so that no tab is cut off or pushed out
        // of view.
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY(bar->rect().contains(bar->tabRect(i)));
    }

    // A registered engine is whole in the window: a tab icon of its own,
    // and a field for each secret it declares.
    void everyEngineTabIsComplete()
    {
        TestFolders folders;
        // The FakeDesktop object records what the window sends to the desktop (messages, opened
        // addresses, clipboard text, file dialogs) and answers from its queues. The tests then
        // read these records.
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        QStringList icons;
        // Every registered engine's tab icon must be an existing file, and no two engines may
        // share one. The icons list collects those already seen.
        for (const EngineDescriptor *engine : registeredEngines()) {
            QVERIFY2(QFileInfo::exists(engine->tabIcon), qPrintable(engine->id));
            QVERIFY2(!icons.contains(engine->tabIcon), qPrintable(engine->id));
            icons.append(engine->tabIcon);
            QWidget *page = nullptr;
            // An engine's page is found by its object name, the engine id followed by "Page",
            // among the tab widget's pages.
            for (int i = 0; i < tabs->count() && !page; ++i) {
                if (tabs->widget(i)->objectName() == engine->id + QStringLiteral("Page"))
                    page = tabs->widget(i);
            }
            QVERIFY2(page, qPrintable(engine->id));
            const QList<QLineEdit *> fields = page->findChildren<QLineEdit *>();
            // Settings that are not secret, or that are hidden, are skipped. For each remaining
            // one, the page must hold at least one line edit in password echo mode.
            for (const EngineSettingDeclaration &setting : engine->settings) {
                if (!setting.secret || setting.hidden)
                    continue;
                QVERIFY2(std::any_of(fields.cbegin(), fields.cend(),
                             [](const QLineEdit *field) { return field->echoMode() == QLineEdit::Password; }),
                    qPrintable(engine->id + u' ' + setting.key));
            }
        }
    }

    // This slot checks which stored values are taken, which fall back to the defaults, and that
    // reading writes nothing back.
    void restoresStoredSettings()
    {
        TestFolders folders;
        // The stored file holds an empty region, a lower-case picker value, a 5000-character
        // ArgosTo value, and trailing lines with no key, one of them of control bytes. These must
        // not stop the valid keys from loading.
        writeBytes(folders.programFolder + QStringLiteral("settings.ini"),
            "[Settings]\r\nregion=\r\nPythonDirectory=/opt/py\r\nAzureFrom=german [de]\r\n"
            "AzureTo=French [fr]\r\nArgosFrom=Turkish [tr]\r\nArgosTo="
                + QByteArray(5000, 'x')
                + "\r\n"
                  "garbage\r\n\x01\x02\r\n");
        MainWindow form(folders.paths());
        // An empty stored region is kept as empty; it does not fall back to the default.
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("regionEdit"))->text(), QString());
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->text(),
            QStringLiteral("/opt/py"));
        // Letter case matters: "german [de]" matches nothing.
        QCOMPARE(form.fromPicker(u"azure")->currentText(), QStringLiteral("English [en]"));
        // "French [fr]" matches an entry exactly, so the azure To picker shows it.
        QCOMPARE(form.toPicker(u"azure")->currentText(), QStringLiteral("French [fr]"));
        QCOMPARE(form.fromPicker(u"argos")->currentText(), QStringLiteral("Turkish [tr]"));
        // The 5000-character value matches no entry, so the argos To picker keeps its default.
        QCOMPARE(form.toPicker(u"argos")->currentText(), QStringLiteral("Japanese [ja]"));
        // The azure To caption follows the restored picker. The From caption stays on the default,
        // because the lower-case value did not match.
        QCOMPARE(form.lineList(u"azure")->caption(LineListModel::ToColumn), QStringLiteral("French [fr]"));
        // The restore wrote nothing back.
        QVERIFY(iniText(folders).contains(QStringLiteral("AzureFrom=german [de]")));
    }

    void firstStartStoresAFoundPythonFolderOnly()
    {
        TestFolders folders;
        // An executable python3 script under home/.venv/bin, with owner read, write and execute
        // permission only, is what the window is expected to find when it starts.
        QDir().mkpath(folders.home + QStringLiteral("/.venv/bin"));
        writeBytes(folders.home + QStringLiteral("/.venv/bin/python3"), "#!/bin/sh\n");
        QFile::setPermissions(folders.home + QStringLiteral("/.venv/bin/python3"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MainWindow form(folders.paths());
        // The folder edit shows the folder that was found, and its path must contain ".venv".
        const QString found = form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->text();
        QVERIFY2(found.contains(QStringLiteral(".venv")), qPrintable(found));
        // The file is polled because it is written after construction returns. It must hold only
        // the Python folder: no region and no picker keys.
        QTRY_COMPARE(iniText(folders), QStringLiteral("[Settings]\r\nPythonDirectory=%1\r\n").arg(found));
    }

    // settings.ini is written once the typing stops, not at every key, and
    // what is still waiting is written when the window closes.
    void settingsFieldsAreWrittenOnceTypingStops()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // Typing begins only after the azure settings panel's key store reports that it is loaded.
        QTRY_VERIFY(form.findChild<EngineSettingsPanel *>(QStringLiteral("azureSettingsPanel"))
                        ->keyStore()
                        ->isLoaded());
        auto *region = form.findChild<QLineEdit *>(QStringLiteral("regionEdit"));
        // The field is cleared first. keyClicks then sends one key at a time, so each character is
        // a separate edit.
        region->clear();
        QTest::keyClicks(region, QStringLiteral("westus"));
        // Right after the last key, nothing is in the file yet, which shows that the write waits.
        QVERIFY(!iniText(folders).contains(QStringLiteral("Region=")));
        // Once the wait has passed, the file holds the whole typed value in a single write.
        QTRY_VERIFY(iniText(folders).contains(QStringLiteral("Region=westus\r\n")));
        form.findChild<QLineEdit *>(QStringLiteral("pythonFolderEdit"))->setText(QStringLiteral("/srv/venv"));
        QVERIFY(!iniText(folders).contains(QStringLiteral("PythonDirectory=/srv/venv")));
        // Closing the window writes the pending Python folder, which is why the line below is
        // checked at once rather than polled.
        QVERIFY(form.close());
        QVERIFY(iniText(folders).contains(QStringLiteral("PythonDirectory=/srv/venv\r\n")));
    }

    void pickerChoiceWritesItsKeyAndCaptions()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        QComboBox *to = form.toPicker(u"argos");
        const int german = to->findText(QStringLiteral("German [de]"));
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice. The
        // test emits it itself so that the window handles the choice as if a user had made it.
        to->setCurrentIndex(german);
        emit to->activated(german);
        // The choice reaches the file under the argos To key, and it is polled because the write
        // happens later.
        QTRY_VERIFY(iniText(folders).contains(QStringLiteral("ArgosTo=German [de]\r\n")));
        QCOMPARE(form.lineList(u"argos")->caption(LineListModel::FromColumn), QStringLiteral("English [en]"));
        QCOMPARE(form.lineList(u"argos")->caption(LineListModel::ToColumn), QStringLiteral("German [de]"));
        // The view's header, read through its model's headerData for column 1, shows the same
        // caption as the list.
        QCOMPARE(form.lineView(u"argos")->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("German [de]"));
    }

    // Each row names the swap button, the engine id used to look up the pickers and list, and the
    // prefix of that engine's keys in settings.ini.
    void swapButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("azure") << QStringLiteral("azureSwapButton") << QStringLiteral("azure")
                               << QStringLiteral("Azure");
        QTest::newRow("argos") << QStringLiteral("argosSwapButton") << QStringLiteral("argos")
                               << QStringLiteral("Argos");
    }

    void swapButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, engine);
        QFETCH(QString, prefix);
        TestFolders folders;
        MainWindow form(folders.paths());
        // The defaults are English to Japanese, so one click must leave the From picker on
        // Japanese and the To picker on English.
        QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
        const QString &e = engine;
        QCOMPARE(form.fromPicker(e)->currentText(), QStringLiteral("Japanese [ja]"));
        QCOMPARE(form.toPicker(e)->currentText(), QStringLiteral("English [en]"));
        QCOMPARE(form.lineList(e)->caption(LineListModel::FromColumn), QStringLiteral("Japanese [ja]"));
        QCOMPARE(form.lineList(e)->caption(LineListModel::ToColumn), QStringLiteral("English [en]"));
        // The file holds only the two picker keys of the swapped engine, under its prefix.
        QTRY_COMPARE(iniText(folders),
            QStringLiteral("[Settings]\r\n%1From=Japanese [ja]\r\n%1To=English [en]\r\n").arg(prefix));

        // Both on the same entry: nothing moves, both keys are written all the same.
        QFile::remove(folders.programFolder + QStringLiteral("settings.ini"));
        // The To picker is set to the From picker's index, so that both show Japanese before the
        // second click.
        form.toPicker(e)->setCurrentIndex(form.fromPicker(e)->currentIndex());
        QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(form.fromPicker(e)->currentText(), QStringLiteral("Japanese [ja]"));
        QCOMPARE(form.toPicker(e)->currentText(), QStringLiteral("Japanese [ja]"));
        // Swapping two equal entries leaves both pickers on Japanese, and it still writes both
        // keys to the re-created file.
        QTRY_COMPARE(iniText(folders),
            QStringLiteral("[Settings]\r\n%1From=Japanese [ja]\r\n%1To=Japanese [ja]\r\n").arg(prefix));
    }

    void newEmptiesTheShownListAndResetsTheTitle()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // Each of the two lists gets one line, so it can be seen which list New empties.
        fill(form.lineList(u"argos"), { { QStringLiteral("a"), QString() } });
        fill(form.lineList(u"azure"), { { QStringLiteral("b"), QString() } });
        // The title is set as if a file were loaded, so that New can be seen resetting it.
        form.setWindowTitle(QStringLiteral("x.srt - TALVEXA - Lumacue"));
        // The argos tab is current from the start, so New empties only its list.
        action(&form, "newAction")->trigger();
        QCOMPARE(form.lineList(u"argos")->count(), 0);
        QCOMPARE(form.lineList(u"azure")->count(), 1); // another tab's list is its own
        QCOMPARE(form.windowTitle(), QStringLiteral("TALVEXA - Lumacue"));

        // New is one undo step; the lines it brings back were never changed.
        action(&form, "undoAction")->trigger();
        QCOMPARE(form.lineList(u"argos")->count(), 1);
        // After the undo, the title stays bare, without a file name or a change mark.
        QCOMPARE(form.windowTitle(), QStringLiteral("TALVEXA - Lumacue"));
        // Neither New nor Undo brought up any message box.
        QVERIFY(desktop.messages.isEmpty());
    }

    void settingsCommandTogglesBothPanels()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        QAction *settings = action(&form, "settingsAction");
        // Settings is a checkable action that starts unchecked, while both settings panels are
        // hidden.
        QVERIFY(settings->isCheckable());
        QVERIFY(!settings->isChecked());
        // Clicking the tool button checks the action and shows the settings panels of both argos
        // and azure. Triggering the action again unchecks it and hides both.
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("settingsButton")), Qt::LeftButton);
        QVERIFY(settings->isChecked());
        QVERIFY(!form.settingsPanel(u"argos")->isHidden());
        QVERIFY(!form.settingsPanel(u"azure")->isHidden());
        settings->trigger();
        QVERIFY(!settings->isChecked());
        QVERIFY(form.settingsPanel(u"argos")->isHidden());
        QVERIFY(form.settingsPanel(u"azure")->isHidden());
    }

    void menusAreLaidOut()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        QStringList menus;
        // The menu bar's actions are its top-level menus, and their texts, mnemonics included, are
        // compared in order.
        for (QAction *a : form.menuBar()->actions())
            menus.append(a->text());
        QCOMPARE(menus,
            (QStringList { QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Translation"),
                QStringLiteral("&Help") }));
        // Separators are mapped to "-", so that each menu's layout, separators included, is
        // compared as a single list.
        auto texts = [](QMenu *menu) {
            QStringList list;
            for (QAction *a : menu->actions())
                list.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            return list;
        };
        QCOMPARE(texts(form.findChild<QMenu *>(QStringLiteral("fileMenu"))),
            (QStringList { QStringLiteral("&New"), QStringLiteral("&Load..."), QStringLiteral("&Save..."),
                QStringLiteral("Save &Both Languages..."), QStringLiteral("&Use this file on the other tabs"),
                QStringLiteral("-"), QStringLiteral("E&xit") }));
        QCOMPARE(texts(form.findChild<QMenu *>(QStringLiteral("editMenu"))),
            (QStringList { QStringLiteral("&Undo"), QStringLiteral("&Redo"), QStringLiteral("-"),
                QStringLiteral("&Copy Selected"), QStringLiteral("&Delete Selected"),
                QStringLiteral("Select &All") }));
        QCOMPARE(texts(form.findChild<QMenu *>(QStringLiteral("translationMenu"))),
            (QStringList { QStringLiteral("&Settings"), QStringLiteral("-"), QStringLiteral("St&op"),
                QStringLiteral("&Translate"), QStringLiteral("Translate E&mpty Lines"), QStringLiteral("-"),
                QStringLiteral("Memor&y") }));
        QCOMPARE(texts(form.findChild<QMenu *>(QStringLiteral("helpMenu"))),
            (QStringList { QStringLiteral("Online &Help"), QStringLiteral("-"),
                QStringLiteral("&Update Notifications"), QStringLiteral("-"),
                QStringLiteral("Send &Feedback..."), QStringLiteral("&About...") }));
        // listMenu holds the list commands, and several of its entries share their texts with the
        // Edit and Translation menus.
        QCOMPARE(texts(form.findChild<QMenu *>(QStringLiteral("listMenu"))),
            (QStringList { QStringLiteral("&Translate"), QStringLiteral("Translate E&mpty Lines"),
                QStringLiteral("-"), QStringLiteral("&Edit..."), QStringLiteral("-"),
                QStringLiteral("&Copy Selected"), QStringLiteral("Copy (&Left Side)"),
                QStringLiteral("Copy (&Right Side)"), QStringLiteral("C&opy All"), QStringLiteral("-"),
                QStringLiteral("&Delete Selected"), QStringLiteral("Delete &All") }));
        // Online Help answers F1. The update-notifications entry starts checked but disabled, so
        // it cannot be changed.
        QCOMPARE(action(&form, "onlineHelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
        QVERIFY(action(&form, "updateNotificationsAction")->isChecked());
        QVERIFY(!action(&form, "updateNotificationsAction")->isEnabled());

        // Each tool button is named with its expected caption, including its mnemonic, and its
        // tooltip.
        const struct
        {
            const char *name;
            const char *caption;
            const char *hint;
        } buttons[] = {
            { "loadButton", "&Load...", "Load from file" },
            { "saveButton", "&Save...", "Save to file" },
            { "settingsButton", "Setti&ngs", "Settings" },
            { "translateButton", "T&ranslate", "Translate" },
            { "stopButton", "STO&P", "Stop" },
        };
        for (const auto &b : buttons) {
            auto *button = form.findChild<QToolButton *>(QLatin1StringView(b.name));
            QVERIFY2(button, b.name);
            QCOMPARE(button->text(), QLatin1StringView(b.caption));
            QCOMPARE(button->toolTip(), QLatin1StringView(b.hint));
            // Every tool button has a fixed size of 80 by 90 pixels and a 64 by 64 icon.
            QCOMPARE(button->size(), QSize(80, 90));
            QCOMPARE(button->iconSize(), QSize(64, 64));
        }
        // The stop button starts hidden, while the other four are present.
        QVERIFY(form.findChild<QToolButton *>(QStringLiteral("stopButton"))->isHidden());
    }

    void onlineHelpOpensTheHelpAddress()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // F1 is sent to the window as a key press, so the window is shown and exposed first, so
        // that the shortcut reaches it.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_F1);
        // The first F1 opens exactly one address. Only its https scheme and its help path ending
        // are checked.
        QCOMPARE(desktop.openedUrls.size(), 1);
        const QString address = desktop.openedUrls.first().toString();
        QVERIFY(address.startsWith(QStringLiteral("https://")));
        QVERIFY(address.endsWith(QStringLiteral("/help/lumacue/")));
        QVERIFY(desktop.messages.isEmpty());

        // With no browser the address is shown, with a button that copies it.
        desktop.openUrlResult = false;
        desktop.messageAnswers.enqueue(0); // Copy
        QTest::keyClick(&form, Qt::Key_F1);
        QCOMPARE(desktop.messages.size(), 1);
        // The box's text ends with the address, and its buttons are Copy and then Close.
        QVERIFY(desktop.messages[0].text.endsWith(address));
        QCOMPARE(
            desktop.messages[0].buttons, (QStringList { QStringLiteral("Copy"), QStringLiteral("Close") }));
        // Choosing Copy puts exactly the address on the clipboard.
        QCOMPARE(desktop.clipboard, address);
    }

    void helpMenuOpensTheDialogs_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("about") << QStringLiteral("aboutAction") << QStringLiteral("AboutDialog");
        QTest::newRow("feedback") << QStringLiteral("sendFeedbackAction") << QStringLiteral("FeedbackDialog");
    }

    void helpMenuOpensTheDialogs()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialogClass);
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // The command name comes from the data row, and it is turned into Latin-1 because the
        // action helper takes a C string.
        QAction *entry = action(&form, command.toLatin1().constData());
        QVERIFY(entry->isEnabled());
        // The dialogs are modal: close the one that opens from inside its loop.
        QString opened;
        // The zero-delay timer runs inside the event loop of the modal dialog that trigger opens.
        // It records the dialog's class name and closes it, so that trigger returns. If no modal
        // widget is active, opened stays empty and the comparison fails.
        QTimer::singleShot(0, this, [&opened] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        entry->trigger();
        QCOMPARE(opened, dialogClass);
    }

    void copyCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("expected");
        // Rows 1 and 3 are "two" and "four" in the list that copyCommands fills.
        const QList<int> twoAndFour { 1, 3 };
        // Copy Selected writes each selected row as From, a tab and To, with CRLF after each row.
        QTest::newRow("selected") << QStringLiteral("copySelectedAction") << twoAndFour
                                  << QStringLiteral("two\tdos\r\nfour\tcuatro\r\n");
        QTest::newRow("left") << QStringLiteral("copyLeftSideAction") << twoAndFour
                              << QStringLiteral("two\r\nfour\r\n");
        QTest::newRow("right") << QStringLiteral("copyRightSideAction") << twoAndFour
                               << QStringLiteral("dos\r\ncuatro\r\n");
        // Row 4, "five", has an empty To, so copying its right side gives only the line ending.
        QTest::newRow("right of an empty To")
            << QStringLiteral("copyRightSideAction") << QList<int> { 4 } << QStringLiteral("\r\n");
        // With nothing selected, the result is an empty string. It still counts as a clipboard
        // write, and it replaces the earlier text.
        QTest::newRow("nothing selected")
            << QStringLiteral("copySelectedAction") << QList<int> {} << QString();
        // Copy All ignores the selection of row 2 and writes all five rows. The last row ends in a
        // tab, because its To is empty.
        QTest::newRow("all") << QStringLiteral("copyAllAction") << QList<int> { 2 }
                             << QStringLiteral(
                                    "one\tuno\r\ntwo\tdos\r\nthree\ttres\r\nfour\tcuatro\r\nfive\t\r\n");
    }

    void copyCommands()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, selected);
        QFETCH(QString, expected);
        TestFolders folders;
        FakeDesktop desktop;
        // The clipboard starts with other text, so an empty result can be seen replacing it.
        desktop.clipboard = QStringLiteral("earlier text");
        MainWindow form(folders.paths());
        fill(form.lineList(u"argos"),
            { { QStringLiteral("one"), QStringLiteral("uno") },
                { QStringLiteral("two"), QStringLiteral("dos") },
                { QStringLiteral("three"), QStringLiteral("tres") },
                { QStringLiteral("four"), QStringLiteral("cuatro") },
                { QStringLiteral("five"), QString() } });
        selectRows(form.lineView(u"argos"), selected);
        action(&form, command.toLatin1().constData())->trigger();
        // Each command writes to the clipboard exactly once, even when its result is empty.
        QCOMPARE(desktop.clipboardWrites, 1);
        QCOMPARE(desktop.clipboard, expected);
    }

    void copyAllOfAnEmptyListEmptiesTheClipboard()
    {
        TestFolders folders;
        FakeDesktop desktop;
        desktop.clipboard = QStringLiteral("earlier text");
        MainWindow form(folders.paths());
        // On a list with no rows, Copy All still overwrites the clipboard, and leaves it empty.
        action(&form, "copyAllAction")->trigger();
        QCOMPARE(desktop.clipboard, QString());
    }

    void deleteWorksOnTheActiveListOnly()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        // The argos tab is made current, so the delete commands act on its list.
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(0);
        fill(form.lineList(u"argos"),
            { { QStringLiteral("a"), {} }, { QStringLiteral("b"), {} }, { QStringLiteral("c"), {} },
                { QStringLiteral("d"), {} } });
        fill(form.lineList(u"azure"), { { QStringLiteral("x"), {} } });
        form.setWindowTitle(QStringLiteral("f.srt - TALVEXA - Lumacue"));
        // Rows 3 and 0 are given out of order. Deleting them removes "d" and "a" and leaves "b"
        // then "c".
        selectRows(form.lineView(u"argos"), { 3, 0 });
        action(&form, "deleteSelectedAction")->trigger();
        QCOMPARE(form.lineList(u"argos")->count(), 2);
        QCOMPARE(form.lineList(u"argos")->from(0), QStringLiteral("b"));
        QCOMPARE(form.lineList(u"argos")->from(1), QStringLiteral("c"));
        // The azure list, on a tab that is not current, keeps its line.
        QCOMPARE(form.lineList(u"azure")->count(), 1);

        // Delete with nothing selected changes nothing.
        form.lineView(u"argos")->selectionModel()->clearSelection();
        action(&form, "deleteSelectedAction")->trigger();
        QCOMPARE(form.lineList(u"argos")->count(), 2);

        // The title is rebuilt from the window's own state. It no longer names the file that was
        // set by hand, and it carries the unsaved-change mark.
        QCOMPARE(form.windowTitle(), QStringLiteral("*TALVEXA - Lumacue")); // an unsaved change

        action(&form, "deleteAllAction")->trigger();
        QCOMPARE(form.lineList(u"argos")->count(), 0);
        QCOMPARE(form.lineList(u"azure")->count(), 1);
        // After Delete All leaves the list empty, the change mark is gone.
        QCOMPARE(form.windowTitle(), QStringLiteral("TALVEXA - Lumacue")); // nothing left to save
    }

    void deleteKeyDeletesTheSelection()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form.lineList(u"argos"), { { QStringLiteral("a"), {} }, { QStringLiteral("b"), {} } });
        QTableView *view = form.lineView(u"argos");
        // The view is shown and given focus, so that the key presses reach it.
        view->setFocus();
        selectRows(view, { 1 });
        // Delete removes the selected row 1, which leaves one row.
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(form.lineList(u"argos")->count(), 1);
        // Ctrl+A then selects every remaining row, which here is the single one left.
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    }

    void editDialogWritesIntoTheCurrentPair()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
        // The azure tab, index 1, is made current, so Edit acts on the azure list.
        tabs->setCurrentIndex(1);
        LineListModel *azure = form.lineList(u"azure");
        fill(azure,
            { { QStringLiteral("a"), QStringLiteral("1") }, { QStringLiteral("b"), QStringLiteral("2") },
                { QStringLiteral("c"), QStringLiteral("3") }, { QStringLiteral("d"), QStringLiteral("4") } });
        QTableView *view = form.lineView(u"azure");
        selectRows(view, { 3, 1, 2 });

        // Nothing selected: Edit does nothing.
        action(&form, "editAction")->trigger();
        // Edit opens exactly one dialog, and it is a child of the window.
        auto dialogs = form.findChildren<EditLineDialog *>();
        QCOMPARE(dialogs.size(), 1);
        EditLineDialog *dialog = dialogs.first();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit"));
        QVERIFY(!dialog->isModal());
        // The dialog is non-modal, so the list can still change while it is open. Its size is
        // fixed at 496 by 160.
        QCOMPARE(dialog->size(), QSize(496, 160));
        // The labels carry an '&' mnemonic followed by the azure pickers' captions.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fromLabel"))->text(),
            QStringLiteral("&English [en]"));
        QCOMPARE(
            dialog->findChild<QLabel *>(QStringLiteral("toLabel"))->text(), QStringLiteral("&Japanese [ja]"));
        auto *fromEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fromEdit"));
        auto *toEdit = dialog->findChild<QLineEdit *>(QStringLiteral("toEdit"));
        QCOMPARE(fromEdit->text(), QStringLiteral("b")); // the first selected in list order
        QCOMPARE(toEdit->text(), QStringLiteral("2"));

        // The selection moves while the dialog is open: OK writes into the new current pair.
        toEdit->setText(QStringLiteral(" new "));
        selectRows(view, { 0 });
        // Switching to another tab does not redirect the dialog to that tab's list.
        tabs->setCurrentIndex(0); // the dialog keeps its own list
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        // OK writes both fields into row 0, which is now the current pair. Row 0's From "a"
        // becomes the dialog's "b", and row 1 keeps its "2".
        QCOMPARE(azure->from(0), QStringLiteral("b"));
        QCOMPARE(azure->to(0), QStringLiteral(" new "));
        QCOMPARE(azure->to(1), QStringLiteral("2"));
        // The dialog is removed from the window's children only after the click returns, so this
        // is polled.
        QTRY_VERIFY(form.findChildren<EditLineDialog *>().isEmpty()); // closed and destroyed
    }

    void editDialogWithoutSelectionStaysOpen()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        LineListModel *argos = form.lineList(u"argos");
        fill(argos, { { QStringLiteral("a"), QStringLiteral("1") } });
        QTableView *view = form.lineView(u"argos");
        action(&form, "editAction")->trigger();
        // With no row selected, Edit opens no dialog at all.
        QVERIFY(form.findChildren<EditLineDialog *>().isEmpty()); // nothing selected, no dialog

        selectRows(view, { 0 });
        action(&form, "editAction")->trigger();
        EditLineDialog *dialog = form.findChild<EditLineDialog *>();
        QVERIFY(dialog);
        // The selection is cleared while the dialog is open. OK then has no pair to write into:
        // the dialog stays visible and the list keeps "1".
        view->selectionModel()->clearSelection();
        dialog->findChild<QLineEdit *>(QStringLiteral("toEdit"))->setText(QStringLiteral("x"));
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(argos->to(0), QStringLiteral("1"));
        // Escape closes and destroys the dialog without writing the edited "x".
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(form.findChildren<EditLineDialog *>().isEmpty());
        QCOMPARE(argos->to(0), QStringLiteral("1"));
    }

    void doubleClickEditsTheClickedList()
    {
        TestFolders folders;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The azure tab is made current. The double click must edit the list that was clicked, and
        // the labels show the azure captions.
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        fill(form.lineList(u"azure"),
            { { QStringLiteral("a"), QStringLiteral("1") }, { QStringLiteral("b"), QStringLiteral("2") } });
        QTableView *view = form.lineView(u"azure");
        const QRect cell = view->visualRect(view->model()->index(1, 0));
        // The single click makes row 1 current before the double click opens the dialog on it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        EditLineDialog *dialog = form.findChild<EditLineDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fromEdit"))->text(), QStringLiteral("b"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("fromLabel"))->text(),
            QStringLiteral("&English [en]"));
        dialog->close();
        QTRY_VERIFY(form.findChildren<EditLineDialog *>().isEmpty());

        // The empty area below the last row edits the current pair too.
        const QPoint below(cell.center().x(), view->viewport()->height() - 3);
        QVERIFY(!view->indexAt(below).isValid());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, below);
        dialog = form.findChild<EditLineDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fromEdit"))->text(), QStringLiteral("b"));
    }

    void droppedFilesLoadIntoTheActiveList()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // The azure tab is current, and the argos list holds a line, so it can be shown that the
        // drop leaves other tabs alone.
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        fill(form.lineList(u"argos"), { { QStringLiteral("argos keeps this"), {} } });
        QList<QUrl> urls;
        // Each file holds one cue whose text is the file's own name. The last file's extension is
        // upper case.
        for (const char *name : { "a.srt", "b.vtt", "movie.en.SRT" }) {
            const QString path = folders.root.filePath(QLatin1StringView(name));
            writeBytes(path, QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\n") + name + "\r\n");
            urls.append(QUrl::fromLocalFile(path));
        }
        QVERIFY(form.acceptDrops());
        // The files are handed straight to addDroppedFiles instead of through a drop event.
        form.addDroppedFiles(urls);
        LineListModel *azure = form.lineList(u"azure");
        // Each file replaces the list in turn. The last file's three lines (number, timing, text)
        // remain, and its text row is "movie.en.SRT".
        QCOMPARE(azure->count(), 3);
        QCOMPARE(azure->from(2), QStringLiteral("movie.en.SRT"));
        QCOMPARE(azure->to(2), QString());
        QCOMPARE(form.windowTitle(), QStringLiteral("movie.en.SRT - TALVEXA - Lumacue"));
        // The remembered extension keeps the dropped file's letter case.
        QCOMPARE(form.rememberedExtension(), QStringLiteral(".SRT"));
        QCOMPARE(form.lineList(u"argos")->from(0), QStringLiteral("argos keeps this"));
        QVERIFY(desktop.messages.isEmpty());
    }

    // A drop replaces the list as Load does: unsaved work is asked about
    // once for the whole drop, and Cancel keeps the list as it was.
    void dropAsksAboutUnsavedWork()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString first = folders.root.filePath(QStringLiteral("first.srt"));
        const QString second = folders.root.filePath(QStringLiteral("second.srt"));
        const QString third = folders.root.filePath(QStringLiteral("third.srt"));
        writeBytes(first, "kept\n");
        writeBytes(second, "second\n");
        writeBytes(third, "third\n");
        // The loaded line is given a translation, so the page holds unsaved work before the drop.
        QVERIFY(form.loadFile(first));
        EnginePage *page = form.activePage();
        form.applyEdit(page->model(), 0, QStringLiteral("kept"), QStringLiteral("behalten"));

        desktop.messageAnswers.enqueue(2); // Cancel
        form.addDroppedFiles({ QUrl::fromLocalFile(second), QUrl::fromLocalFile(third) });
        // One question is asked for the whole drop, and it names the file whose work would be
        // lost.
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY2(desktop.messages[0].text.contains(QStringLiteral("first.srt")),
            qPrintable(desktop.messages[0].text));
        QCOMPARE(page->model()->to(0), QStringLiteral("behalten"));
        // After Cancel, the translation is still there and the document still counts as modified.
        QVERIFY(page->document()->isModified());

        desktop.messageAnswers.enqueue(1); // Discard
        form.addDroppedFiles({ QUrl::fromLocalFile(second), QUrl::fromLocalFile(third) });
        QCOMPARE(desktop.messages.size(), 2); // once for the drop, not once a file
        // After Discard, the files load in order. The third one loads last, and its line is what
        // remains, unmodified.
        QCOMPARE(page->model()->from(0), QStringLiteral("third"));
        QVERIFY(!page->document()->isModified());
    }

    void failedDropKeepsListAndTitleAndEndsTheDrop()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString good = folders.root.filePath(QStringLiteral("good.srt"));
        const QString later = folders.root.filePath(QStringLiteral("later.srt"));
        writeBytes(good, "kept\n");
        writeBytes(later, "never loaded\n");
        form.loadFile(good);
        const QString missing = folders.root.filePath(QStringLiteral("missing.vtt"));
        // The missing file comes first, so the drop stops at it and "later.srt" is never loaded.
        form.addDroppedFiles({ QUrl::fromLocalFile(missing), QUrl::fromLocalFile(later) });
        // A single critical message names the missing path.
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Critical);
        QVERIFY2(desktop.messages[0].text.contains(missing), qPrintable(desktop.messages[0].text));
        // The list and the title still show "good.srt".
        QCOMPARE(form.lineList(u"argos")->count(), 1);
        QCOMPARE(form.lineList(u"argos")->from(0), QStringLiteral("kept"));
        QCOMPARE(form.windowTitle(), QStringLiteral("good.srt - TALVEXA - Lumacue"));
        // The failed file's type is what Save offers next.
        QCOMPARE(form.rememberedExtension(), QStringLiteral(".vtt"));
    }

    // Save writes each cue fitted to the target's reading profile (Japanese
    // here: 13 full-width characters a line); the rows stay as they were.
    void saveFitsTheCuesAndKeepsTheRows()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString source = folders.root.filePath(QStringLiteral("talk.srt"));
        // The list gets one row per file line: number, timing, "Hi", "there", blank, number,
        // timing, "Long", which makes 8 rows. Rows 2, 3 and 7 hold the cue texts.
        writeBytes(source,
            "1\r\n00:00:01,000 --> 00:00:04,000\r\nHi\r\nthere\r\n\r\n2\r\n00:00:05,000 --> "
            "00:00:08,000\r\nLong\r\n");
        desktop.fileAnswers.enqueue(source);
        action(&form, "loadAction")->trigger();
        LineListModel *list = form.lineList(u"argos");
        QCOMPARE(list->count(), 8);
        // Every To is first copied from its From, so that the numbers, timings and blank line are
        // written unchanged. Only the three text rows then get Japanese.
        for (int row = 0; row < list->count(); ++row)
            list->setTo(row, list->from(row));
        list->setTo(2, QStringLiteral("こんにちは"));
        list->setTo(3, QStringLiteral("そこ"));
        list->setTo(7, QStringLiteral("天気がいいので、公園に行きましょう。"));

        const QString target = folders.root.filePath(QStringLiteral("talk.ja.srt"));
        desktop.fileAnswers.enqueue(target);
        action(&form, "saveAction")->trigger();
        // The output starts with a UTF-8 byte order mark and uses CRLF. Cue 1's "こんにちは" and "そこ"
        // total 7 characters, which fits on one line of 13, so they are joined. Cue 2's 18
        // characters exceed 13, so the text is split after the comma into lines of 8 and 10.
        QCOMPARE(readBytes(target),
            QByteArray("\xEF\xBB\xBF"
                       "1\r\n00:00:01,000 --> 00:00:04,000\r\nこんにちはそこ\r\n\r\n"
                       "2\r\n00:00:05,000 --> 00:00:08,000\r\n天気がいいので、\r\n公園に行きましょう。\r\n"));
        // Fitting the cues happens only in the written file: the list keeps its 8 rows and
        // separate lines.
        QCOMPARE(list->count(), 8);
        QCOMPARE(list->to(2), QStringLiteral("こんにちは"));
        QCOMPARE(list->to(3), QStringLiteral("そこ"));

        // A plain text file is written line for line.
        const QString text = folders.root.filePath(QStringLiteral("talk.ja.txt"));
        desktop.fileAnswers.enqueue(text);
        action(&form, "saveAction")->trigger();
        // Saved as a .txt file, the two translated rows stay on separate lines.
        QVERIFY(readBytes(text).contains("こんにちは\r\nそこ\r\n"));
    }

    // Beside each translated cue's first line the list says how fast it
    // reads; one faster than the target's profile allows says so in words
    // too, for a screen reader, and in its tooltip. The figures follow the
    // list's changes.
    void cuesShowHowFastTheyRead()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString source = folders.root.filePath(QStringLiteral("talk.srt"));
        // Cue 1 runs 2 seconds with "Hi there". Cue 2 runs 1 second, with two text lines on rows 6
        // and 7, so calm is row 2 and fast is row 6.
        writeBytes(source,
            "1\r\n00:00:01,000 --> 00:00:03,000\r\nHi there\r\n\r\n2\r\n00:00:04,000 --> "
            "00:00:05,000\r\nFar too much to read\r\nin one second\r\n");
        desktop.fileAnswers.enqueue(source);
        action(&form, "loadAction")->trigger();
        LineListModel *list = form.lineList(u"argos");
        QCOMPARE(list->count(), 8);
        const QModelIndex calm = list->index(2, LineListModel::ToColumn);
        const QModelIndex fast = list->index(6, LineListModel::ToColumn);
        // Nothing translated: nothing to say.
        QVERIFY(!list->data(fast, LineListModel::CueReadingRole).isValid());

        // Copying each From into its To counts as translating every row.
        for (int row = 0; row < list->count(); ++row)
            list->setTo(row, list->from(row));
        // Argos translates into Japanese here: at most 4 characters a second.
        QTRY_COMPARE(list->data(calm, LineListModel::CueReadingRole).toString(), QStringLiteral("4 cps"));
        QVERIFY(!list->data(calm, LineListModel::CueTooFastRole).toBool());
        QCOMPARE(list->data(calm, Qt::AccessibleDescriptionRole).toString(),
            QStringLiteral("Reads at 4 characters a second"));
        // The fast cue's two lines, 20 and 13 characters, make 33 characters in one second, which
        // is over the limit of 4.
        QCOMPARE(list->data(fast, LineListModel::CueReadingRole).toString(), QStringLiteral("33 cps"));
        QVERIFY(list->data(fast, LineListModel::CueTooFastRole).toBool());
        QCOMPARE(list->data(fast, Qt::AccessibleDescriptionRole).toString(),
            QStringLiteral("Reads too fast: 33 characters a second, at most 4"));
        // The tooltip shows the row's text, then the warning on a new line.
        QCOMPARE(list->data(fast, Qt::ToolTipRole).toString(),
            QStringLiteral("Far too much to read\nReads too fast: 33 characters a second, at most 4"));
        // Only a cue's first line carries it; the source column never does.
        QVERIFY(!list->data(list->index(7, LineListModel::ToColumn), LineListModel::CueReadingRole).isValid());
        QVERIFY(!list->data(list->index(6, LineListModel::FromColumn), LineListModel::CueReadingRole).isValid());
        // Grabbing the view renders it with the figures and must give a non-null image.
        QVERIFY(!form.lineView(u"argos")->grab().isNull()); // drawn beside the text

        list->setTo(6, QStringLiteral("Ok"));
        list->setTo(7, QString());
        // "Ok" with an empty second line is 2 characters in one second, within the limit, so the
        // warning clears once the update lands.
        QTRY_VERIFY(!list->data(fast, LineListModel::CueTooFastRole).toBool());
        QCOMPARE(list->data(fast, LineListModel::CueReadingRole).toString(), QStringLiteral("2 cps"));
    }

    // File > Save Both Languages writes a copy to read in two languages;
    // the list's own Save still starts at the translation's name.
    void saveBothLanguagesWritesACopy()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        const QString source = folders.root.filePath(QStringLiteral("talk.en.srt"));
        // One cue gives three rows: number, timing and "Hi there".
        writeBytes(source, "1\r\n00:00:01,000 --> 00:00:04,000\r\nHi there\r\n");
        desktop.fileAnswers.enqueue(source);
        action(&form, "loadAction")->trigger();
        LineListModel *list = form.lineList(u"argos");
        for (int row = 0; row < list->count(); ++row)
            list->setTo(row, list->from(row));
        list->setTo(2, QStringLiteral("Hallo"));

        const QString both = folders.root.filePath(QStringLiteral("talk.both.srt"));
        desktop.fileAnswers.enqueue(both);
        action(&form, "saveBothLanguagesAction")->trigger();
        // The last file dialog the window asked for was titled Save Both Languages.
        QCOMPARE(desktop.dialogs.constLast().dialog.title, QStringLiteral("Save Both Languages"));
        // Each cue is written with the translation first, then the source line in italic tags,
        // after a UTF-8 byte order mark and with CRLF endings.
        QCOMPARE(readBytes(both),
            QByteArray("\xEF\xBB\xBF"
                       "1\r\n00:00:01,000 --> 00:00:04,000\r\nHallo\r\n<i>Hi there</i>\r\n"));
        // Writing the copy leaves the list's rows and translation as they were.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->to(2), QStringLiteral("Hallo"));

        // An empty answer cancels the file dialog.
        desktop.fileAnswers.enqueue(QString()); // cancelled
        action(&form, "saveAction")->trigger();
        // Save's dialog does not start at the both-languages path, and it still offers a .srt
        // name.
        QVERIFY2(desktop.dialogs.constLast().dialog.directory != both,
            qPrintable(desktop.dialogs.constLast().dialog.directory));
        QVERIFY2(desktop.dialogs.constLast().dialog.directory.endsWith(QStringLiteral(".srt")),
            qPrintable(desktop.dialogs.constLast().dialog.directory));
    }

    // Another file starts at its first line, where the previous file was
    // scrolled to its end; so does the file taken over on another tab.
    void aLoadedFileOpensAtItsTop()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QByteArray lines;
        // 500 lines are enough to give the list a vertical scroll range.
        for (int i = 0; i < 500; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        const QString first = folders.root.filePath(QStringLiteral("first.txt"));
        const QString second = folders.root.filePath(QStringLiteral("second.txt"));
        writeBytes(first, lines);
        writeBytes(second, lines);
        QVERIFY(form.loadFile(first));
        QScrollBar *scroll = form.lineView(u"argos")->verticalScrollBar();
        // The scroll range appears only once the list has laid itself out after the load, so it is
        // polled.
        QTRY_VERIFY(scroll->maximum() > 0); // the list lays itself out after the load
        scroll->setValue(scroll->maximum());
        QVERIFY(scroll->value() > 0);

        QVERIFY(form.loadFile(second));
        QTRY_VERIFY(scroll->maximum() > 0);
        // Loading another file brings the list back to its first line.
        QCOMPARE(scroll->value(), 0);

        QScrollBar *azureScroll = form.lineView(u"azure")->verticalScrollBar();
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(1);
        // The azure tab is current, so this load goes into the azure list, which is then scrolled
        // to its end.
        QVERIFY(form.loadFile(first));
        QTRY_VERIFY(azureScroll->maximum() > 0);
        azureScroll->setValue(azureScroll->maximum());
        QVERIFY(azureScroll->value() > 0);
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(0);
        // Back on the argos tab, the file is pushed to the other tabs, and this resets the azure
        // list to its top.
        action(&form, "useFileOnOtherTabsAction")->trigger();
        QCOMPARE(azureScroll->value(), 0);
    }

    void loadAndSaveThroughTheDialogs()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());

        // Cancel changes nothing, not even the remembered extension.
        action(&form, "loadAction")->trigger();
        QCOMPARE(desktop.dialogs.size(), 1);
        QVERIFY(!desktop.dialogs[0].save);
        // The load dialog proposes the "txt" suffix, and its filter starts with the subtitle and
        // video types.
        QCOMPARE(desktop.dialogs[0].dialog.defaultSuffix, QStringLiteral("txt"));
        QVERIFY(desktop.dialogs[0].dialog.filter.startsWith(
            QStringLiteral("Subtitle or Video File (*.srt;*.vtt;*.ass;*.ssa;*.txt;*.mkv;")));
        // A cancelled load leaves the remembered extension empty.
        QCOMPARE(form.rememberedExtension(), QString());

        const QString source = folders.root.filePath(QStringLiteral("talk.vtt"));
        // The file starts with a byte order mark, which does not show in the first row. Its four
        // rows are WEBVTT, a blank line, the timing and "Hi".
        writeBytes(source, "\xEF\xBB\xBFWEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nHi\r\n");
        desktop.fileAnswers.enqueue(source);
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("loadButton")), Qt::LeftButton);
        LineListModel *list = form.lineList(u"argos");
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->from(0), QStringLiteral("WEBVTT"));
        // Row 1, the blank line, keeps an empty To and is written as an empty line.
        list->setTo(0, QStringLiteral("WEBVTT"));
        list->setTo(2, QStringLiteral("00:01.000 --> 00:02.000"));
        list->setTo(3, QStringLiteral("Merhaba"));

        const QString target = folders.root.filePath(QStringLiteral("talk.tr.vtt"));
        desktop.fileAnswers.enqueue(target);
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        const FakeDesktop::Dialog &save = desktop.dialogs.last();
        QVERIFY(save.save);
        // Beside the source, named after it with the target language.
        QCOMPARE(save.dialog.directory, folders.root.filePath(QStringLiteral("talk.ja.vtt")));
        QCOMPARE(save.dialog.filter, QStringLiteral("VTT File|*.vtt"));
        QCOMPARE(save.dialog.defaultSuffix, QStringLiteral("vtt"));
        // The saved file keeps the byte order mark and the source's layout, with the translation
        // in place of "Hi".
        QCOMPARE(readBytes(target),
            QByteArray("\xEF\xBB\xBFWEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nMerhaba\r\n"));
        // Saving does not rename the window: the title still names the loaded file.
        QCOMPARE(form.windowTitle(), QStringLiteral("talk.vtt - TALVEXA - Lumacue"));

        // The next save starts at the path chosen before.
        action(&form, "saveAction")->trigger();
        QCOMPARE(desktop.dialogs.last().dialog.directory, target);

        // A file that cannot be read reaches the standard error box; nothing changes.
        desktop.fileAnswers.enqueue(folders.root.filePath(QStringLiteral("gone.srt")));
        QTest::mouseClick(form.findChild<QToolButton *>(QStringLiteral("loadButton")), Qt::LeftButton);
        QCOMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages[0].icon, Desktop::Icon::Critical);
        QCOMPARE(desktop.messages[0].caption, QStringLiteral("Lumacue"));
        QVERIFY2(desktop.messages[0].text.contains(QStringLiteral("gone.srt")),
            qPrintable(desktop.messages[0].text));
        // The error text names the missing file and ends with a period.
        QVERIFY(desktop.messages[0].text.endsWith(QLatin1Char('.')));
        QCOMPARE(list->count(), 4);
        QCOMPARE(form.windowTitle(), QStringLiteral("talk.vtt - TALVEXA - Lumacue"));
        // After the failure, no override cursor is left set on the application.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // An empty file empties the list and still names itself in the title.
        const QString empty = folders.root.filePath(QStringLiteral("empty.txt"));
        writeBytes(empty, QByteArray());
        desktop.fileAnswers.enqueue(empty);
        action(&form, "loadAction")->trigger();
        QCOMPARE(list->count(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("empty.txt - TALVEXA - Lumacue"));
    }

    void settingsWriteFailureIsShownAndTheTextKept()
    {
        TestFolders folders;
        FakeDesktop desktop;
        MainWindow form(folders.paths());
        // Make settings.ini impossible to write, even for root: a folder in its place.
        QDir().mkpath(folders.programFolder + QStringLiteral("settings.ini"));
        auto *region = form.findChild<QLineEdit *>(QStringLiteral("regionEdit"));
        // The failed write does not undo the typed text. The box appears only once the delayed
        // write runs, so the count is polled.
        region->setText(QStringLiteral("northeurope"));
        QCOMPARE(region->text(), QStringLiteral("northeurope"));
        QTRY_COMPARE(desktop.messages.size(), 1);
        QCOMPARE(desktop.messages.first().caption, QStringLiteral("Lumacue"));
        QCOMPARE(desktop.messages.first().icon, Desktop::Icon::Critical);
        // The message names the full settings path, which is the program folder followed by
        // settings.ini.
        QCOMPARE(desktop.messages.first().text,
            QStringLiteral("Unable to write to %1settings.ini.").arg(folders.programFolder));
    }

    // A settings.ini that cannot be read leaves the defaults; the status bar
    // says so once when the window starts, and nothing replaces the file.
    void unusableSettingsFileIsSaidOnceAndKept_data()
    {
        QTest::addColumn<QString>("kind");
        // An empty reason marks the case in which the file is read as usual.
        QTest::addColumn<QString>("reason"); // empty: read as usual
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("It is not a regular file.");
        // The padded file is 27 bytes of settings plus a ';' line of 1024 × 1024 'x' characters
        // and CRLF, 1048606 bytes in all. That is just over the limit of 1 MB, and it is reported
        // as 1.0 MB.
        QTest::newRow("over 1 MB") << QStringLiteral("over")
                                   << QStringLiteral("At 1.0 MB it is too large for a settings file "
                                                     "(the limit is 1 MB).");
        QTest::newRow("usable") << QStringLiteral("usable") << QString();
    }

    void unusableSettingsFileIsSaidOnceAndKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestFolders folders;
        FakeDesktop desktop;
        const QString path = folders.programFolder + QStringLiteral("settings.ini");
        QByteArray bytes = "[Settings]\r\nRegion=stored\r\n";
        if (kind == u"fifo") {
            // mkfifo puts a named pipe at the settings path. It exists, but it is not a regular
            // file.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            if (kind == u"over")
                bytes += ';' + QByteArray(1024 * 1024, 'x') + "\r\n";
            writeBytes(path, bytes);
        }

        MainWindow form(folders.paths());
        auto *status = form.findChild<QLabel *>(QStringLiteral("progressLabel"));
        auto *note = form.findChild<QLabel *>(QStringLiteral("argosSettingsNote"));
        auto *region = form.findChild<QLineEdit *>(QStringLiteral("regionEdit"));
        QVERIFY(status && note && region);
        // The usable file leaves the status label empty and loads its stored region.
        if (reason.isEmpty()) {
            QCOMPARE(status->text(), QString());
            QCOMPARE(region->text(), QStringLiteral("stored"));
            return;
        }
        // The status line gives the path and the reason, and adds that the defaults are used. The
        // region therefore shows the default.
        const QString problem = QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason);
        QCOMPARE(status->text(), problem + QStringLiteral(" The default settings are used."));
        QCOMPARE(region->text(), QStringLiteral("eastus"));
        // The argos settings note states that settings cannot be saved, with the same path and
        // reason, and that the file is left alone.
        QCOMPARE(note->text(),
            QStringLiteral("Settings cannot be saved: Unable to write to %1. %2 It is left as it is.")
                .arg(path, reason));

        // Changing a field and closing the window makes the write attempt. The pipe is still there
        // and still not a regular file, and the oversized file keeps its exact bytes.
        region->setText(QStringLiteral("northeurope"));
        form.close();
        if (kind == u"fifo")
            QVERIFY(!QFileInfo(path).isFile() && QFileInfo::exists(path));
        else
            QCOMPARE(readBytes(path), bytes);
        // The failed change is told once in a box, as any settings failure.
        QCOMPARE(desktop.messages.size(), 1);
    }
};

LUMACUE_WINDOW_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
