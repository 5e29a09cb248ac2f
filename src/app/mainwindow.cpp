// The main window: the engine tabs with their pickers and line lists, the
// menus, and the commands that belong to the shell.
#include "app/mainwindow.h"

#include "about/aboutdialog.h"
#include "app/desktop.h"
#include "app/editlinedialog.h"
#include "app/feedbackdialog.h"
#include "app/pipinstalldialog.h"
#include "app/updatecheckcontroller.h"
#include "buildconfig.h"
#include "core/appinfo.h"
#include "core/startup.h"
#include "core/versioninfo.h"
#include "engines/apertiumdirections.h"
#include "engines/argosmodels.h"
#include "engines/azurekeystore.h"
#include "engines/enginefactory.h"
#include "engines/pythonenv.h"
#include "engines/pythonsearch.h"
#include "engines/translationrun.h"
#include "i18n/textlookup.h"
#include "subtitles/filenaming.h"
#include "subtitles/linecommands.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"
#include "subtitles/subtitlefile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <tuple>

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Shows the application-starting cursor for as long as it lives.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// One step of a list's undo history: the whole list before and after a
// command. The lists share their strings, so a step costs little memory.
class ListChangeCommand : public QUndoCommand
{
public:
    ListChangeCommand(
        LineListModel *model, const QString &text, QList<LinePair> before, QList<LinePair> after)
        : QUndoCommand(text)
        , m_model(model)
        , m_before(std::move(before))
        , m_after(std::move(after))
    { }

    void undo() override
    {
        if (m_model)
            m_model->setPairs(m_before);
    }
    void redo() override
    {
        // The change was made before the step was recorded.
        if (m_firstRedo) {
            m_firstRedo = false;
            return;
        }
        if (m_model)
            m_model->setPairs(m_after);
    }

private:
    QPointer<LineListModel> m_model;
    QList<LinePair> m_before;
    QList<LinePair> m_after;
    bool m_firstRedo = true;
};

// A status bar text that shortens itself with "..." instead of running under
// the widgets beside it; the whole text is its tooltip.
class ElidingLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        setToolTip(shown == text() ? QString() : text());
    }
    QSize minimumSizeHint() const override { return { 50, QLabel::minimumSizeHint().height() }; }
};

// The engines in the order of their tabs.
constexpr Engine TabEngines[] = { Engine::Argos, Engine::Azure, Engine::Apertium };

int tabOf(Engine engine)
{
    for (int tab = 0; tab < int(std::size(TabEngines)); ++tab) {
        if (TabEngines[tab] == engine)
            return tab;
    }
    return 0;
}

// "argos", "azure" or "apertium" before a widget's own name: "azureList".
QString objectNameFor(Engine engine, const QString &name)
{
    switch (engine) {
    case Engine::Argos:
        return QStringLiteral("argos") + name;
    case Engine::Azure:
        return QStringLiteral("azure") + name;
    case Engine::Apertium:
        break;
    }
    return QStringLiteral("apertium") + name;
}

QList<Engine> allEngines()
{
    return { std::begin(TabEngines), std::end(TabEngines) };
}

// Put before the name of the tab whose engine is translating.
const QString RunningMark = QStringLiteral("\u25B6 ");

bool samePairs(const QList<LinePair> &a, const QList<LinePair> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].from != b[i].from || a[i].to != b[i].to)
            return false;
    }
    return true;
}

} // namespace

// Resources of a static library are registered by hand; outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(icons);
}

StartupPaths StartupPaths::forThisProcess()
{
    StartupPaths paths;
    paths.programFile = QCoreApplication::applicationFilePath();
    paths.programFolder = withSlash(QCoreApplication::applicationDirPath());
    paths.configRoot = userConfigRoot();
    paths.uiLanguageId = userUiLanguageId();
    paths.pythonSearch = [] { return findPythonFolder(); };
    return paths;
}

MainWindow::MainWindow(const StartupPaths &paths, QWidget *parent)
    : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("MainWindow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumacue.svg")));
    buildWidgets();
    buildMenus();
    startUp(paths);
}

MainWindow::~MainWindow()
{
    if (m_waitingForKey)
        QApplication::restoreOverrideCursor();
    // A stack being destroyed tells of its clean state; the title is gone by then.
    for (Engine engine : TabEngines)
        page(engine).undo->disconnect(this);
}

void MainWindow::startUp(const StartupPaths &paths)
{
    // The version record names the maker and the product; everything that
    // derives from them (title, data folder) follows. main() has checked the
    // record before building the window.
    const VersionData version = readVersionData(paths.programFile).valueOr({});
    const Result<FileVersionNumber> number = readFileVersionNumber(paths.programFile);
    if (!number)
        showStandardErrorBox(number.error());
    AppInfo info;
    info.companyName = version.companyName;
    info.productName = version.productName;
    info.versionText = number.valueOr({}).versionText();
    info.baseCaption = info.companyName + QStringLiteral(" - ") + info.productName;
    info.programFolder = withSlash(paths.programFolder);
    setWindowTitle(info.baseCaption);
    setAcceptDrops(true);

    info.dataFolder
        = chooseDataFolder(info.programFolder, info.companyName, info.productName, paths.configRoot);
    setAppInfo(info);

    m_settings = std::make_unique<Settings>(info.dataFolder);
    // A settings.ini that is a pipe, a device or a huge file is not read:
    // every setting keeps its default. Said once, here and on standard
    // error; the panels' note below keeps saying that nothing is saved.
    if (const Result<void> readable = m_settings->checkReadable(); !readable) {
        const QString note
            = TextLookup::text(QStringLiteral("%1 The default settings are used.")).arg(readable.error());
        m_statusProgress->setText(note);
        std::fprintf(stderr, "%s\n", qPrintable(note));
    }
    m_pythonSearch = paths.pythonSearch;
    loadSettings();
    restoreWindowGeometry();
    refreshApertiumDirections();
    for (Engine engine : TabEngines) {
        const QSignalBlocker wholeCues(page(engine).wholeCues);
        const QSignalBlocker keepTags(page(engine).keepTags);
        page(engine).wholeCues->setChecked(m_settings->value(Settings::WholeCues) == QStringLiteral("1"));
        page(engine).keepTags->setChecked(m_settings->value(Settings::KeepTags) == QStringLiteral("1"));
    }
    // A settings folder that takes no files: every change would fail, so the
    // panels say so once instead.
    if (const Result<void> saving = m_settings->checkCanSave(); !saving) {
        for (Engine engine : TabEngines) {
            page(engine).settingsNote->setText(
                TextLookup::text(QStringLiteral("Settings cannot be saved: %1")).arg(saving.error()));
            page(engine).settingsNote->show();
        }
    }

    // The API key lives in the system keychain where one answers, else in
    // settings.ini; the store says which, and the panel tells the user.
    m_keyStore
        = new AzureKeyStore(info.dataFolder, paths.secretBackend ? paths.secretBackend() : nullptr, this);
    connect(m_keyStore, &AzureKeyStore::keyLoaded, this, [this](const QString &key) {
        m_settingKeyFromStore = true;
        m_editKey->setText(key);
        m_settingKeyFromStore = false;
        m_keyNote->setText(m_keyStore->storageNote());
    });
    connect(m_keyStore, &AzureKeyStore::storageChanged, this,
        [this] { m_keyNote->setText(m_keyStore->storageNote()); });
    connect(m_keyStore, &AzureKeyStore::saveFailed, this,
        [](const QString &message) { showStandardErrorBox(message); });
    m_keyStore->load();

    m_run = new TranslationRun(this);
    connectRun();

    // About a second after the window appears a worker thread asks the
    // maker's service whether another version is published.
    UpdateCheckSettings check;
    check.storePath = UpdateStore::defaultPath(paths.configRoot, info.companyName, info.productName);
    if (!paths.checkEndpoint.isEmpty())
        check.endpoint = paths.checkEndpoint;
    m_updateCheck = new UpdateCheckController(this, std::move(check), this);
    connect(m_updateCheckTimer, &QTimer::timeout, m_updateCheck, &UpdateCheckController::pollCheck);
    connect(m_updateCheck, &UpdateCheckController::checkFinished, m_updateCheckTimer, &QTimer::stop);
    m_actionUpdateNotifications->setChecked(m_updateCheck->notificationsChecked());
    m_actionUpdateNotifications->setEnabled(m_updateCheck->notificationsEnabled());
    connect(m_actionUpdateNotifications, &QAction::triggered, m_updateCheck,
        &UpdateCheckController::toggleNotifications);
    connect(m_updateCheck, &UpdateCheckController::notificationsStateChanged, this,
        [this](bool checked, bool enabled) {
            m_actionUpdateNotifications->setChecked(checked);
            m_actionUpdateNotifications->setEnabled(enabled);
        });
    m_updateCheckTimer->start();

    // The keyboard starts in the list the user will work on.
    page(Engine::Argos).view->setFocus();
    refreshAzureCaptions();

    // A language file that cannot be read is reported; the program runs on in English.
    if (const Result<void> loaded
        = TextLookup::load(info.programFolder + QStringLiteral("Languages"), paths.uiLanguageId);
        !loaded)
        showStandardErrorBox(loaded.error());
    for (Engine engine : TabEngines)
        page(engine).emptyHint->setText(
            TextLookup::text(QStringLiteral("Open or drop a subtitle file, Ctrl+O")));
    // The newer commands come in the interface language where a file has them.
    const auto translated = [](QAbstractButton *button, const QString &english) {
        const QString text = TextLookup::text(english);
        if (text != english)
            button->setText(text);
    };
    for (Engine engine : TabEngines) {
        translated(page(engine).wholeCues, QStringLiteral("Translate whole cues"));
        translated(page(engine).keepTags, QStringLiteral("Keep formatting tags"));
    }
    const QString emptyLines = TextLookup::text(QStringLiteral("Translate Empty Lines"));
    if (emptyLines != QStringLiteral("Translate Empty Lines")) {
        m_actionTranslateEmpty->setText(emptyLines);
        if (QAction *listEntry = findChild<QAction *>(QStringLiteral("listTranslateEmptyLinesAction")))
            listEntry->setText(emptyLines);
    }
}

