// The main window: a tab per registered engine, the menus, the toolbar,
// the status bar and the commands that belong to the shell.
#pragma once

#include "app/startuppaths.h"
#include "core/settings.h"
#include "subtitles/linecommands.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringView>
#include <QUrl>

#include <memory>
#include <utility>

class EnginePage;
class LineListModel;
class MainMenus;
class MainToolbar;
class RunFeedback;
class TranslationRun;
class UpdateCheckController;
class VideoLoader;
class WindowKeys;
struct SettingsProblem;
class QComboBox;
class QFrame;
class QLabel;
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
    // in the standard error box and leaves the list as it was. A video's
    // track is read in the background (true once it is started), after the
    // choice of track where there is one.
    bool loadFile(const QString &fileName);
    // Files dropped on the window, in order; the first that fails ends the
    // drop. Unsaved changes of the active list are asked about first.
    void addDroppedFiles(const QList<QUrl> &urls);

    // The tabs in order, one per registered engine; by engine id.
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

    const QString &rememberedExtension() const { return m_rememberedExtension; }

    // Commands.
    // New: the shown tab's list empties, after a question about its changes.
    void newList();
    void openFile();
    void saveFile();
    // The translation and, under it, the source: for language learners.
    void saveBothLanguages();
    // The active tab's file, as its list holds the lines now, goes to every
    // other tab, each with an empty To column and a history of its own.
    void useFileOnOtherTabs();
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

    QLabel *statusPanel(int index) const;
    TranslationRun *translationRun() const { return m_run; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Rows of a list that are selected, in list order.
    QList<int> selectedRows(QStringView engineId) const;
    QString helpAddress() const;
    void startUp(const StartupPaths &paths);
    // The engine's name in the interface language, without an Alt key.
    static QString tabCaption(const EnginePage *page);
    // Size, place and tab, for the next start.
    void saveSession();
    void buildWidgets();
    void buildTabs();
    // Translation > Settings shows or hides every panel, and the toolbar button follows it.
    void connectSettingsCommand();
    // A change to store: written once the user stops typing (or at close),
    // not at every keystroke.
    void writeSetting(const QString &key, const QString &value);
    // Writes the changes waiting, now. tell: a failure is shown in a box.
    void writePendingSettings(bool tell = true);
    // Says in every panel that settings cannot be saved.
    void showSettingsNote(const QString &reason);
    void copyToClipboard(const QList<int> &rows, CopyKind kind);
    // fromSelection: over the selected lines when any (the pop-up menu's Translate).
    void runEngine(EnginePage *page, bool fromSelection);
    void showSettingsProblem(EnginePage *page, const SettingsProblem &problem);
    // The page whose list the run works on.
    EnginePage *runPage() const;
    void connectRun();
    void setRunning(bool running);
    void updateTitle();
    // Ends the load of a video's track still going on, if any.
    void cancelVideoLoad();
    // Clears the status bar's note that videoPath's tracks are being read.
    void endVideoLoad(const QString &videoPath);
    // A video's track, read: into the tab that was shown when its load began.
    void showVideoTrack(const QString &videoPath, const QStringList &lines, const QString &suffix);
    // Lines read from fileName become page's list.
    void showLoadedLines(EnginePage *page, const QStringList &lines, const QString &fileName);
    // Sets WholeCues or KeepTags, with the check boxes of every panel.
    void setSubtitleOption(bool wholeCues, bool on);
    // What is about to drop a list's changes; the question says so.
    enum class Unsaved { Close, New, Load, Replace };
    // Asks "Save changes?" about the lists of pages with changes, once for
    // them all; false when the user cancels or a save does not happen.
    bool maySaveOrDiscard(const QList<EnginePage *> &pages, Unsaved reason);
    // The question about one list.
    QString unsavedQuestion(const EnginePage *page, Unsaved reason) const;
    bool saveList(EnginePage *page);
    // Asks whether to stop the running translation and quit; true when the
    // run is stopping and the program ends with it.
    bool stopRunAndQuitIfAgreed();

    QList<EnginePage *> m_pages;
    QTabWidget *m_pageControl = nullptr;
    QUndoGroup *m_undoGroup = nullptr;
    MainToolbar *m_toolbar = nullptr;
    WindowKeys *m_keys = nullptr; // tab switching, edit keys, the tabs' Alt keys
    std::unique_ptr<MainMenus> m_menus;
    RunFeedback *m_runFeedback = nullptr; // the status bar
    QTimer *m_updateCheckTimer = nullptr;
    QTimer *m_settingsWriteTimer = nullptr;
    QList<std::pair<QString, QString>> m_pendingSettings; // key and value, in the order changed
    std::unique_ptr<Settings> m_settings;
    TranslationRun *m_run = nullptr;
    UpdateCheckController *m_updateCheck = nullptr;
    VideoLoader *m_videoLoader = nullptr;
    QPointer<EnginePage> m_videoPage; // the tab a video's track goes to
    QString m_videoPath; // the video being read
    bool m_quitWhenRunEnds = false;
    bool m_waitingForValues = false; // Translate waits for a panel's values (a keychain)
    bool m_startMaximized = false;
    bool m_settingsFailureShown = false;
    bool m_emptyLinesOnly = false; // the run being started is Translate Empty Lines
    bool m_centred = false; // placed where it was, or centred once
    bool m_shownOnce = false;
    // The user agreed to quit and each list was saved or discarded: the
    // close that follows asks nothing again.
    bool m_quitAgreed = false;
    QString m_lastSubtitleFolder; // where Load starts: the folder of the last file loaded or saved
    QString m_rememberedExtension;
    QString m_lastSavePath;
};
