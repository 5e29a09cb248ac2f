// The main window: a tab per registered engine, the menus, the toolbar,
// the status bar and the commands that belong to the shell.
#pragma once

#include "app/startuppaths.h"
#include "core/settings.h"
#include "subtitles/linecommands.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QStringView>
#include <QUrl>

#include <memory>

class EnginePage;
class LineListModel;
class TranslationRun;
class UpdateCheckController;
struct RunOutcome;
struct SettingsProblem;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class QTabWidget;
class QTableView;
class QTimer;
class QUndoGroup;

class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(const StartupPaths &paths, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Loads a subtitle file into the active line list; a failure is shown
    // in the standard error box and leaves the list as it was.
    bool loadFile(const QString &fileName);
    // Files dropped on the window, in order; the first that fails ends the drop.
    void addDroppedFiles(const QList<QUrl> &urls);

    // The tabs in order, one per registered engine; by engine id ("azure").
    const QList<EnginePage *> &pages() const { return m_pages; }
    EnginePage *page(QStringView engineId) const;
    EnginePage *activePage() const;
    LineListModel *lineList(QStringView engineId) const;
    QTableView *lineView(QStringView engineId) const;
    QComboBox *fromPicker(QStringView engineId) const;
    QComboBox *toPicker(QStringView engineId) const;
    QFrame *settingsPanel(QStringView engineId) const;
    // Unsaved changes: translated, edited or deleted lines since the list was
    // loaded or saved.
    bool isModified(QStringView engineId) const;
    // Rows of a list that are selected, in list order.
    QList<int> selectedRows(QStringView engineId) const;

    Settings &settings() { return *m_settings; }
    const QString &rememberedExtension() const { return m_rememberedExtension; }

    // Commands.
    void newLists();
    void openFile();
    void saveFile();
    void exitProgram();
    void toggleSettings();
    void openOnlineHelp();
    void showAbout();
    void showFeedback();
    void editCurrentPair();
    void deleteSelected();
    void deleteAll();
    void copySelected();
    void copyLeftSide();
    void copyRightSide();
    void copyAll();
    // Writes an accepted edit into its list as one undo step.
    void applyEdit(LineListModel *list, int row, const QString &from, const QString &to);

    // Translation commands: each starts a run of the active tab's engine.
    void translateList(); // the Translate button and F5: the whole list
    void translateEmptyLines();
    void translateSelection(); // the pop-up menu's Translate
    void stopRun();

    QLabel *statusPanel(int index) const { return index == 0 ? m_statusSent : m_statusProgress; }
    QString helpAddress() const;
    TranslationRun *translationRun() const { return m_run; }
    UpdateCheckController *updateCheck() const { return m_updateCheck; }
    // The program ends when the running translation has stopped.
    bool quitsWhenRunEnds() const { return m_quitWhenRunEnds; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void startUp(const StartupPaths &paths);
    void buildWidgets();
    void buildTabs();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void translateNewerTexts();
    void writeSetting(const QString &key, const QString &value);
    // Says in every panel that settings cannot be saved.
    void showSettingsNote(const QString &reason);
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text, void (MainWindow::*slot)(),
        const QKeySequence &shortcut = {});
    void copyToClipboard(const QList<int> &rows, CopyKind kind);
    // fromSelection: over the selected lines when any (the pop-up menu's Translate).
    void runEngine(EnginePage *page, bool fromSelection);
    void showSettingsProblem(EnginePage *page, const SettingsProblem &problem);
    // The page whose list the run works on.
    EnginePage *runPage() const;
    void connectRun();
    void setRunning(bool running);
    void updateTitle();
    // Sets WholeCues or KeepTags, with the check boxes of every panel.
    void setSubtitleOption(bool wholeCues, bool on);
    // How the last run ended, for the status bar.
    QString runSummary(const RunOutcome &outcome) const;
    // Asks "Save changes?" for each list with changes; false when the user
    // cancels or a save does not happen.
    bool maySaveOrDiscard(const QList<EnginePage *> &pages);
    bool saveList(EnginePage *page);
    // Asks whether to stop the running translation and quit; true when the
    // run is stopping and the program ends with it.
    bool stopRunAndQuitIfAgreed();

    QList<EnginePage *> m_pages;
    QTabWidget *m_pageControl = nullptr;
    QUndoGroup *m_undoGroup = nullptr;
    QWidget *m_toolbar = nullptr;
    QToolButton *m_buttonTranslate = nullptr;
    QToolButton *m_buttonStop = nullptr;
    QToolButton *m_buttonSettings = nullptr;
    QAction *m_actionSettings = nullptr;
    QAction *m_actionTranslate = nullptr;
    QAction *m_actionStop = nullptr;
    QAction *m_actionTranslateEmpty = nullptr;
    QAction *m_actionUpdateNotifications = nullptr;
    QMenu *m_listMenu = nullptr; // the line lists' pop-up menu
    QProgressBar *m_progress = nullptr;
    QLabel *m_statusSent = nullptr; // status bar panel 0
    QLabel *m_statusProgress = nullptr; // status bar panel 1
    QTimer *m_updateCheckTimer = nullptr;
    std::unique_ptr<Settings> m_settings;
    TranslationRun *m_run = nullptr;
    UpdateCheckController *m_updateCheck = nullptr;
    bool m_quitWhenRunEnds = false;
    bool m_waitingForValues = false; // Translate waits for a panel's values (a keychain)
    bool m_startMaximized = false;
    bool m_settingsFailureShown = false;
    bool m_emptyLinesOnly = false; // the run being started is Translate Empty Lines
    QElapsedTimer m_runClock;
    int m_runTranslatedLines = 0;
    int m_runLastWrittenRow = -1;
    bool m_centred = false;
    QString m_rememberedExtension;
    QString m_lastSavePath;
};