void MainWindow::buildWidgets()
{
    QFont interfaceFont = font();
    setFont(interfaceFont);

    m_undoGroup = new QUndoGroup(this);
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    buildToolbar();
    centralLayout->addWidget(m_toolbar);
    auto *toolbarEdge = new QFrame(central);
    toolbarEdge->setFrameShape(QFrame::HLine);
    toolbarEdge->setFrameShadow(QFrame::Sunken);
    centralLayout->addWidget(toolbarEdge);

    m_pageControl = new QTabWidget(central);
    m_pageControl->setObjectName(QStringLiteral("engineTabs"));
    m_pageControl->setDocumentMode(true);
    m_pageControl->setAccessibleName(QStringLiteral("Translation engines"));
    m_pageControl->setIconSize(QSize(20, 20));
    QFont tabFont = m_pageControl->tabBar()->font();
    tabFont.setPixelSize(16);
    m_pageControl->tabBar()->setFont(tabFont);
    // In a narrow window the captions shorten rather than hide behind arrows.
    m_pageControl->tabBar()->setElideMode(Qt::ElideRight);
    m_pageControl->tabBar()->setUsesScrollButtons(false);
    m_pageControl->addTab(buildEnginePage(Engine::Argos), QIcon(QStringLiteral(":/icons/tab-argos.svg")),
        QStringLiteral("Argos Translate (Offline)"));
    m_pageControl->addTab(buildEnginePage(Engine::Azure), QIcon(QStringLiteral(":/icons/tab-azure.svg")),
        QStringLiteral("Microsoft Azure API (Online)"));
    m_pageControl->addTab(buildEnginePage(Engine::Apertium), QIcon(QStringLiteral(":/icons/tab-argos.svg")),
        QStringLiteral("Apertium (Offline)"));
    m_pageControl->setCurrentIndex(0);
    m_undoGroup->setActiveStack(page(Engine::Argos).undo);
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this] {
        m_undoGroup->setActiveStack(page(activeEngine()).undo);
        updateTitle();
    });
    centralLayout->addWidget(m_pageControl, 1);
    setCentralWidget(central);

    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("statusBar"));
    m_statusSent = new QLabel(status);
    m_statusSent->setObjectName(QStringLiteral("sentCharactersLabel"));
    m_statusSent->setFixedWidth(200);
    m_statusProgress = new ElidingLabel(status);
    m_statusProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusProgress->setObjectName(QStringLiteral("progressLabel"));
    m_statusProgress->setTextFormat(Qt::PlainText);
    m_statusProgress->setMinimumWidth(50);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setFixedWidth(160);
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_progress->hide();
    status->addWidget(m_statusSent);
    status->addWidget(m_statusProgress, 1);
    status->addPermanentWidget(m_progress);

    m_updateCheckTimer = new QTimer(this);
    m_updateCheckTimer->setObjectName(QStringLiteral("updateCheckTimer"));
    m_updateCheckTimer->setInterval(1000);

    // The design size of the client area, wide enough that every engine's
    // tab shows without scroll arrows. The layouts set the minimum, so the
    // settings panels and the list never overlap, whatever is shown.
    QTabBar *tabs = m_pageControl->tabBar();
    tabs->ensurePolished();
    const int runningMarkWidth = tabs->fontMetrics().horizontalAdvance(RunningMark);
    const int tabsWidth = tabs->sizeHint().width() + runningMarkWidth + 8;
    resize(std::max(679, tabsWidth), 493 + menuBar()->sizeHint().height());
}

void MainWindow::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setFixedHeight(90);
    auto *layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto makeButton = [this, layout](const QString &name, const QString &caption, const QString &hint,
                          const QString &icon) {
        auto *button = new QToolButton(m_toolbar);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setAccessibleDescription(hint);
        button->setIcon(QIcon(QStringLiteral(":/icons/") + icon + QStringLiteral(".svg")));
        button->setIconSize(QSize(64, 64));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFixedSize(80, 90);
        button->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(button);
        return button;
    };
    // Alt keys: the menus have F, E, T and H; the toolbar L, S, N, R and P.
    QToolButton *load = makeButton(QStringLiteral("loadButton"), QStringLiteral("&Load..."),
        QStringLiteral("Load from file"), QStringLiteral("load"));
    QToolButton *save = makeButton(QStringLiteral("saveButton"), QStringLiteral("&Save..."),
        QStringLiteral("Save to file"), QStringLiteral("save"));
    QToolButton *settings = makeButton(QStringLiteral("settingsButton"), QStringLiteral("Setti&ngs"),
        QStringLiteral("Settings"), QStringLiteral("settings"));
    settings->setCheckable(true);
    m_buttonSettings = settings;
    m_buttonTranslate = makeButton(QStringLiteral("translateButton"), QStringLiteral("T&ranslate"),
        QStringLiteral("Translate"), QStringLiteral("translate"));
    m_buttonStop = makeButton(QStringLiteral("stopButton"), QStringLiteral("STO&P"), QStringLiteral("Stop"),
        QStringLiteral("stop"));
    m_buttonStop->hide();
    layout->addStretch(1);

    // Each button runs the menu command of the same name.
    connect(load, &QToolButton::clicked, this, &MainWindow::openFile);
    connect(save, &QToolButton::clicked, this, &MainWindow::saveFile);
    connect(settings, &QToolButton::clicked, this, &MainWindow::toggleSettings);
    connect(m_buttonTranslate, &QToolButton::clicked, this, &MainWindow::translateList);
    connect(m_buttonStop, &QToolButton::clicked, this, &MainWindow::stopRun);
}

