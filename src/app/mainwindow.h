// The main window: the engine tabs with their pickers and line lists, the
// menus, and the commands that belong to the shell.
#pragma once

#include "subtitles/linecommands.h"
#include "core/settings.h"
#include "engines/languagetables.h"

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
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTabWidget;
class QTableView;
class QTimer;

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

class TAppForm : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAppForm)

public:
    explicit TAppForm(const StartupPaths &paths, QWidget *parent = nullptr);
    ~TAppForm() override;

    // Loads a subtitle file into the active line list.
    void DosyaEkle(const QString &dosyaadi);
    // Files dropped on the window, in order; the first that fails ends the drop.
    void WMDropFiles(const QList<QUrl> &urls);

    Engine activeEngine() const;
    LineListModel *lineList(Engine engine) const;
    QTableView *lineView(Engine engine) const;
    QComboBox *fromPicker(Engine engine) const;
    QComboBox *toPicker(Engine engine) const;
    Settings &settings() { return *m_settings; }
    const QString &rememberedExtension() const { return m_rememberedExtension; }

    // Commands.
    void New1Click();
    void Load1Click();
    void Save1Click();
    void Exit1Click();
    void Button13Click();
    void Button12Click();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox8Change();
    void ComboBox9Change();

    void ListView2BaslikGuncelle();
    void ListView4BaslikGuncelle();

    void Settings1Click();
    void OnlineHelp1Click();
    void About1Click();
    void SendFeedback1Click();
    void Button4Click();
    void Button14Click();
    void Edit1Click();
    void DeleteSelected1Click();
    void DeleteAll1Click();
    void CopySelected1Click();
    void CopyLeft1Click();
    void CopyRight1Click();
    void CopyAll1Click();

    // Translation commands.
    void TercumeEtArgos(bool SadeceSeciliOlanlariTercumeEt);
    void TercumeEtAzure(bool SadeceSeciliOlanlariTercumeEt);
    void Translate1Click();
    void Button8Click();
    void ranslate1Click();
    void Button10Click();

    // Rows of a list that are selected, in list order.
    QList<int> selectedRows(Engine engine) const;
    QFrame *settingsPanel(Engine engine) const { return page(engine).settingsPanel; }
    QLabel *statusPanel(int index) const { return index == 0 ? m_statusSent : m_statusProgress; }
    QString helpAddress() const;
    TranslationRun *translationRun() const { return m_run; }
    AzureKeyStore *keyStore() const { return m_keyStore; }
    UpdateCheckController *updateCheck() const { return m_updateCheck; }

    // The Azure service's base address; empty for the global endpoint.
    void setAzureEndpoint(const QString &endpoint);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate(const StartupPaths &paths);
    void buildWidgets();
    void buildMenus();
    QWidget *buildEnginePage(Engine engine);
    void LoadSettings();
    void writeSetting(Settings::Key key, const QString &value);
    void refreshCaptions(Engine engine);
    void pickerChanged(Engine engine, bool fromSide);
    void swapPickers(Engine engine);
    void buildToolbar();
    void buildSettingsPanel(Engine engine, QWidget *page);
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text, void (TAppForm::*slot)(),
        const QKeySequence &shortcut = {});
    void copyToClipboard(const QList<int> &rows, CopyKind kind);
    void runEngine(Engine engine, bool selectedOnly);
    void showSettingsProblem(Engine engine, const SettingsProblem &problem);
    void connectRun();
    void setRunning(bool running);
    void installArgosTranslate();

    struct EnginePage
    {
        LineListModel *model = nullptr;
        QTableView *view = nullptr;
        QComboBox *from = nullptr;
        QComboBox *to = nullptr;
        QPushButton *swap = nullptr;
        QFrame *settingsPanel = nullptr;
    };
    EnginePage &page(Engine engine) { return m_pages[int(engine)]; }
    const EnginePage &page(Engine engine) const { return m_pages[int(engine)]; }

    EnginePage m_pages[2];
    QTabWidget *m_pageControl = nullptr;
    QWidget *m_toolbar = nullptr;
    QToolButton *m_buttonTranslate = nullptr; // Button8
    QToolButton *m_buttonStop = nullptr; // Button10
    QToolButton *m_buttonSettings = nullptr; // Button7
    QAction *m_actionSettings = nullptr; // Settings1
    QAction *m_actionTranslate = nullptr; // Translate1
    QAction *m_actionUpdateNotifications = nullptr;
    QAction *m_actionFeedback = nullptr;
    QAction *m_actionAbout = nullptr;
    QMenu *m_listMenu = nullptr; // the line lists' pop-up menu
    QPlainTextEdit *m_memoCmd = nullptr; // MemoCMD, never shown
    QLabel *m_keyNote = nullptr; // where the API key is kept
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_editKey = nullptr; // Edit5
    QLineEdit *m_editRegion = nullptr; // Edit4
    QLineEdit *m_editPython = nullptr; // Edit9
    QLabel *m_statusSent = nullptr; // status bar panel 0
    QLabel *m_statusProgress = nullptr; // status bar panel 1
    QTimer *m_timerChecker = nullptr;
    std::unique_ptr<Settings> m_settings;
    TranslationRun *m_run = nullptr;
    AzureKeyStore *m_keyStore = nullptr;
    UpdateCheckController *m_updateCheck = nullptr;
    bool m_settingKeyFromStore = false;
    bool m_quitWhenRunEnds = false;
    bool m_centred = false;
    QString m_rememberedExtension;
    QString m_lastSavePath;
    QString m_azureEndpoint;
    std::function<QString()> m_pythonSearch;
};
