// The main window: the engine tabs with their pickers and line lists, the
// menus, and the commands that belong to the shell.
#pragma once

#include "core/settings.h"
#include "engines/languagetables.h"
#include "subtitles/linecommands.h"
#include "subtitles/linelistmodel.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <memory>

class AzureKeyStore;
class UpdateCheckController;
class SecretBackend;
class LineListModel;
class TranslationRun;
struct SettingsProblem;
struct RunOutcome;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTabWidget;
class QTableView;
class QTimer;
class QUndoGroup;
class QUndoStack;
struct LinePair;

// Where start-up looks for things; tests point these at temporary folders.
struct StartupPaths
{
    QString programFile; // the executable that carries the version record
    QString programFolder; // its folder: the data folder probe and "Languages"
    QString configRoot; // the per-user configuration root
    int uiLanguageId = 0; // Windows UI language identifier for the text lookup
    // The default Python search, run when no Python folder is stored.
    std::function<QString()> pythonSearch;
    // The keychain for the Azure API key; empty for the system's.
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // The update check's address (host and path); empty for the built-in one.
    QString checkEndpoint;

    static StartupPaths forThisProcess();
};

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

    Engine activeEngine() const;
    LineListModel *lineList(Engine engine) const;
    QTableView *lineView(Engine engine) const;
    QComboBox *fromPicker(Engine engine) const;
    QComboBox *toPicker(Engine engine) const;
    Settings &settings() { return *m_settings; }
    const QString &rememberedExtension() const { return m_rememberedExtension; }

    // Commands.
    void newLists();
    void openFile();
    void saveFile();
    void exitProgram();
    void swapArgosLanguages();
    void swapAzureLanguages();
    void onAzureFromChanged();
    void onAzureToChanged();
    void onArgosFromChanged();
    void onArgosToChanged();

    void refreshAzureCaptions();
    void refreshArgosCaptions();

    void toggleSettings();
    void openOnlineHelp();
    void showAbout();
    void showFeedback();
    void openHowToPage(); // Argos Translate set-up
    void openAzureKeyHelp();
    void choosePythonFolder();
    void editCurrentPair();
    void deleteSelected();
    void deleteAll();
    void copySelected();
    void copyLeftSide();
    void copyRightSide();
    void copyAll();
    // Writes an accepted edit into its list as one undo step.
    void applyEdit(LineListModel *list, int row, const QString &from, const QString &to);

    // Unsaved changes: translated, edited or deleted lines since the list was
    // loaded or saved.
    bool isModified(Engine engine) const;

    // Translation commands: each starts a run of the active tab's engine.
    void translateList(); // the Translate button and F5: the whole list
    void translateEmptyLines();
    void translateSelection(); // the pop-up menu's Translate
    void stopRun();

    // Rows of a list that are selected, in list order.
    QList<int> selectedRows(Engine engine) const;
    QFrame *settingsPanel(Engine engine) const { return page(engine).settingsPanel; }
    QLabel *statusPanel(int index) const { return index == 0 ? m_statusSent : m_statusProgress; }
    QString helpAddress() const;
    TranslationRun *translationRun() const { return m_run; }
    AzureKeyStore *keyStore() const { return m_keyStore; }
    UpdateCheckController *updateCheck() const { return m_updateCheck; }
    // The program ends when the running translation has stopped.
    bool quitsWhenRunEnds() const { return m_quitWhenRunEnds; }

    // The Azure service's base address; empty for the global endpoint.
    void setAzureEndpoint(const QString &endpoint);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void startUp(const StartupPaths &paths);
    void buildWidgets();
    void buildMenus();
    QWidget *buildEnginePage(Engine engine);
    void loadSettings();
    void writeSetting(Settings::Key key, const QString &value);
    void refreshCaptions(Engine engine);
    void pickerChanged(Engine engine, bool fromSide);
    void swapPickers(Engine engine);
    void buildToolbar();
    void buildSettingsPanel(Engine engine, QWidget *page);
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text, void (MainWindow::*slot)(),
        const QKeySequence &shortcut = {});
    void copyToClipboard(const QList<int> &rows, CopyKind kind);
    // fromSelection: over the selected lines when any (the pop-up menu's Translate).
    void runEngine(Engine engine, bool fromSelection);
    // The settings field a SettingsProblem's fieldKey names; nullptr for none.
    QWidget *settingsField(const QString &key) const;
    void showSettingsProblem(Engine engine, const SettingsProblem &problem);
    void connectRun();
    void setRunning(bool running);
    void installArgosTranslate();
    // Records a change already made to the list as one undo step.
    void recordChange(Engine engine, const QString &text, const QList<LinePair> &before);
    void updateTitle();
    // The From and To codes of a tab's pickers (Apertium: its direction's halves).
    std::pair<QString, QString> codesOf(Engine engine) const;
    // Lists the installed Apertium directions, keeping the chosen one.
    void refreshApertiumDirections();
    // Sets WholeCues or KeepTags, with the check boxes of both panels.
    void setSubtitleOption(Settings::Key key, bool on);
    void restoreWindowGeometry();
    void saveWindowGeometry();
    // Keeps the line being written in view, unless the user scrolled away.
    void followRun(int row);
    // How the last run ended, for the status bar.
    QString runSummary(const RunOutcome &outcome) const;
    // Gives each column half the list's width.
    void fitColumns(Engine engine);
    // Asks "Save changes?" for each list with changes; false when the user
    // cancels or a save does not happen.
    bool maySaveOrDiscard(const QList<Engine> &engines);
    bool saveList(Engine engine);
    // Asks whether to stop the running translation and quit; true when the
    // run is stopping and the program ends with it.
    bool stopRunAndQuitIfAgreed();

    struct EnginePage
    {
        LineListModel *model = nullptr;
        QTableView *view = nullptr;
        QComboBox *from = nullptr;
        QComboBox *to = nullptr;
        QPushButton *swap = nullptr;
        QFrame *settingsPanel = nullptr;
        QUndoStack *undo = nullptr;
        QString filePath; // the file loaded into the list; empty after New
        QString savePath; // where the list was last saved since it was loaded
        int generation = 0; // counts loads and News, so a run knows its list was replaced
        int generationAtRun = 0;
        QList<LinePair> beforeRun; // the list when the run started: its undo step
        QLabel *emptyHint = nullptr; // shown over an empty list
        QLabel *settingsNote = nullptr; // says when settings cannot be saved
        QCheckBox *wholeCues = nullptr; // "Translate whole cues"
        QCheckBox *keepTags = nullptr; // "Keep formatting tags"
        bool columnsResizedByUser = false;
    };
    EnginePage &page(Engine engine) { return m_pages[int(engine)]; }
    const EnginePage &page(Engine engine) const { return m_pages[int(engine)]; }

    EnginePage m_pages[3];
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
    QAction *m_actionFeedback = nullptr;
    QAction *m_actionAbout = nullptr;
    QMenu *m_listMenu = nullptr; // the line lists' pop-up menu
    QLabel *m_keyNote = nullptr; // where the API key is kept
    QLabel *m_pythonNote = nullptr; // why a chosen Python folder was refused
    QLabel *m_apertiumNote = nullptr; // what to install when Apertium has no pair
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_editKey = nullptr;
    QLineEdit *m_editRegion = nullptr;
    QLineEdit *m_editPython = nullptr;
    QLabel *m_statusSent = nullptr; // status bar panel 0
    QLabel *m_statusProgress = nullptr; // status bar panel 1
    QTimer *m_updateCheckTimer = nullptr;
    std::unique_ptr<Settings> m_settings;
    TranslationRun *m_run = nullptr;
    AzureKeyStore *m_keyStore = nullptr;
    UpdateCheckController *m_updateCheck = nullptr;
    bool m_settingKeyFromStore = false;
    bool m_quitWhenRunEnds = false;
    bool m_waitingForKey = false; // Translate waits for the keychain's answer
    bool m_fittingColumns = false;
    bool m_startMaximized = false;
    bool m_settingsFailureShown = false;
    bool m_emptyLinesOnly = false; // the run being started is Translate Empty Lines
    QElapsedTimer m_runClock;
    int m_runTranslatedLines = 0;
    int m_runLastWrittenRow = -1;
    bool m_followRun = true;
    bool m_scrollingForRun = false;
    bool m_centred = false;
    QString m_rememberedExtension;
    QString m_lastSavePath;
    QString m_azureEndpoint;
    std::function<QString()> m_pythonSearch;
};