void MainWindow::buildSettingsPanel(Engine engine, QWidget *pageWidget)
{
    EnginePage &p = page(engine);
    const bool argos = engine == Engine::Argos;
    p.settingsPanel = new QFrame(pageWidget);
    p.settingsPanel->setObjectName(objectNameFor(engine, QStringLiteral("SettingsPanel")));
    p.settingsPanel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(p.settingsPanel);
    grid->setContentsMargins(8, 6, 8, 6);
    auto *heading = new QLabel(engine == Engine::Apertium ? QStringLiteral("Apertium")
            : argos                                       ? QStringLiteral("Argos Translate")
                    : QStringLiteral("Microsoft Azure Credentials (Cognitive Services - Translator)"),
        p.settingsPanel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, 0, 1, 3);

    auto *help = new QPushButton(argos ? QStringLiteral("Ho&w to configure Argos Translate")
                                       : QStringLiteral("How to get &API Key and API Region"),
        p.settingsPanel);
    help->setObjectName(objectNameFor(engine, QStringLiteral("HelpButton")));
    connect(help, &QPushButton::clicked, this,
        argos ? &MainWindow::openHowToPage : &MainWindow::openAzureKeyHelp);

    if (engine == Engine::Apertium) {
        auto *hint = new QLabel(
            TextLookup::text(QStringLiteral("Apertium translates offline with the language pairs "
                                            "installed from Debian's packages.")),
            p.settingsPanel);
        hint->setWordWrap(true);
        grid->addWidget(hint, 1, 0, 1, 3);
        help->hide();
    } else if (argos) {
        auto *label = new QLabel(
            QStringLiteral("Python &Directory: (a Python 3 virtual environment with Argos Translate)"),
            p.settingsPanel);
        label->setWordWrap(true);
        grid->addWidget(label, 1, 0, 1, 3);
        m_editPython = new QLineEdit(p.settingsPanel);
        m_editPython->setObjectName(QStringLiteral("pythonFolderEdit"));
        m_editPython->setPlaceholderText(
            QStringLiteral("Folder of a Python environment with argostranslate"));
        label->setBuddy(m_editPython);
        grid->addWidget(m_editPython, 2, 0, 1, 2);
        auto *change = new QPushButton(QStringLiteral("&Change..."), p.settingsPanel);
        change->setObjectName(QStringLiteral("choosePythonFolderButton"));
        grid->addWidget(change, 2, 2);
        m_pythonNote = new QLabel(p.settingsPanel);
        m_pythonNote->setObjectName(QStringLiteral("pythonFolderNote"));
        m_pythonNote->setWordWrap(true);
        m_pythonNote->setTextFormat(Qt::PlainText);
        m_pythonNote->hide();
        grid->addWidget(m_pythonNote, 3, 0, 1, 3);
        grid->addWidget(help, 4, 0, 1, 1, Qt::AlignLeft);
        connect(change, &QPushButton::clicked, this, &MainWindow::choosePythonFolder);
        connect(m_editPython, &QLineEdit::textChanged, this,
            [this](const QString &text) { writeSetting(Settings::PythonDirectory, text); });
    } else {
        auto *keyLabel = new QLabel(QStringLiteral("API &Key:"), p.settingsPanel);
        grid->addWidget(keyLabel, 1, 0);
        m_editKey = new QLineEdit(p.settingsPanel);
        m_editKey->setObjectName(QStringLiteral("apiKeyEdit"));
        m_editKey->setEchoMode(QLineEdit::Password);
        keyLabel->setBuddy(m_editKey);
        grid->addWidget(m_editKey, 1, 1);
        // The key is a secret: masked, with a way to reveal it.
        auto *reveal = new QToolButton(p.settingsPanel);
        reveal->setObjectName(QStringLiteral("revealKeyButton"));
        reveal->setText(QStringLiteral("Sho&w"));
        reveal->setAccessibleName(QStringLiteral("Show API key"));
        reveal->setAccessibleDescription(QStringLiteral("Shows or hides the API key"));
        reveal->setCheckable(true);
        reveal->setToolTip(QStringLiteral("Show or hide the API key"));
        connect(reveal, &QToolButton::toggled, this, [this, reveal](bool shown) {
            m_editKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            reveal->setText(shown ? QStringLiteral("Hi&de") : QStringLiteral("Sho&w"));
            reveal->setAccessibleName(
                shown ? QStringLiteral("Hide API key") : QStringLiteral("Show API key"));
        });
        grid->addWidget(reveal, 1, 2);
        auto *regionLabel = new QLabel(QStringLiteral("API Re&gion:"), p.settingsPanel);
        grid->addWidget(regionLabel, 2, 0);
        m_editRegion = new QLineEdit(Settings::defaultValue(Settings::Region), p.settingsPanel);
        m_editRegion->setObjectName(QStringLiteral("regionEdit"));
        regionLabel->setBuddy(m_editRegion);
        grid->addWidget(m_editRegion, 2, 1);
        m_keyNote = new QLabel(p.settingsPanel);
        m_keyNote->setObjectName(QStringLiteral("keyStorageNote"));
        m_keyNote->setWordWrap(true);
        m_keyNote->setEnabled(false);
        grid->addWidget(m_keyNote, 3, 0, 1, 3);
        grid->addWidget(help, 4, 0, 1, 2, Qt::AlignLeft);
        connect(m_editKey, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_keyStore && !m_settingKeyFromStore)
                m_keyStore->save(text);
        });
        connect(m_editRegion, &QLineEdit::textChanged, this,
            [this](const QString &text) { writeSetting(Settings::Region, text); });
    }
    // Subtitle-aware translation: one setting each, shown in both panels.
    auto *options = new QHBoxLayout;
    p.wholeCues = new QCheckBox(QStringLiteral("Translate whole c&ues"), p.settingsPanel);
    p.wholeCues->setObjectName(objectNameFor(engine, QStringLiteral("WholeCues")));
    p.keepTags = new QCheckBox(QStringLiteral("Keep formatt&ing tags"), p.settingsPanel);
    p.keepTags->setObjectName(objectNameFor(engine, QStringLiteral("KeepTags")));
    options->addWidget(p.wholeCues);
    options->addWidget(p.keepTags);
    options->addStretch(1);
    grid->addLayout(options, grid->rowCount(), 0, 1, 3);
    connect(p.wholeCues, &QCheckBox::toggled, this,
        [this](bool on) { setSubtitleOption(Settings::WholeCues, on); });
    connect(p.keepTags, &QCheckBox::toggled, this,
        [this](bool on) { setSubtitleOption(Settings::KeepTags, on); });

    p.settingsNote = new QLabel(p.settingsPanel);
    p.settingsNote->setObjectName(objectNameFor(engine, QStringLiteral("SettingsNote")));
    p.settingsNote->setWordWrap(true);
    p.settingsNote->setTextFormat(Qt::PlainText);
    p.settingsNote->hide();
    grid->addWidget(p.settingsNote, grid->rowCount(), 0, 1, 3);
    grid->setColumnStretch(1, 1);
    p.settingsPanel->hide();
}

