// The main window's menu bar and the line lists' pop-up menu.
#include "app/mainmenus.h"

#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "desktop/desktop.h"
#include "i18n/textlookup.h"
#include "memory/translationmemory.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QUndoGroup>

MainMenus::MainMenus(MainWindow &window, QUndoGroup *undoGroup)
    : m_window(window)
{
    // The list's commands first: the Edit menu shows the same actions.
    buildListMenu();
    // buildMenuBar puts m_copySelected, m_deleteSelected and m_selectAll into the Edit menu, and
    // buildListMenu creates them; in the other order, null actions would be added.
    buildMenuBar(undoGroup);
}

MainMenus::~MainMenus() = default;

// Creates the action in menu, named through objectName. An empty shortcut sets none, and a null
// command leaves the action unconnected for the caller to wire. The slot is connected with the
// window as context, so the connection ends with the window.
QAction *MainMenus::addCommand(
    QMenu *menu, const QString &name, const QString &text, Command command, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (command)
        QObject::connect(action, &QAction::triggered, &m_window, command);
    return action;
}

void MainMenus::buildMenuBar(QUndoGroup *undoGroup)
{
    QMenuBar *bar = m_window.menuBar();
    QMenu *file = bar->addMenu(TextLookup::text(QStringLiteral("&File")));
    file->setObjectName(QStringLiteral("fileMenu"));
    // m_new is kept so setRunning can disable it during a run.
    m_new = addCommand(file, QStringLiteral("newAction"), TextLookup::text(QStringLiteral("&New")),
        &MainWindow::newList, QKeySequence::New);
    addCommand(file, QStringLiteral("loadAction"), TextLookup::text(QStringLiteral("&Load...")),
        &MainWindow::openFile, QKeySequence::Open);
    addCommand(file, QStringLiteral("saveAction"), TextLookup::text(QStringLiteral("&Save...")),
        &MainWindow::saveFile, QKeySequence::Save);
    addCommand(file, QStringLiteral("saveBothLanguagesAction"),
        TextLookup::text(QStringLiteral("Save &Both Languages...")), &MainWindow::saveBothLanguages);
    // Kept for setRunning, which disables it while a run owns the list.
    m_useFileOnOtherTabs = addCommand(file, QStringLiteral("useFileOnOtherTabsAction"),
        TextLookup::text(QStringLiteral("&Use this file on the other tabs")),
        &MainWindow::useFileOnOtherTabs);
    file->addSeparator();
    addCommand(file, QStringLiteral("exitAction"), TextLookup::text(QStringLiteral("E&xit")),
        &MainWindow::exitProgram, QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Undo and Redo work on the list of the active tab; each list keeps its own history.
    QMenu *edit = bar->addMenu(TextLookup::text(QStringLiteral("&Edit")));
    edit->setObjectName(QStringLiteral("editMenu"));
    // The group's actions follow its active stack, enabling, disabling and relabelling themselves
    // as the active tab's history changes.
    QAction *undo = undoGroup->createUndoAction(&m_window, TextLookup::text(QStringLiteral("&Undo")));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction *redo = undoGroup->createRedoAction(&m_window, TextLookup::text(QStringLiteral("&Redo")));
    redo->setObjectName(QStringLiteral("redoAction"));
    // Both common keys, each once: a key listed twice is ambiguous to Qt
    // and then does nothing.
    redo->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    edit->addAction(redo);
    edit->addSeparator();
    // The list's own actions, not copies: one key bound twice would be
    // ambiguous to Qt and do nothing.
    edit->addAction(m_copySelected);
    edit->addAction(m_deleteSelected);
    edit->addAction(m_selectAll);

    QMenu *translation = bar->addMenu(TextLookup::text(QStringLiteral("&Translation")));
    translation->setObjectName(QStringLiteral("translationMenu"));
    // Settings is checkable and gets no command here; m_settings keeps it for wiring elsewhere.
    m_settings = addCommand(translation, QStringLiteral("settingsAction"),
        TextLookup::text(QStringLiteral("&Settings")), nullptr);
    m_settings->setCheckable(true);
    translation->addSeparator();
    // Escape stops a run; the action is shown only while setRunning reports a run.
    m_stop = addCommand(translation, QStringLiteral("stopAction"), TextLookup::text(QStringLiteral("St&op")),
        &MainWindow::stopRun, QKeySequence(Qt::Key_Escape));
    m_stop->setVisible(false);
    // F5 translates the active list; setRunning disables it during a run.
    m_translate = addCommand(translation, QStringLiteral("translateAction"),
        TextLookup::text(QStringLiteral("&Translate")), &MainWindow::translateList, QKeySequence(Qt::Key_F5));
    m_translateEmpty = addCommand(translation, QStringLiteral("translateEmptyLinesAction"),
        TextLookup::text(QStringLiteral("Translate E&mpty Lines")), &MainWindow::translateEmptyLines);
    translation->addSeparator();
    buildMemoryMenu(translation);

    QMenu *help = bar->addMenu(TextLookup::text(QStringLiteral("&Help")));
    help->setObjectName(QStringLiteral("helpMenu"));
    addCommand(help, QStringLiteral("onlineHelpAction"), TextLookup::text(QStringLiteral("Online &Help")),
        &MainWindow::openOnlineHelp, QKeySequence(Qt::Key_F1));
    help->addSeparator();
    // Shown checked and disabled: the state is visible but cannot be changed from this menu.
    m_updateNotifications = addCommand(help, QStringLiteral("updateNotificationsAction"),
        TextLookup::text(QStringLiteral("&Update Notifications")), nullptr);
    m_updateNotifications->setCheckable(true);
    m_updateNotifications->setChecked(true);
    m_updateNotifications->setEnabled(false);
    help->addSeparator();
    addCommand(help, QStringLiteral("sendFeedbackAction"),
        TextLookup::text(QStringLiteral("Send &Feedback...")), &MainWindow::showFeedback);
    addCommand(help, QStringLiteral("aboutAction"), TextLookup::text(QStringLiteral("&About...")),
        &MainWindow::showAbout);
}

void MainMenus::buildMemoryMenu(QMenu *translation)
{
    m_memoryMenu = translation->addMenu(TextLookup::text(QStringLiteral("Memor&y")));
    m_memoryMenu->setObjectName(QStringLiteral("memoryMenu"));
    // The first entry is a disabled line used only as a label; refreshMemoryCounts rewrites its
    // text every time the menu opens.
    m_memoryCounts = m_memoryMenu->addAction(QString());
    m_memoryCounts->setObjectName(QStringLiteral("memoryCountsAction"));
    m_memoryCounts->setEnabled(false);
    m_memoryMenu->addSeparator();
    m_clearMemoryPair
        = m_memoryMenu->addAction(TextLookup::text(QStringLiteral("&Clear for the Current Languages...")));
    m_clearMemoryPair->setObjectName(QStringLiteral("clearMemoryPairAction"));
    m_clearMemoryAll = m_memoryMenu->addAction(TextLookup::text(QStringLiteral("Clear &All...")));
    m_clearMemoryAll->setObjectName(QStringLiteral("clearMemoryAllAction"));
    // Counts are read on each aboutToShow, so the line follows the active tab's language pair and
    // any clearing done since.
    QObject::connect(m_memoryMenu, &QMenu::aboutToShow, m_memoryMenu, [this] { refreshMemoryCounts(); });
    // Forgetting cannot be undone: the user says so first.
    const auto agreed = [this](const QString &question) {
        // True only when the answer index is 0, the Clear button; any other answer leaves the
        // memory untouched.
        return Desktop::instance().message(&m_window, Desktop::Icon::Question,
                   TextLookup::text(QStringLiteral("Translation Memory")), question,
                   { TextLookup::text(QStringLiteral("Clear")), TextLookup::text(QStringLiteral("Cancel")) })
            == 0;
    };
    QObject::connect(m_clearMemoryPair, &QAction::triggered, m_memoryMenu, [this, agreed] {
        // The pair is taken from the active tab at click time, and clearMemoryForCurrentPair reads
        // it again for the deletion.
        const auto [fromCode, toCode] = m_window.activePage()->codes();
        if (agreed(TextLookup::text(QStringLiteral("Forget every translation from %1 to %2?"))
                       .arg(fromCode, toCode)))
            clearMemoryForCurrentPair();
    });
    QObject::connect(m_clearMemoryAll, &QAction::triggered, m_memoryMenu, [this, agreed] {
        if (agreed(TextLookup::text(QStringLiteral("Forget every translation of the memory?"))))
            clearAllMemory();
    });
}

namespace {

// The memory beside settings.ini, opened for one command of the menu; a
// failure is shown and gives nothing.
std::unique_ptr<TranslationMemory> openWindowMemory(QWidget *parent)
{
    Result<std::unique_ptr<TranslationMemory>> memory
        = TranslationMemory::open(TranslationMemory::defaultPath());
    // On failure the warning is shown here and an empty pointer is returned; each caller tests the
    // pointer and does nothing more.
    if (!memory) {
        Desktop::instance().message(parent, Desktop::Icon::Warning,
            TextLookup::text(QStringLiteral("Translation Memory")), memory.error());
        return {};
    }
    // The memory is opened for this one command and closed when the caller's unique_ptr goes out
    // of scope.
    return std::move(memory).value();
}

} // namespace

void MainMenus::refreshMemoryCounts()
{
    const auto [fromCode, toCode] = m_window.activePage()->codes();
    const std::unique_ptr<TranslationMemory> memory = openWindowMemory(&m_window);
    // A failed open has already shown its warning; the Failure with empty text only routes the
    // count line to its "cannot be read" text.
    const Result<QList<MemoryCount>> counts = memory ? memory->counts() : Failure(QString());
    if (!counts) {
        m_memoryCounts->setText(TextLookup::text(QStringLiteral("The translation memory cannot be read")));
        return;
    }
    qint64 pairEntries = 0;
    qint64 allEntries = 0;
    // Entries are summed over every pair, and separately for the active pair. For example, counts
    // of en→de 120 and en→fr 30, with the active tab en→de, give "en to de: 120 entries (150 in
    // all)".
    for (const MemoryCount &count : *counts) {
        allEntries += count.entries;
        if (count.fromCode == fromCode && count.toCode == toCode)
            pairEntries += count.entries;
    }
    // The counts are formatted in the default locale, with its digit grouping.
    const QLocale locale;
    m_memoryCounts->setText(
        TextLookup::text(QStringLiteral("%1 to %2: %3 entries (%4 in all)"))
            .arg(fromCode, toCode, locale.toString(pairEntries), locale.toString(allEntries)));
}

void MainMenus::clearMemoryForCurrentPair()
{
    const auto [fromCode, toCode] = m_window.activePage()->codes();
    if (const std::unique_ptr<TranslationMemory> memory = openWindowMemory(&m_window)) {
        // The number of cleared entries is not used; only a failure is reported.
        if (const Result<qint64> cleared = memory->clearPair({ fromCode, toCode }); !cleared)
            showStandardErrorBox(cleared.error());
    }
}

void MainMenus::clearAllMemory()
{
    // If the open failed, openWindowMemory has already shown the warning, so nothing more happens.
    if (const std::unique_ptr<TranslationMemory> memory = openWindowMemory(&m_window)) {
        if (const Result<qint64> cleared = memory->clearAll(); !cleared)
            showStandardErrorBox(cleared.error());
    }
}

void MainMenus::buildListMenu()
{
    // The pop-up menu is parented to the window, so it lives as long as the window.
    m_listMenu = new QMenu(&m_window);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    addCommand(m_listMenu, QStringLiteral("translateSelectionAction"),
        TextLookup::text(QStringLiteral("&Translate")), &MainWindow::translateSelection);
    // This is a second action beside the Translation menu's one, and it calls the same window
    // slot.
    m_listTranslateEmpty = addCommand(m_listMenu, QStringLiteral("listTranslateEmptyLinesAction"),
        TextLookup::text(QStringLiteral("Translate E&mpty Lines")), &MainWindow::translateEmptyLines);
    m_listMenu->addSeparator();
    // m_edit is kept so setRunning can disable editing during a run.
    m_edit = addCommand(m_listMenu, QStringLiteral("editAction"), TextLookup::text(QStringLiteral("&Edit...")),
        &MainWindow::editCurrentPair);
    m_listMenu->addSeparator();
    // Ctrl+C here is widget-context (set below), so it fires only in widgets that hold the action
    // through addListShortcuts.
    m_copySelected = addCommand(m_listMenu, QStringLiteral("copySelectedAction"),
        TextLookup::text(QStringLiteral("&Copy Selected")), &MainWindow::copySelected, QKeySequence::Copy);
    addCommand(m_listMenu, QStringLiteral("copyLeftSideAction"),
        TextLookup::text(QStringLiteral("Copy (&Left Side)")), &MainWindow::copyLeftSide);
    addCommand(m_listMenu, QStringLiteral("copyRightSideAction"),
        TextLookup::text(QStringLiteral("Copy (&Right Side)")), &MainWindow::copyRightSide);
    addCommand(m_listMenu, QStringLiteral("copyAllAction"), TextLookup::text(QStringLiteral("C&opy All")),
        &MainWindow::copyAll);
    m_listMenu->addSeparator();
    // Delete is widget-context as well, so a text field's own Delete key is left alone.
    m_deleteSelected = addCommand(m_listMenu, QStringLiteral("deleteSelectedAction"),
        TextLookup::text(QStringLiteral("&Delete Selected")), &MainWindow::deleteSelected,
        QKeySequence::Delete);
    // m_deleteAll is kept for setRunning; it has no shortcut.
    m_deleteAll = addCommand(m_listMenu, QStringLiteral("deleteAllAction"),
        TextLookup::text(QStringLiteral("Delete &All")),
        &MainWindow::deleteAll);
    // Only in the Edit menu: the pop-up menu's Delete &All has its key.
    m_selectAll = new QAction(TextLookup::text(QStringLiteral("Select &All")), &m_window);
    m_selectAll->setObjectName(QStringLiteral("selectAllAction"));
    m_selectAll->setShortcut(QKeySequence::SelectAll);
    // Select All works on the active page's table view, whichever list holds the focus.
    QObject::connect(
        m_selectAll, &QAction::triggered, &m_window, [this] { m_window.activePage()->view()->selectAll(); });
    // The list keys work where the lists have the focus: a text field keeps
    // its own Ctrl+C and Delete, and a picker does not delete lines.
    for (QAction *action : { m_copySelected, m_deleteSelected, m_selectAll })
        action->setShortcutContext(Qt::WidgetShortcut);
}

// Each list view must be passed here; a view left out gets no Ctrl+C, Delete or Select All,
// because widget-context keys fire only where the action is held.
void MainMenus::addListShortcuts(QWidget *list) const
{
    // The same actions, added to the list: a widget-context key works while
    // any widget that holds its action has the focus, and Qt sees one
    // binding per key.
    for (QAction *action : { m_copySelected, m_deleteSelected, m_selectAll })
        list->addAction(action);
}

void MainMenus::setRunning(bool running)
{
    // Both translate commands and the file-sharing command are off while a run goes on, and on
    // again when it ends.
    m_translate->setEnabled(!running);
    m_translateEmpty->setEnabled(!running);
    m_useFileOnOtherTabs->setEnabled(!running);
    // The run owns its list until it ends: a change meanwhile would be taken
    // for a reload and end the run, and its step would wipe the redo history.
    for (QAction *change : { m_new, m_edit, m_deleteSelected, m_deleteAll })
        change->setEnabled(!running);
    // Stop is shown only while a run is going.
    m_stop->setVisible(running);
}
