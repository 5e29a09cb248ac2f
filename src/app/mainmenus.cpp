// The main window's menu bar and the line lists' pop-up menu.
#include "app/mainmenus.h"

#include "app/mainwindow.h"
#include "i18n/textlookup.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUndoGroup>

MainMenus::MainMenus(MainWindow &window, QUndoGroup *undoGroup)
    : m_window(window)
{
    buildMenuBar(undoGroup);
    buildListMenu();
}

MainMenus::~MainMenus() = default;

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
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    addCommand(
        file, QStringLiteral("newAction"), QStringLiteral("&New"), &MainWindow::newLists, QKeySequence::New);
    addCommand(file, QStringLiteral("loadAction"), QStringLiteral("&Load..."), &MainWindow::openFile,
        QKeySequence::Open);
    addCommand(file, QStringLiteral("saveAction"), QStringLiteral("&Save..."), &MainWindow::saveFile,
        QKeySequence::Save);
    file->addSeparator();
    addCommand(file, QStringLiteral("exitAction"), QStringLiteral("E&xit"), &MainWindow::exitProgram,
        QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Undo and Redo work on the list of the active tab; each list keeps its own history.
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    QAction *undo = undoGroup->createUndoAction(&m_window, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction *redo = undoGroup->createRedoAction(&m_window, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo });
    edit->addAction(redo);

    QMenu *translation = bar->addMenu(QStringLiteral("&Translation"));
    translation->setObjectName(QStringLiteral("translationMenu"));
    m_settings
        = addCommand(translation, QStringLiteral("settingsAction"), QStringLiteral("&Settings"), nullptr);
    m_settings->setCheckable(true);
    translation->addSeparator();
    m_stop = addCommand(translation, QStringLiteral("stopAction"), QStringLiteral("St&op"),
        &MainWindow::stopRun, QKeySequence(Qt::Key_Escape));
    m_stop->setVisible(false);
    m_translate = addCommand(translation, QStringLiteral("translateAction"), QStringLiteral("&Translate"),
        &MainWindow::translateList, QKeySequence(Qt::Key_F5));
    m_translateEmpty = addCommand(translation, QStringLiteral("translateEmptyLinesAction"),
        QStringLiteral("Translate E&mpty Lines"), &MainWindow::translateEmptyLines);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addCommand(help, QStringLiteral("onlineHelpAction"), QStringLiteral("Online &Help"),
        &MainWindow::openOnlineHelp, QKeySequence(Qt::Key_F1));
    help->addSeparator();
    m_updateNotifications = addCommand(
        help, QStringLiteral("updateNotificationsAction"), QStringLiteral("&Update Notifications"), nullptr);
    m_updateNotifications->setCheckable(true);
    m_updateNotifications->setChecked(true);
    m_updateNotifications->setEnabled(false);
    help->addSeparator();
    addCommand(help, QStringLiteral("sendFeedbackAction"), QStringLiteral("Send &Feedback..."),
        &MainWindow::showFeedback);
    addCommand(help, QStringLiteral("aboutAction"), QStringLiteral("&About..."), &MainWindow::showAbout);
}

void MainMenus::buildListMenu()
{
    m_listMenu = new QMenu(&m_window);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    addCommand(m_listMenu, QStringLiteral("translateSelectionAction"), QStringLiteral("&Translate"),
        &MainWindow::translateSelection);
    m_listTranslateEmpty = addCommand(m_listMenu, QStringLiteral("listTranslateEmptyLinesAction"),
        QStringLiteral("Translate E&mpty Lines"), &MainWindow::translateEmptyLines);
    m_listMenu->addSeparator();
    addCommand(
        m_listMenu, QStringLiteral("editAction"), QStringLiteral("&Edit..."), &MainWindow::editCurrentPair);
    m_listMenu->addSeparator();
    addCommand(m_listMenu, QStringLiteral("copySelectedAction"), QStringLiteral("&Copy Selected"),
        &MainWindow::copySelected, QKeySequence::Copy);
    addCommand(m_listMenu, QStringLiteral("copyLeftSideAction"), QStringLiteral("Copy (&Left Side)"),
        &MainWindow::copyLeftSide);
    addCommand(m_listMenu, QStringLiteral("copyRightSideAction"), QStringLiteral("Copy (&Right Side)"),
        &MainWindow::copyRightSide);
    addCommand(
        m_listMenu, QStringLiteral("copyAllAction"), QStringLiteral("C&opy All"), &MainWindow::copyAll);
    m_listMenu->addSeparator();
    addCommand(m_listMenu, QStringLiteral("deleteSelectedAction"), QStringLiteral("&Delete Selected"),
        &MainWindow::deleteSelected, QKeySequence::Delete);
    addCommand(
        m_listMenu, QStringLiteral("deleteAllAction"), QStringLiteral("Delete &All"), &MainWindow::deleteAll);
}

void MainMenus::addListShortcuts(QWidget *list) const
{
    for (QAction *action : m_listMenu->actions()) {
        if (action->shortcut().isEmpty())
            continue;
        auto *shortcutAction = new QAction(list);
        shortcutAction->setShortcut(action->shortcut());
        shortcutAction->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(shortcutAction, &QAction::triggered, action, &QAction::trigger);
        list->addAction(shortcutAction);
    }
}

void MainMenus::setRunning(bool running)
{
    m_translate->setEnabled(!running);
    m_translateEmpty->setEnabled(!running);
    m_stop->setVisible(running);
}

void MainMenus::translateNewerTexts()
{
    const QString emptyLines = TextLookup::text(QStringLiteral("Translate Empty Lines"));
    if (emptyLines == QStringLiteral("Translate Empty Lines"))
        return;
    m_translateEmpty->setText(emptyLines);
    m_listTranslateEmpty->setText(emptyLines);
}