QWidget *MainWindow::buildEnginePage(Engine engine)
{
    EnginePage &p = page(engine);
    const bool argos = engine == Engine::Argos;
    auto *pageWidget = new QWidget;
    pageWidget->setObjectName(objectNameFor(engine, QStringLiteral("Page")));
    auto *layout = new QVBoxLayout(pageWidget);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    buildSettingsPanel(engine, pageWidget);
    layout->addWidget(p.settingsPanel);

    // The language panel: From and To pickers with the swap button beside them.
    auto *languagePanel = new QWidget(pageWidget);
    languagePanel->setFixedHeight(56);
    auto *grid = new QGridLayout(languagePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    const EngineLanguages &languages = engineLanguages(engine);
    auto makePicker = [&](const QString &name, int defaultIndex) {
        auto *combo = new QComboBox(languagePanel);
        combo->setObjectName(name);
        combo->addItems(languages.entries);
        combo->setCurrentIndex(defaultIndex);
        combo->setMaxVisibleItems(20);
        return combo;
    };
    p.from = makePicker(objectNameFor(engine, QStringLiteral("FromPicker")), languages.defaultFrom);
    p.to = makePicker(objectNameFor(engine, QStringLiteral("ToPicker")), languages.defaultTo);
    auto *fromLabel = new QLabel(QStringLiteral("Fro&m:"), languagePanel);
    fromLabel->setBuddy(p.from);
    auto *toLabel = new QLabel(QStringLiteral("T&o:"), languagePanel);
    toLabel->setBuddy(p.to);
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(p.from, 0, 1);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(p.to, 1, 1);
    p.swap = new QPushButton(languagePanel);
    p.swap->setObjectName(objectNameFor(engine, QStringLiteral("SwapButton")));
    p.swap->setIcon(QIcon(QStringLiteral(":/icons/reverse.svg")));
    p.swap->setIconSize(QSize(20, 20));
    p.swap->setFixedSize(30, 30);
    p.swap->setToolTip(QStringLiteral("Swap the languages"));
    p.swap->setAccessibleName(QStringLiteral("Swap languages"));
    p.swap->setAccessibleDescription(QStringLiteral("Exchanges the From and To languages"));
    grid->addWidget(p.swap, 0, 2, 2, 1, Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    layout->addWidget(languagePanel);
    if (engine == Engine::Apertium) {
        // The installed directions are pairs: one picker of them, so no
        // combination that does not exist can be chosen.
        fromLabel->setText(QStringLiteral("&Direction:"));
        languagePanel->setFixedHeight(p.from->sizeHint().height());
        toLabel->hide();
        p.to->hide();
        p.swap->hide();
        p.from->setAccessibleName(QStringLiteral("Translation direction"));
        m_apertiumNote = new QLabel(pageWidget);
        m_apertiumNote->setObjectName(QStringLiteral("apertiumNote"));
        m_apertiumNote->setTextFormat(Qt::PlainText);
        m_apertiumNote->setWordWrap(true);
        m_apertiumNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_apertiumNote->setAccessibleName(QStringLiteral("What to install for Apertium"));
        m_apertiumNote->hide();
        layout->addWidget(m_apertiumNote);
    }

    // activated, not currentIndexChanged: a selection made by the program
    // (the restore at start-up) must not write the settings.
    if (engine == Engine::Apertium) {
        connect(p.from, &QComboBox::activated, this, [this] { pickerChanged(Engine::Apertium, true); });
    } else if (argos) {
        connect(p.from, &QComboBox::activated, this, &MainWindow::onArgosFromChanged);
        connect(p.to, &QComboBox::activated, this, &MainWindow::onArgosToChanged);
        connect(p.swap, &QPushButton::clicked, this, &MainWindow::swapArgosLanguages);
    } else {
        connect(p.from, &QComboBox::activated, this, &MainWindow::onAzureFromChanged);
        connect(p.to, &QComboBox::activated, this, &MainWindow::onAzureToChanged);
        connect(p.swap, &QPushButton::clicked, this, &MainWindow::swapAzureLanguages);
    }

    p.model = new LineListModel(this);
    p.undo = new QUndoStack(this);
    p.undo->setUndoLimit(100);
    m_undoGroup->addStack(p.undo);
    connect(p.undo, &QUndoStack::indexChanged, this, &MainWindow::updateTitle);
    connect(p.undo, &QUndoStack::cleanChanged, this, &MainWindow::updateTitle);
    p.view = new QTableView(pageWidget);
    p.view->setObjectName(objectNameFor(engine, QStringLiteral("List")));
    p.view->setModel(p.model);
    p.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.view->setShowGrid(true);
    p.view->setWordWrap(false);
    p.view->setAlternatingRowColors(true);
    p.view->setTextElideMode(Qt::ElideRight);
    p.view->verticalHeader()->hide();
    // Fixed row heights keep a list of hundreds of thousands of lines fast.
    p.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    p.view->verticalHeader()->setDefaultSectionSize(p.view->fontMetrics().height() + 6);
    // A few rows stay visible however small the window is.
    p.view->setMinimumHeight(5 * (p.view->fontMetrics().height() + 6));
    // The user may resize the columns; until then they share the width.
    p.view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    p.view->horizontalHeader()->setStretchLastSection(true);
    connect(p.view->horizontalHeader(), &QHeaderView::sectionResized, this, [this, engine](int section) {
        if (section == LineListModel::FromColumn && !m_fittingColumns)
            page(engine).columnsResizedByUser = true;
    });
    p.view->horizontalHeader()->setHighlightSections(false);
    p.view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A run keeps its line in view until the user scrolls elsewhere.
    connect(p.view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, engine] {
        if (m_run && m_run->isRunning() && m_run->engineKind() == engine && !m_scrollingForRun)
            m_followRun = false;
    });
    // Tab leaves the list for the next control; the arrow keys move inside it.
    p.view->setTabKeyNavigation(false);
    p.view->setAccessibleName(engine == Engine::Apertium ? QStringLiteral("Apertium lines")
            : argos                                      ? QStringLiteral("Argos Translate lines")
                                                         : QStringLiteral("Azure lines"));
    p.view->setAccessibleDescription(
        QStringLiteral("The lines of the loaded file on the left, their translations on the right"));
    p.view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p.view, &QTableView::customContextMenuRequested, this,
        [this, view = p.view](const QPoint &pos) { m_listMenu->popup(view->viewport()->mapToGlobal(pos)); });
    // Double-click anywhere on the list, below the last row too, edits the
    // current pair.
    p.view->viewport()->installEventFilter(this);
    layout->addWidget(p.view, 1);

    // Its text comes with the interface language, at the end of start-up.
    p.emptyHint = new QLabel(p.view->viewport());
    p.emptyHint->setObjectName(objectNameFor(engine, QStringLiteral("EmptyHint")));
    p.emptyHint->setAlignment(Qt::AlignCenter);
    p.emptyHint->setEnabled(false); // drawn in the dimmed colour
    p.emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents); // drops and double-clicks reach the list
    auto *hintLayout = new QVBoxLayout(p.view->viewport());
    hintLayout->addWidget(p.emptyHint);
    const auto showHint = [hint = p.emptyHint, model = p.model] { hint->setVisible(model->count() == 0); };
    connect(p.model, &QAbstractItemModel::modelReset, p.emptyHint, showHint);
    connect(p.model, &QAbstractItemModel::rowsInserted, p.emptyHint, showHint);
    connect(p.model, &QAbstractItemModel::rowsRemoved, p.emptyHint, showHint);
    return pageWidget;
}

QAction *MainWindow::addCommand(QMenu *menu, const QString &name, const QString &text,
    void (MainWindow::*slot)(), const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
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
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    QAction *undo = m_undoGroup->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction *redo = m_undoGroup->createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo });
    edit->addAction(redo);

    QMenu *translation = menuBar()->addMenu(QStringLiteral("&Translation"));
    translation->setObjectName(QStringLiteral("translationMenu"));
    m_actionSettings
        = addCommand(translation, QStringLiteral("settingsAction"), QStringLiteral("&Settings"), nullptr);
    m_actionSettings->setCheckable(true);
    connect(m_actionSettings, &QAction::toggled, this, [this](bool checked) {
        for (const Engine engine : allEngines())
            settingsPanel(engine)->setVisible(checked);
    });
    // The toolbar button shows the entry's check mark as its pressed state.
    connect(m_actionSettings, &QAction::changed, this,
        [this] { m_buttonSettings->setChecked(m_actionSettings->isChecked()); });
    translation->addSeparator();
    m_actionStop = addCommand(translation, QStringLiteral("stopAction"), QStringLiteral("St&op"),
        &MainWindow::stopRun, QKeySequence(Qt::Key_Escape));
    m_actionStop->setVisible(false);
    m_actionTranslate = addCommand(translation, QStringLiteral("translateAction"),
        QStringLiteral("&Translate"), &MainWindow::translateList, QKeySequence(Qt::Key_F5));
    m_actionTranslateEmpty = addCommand(translation, QStringLiteral("translateEmptyLinesAction"),
        QStringLiteral("Translate E&mpty Lines"), &MainWindow::translateEmptyLines);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addCommand(help, QStringLiteral("onlineHelpAction"), QStringLiteral("Online &Help"),
        &MainWindow::openOnlineHelp, QKeySequence(Qt::Key_F1));
    help->addSeparator();
    m_actionUpdateNotifications = addCommand(
        help, QStringLiteral("updateNotificationsAction"), QStringLiteral("&Update Notifications"), nullptr);
    m_actionUpdateNotifications->setCheckable(true);
    m_actionUpdateNotifications->setChecked(true);
    m_actionUpdateNotifications->setEnabled(false);
    help->addSeparator();
    m_actionFeedback = addCommand(help, QStringLiteral("sendFeedbackAction"),
        QStringLiteral("Send &Feedback..."), &MainWindow::showFeedback);
    m_actionAbout = addCommand(
        help, QStringLiteral("aboutAction"), QStringLiteral("&About..."), &MainWindow::showAbout);

    // The line lists' pop-up menu. Its shortcuts work while a list has the focus.
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("listMenu"));
    addCommand(m_listMenu, QStringLiteral("translateSelectionAction"), QStringLiteral("&Translate"),
        &MainWindow::translateSelection);
    addCommand(m_listMenu, QStringLiteral("listTranslateEmptyLinesAction"),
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
    for (Engine engine : TabEngines) {
        for (QAction *action : m_listMenu->actions()) {
            if (!action->shortcut().isEmpty()) {
                auto *shortcutAction = new QAction(page(engine).view);
                shortcutAction->setShortcut(action->shortcut());
                shortcutAction->setShortcutContext(Qt::WidgetShortcut);
                connect(shortcutAction, &QAction::triggered, action, &QAction::trigger);
                page(engine).view->addAction(shortcutAction);
            }
        }
    }
}

