// The main window's menus: File, Edit, Translation and Help in the menu
// bar, and the pop-up menu of the line lists. Each entry runs one of the
// window's commands.
#pragma once

#include <QKeySequence>
#include <QString>

class MainWindow;
class QAction;
class QMenu;
class QUndoGroup;
class QWidget;

class MainMenus
{
    Q_DISABLE_COPY_MOVE(MainMenus)

public:
    // Undo and Redo work on the active stack of undoGroup.
    MainMenus(MainWindow &window, QUndoGroup *undoGroup);
    ~MainMenus();

    // Translation > Settings: checked while the settings panels show.
    QAction *settingsAction() const { return m_settings; }
    // Help > Update Notifications: the update check keeps its state.
    QAction *updateNotificationsAction() const { return m_updateNotifications; }
    QMenu *listMenu() const { return m_listMenu; }
    // Translation > Memory: its counts are read each time it opens.
    QMenu *memoryMenu() const { return m_memoryMenu; }
    // Asks the memory beside settings.ini for its counts, as the menu does
    // when it opens.
    void refreshMemoryCounts();
    // Translation > Memory's Clear entries, after the user agreed.
    void clearMemoryForCurrentPair();
    void clearAllMemory();

    // Copy, Delete and Select All work by key while list has the focus.
    void addListShortcuts(QWidget *list) const;
    // While a run goes, Stop replaces the commands that would start one,
    // and the commands that change a list wait for its end.
    void setRunning(bool running);

private:
    using Command = void (MainWindow::*)();
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text, Command command,
        const QKeySequence &shortcut = {});
    void buildMenuBar(QUndoGroup *undoGroup);
    void buildListMenu();
    void buildMemoryMenu(QMenu *translation);

    MainWindow &m_window;
    QAction *m_settings = nullptr;
    QMenu *m_memoryMenu = nullptr;
    QAction *m_memoryCounts = nullptr;
    QAction *m_clearMemoryPair = nullptr;
    QAction *m_clearMemoryAll = nullptr;
    QAction *m_translate = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_translateEmpty = nullptr;
    QAction *m_listTranslateEmpty = nullptr;
    QAction *m_updateNotifications = nullptr;
    QAction *m_copySelected = nullptr;
    QAction *m_new = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_deleteSelected = nullptr;
    QAction *m_deleteAll = nullptr;
    QAction *m_selectAll = nullptr; // Edit menu only
    QAction *m_useFileOnOtherTabs = nullptr;
    QMenu *m_listMenu = nullptr;
};