void MainWindow::loadSettings()
{
    // Setting an edit's text fires its change handler, which writes the same
    // value back; an equal text changes nothing.
    if (const auto v = m_settings->stored(Settings::Region))
        m_editRegion->setText(*v);
    if (const auto v = m_settings->stored(Settings::PythonDirectory))
        m_editPython->setText(*v);
    if (m_editPython->text().isEmpty() && m_pythonSearch)
        m_editPython->setText(m_pythonSearch());

    // Pickers take the first entry equal to the stored text, exactly; no
    // handler runs, nothing is written.
    const struct
    {
        Settings::Key key;
        QComboBox *picker;
    } pickers[] = {
        { Settings::AzureFrom, page(Engine::Azure).from },
        { Settings::AzureTo, page(Engine::Azure).to },
        { Settings::ArgosFrom, page(Engine::Argos).from },
        { Settings::ArgosTo, page(Engine::Argos).to },
    };
    for (const auto &p : pickers) {
        const auto v = m_settings->stored(p.key);
        if (!v)
            continue;
        const int index = p.picker->findText(*v, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            p.picker->setCurrentIndex(index);
    }
}

void MainWindow::setSubtitleOption(Settings::Key key, bool on)
{
    for (Engine engine : TabEngines) {
        QCheckBox *box = key == Settings::WholeCues ? page(engine).wholeCues : page(engine).keepTags;
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    writeSetting(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void MainWindow::writeSetting(Settings::Key key, const QString &value)
{
    if (!m_settings)
        return; // widgets are being filled before the store is open
    // The control keeps its new text; the next change tries again.
    if (const Result<void> written = m_settings->setValue(key, value); !written) {
        // Told once in a box; the panels keep saying it.
        for (Engine engine : TabEngines) {
            page(engine).settingsNote->setText(
                TextLookup::text(QStringLiteral("Settings cannot be saved: %1")).arg(written.error()));
            page(engine).settingsNote->show();
        }
        if (!m_settingsFailureShown)
            showStandardErrorBox(written.error());
        m_settingsFailureShown = true;
    }
}

Engine MainWindow::activeEngine() const
{
    return TabEngines[std::clamp(m_pageControl->currentIndex(), 0, int(std::size(TabEngines)) - 1)];
}

LineListModel *MainWindow::lineList(Engine engine) const
{
    return page(engine).model;
}

QTableView *MainWindow::lineView(Engine engine) const
{
    return page(engine).view;
}

QComboBox *MainWindow::fromPicker(Engine engine) const
{
    return page(engine).from;
}

QComboBox *MainWindow::toPicker(Engine engine) const
{
    return page(engine).to;
}

void MainWindow::refreshCaptions(Engine engine)
{
    const EnginePage &p = page(engine);
    if (engine == Engine::Apertium) {
        // "English → Spanish [eng-spa]": each column gets its language's name.
        const auto [from, to] = splitApertiumDirection(languageCode(p.from->currentText()));
        const QString entry = p.from->currentText().section(QStringLiteral(" ["), 0, 0);
        p.model->setCaptions(
            entry.section(QStringLiteral(" \u2192 "), 0, 0) + QStringLiteral(" [") + from + QLatin1Char(']'),
            entry.section(QStringLiteral(" \u2192 "), 1) + QStringLiteral(" [") + to + QLatin1Char(']'));
        return;
    }
    p.model->setCaptions(p.from->currentText(), p.to->currentText());
}

std::pair<QString, QString> MainWindow::codesOf(Engine engine) const
{
    const EnginePage &p = page(engine);
    if (engine == Engine::Apertium)
        return splitApertiumDirection(languageCode(p.from->currentText()));
    return { languageCode(p.from->currentText()), languageCode(p.to->currentText()) };
}

void MainWindow::refreshApertiumDirections()
{
    EnginePage &p = page(Engine::Apertium);
    const QString chosen
        = p.from->count() > 0 ? p.from->currentText() : m_settings->value(Settings::ApertiumDirection);
    const QStringList directions = installedApertiumDirections();
    QStringList entries;
    for (const QString &direction : directions)
        entries.append(apertiumDirectionEntry(direction));
    p.from->clear();
    p.from->addItems(entries);
    const int index = p.from->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        p.from->setCurrentIndex(index);
    const QString missing = apertiumMissingText(ApertiumProgramName, directions);
    m_apertiumNote->setText(missing);
    m_apertiumNote->setVisible(!missing.isEmpty());
    refreshCaptions(Engine::Apertium);
}

void MainWindow::refreshAzureCaptions()
{
    refreshCaptions(Engine::Azure);
}

void MainWindow::refreshArgosCaptions()
{
    refreshCaptions(Engine::Argos);
}

void MainWindow::pickerChanged(Engine engine, bool fromSide)
{
    const EnginePage &p = page(engine);
    const bool argos = engine == Engine::Argos;
    const Settings::Key key = engine == Engine::Apertium ? Settings::ApertiumDirection
        : argos ? (fromSide ? Settings::ArgosFrom : Settings::ArgosTo)
                : (fromSide ? Settings::AzureFrom : Settings::AzureTo);
    writeSetting(key, (fromSide ? p.from : p.to)->currentText());
    refreshCaptions(engine);
}

void MainWindow::onAzureFromChanged()
{
    pickerChanged(Engine::Azure, true);
}
void MainWindow::onAzureToChanged()
{
    pickerChanged(Engine::Azure, false);
}
void MainWindow::onArgosFromChanged()
{
    pickerChanged(Engine::Argos, true);
}
void MainWindow::onArgosToChanged()
{
    pickerChanged(Engine::Argos, false);
}

void MainWindow::swapPickers(Engine engine)
{
    const EnginePage &p = page(engine);
    const int fromIndex = p.from->currentIndex();
    const int toIndex = p.to->currentIndex();
    p.from->setCurrentIndex(toIndex);
    p.to->setCurrentIndex(fromIndex);
    pickerChanged(engine, true);
    pickerChanged(engine, false);
}

void MainWindow::swapArgosLanguages()
{
    swapPickers(Engine::Argos);
}
void MainWindow::swapAzureLanguages()
{
    swapPickers(Engine::Azure);
}

bool MainWindow::loadFile(const QString &fileName)
{
    // The extension is remembered before reading, so a failed load still
    // decides what the next Save offers.
    m_rememberedExtension = subtitleExtension(fileName);
    const Result<SubtitleReadResult> read = readSubtitleFile(fileName, legacyCodePageFor(QLocale::system()));
    if (!read) {
        showStandardErrorBox(read.error());
        return false;
    }
    EnginePage &p = page(activeEngine());
    p.model->setLines(read->lines);
    refreshApertiumDirections(); // a pair may have been installed meanwhile
    // The loaded file is where undo starts and what counts as unchanged.
    p.undo->clear();
    p.filePath = QFileInfo(fileName).absoluteFilePath();
    p.savePath.clear();
    ++p.generation;
    updateTitle();
    return true;
}

void MainWindow::newLists()
{
    if (m_run->isRunning())
        return; // the run owns its list until it ends
    if (!maySaveOrDiscard(allEngines()))
        return;
    for (Engine engine : TabEngines) {
        EnginePage &p = page(engine);
        const QList<LinePair> before = p.model->pairs();
        p.model->clear();
        if (!before.isEmpty())
            recordChange(engine, QStringLiteral("New"), before);
        p.filePath.clear();
        p.savePath.clear();
        ++p.generation;
    }
    updateTitle();
}

void MainWindow::recordChange(Engine engine, const QString &text, const QList<LinePair> &before)
{
    // Changes made while a run works on the list belong to the run's step.
    if (m_run && m_run->isRunning() && m_run->engineKind() == engine)
        return;
    EnginePage &p = page(engine);
    p.undo->push(new ListChangeCommand(p.model, text, before, p.model->pairs()));
}

bool MainWindow::isModified(Engine engine) const
{
    // An empty list has nothing worth saving.
    const EnginePage &p = page(engine);
    return !p.undo->isClean() && p.model->count() > 0;
}

void MainWindow::updateTitle()
{
    const EnginePage &p = page(activeEngine());
    QString title = appInfo().baseCaption;
    if (!p.filePath.isEmpty())
        title = QFileInfo(p.filePath).fileName() + QStringLiteral(" - ") + title;
    if (isModified(activeEngine()))
        title.prepend(QLatin1Char('*'));
    setWindowTitle(title);
}

bool MainWindow::maySaveOrDiscard(const QList<Engine> &engines)
{
    for (Engine engine : engines) {
        if (!isModified(engine))
            continue;
        m_pageControl->setCurrentIndex(tabOf(engine));
        const EnginePage &p = page(engine);
        const QString caption
            = p.filePath.isEmpty() ? appInfo().productName : QFileInfo(p.filePath).fileName();
        const int answer = Desktop::instance().message(this, Desktop::Icon::Question, caption,
            TextLookup::text(QStringLiteral("Save changes?")),
            { TextLookup::text(QStringLiteral("Save")), TextLookup::text(QStringLiteral("Discard")),
                TextLookup::text(QStringLiteral("Cancel")) });
        if (answer == 0) {
            if (!saveList(engine))
                return false;
        } else if (answer != 1) {
            return false; // Cancel, or the box was closed
        }
    }
    return true;
}

void MainWindow::openFile()
{
    if (!maySaveOrDiscard({ activeEngine() }))
        return;
    Desktop::FileDialog dialog;
    dialog.title = QStringLiteral("Load");
    dialog.filter = openDialogFilter();
    dialog.defaultSuffix = QStringLiteral("txt");
    const QString path = Desktop::instance().openFileName(this, dialog);
    if (path.isEmpty())
        return;
    BusyCursor busy;
    QCoreApplication::processEvents(); // repaint where the dialog was
    loadFile(path);
}

void MainWindow::saveFile()
{
    saveList(activeEngine());
}

bool MainWindow::saveList(Engine engine)
{
    EnginePage &p = page(engine);
    // Lines that hold the engine's error text instead of a translation; an
    // engine whose failures end the run never writes one.
    const std::unique_ptr<TranslationEngine> engineOfTab = createEngine(engine);
    const QString errorPrefix = engineOfTab ? engineOfTab->runStyle().errorTextPrefix : QString();
    qsizetype errorLines = 0;
    for (const LinePair &pair : p.model->pairs()) {
        if (!errorPrefix.isEmpty() && pair.to.startsWith(errorPrefix))
            ++errorLines;
    }
    if (errorLines > 0) {
        const int answer = Desktop::instance().message(this, Desktop::Icon::Warning,
            TextLookup::text(QStringLiteral("WARNING")),
            TextLookup::text(QStringLiteral("%1 lines hold an error instead of a translation. Save anyway?"))
                .arg(errorLines),
            { TextLookup::text(QStringLiteral("Yes")), TextLookup::text(QStringLiteral("No")) });
        if (answer != 0)
            return false;
    }

    const SaveDialogOffer offer = saveDialogOfferFor(m_rememberedExtension);
    Desktop::FileDialog dialog;
    dialog.title = QStringLiteral("Save");
    // The translation goes beside its source, named after it with the target
    // language: "movie.en.srt" becomes "movie.ja.srt".
    // Once saved, the list's next Save starts where the user put it.
    if (!p.savePath.isEmpty()) {
        dialog.directory = p.savePath;
    } else if (!p.filePath.isEmpty()) {
        const auto [fromCode, toCode] = codesOf(engine);
        dialog.directory = translatedFilePath(p.filePath, fromCode, toCode, offer.defaultSuffix);
    } else {
        dialog.directory = m_lastSavePath;
    }
    dialog.filter = offer.filter;
    dialog.defaultSuffix = offer.defaultSuffix;
    const QString path = Desktop::instance().saveFileName(this, dialog);
    if (path.isEmpty())
        return false;
    m_lastSavePath = path;
    p.savePath = path;
    if (const Result<void> written = writeSubtitleFile(path, p.model->toTexts()); !written) {
        showStandardErrorBox(written.error());
        return false;
    }
    p.undo->setClean();
    return true;
}

void MainWindow::exitProgram()
{
    // A run in progress is stopped first when the user agrees, and the
    // program ends once the line or batch in flight is written and the
    // changes are saved or discarded.
    if (m_run && m_run->isRunning()) {
        stopRunAndQuitIfAgreed();
        return;
    }
    if (maySaveOrDiscard(allEngines())) {
        saveWindowGeometry();
        QCoreApplication::quit();
    }
}

bool MainWindow::stopRunAndQuitIfAgreed()
{
    if (m_quitWhenRunEnds)
        return true; // asked already; the run is stopping
    const int answer = Desktop::instance().message(this, Desktop::Icon::Question, appInfo().productName,
        TextLookup::text(QStringLiteral("A translation is running. Stop it and quit?")),
        { TextLookup::text(QStringLiteral("Yes")), TextLookup::text(QStringLiteral("No")) });
    if (answer != 0 || !m_run->isRunning())
        return false;
    m_quitWhenRunEnds = true;
    m_run->stop();
    return true;
}

void MainWindow::restoreWindowGeometry()
{
    // The size and place the window had when it last closed, as long as its
    // top-left corner is on a screen now; else it opens centred.
    const QStringList parts = m_settings->value(Settings::WindowGeometry).split(QLatin1Char(','));
    if (parts.size() == 4) {
        bool ok[4];
        const QRect rect(
            parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && rect.width() > 0 && rect.height() > 0
            && QGuiApplication::screenAt(rect.topLeft())) {
            resize(rect.size());
            move(rect.topLeft());
            m_centred = true;
        }
    }
    m_startMaximized = m_settings->value(Settings::WindowMaximized) == QStringLiteral("1");
}

void MainWindow::saveWindowGeometry()
{
    if (!m_settings || !m_settings->canSave())
        return;
    const QRect rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QString text
        = QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    (void)m_settings->setValue(Settings::WindowGeometry, text);
    (void)m_settings->setValue(
        Settings::WindowMaximized, isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_startMaximized) {
        m_startMaximized = false;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (m_centred)
        return;
    // Centred on its screen when first shown.
    m_centred = true;
    if (const QScreen *s = screen()) {
        const QRect available = s->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(available.center());
        // A window larger than the screen keeps its title bar and menus on it.
        move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_run && m_run->isRunning()) {
        // The window closes once the stopped run has ended.
        event->ignore();
        stopRunAndQuitIfAgreed();
        return;
    }
    if (!maySaveOrDiscard(allEngines())) {
        event->ignore();
        return;
    }
    saveWindowGeometry();
    QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (Engine engine : TabEngines) {
            if (watched == page(engine).view->viewport() && !page(engine).columnsResizedByUser)
                fitColumns(engine);
        }
    }
    if (event->type() == QEvent::ToolTip) {
        // A line cut off at the column's edge shows its whole text.
        for (Engine engine : TabEngines) {
            QTableView *view = page(engine).view;
            if (watched != view->viewport())
                continue;
            const auto *help = static_cast<QHelpEvent *>(event);
            const QModelIndex index = view->indexAt(help->pos());
            const QString text = index.data().toString();
            const int room = view->visualRect(index).width()
                - 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) - 4;
            if (index.isValid() && view->fontMetrics().horizontalAdvance(text) > room)
                QToolTip::showText(help->globalPos(), text, view->viewport(), view->visualRect(index));
            else
                QToolTip::hideText();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (Engine engine : TabEngines) {
            QTableView *view = page(engine).view;
            if (watched == view->viewport()) {
                // The press before a double-click on the empty area clears
                // the selection; the row the user was on is still current.
                QItemSelectionModel *selection = view->selectionModel();
                if (currentRow(selection) < 0 && view->currentIndex().isValid())
                    selection->select(view->currentIndex(),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                editCurrentPair();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitColumns(Engine engine)
{
    QTableView *view = page(engine).view;
    m_fittingColumns = true;
    view->horizontalHeader()->resizeSection(LineListModel::FromColumn, view->viewport()->width() / 2);
    m_fittingColumns = false;
}

void MainWindow::setAzureEndpoint(const QString &endpoint)
{
    m_azureEndpoint = endpoint;
}

void MainWindow::installArgosTranslate()
{
    // pip's output shows in a window of its own; the user starts the run
    // again once the installation has finished.
    showPipInstallation(PythonEnv::programsFolder(m_editPython->text()), this);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // Each file replaces the list, so a drop of several leaves the last one;
    // the first that fails ends the drop.
    event->acceptProposedAction();
    addDroppedFiles(event->mimeData()->urls());
}

void MainWindow::addDroppedFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !loadFile(url.toLocalFile()))
            return;
    }
}

void MainWindow::toggleSettings()
{
    // The menu entry toggles itself when clicked; the toolbar button asks it to.
    m_actionSettings->toggle();
}

void MainWindow::openOnlineHelp()
{
    // Failures are not reported: with no browser nothing happens.
    openUrlOrShowAddress(this, QUrl(helpAddress()));
}

QString MainWindow::helpAddress() const
{
    QString product = appInfo().productName.toLower();
    product.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral(LUMACUE_HELP_URL) + product + QLatin1Char('/');
}

void MainWindow::showFeedback()
{
    FeedbackDialog::showDialog(this);
}

void MainWindow::showAbout()
{
    AboutDialog::execute(this);
}

void MainWindow::openHowToPage()
{
    openUrlOrShowAddress(this, QUrl(QStringLiteral(LUMACUE_HOWTO_URL)));
}

void MainWindow::openAzureKeyHelp()
{
    openUrlOrShowAddress(this, QUrl(QStringLiteral(LUMACUE_AZURE_HELP_URL)));
}

void MainWindow::choosePythonFolder()
{
    const QString folder = Desktop::instance().existingDirectory(
        this, QStringLiteral("Select folder:"), pythonFolderBrowseStart(m_editPython->text()));
    if (folder.isEmpty())
        return;
    // A folder without an interpreter is no Python environment: say what one
    // holds instead of taking it.
    if (!QFileInfo(PythonEnv::interpreter(folder)).isExecutable()) {
        m_pythonNote->setText(TextLookup::text(
            QStringLiteral("%1 is not a Python environment: it has no %2. "
                           "Choose the folder of a Python 3 virtual environment "
                           "(made with \"python3 -m venv\"), the folder that holds bin/python3."))
                                  .arg(QDir::toNativeSeparators(folder),
                                      QDir(folder).relativeFilePath(PythonEnv::interpreter(folder))));
        m_pythonNote->show();
        return;
    }
    m_pythonNote->hide();
    m_editPython->setText(QDir::toNativeSeparators(folder));
}

QList<int> MainWindow::selectedRows(Engine engine) const
{
    QList<int> rows;
    const QModelIndexList indexes = page(engine).view->selectionModel()->selectedRows();
    rows.reserve(indexes.size());
    for (const QModelIndex &index : indexes)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MainWindow::editCurrentPair()
{
    const Engine engine = activeEngine();
    QItemSelectionModel *selection = page(engine).view->selectionModel();
    const int row = currentRow(selection);
    if (row < 0)
        return;
    auto *dialog = new EditLineDialog(lineList(engine), selection, this);
    connect(dialog, &EditLineDialog::editAccepted, this, &MainWindow::applyEdit);
    dialog->showPair(row);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::deleteSelected()
{
    const Engine engine = activeEngine();
    const QList<int> rows = selectedRows(engine);
    if (rows.isEmpty())
        return;
    const QList<LinePair> before = lineList(engine)->pairs();
    lineList(engine)->removeRowsAt(rows);
    recordChange(engine, QStringLiteral("Delete"), before);
}

void MainWindow::deleteAll()
{
    const Engine engine = activeEngine();
    const QList<LinePair> before = lineList(engine)->pairs();
    if (before.isEmpty())
        return;
    lineList(engine)->clear();
    recordChange(engine, QStringLiteral("Delete All"), before);
}

void MainWindow::applyEdit(LineListModel *list, int row, const QString &from, const QString &to)
{
    for (Engine engine : TabEngines) {
        if (page(engine).model != list)
            continue;
        const QList<LinePair> before = list->pairs();
        list->setPair(row, from, to);
        recordChange(engine, QStringLiteral("Edit"), before);
    }
}

void MainWindow::copyToClipboard(const QList<int> &rows, CopyKind kind)
{
    Desktop::instance().setClipboardText(clipboardText(*lineList(activeEngine()), rows, kind));
}

void MainWindow::copySelected()
{
    copyToClipboard(selectedRows(activeEngine()), CopyKind::Both);
}

void MainWindow::copyLeftSide()
{
    copyToClipboard(selectedRows(activeEngine()), CopyKind::FromOnly);
}

void MainWindow::copyRightSide()
{
    copyToClipboard(selectedRows(activeEngine()), CopyKind::ToOnly);
}

void MainWindow::copyAll()
{
    copyToClipboard(allRows(*lineList(activeEngine())), CopyKind::Both);
}

void MainWindow::translateList()
{
    runEngine(activeEngine(), false);
}

void MainWindow::translateEmptyLines()
{
    // Picks up where a run stopped: only the lines without a translation.
    m_emptyLinesOnly = true;
    runEngine(activeEngine(), false);
    m_emptyLinesOnly = false;
}

void MainWindow::translateSelection()
{
    // The selected lines, or the whole list when none is selected; the rule
    // lives with the run (prepareSelectedRun).
    runEngine(activeEngine(), true);
}

void MainWindow::stopRun()
{
    m_run->stop();
}

void MainWindow::runEngine(Engine engine, bool fromSelection)
{
    if (m_run->isRunning() || m_waitingForKey)
        return;
    if (page(engine).model->count() == 0) {
        m_statusProgress->setText(
            TextLookup::text(QStringLiteral("Nothing to translate: open or drop a subtitle file first.")));
        return;
    }
    if (engine == Engine::Azure && m_keyStore && !m_keyStore->isLoaded()) {
        // Shortly after start-up the keychain may not have answered yet: a
        // stored key is not missing, so wait for it before the settings check.
        m_waitingForKey = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        connect(
            m_keyStore, &AzureKeyStore::keyLoaded, this,
            [this, fromSelection, emptyOnly = m_emptyLinesOnly] {
                QApplication::restoreOverrideCursor();
                m_waitingForKey = false;
                m_emptyLinesOnly = emptyOnly;
                runEngine(Engine::Azure, fromSelection);
                m_emptyLinesOnly = false;
            },
            Qt::SingleShotConnection);
        return;
    }
    const EnginePage &p = page(engine);
    RunRequest request;
    request.model = p.model;
    if (fromSelection)
        TranslationRun::prepareSelectedRun(request, selectedRows(engine));
    request.emptyOnly = m_emptyLinesOnly;
    request.wholeCues = p.wholeCues->isChecked();
    request.keepTags = p.keepTags->isChecked();
    QPointer<QItemSelectionModel> selection = p.view->selectionModel();
    request.isSelected
        = [selection](int row) { return selection && selection->isRowSelected(row, QModelIndex()); };
    request.currentCodes = [this, engine] { return codesOf(engine); };
    EngineSettings &settings = request.settings;
    std::tie(settings.fromCode, settings.toCode) = codesOf(engine);
    settings.apiKey = m_editKey->text();
    settings.region = m_editRegion->text();
    settings.endpoint = m_azureEndpoint;
    settings.pythonFolder = m_editPython->text();
    settings.dataFolder = appInfo().dataFolder;

    const TranslationRun::StartResult result = m_run->start(engine, request);
    if (result.status == TranslationRun::StartStatus::SettingsProblem && result.problem)
        showSettingsProblem(engine, *result.problem);
    else if (result.status == TranslationRun::StartStatus::EngineUnavailable)
        showStandardErrorBox(QStringLiteral("This engine is not part of this build"));
}

QWidget *MainWindow::settingsField(const QString &key) const
{
    if (key == Settings::keyName(Settings::PythonDirectory))
        return m_editPython;
    if (key == AzureKeyStore::EntryName)
        return m_editKey;
    if (key == Settings::keyName(Settings::Region))
        return m_editRegion;
    return nullptr;
}

void MainWindow::showSettingsProblem(Engine engine, const SettingsProblem &problem)
{
    const QString caption = TextLookup::text(problem.captionKey);
    switch (problem.kind) {
    case SettingsProblem::Kind::MissingSetting: {
        // Check the Settings entry without its own effect (both panels), then
        // show the panels this engine needs.
        {
            const QSignalBlocker blocker(m_actionSettings);
            m_actionSettings->setChecked(true);
        }
        // The blocker also held back the signal that keeps the button in step.
        m_buttonSettings->setChecked(true);
        page(Engine::Azure).settingsPanel->show();
        if (engine == Engine::Argos)
            page(Engine::Argos).settingsPanel->show();
        page(engine).settingsPanel->show();
        if (QWidget *field = settingsField(problem.fieldKey))
            field->setFocus();
        Desktop::instance().message(this, Desktop::Icon::Information, caption, problem.message);
        break;
    }
    case SettingsProblem::Kind::FileNotFound:
        Desktop::instance().message(this, Desktop::Icon::Warning, caption, problem.message);
        break;
    case SettingsProblem::Kind::PackageMissing: {
        const int answer = Desktop::instance().message(this, Desktop::Icon::Question, caption,
            TextLookup::text(
                QStringLiteral("Install Argos Translate into %1 with pip? This downloads several "
                               "hundred megabytes and needs an internet connection."))
                .arg(QDir::toNativeSeparators(m_editPython->text().trimmed())),
            { TextLookup::text(QStringLiteral("Yes")), TextLookup::text(QStringLiteral("No")) });
        if (answer == 0)
            installArgosTranslate();
        break;
    }
    }
}

void MainWindow::connectRun()
{
    connect(m_run, &TranslationRun::started, this, [this] {
        refreshCaptions(m_run->engineKind());
        EnginePage &p = page(m_run->engineKind());
        p.beforeRun = p.model->pairs();
        p.generationAtRun = p.generation;
        m_runClock.start();
        m_runTranslatedLines = 0;
        m_runLastWrittenRow = -1;
        m_followRun = true;
        setRunning(true);
    });
    connect(m_run, &TranslationRun::linesWritten, this, [this](int firstRow, int lastRow) {
        const EnginePage &p = page(m_run->engineKind());
        for (int row = firstRow; row <= lastRow && row < p.model->count(); ++row) {
            if (!isPassThroughLine(p.model->from(row)))
                ++m_runTranslatedLines;
        }
        m_runLastWrittenRow = lastRow;
        followRun(lastRow);
    });
    connect(m_run, &TranslationRun::sentCharactersTextChanged, m_statusSent, &QLabel::setText);
    connect(m_run, &TranslationRun::progressTextChanged, m_statusProgress, &QLabel::setText);
    connect(m_run, &TranslationRun::lineStarted, this, [this](int row, int rowCount) {
        m_progress->setMaximum(rowCount);
        m_progress->setValue(row);
    });
    connect(m_run, &TranslationRun::lineFailed, this, [this](const QString &boxText) {
        // A language pair without an installed Argos model: say which, and
        // offer to install it in the same window as pip.
        if (m_run->engineKind() == Engine::Argos) {
            if (const std::optional<MissingArgosModel> missing = ArgosModels::missingModelIn(boxText)) {
                const int answer = Desktop::instance().message(this, Desktop::Icon::Warning,
                    TextLookup::text(QStringLiteral("WARNING")),
                    missing->message + QStringLiteral("\n\n")
                        + TextLookup::text(
                            QStringLiteral("Install downloads it with %1 (an internet connection is "
                                           "needed once; translating stays offline)."))
                              .arg(QStringLiteral("argospm install ") + missing->packageName),
                    { TextLookup::text(QStringLiteral("Install")),
                        TextLookup::text(QStringLiteral("Close")) });
                if (answer == 0)
                    showModelInstallation(PythonEnv::programsFolder(m_editPython->text()), *missing, this);
                return;
            }
        }
        Desktop::instance().message(
            this, Desktop::Icon::Warning, TextLookup::text(QStringLiteral("WARNING")), boxText);
    });
    connect(m_run, &TranslationRun::finished, this, [this](const RunOutcome &outcome) {
        // The whole run is one undo step, unless the list was replaced meanwhile.
        EnginePage &p = page(m_run->engineKind());
        if (p.generation == p.generationAtRun && !samePairs(p.beforeRun, p.model->pairs()))
            p.undo->push(
                new ListChangeCommand(p.model, QStringLiteral("Translation"), p.beforeRun, p.model->pairs()));
        p.beforeRun.clear();
        setRunning(false);
        m_statusProgress->setText(runSummary(outcome));
        Desktop::instance().beep();
        if (outcome.kind == RunOutcome::Kind::Error)
            showStandardErrorBox(outcome.message);
        if (m_quitWhenRunEnds) {
            m_quitWhenRunEnds = false;
            if (maySaveOrDiscard(allEngines())) {
                saveWindowGeometry();
                QCoreApplication::quit();
            }
        }
    });
}

QString MainWindow::runSummary(const RunOutcome &outcome) const
{
    switch (outcome.kind) {
    case RunOutcome::Kind::Completed:
        return TextLookup::text(QStringLiteral("Done: %1 lines translated in %2 s"))
            .arg(m_runTranslatedLines)
            .arg(QLocale().toString(m_runClock.elapsed() / 1000.0, 'f', 1));
    case RunOutcome::Kind::Stopped:
        return TextLookup::text(QStringLiteral("Stopped after line %1")).arg(m_runLastWrittenRow + 1);
    case RunOutcome::Kind::Failed:
    case RunOutcome::Kind::Error:
        if (outcome.row >= 0)
            return TextLookup::text(QStringLiteral("Failed at line %1")).arg(outcome.row + 1);
        return TextLookup::text(QStringLiteral("Failed after line %1")).arg(m_runLastWrittenRow + 1);
    }
    return {};
}

void MainWindow::followRun(int row)
{
    QTableView *view = page(m_run->engineKind()).view;
    const QModelIndex index = view->model()->index(row, 0);
    if (!m_followRun) {
        // Following starts again once the user brings the line back into view.
        if (!view->viewport()->rect().contains(view->visualRect(index)))
            return;
        m_followRun = true;
    }
    m_scrollingForRun = true;
    view->scrollTo(index);
    m_scrollingForRun = false;
}

void MainWindow::setRunning(bool running)
{
    m_buttonTranslate->setVisible(!running);
    m_buttonStop->setVisible(running);
    m_actionTranslate->setEnabled(!running);
    m_actionTranslateEmpty->setEnabled(!running);
    m_actionStop->setVisible(running);
    // The tab of the running engine says so, whichever tab the user looks at.
    const Engine kind = m_run->engineKind();
    const int tab = tabOf(kind);
    const QString name = m_pageControl->tabText(tab).remove(RunningMark);
    m_pageControl->setTabText(tab, running ? RunningMark + name : name);
    m_pageControl->setTabToolTip(
        tab, running ? TextLookup::text(QStringLiteral("Translating...")) : QString());
    m_progress->setVisible(running);
    if (running) {
        m_progress->setValue(0);
        m_buttonStop->setFocus();
    } else if (!focusWidget() || focusWidget()->isHidden()) {
        lineView(activeEngine())->setFocus();
    }
}
