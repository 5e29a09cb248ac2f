// The main window: a tab per registered engine, the menus, the toolbar, the
// status bar and the commands that belong to the shell.
#include "app/mainwindow.h"

#include "about/aboutdialog.h"
#include "app/editlinedialog.h"
#include "app/feedbackdialog.h"
#include "app/mainmenus.h"
#include "app/maintoolbar.h"
#include "app/pages/enginepage.h"
#include "app/pages/linedocument.h"
#include "app/panels/enginepanels.h"
#include "app/panels/enginesettingspanel.h"
#include "app/runfeedback.h"
#include "app/starttab.h"
#include "app/updatecheckcontroller.h"
#include "app/videoloader.h"
#include "app/windowgeometry.h"
#include "app/windowkeys.h"
#include "buildconfig.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/versioninfo.h"
#include "desktop/desktop.h"
#include "engines/engineregistry.h"
#include "engines/translationrun.h"
#include "i18n/textlookup.h"
#include "media/mediafile.h"
#include "subtitles/filenaming.h"
#include "subtitles/linecommands.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"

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
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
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

QString readingTracksText(const QString &videoPath)
{
    return TextLookup::text(QStringLiteral("Reading the subtitle tracks of %1..."))
        .arg(QFileInfo(videoPath).fileName());
}

QString nothingToTranslateText()
{
    return TextLookup::text(QStringLiteral("Nothing to translate: open or drop a subtitle file first."));
}

// The file a list came from, by name, for the questions about its changes.
QString documentName(const LineDocument &document)
{
    return document.filePath().isEmpty() ? TextLookup::text(QStringLiteral("Untitled"))
                                         : QFileInfo(document.filePath()).fileName();
}

// Put before the name of the tab whose engine is translating.
const QString RunningMark = QStringLiteral("\u25B6 ");

// An engine that keeps a secret (an API key) asks for credentials: its
// panel opens with any missing setting, so the user sees what a run needs.
bool needsCredentials(const EngineDescriptor &engine)
{
    return std::any_of(engine.settings.cbegin(), engine.settings.cend(),
        [](const EngineSettingDeclaration &declared) { return declared.secret; });
}

} // namespace

// Resources of a static library are registered by hand; outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(icons);
}

MainWindow::MainWindow(const StartupPaths &paths, QWidget *parent)
    : QMainWindow(parent)
{
    initResources();
    // Before any widget is built, so each takes its text in the interface
    // language. A language file that cannot be read is reported; the
    // program runs on in English.
    if (const Result<void> loaded
        = TextLookup::load(withSlash(paths.programFolder) + QStringLiteral("Languages"), paths.uiLanguageId);
        !loaded)
        showStandardErrorBox(loaded.error());
    setObjectName(QStringLiteral("MainWindow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumacue.svg")));
    buildWidgets();
    m_menus = std::make_unique<MainMenus>(*this, m_undoGroup);
    m_keys = new WindowKeys(*this, m_pageControl, m_toolbar);
    connect(m_keys, &WindowKeys::editRequested, this, &MainWindow::editCurrentPair);
    for (EnginePage *page : m_pages) {
        m_menus->addListShortcuts(page->view());
        m_keys->addEditKeys(page->view());
    }
    connectSettingsCommand();
    m_videoLoader = new VideoLoader(this);
    m_videoLoader->setObjectName(QStringLiteral("videoLoader"));
    connect(m_videoLoader, &VideoLoader::loaded, this, &MainWindow::showVideoTrack);
    // The loader has shown a failure itself.
    connect(m_videoLoader, &VideoLoader::failed, this, [this] { endVideoLoad(m_videoPath); });
    connect(m_videoLoader, &VideoLoader::cancelled, this, [this] { endVideoLoad(m_videoPath); });
    startUp(paths);
}

MainWindow::~MainWindow()
{
    // Closed without a question (the session ends, a test's window goes):
    // what the user typed last is kept all the same.
    if (m_settings)
        writePendingSettings(false);
    if (m_waitingForValues)
        QApplication::restoreOverrideCursor();
    // A document being destroyed tells of its history; the title is gone by then.
    for (EnginePage *page : m_pages)
        page->document()->disconnect(this);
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
        m_runFeedback->showNote(nullptr, note);
        std::fprintf(stderr, "%s\n", qPrintable(note));
    }
    const StartTab startTab(m_pages, *m_settings);
    // The fields take their stored values; the pickers the stored entries.
    for (EnginePage *page : m_pages) {
        page->settingsPanel()->startUp(paths, *m_settings);
        page->restorePickers(*m_settings);
    }
    const WindowPlacement placement = restoreWindowGeometry(*this, *m_settings);
    m_centred = placement.placed;
    m_startMaximized = placement.maximized;
    for (EnginePage *page : m_pages) {
        page->refreshDirections(*m_settings);
        const QSignalBlocker wholeCues(page->settingsPanel()->wholeCues());
        const QSignalBlocker keepTags(page->settingsPanel()->keepTags());
        page->settingsPanel()->wholeCues()->setChecked(
            m_settings->value(Settings::WholeCues) == QStringLiteral("1"));
        page->settingsPanel()->keepTags()->setChecked(
            m_settings->value(Settings::KeepTags) == QStringLiteral("1"));
        const QSignalBlocker useMemory(page->settingsPanel()->useMemory());
        page->settingsPanel()->useMemory()->setChecked(
            m_settings->value(Settings::UseMemory) == QStringLiteral("1"));
    }
    // A settings folder that takes no files: every change would fail, so the
    // panels say so once instead.
    if (const Result<void> saving = m_settings->checkCanSave(); !saving)
        showSettingsNote(saving.error());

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
    QAction *notifications = m_menus->updateNotificationsAction();
    notifications->setChecked(m_updateCheck->notificationsChecked());
    notifications->setEnabled(m_updateCheck->notificationsEnabled());
    connect(notifications, &QAction::triggered, m_updateCheck, &UpdateCheckController::toggleNotifications);
    connect(m_updateCheck, &UpdateCheckController::notificationsStateChanged, notifications,
        [notifications](bool checked, bool enabled) {
            notifications->setChecked(checked);
            notifications->setEnabled(enabled);
        });
    m_updateCheckTimer->start();

    // The keyboard starts in the list the user will work on.
    if (EnginePage *start = startTab.choose(paths.openOnReadyEngine))
        m_pageControl->setCurrentWidget(start);
    activePage()->view()->setFocus();
    // The engine that works without set-up may be known only once the
    // installed directions are listed; the window is not kept waiting for
    // them, and a tab the user has moved to meanwhile stays.
    if (paths.openOnReadyEngine) {
        for (EnginePage *page : m_pages) {
            if (page->directionsListed())
                continue;
            connect(
                page, &EnginePage::directionsArrived, this,
                [this, startTab, shown = activePage()] {
                    EnginePage *start = startTab.choose(true);
                    if (activePage() != shown || !start || start == shown)
                        return;
                    const bool listHadFocus = !focusWidget() || focusWidget() == shown->view();
                    m_pageControl->setCurrentWidget(start);
                    if (listHadFocus)
                        start->view()->setFocus();
                },
                Qt::SingleShotConnection);
        }
    }
    for (EnginePage *page : m_pages) {
        if (page->captionsFromStart())
            page->refreshCaptions();
    }
    for (EnginePage *page : m_pages)
        page->translateNewerTexts();
    // After the language file and the panels' texts, whose Alt keys the
    // tabs avoid.
    QStringList captions;
    for (const EnginePage *page : std::as_const(m_pages))
        captions.append(tabCaption(page));
    m_keys->giveTabsAltKeys(captions);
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

    m_toolbar = new MainToolbar(central);
    centralLayout->addWidget(m_toolbar);
    connect(m_toolbar, &MainToolbar::loadClicked, this, &MainWindow::openFile);
    connect(m_toolbar, &MainToolbar::saveClicked, this, &MainWindow::saveFile);
    connect(m_toolbar, &MainToolbar::settingsClicked, this, &MainWindow::toggleSettings);
    connect(m_toolbar, &MainToolbar::translateClicked, this, &MainWindow::translateList);
    connect(m_toolbar, &MainToolbar::stopClicked, this, &MainWindow::stopRun);
    auto *toolbarEdge = new QFrame(central);
    toolbarEdge->setFrameShape(QFrame::HLine);
    toolbarEdge->setFrameShadow(QFrame::Sunken);
    centralLayout->addWidget(toolbarEdge);

    m_pageControl = new QTabWidget(central);
    buildTabs();
    centralLayout->addWidget(m_pageControl, 1);
    setCentralWidget(central);
    m_runFeedback = new RunFeedback(statusBar());
    m_runFeedback->showTab(activePage());

    m_settingsWriteTimer = new QTimer(this);
    m_settingsWriteTimer->setObjectName(QStringLiteral("settingsWriteTimer"));
    m_settingsWriteTimer->setSingleShot(true);
    m_settingsWriteTimer->setInterval(500);
    connect(m_settingsWriteTimer, &QTimer::timeout, this, [this] { writePendingSettings(); });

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

void MainWindow::buildTabs()
{
    m_pageControl->setObjectName(QStringLiteral("engineTabs"));
    m_pageControl->setDocumentMode(true);
    m_pageControl->setAccessibleName(TextLookup::text(QStringLiteral("Translation engines")));
    m_pageControl->setIconSize(QSize(20, 20));
    // Large enough to read at a glance; small enough that the seven
    // engines' tabs fit a 1280-pixel screen with the window's frame (the
    // frame is the window manager's, unknown until the window is shown, so
    // a window as wide as the screen would stand a pixel off each side).
    QFont tabFont = m_pageControl->tabBar()->font();
    tabFont.setPixelSize(14);
    m_pageControl->tabBar()->setFont(tabFont);
    // In a narrow window the captions shorten rather than hide behind arrows.
    m_pageControl->tabBar()->setElideMode(Qt::ElideRight);
    m_pageControl->tabBar()->setUsesScrollButtons(false);
    for (const EngineDescriptor *engine : registeredEngines()) {
        const EnginePanelEntry entry = enginePanelEntry(*engine);
        auto *page = new EnginePage(*engine, entry);
        m_pages.append(page);
        m_pageControl->addTab(page, QIcon(entry.tabIcon), tabCaption(page));
        m_undoGroup->addStack(page->document()->undoStack());
        connect(page->document(), &LineDocument::historyChanged, this, &MainWindow::updateTitle);
        connect(page, &EnginePage::settingEdited, this, &MainWindow::writeSetting);
        connect(page, &EnginePage::editRequested, this, &MainWindow::editCurrentPair);
        connect(page, &EnginePage::contextMenuRequested, this,
            [this](const QPoint &globalPos) { m_menus->listMenu()->popup(globalPos); });
        EngineSettingsPanel *panel = page->settingsPanel();
        connect(panel, &EngineSettingsPanel::settingEdited, this, &MainWindow::writeSetting);
        connect(panel, &EngineSettingsPanel::wholeCuesToggled, this,
            [this](bool on) { setSubtitleOption(true, on); });
        connect(panel, &EngineSettingsPanel::keepTagsToggled, this,
            [this](bool on) { setSubtitleOption(false, on); });
        // One memory for every tab: its box goes on and off in all panels
        // (the panel itself stores the choice).
        connect(panel, &EngineSettingsPanel::useMemoryToggled, this, [this](bool on) {
            for (EnginePage *each : std::as_const(m_pages)) {
                const QSignalBlocker blocker(each->settingsPanel()->useMemory());
                each->settingsPanel()->useMemory()->setChecked(on);
            }
        });
        // A person's correction of a translated line serves the next file.
        page->document()->setPersonTranslationSink([page](const QString &from, const QString &to) {
            page->settingsPanel()->keepPersonTranslation(page->codes(), from, to);
        });
    }
    m_pageControl->setCurrentIndex(0);
    m_undoGroup->setActiveStack(m_pages.first()->document()->undoStack());
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this] {
        // During a run no history is active, so Undo and Redo wait for its end.
        if (!m_run || !m_run->isRunning())
            m_undoGroup->setActiveStack(activePage()->document()->undoStack());
        m_runFeedback->showTab(activePage());
        updateTitle();
    });
}

QString MainWindow::tabCaption(const EnginePage *page)
{
    return TextLookup::text(page->engine().displayName);
}

void MainWindow::saveSession()
{
    writePendingSettings();
    saveWindowGeometry(*this, m_settings.get());
    if (m_settings && m_settings->canSave())
        (void)m_settings->setValue(Settings::LastTab, activePage()->engine().id);
}

void MainWindow::connectSettingsCommand()
{
    QAction *settings = m_menus->settingsAction();
    connect(settings, &QAction::toggled, this, [this](bool checked) {
        for (EnginePage *page : m_pages)
            page->settingsPanel()->setVisible(checked);
    });
    // The toolbar button shows the entry's check mark as its pressed state.
    connect(settings, &QAction::changed, m_toolbar,
        [this, settings] { m_toolbar->setSettingsShown(settings->isChecked()); });
    // A settings problem shows only the panels that concern it: on another
    // tab the entry says whether that tab's panel is shown, so one press
    // shows it instead of hiding the others.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this, settings] {
        const bool shown = !activePage()->settingsPanel()->isHidden();
        const QSignalBlocker blocker(settings); // the other tabs' panels stay as they are
        settings->setChecked(shown);
        m_toolbar->setSettingsShown(shown);
    });
}

void MainWindow::setSubtitleOption(bool wholeCues, bool on)
{
    for (EnginePage *page : m_pages) {
        EngineSettingsPanel *panel = page->settingsPanel();
        QCheckBox *box = wholeCues ? panel->wholeCues() : panel->keepTags();
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    writeSetting(Settings::keyName(wholeCues ? Settings::WholeCues : Settings::KeepTags),
        on ? QStringLiteral("1") : QStringLiteral("0"));
}

void MainWindow::writeSetting(const QString &key, const QString &value)
{
    if (!m_settings)
        return; // widgets are being filled before the store is open
    // Each write replaces the whole file: typing an address would write it
    // once a letter. The last value of each key waits for a pause instead.
    const auto waiting = std::find_if(m_pendingSettings.begin(), m_pendingSettings.end(),
        [&key](const std::pair<QString, QString> &pending) { return pending.first == key; });
    if (waiting != m_pendingSettings.end())
        waiting->second = value;
    else
        m_pendingSettings.append({ key, value });
    m_settingsWriteTimer->start();
}

void MainWindow::writePendingSettings(bool tell)
{
    m_settingsWriteTimer->stop();
    const QList<std::pair<QString, QString>> pending = std::exchange(m_pendingSettings, {});
    for (const auto &[key, value] : pending) {
        // The control keeps its new text; the next change tries again.
        const Result<void> written = m_settings->setValue(key, value);
        if (written)
            continue;
        if (!tell) {
            std::fprintf(stderr, "%s\n", qPrintable(written.error()));
            return;
        }
        // Told once in a box; the panels keep saying it.
        showSettingsNote(written.error());
        if (!m_settingsFailureShown)
            showStandardErrorBox(written.error());
        m_settingsFailureShown = true;
        return; // the other keys would fail alike
    }
}

void MainWindow::showSettingsNote(const QString &reason)
{
    for (EnginePage *page : m_pages)
        page->settingsPanel()->showSettingsNote(
            TextLookup::text(QStringLiteral("Settings cannot be saved: %1")).arg(reason));
}

EnginePage *MainWindow::page(QStringView engineId) const
{
    for (EnginePage *page : m_pages) {
        if (page->engine().id == engineId)
            return page;
    }
    return nullptr;
}

EnginePage *MainWindow::activePage() const
{
    return m_pages[std::clamp(m_pageControl->currentIndex(), 0, int(m_pages.size()) - 1)];
}

LineListModel *MainWindow::lineList(QStringView engineId) const
{
    return page(engineId)->model();
}

QTableView *MainWindow::lineView(QStringView engineId) const
{
    return page(engineId)->view();
}

QComboBox *MainWindow::fromPicker(QStringView engineId) const
{
    return page(engineId)->fromPicker();
}

QComboBox *MainWindow::toPicker(QStringView engineId) const
{
    return page(engineId)->toPicker();
}

QLabel *MainWindow::statusPanel(int index) const
{
    return index == 0 ? m_runFeedback->sentLabel() : m_runFeedback->progressLabel();
}

QFrame *MainWindow::settingsPanel(QStringView engineId) const
{
    return page(engineId)->settingsPanel();
}

bool MainWindow::isModified(QStringView engineId) const
{
    return page(engineId)->document()->isModified();
}

QList<int> MainWindow::selectedRows(QStringView engineId) const
{
    return page(engineId)->selectedRows();
}

bool MainWindow::loadFile(const QString &fileName)
{
    if (isMediaFile(fileName)) {
        // ffprobe and ffmpeg work in the background; the tab shown now takes
        // the track, whichever is shown when it comes. A film on a slow disk
        // takes a while: the status bar says what is going on, unless a run
        // is telling its progress there.
        m_videoPage = activePage();
        m_videoPath = fileName;
        if (!m_run->isRunning() || runPage() != m_videoPage)
            m_runFeedback->showNote(m_videoPage, readingTracksText(fileName));
        m_videoLoader->load(fileName, m_videoPage->codes().first);
        return true;
    }
    // A video whose track is still on its way must not replace this file.
    cancelVideoLoad();
    // The extension is remembered before reading, so a failed load still
    // decides what the next Save offers.
    m_rememberedExtension = subtitleExtension(fileName);
    const Result<SubtitleReadResult> read = readSubtitleFile(fileName, legacyCodePageFor(QLocale::system()));
    if (!read) {
        showStandardErrorBox(read.error());
        return false;
    }
    showLoadedLines(activePage(), read->lines, fileName);
    return true;
}

void MainWindow::cancelVideoLoad()
{
    if (!m_videoPage)
        return;
    m_videoLoader->cancel();
    endVideoLoad(m_videoPath);
    m_videoPage = nullptr;
}

void MainWindow::endVideoLoad(const QString &videoPath)
{
    if (m_videoPage && m_runFeedback->note(m_videoPage) == readingTracksText(videoPath))
        m_runFeedback->showNote(m_videoPage, QString());
}

void MainWindow::showVideoTrack(const QString &videoPath, const QStringList &lines, const QString &suffix)
{
    endVideoLoad(videoPath);
    if (!m_videoPage)
        return;
    // Save offers the track's own format, named as a sidecar of the video.
    m_rememberedExtension = u'.' + suffix;
    showLoadedLines(m_videoPage, lines, videoPath);
    m_videoPage = nullptr;
}

void MainWindow::showLoadedLines(EnginePage *page, const QStringList &lines, const QString &fileName)
{
    page->document()->load(lines, fileName);
    m_lastSubtitleFolder = QFileInfo(fileName).absolutePath();
    // A note that the list was empty is past once it is not.
    if (m_runFeedback->note(page) == nothingToTranslateText())
        m_runFeedback->showNote(page, QString());
    updateTitle();
}

void MainWindow::newList()
{
    if (m_run->isRunning())
        return; // the run owns its list until it ends
    // Each tab is a document of its own: New starts the shown one afresh
    // and leaves the others' lists and files alone.
    EnginePage *page = activePage();
    if (!maySaveOrDiscard({ page }, Unsaved::New))
        return;
    if (m_videoPage == page)
        cancelVideoLoad();
    page->document()->startOver();
    updateTitle();
}

void MainWindow::updateTitle()
{
    const LineDocument *document = activePage()->document();
    QString title = appInfo().baseCaption;
    if (!document->filePath().isEmpty())
        title = QFileInfo(document->filePath()).fileName() + QStringLiteral(" - ") + title;
    if (document->isModified())
        title.prepend(QLatin1Char('*'));
    setWindowTitle(title);
}

QString MainWindow::unsavedQuestion(const EnginePage *page, Unsaved reason) const
{
    QString question;
    switch (reason) {
    case Unsaved::Close:
        question = TextLookup::text(QStringLiteral("Save changes to “%1” (%2) before closing?"));
        break;
    case Unsaved::New:
        question = TextLookup::text(QStringLiteral("Save changes to “%1” (%2) before starting a new list?"));
        break;
    case Unsaved::Load:
        question = TextLookup::text(QStringLiteral("Save changes to “%1” (%2) before loading another file?"));
        break;
    case Unsaved::Replace:
        question = TextLookup::text(QStringLiteral("Save changes to “%1” (%2) before its lines are replaced?"));
        break;
    }
    return question.arg(documentName(*page->document()), tabCaption(page));
}

bool MainWindow::maySaveOrDiscard(const QList<EnginePage *> &pages, Unsaved reason)
{
    QList<EnginePage *> modified;
    for (EnginePage *page : pages) {
        if (page->document()->isModified())
            modified.append(page);
    }
    if (modified.isEmpty())
        return true;
    // Escape and the frame's close button mean Cancel: nothing is lost.
    int answer = 0;
    if (modified.size() == 1) {
        m_pageControl->setCurrentWidget(modified.first());
        answer = Desktop::instance().message(this, Desktop::Icon::Question, appInfo().productName,
            unsavedQuestion(modified.first(), reason),
            { TextLookup::text(QStringLiteral("&Save")), TextLookup::text(QStringLiteral("&Discard")),
                TextLookup::text(QStringLiteral("&Cancel")) },
            2);
    } else {
        // One question for them all, naming each list, rather than one box
        // after another.
        QStringList names;
        for (const EnginePage *page : std::as_const(modified))
            names.append(TextLookup::text(QStringLiteral("“%1” on the %2 tab"))
                             .arg(documentName(*page->document()), tabCaption(page)));
        const QString question = reason == Unsaved::Replace
            ? TextLookup::text(QStringLiteral("Save them before their lines are replaced?"))
            : TextLookup::text(QStringLiteral("Save them before closing?"));
        answer = Desktop::instance().message(this, Desktop::Icon::Question, appInfo().productName,
            TextLookup::text(QStringLiteral("These lists have unsaved changes:")) + QStringLiteral("\n\n")
                + names.join(u'\n') + QStringLiteral("\n\n") + question,
            { TextLookup::text(QStringLiteral("Save &All")), TextLookup::text(QStringLiteral("&Discard All")),
                TextLookup::text(QStringLiteral("&Cancel")) },
            2);
    }
    if (answer == 1)
        return true;
    if (answer != 0)
        return false; // Cancel, or the box was closed
    // Each save dialog shows over its own tab; a save not made keeps the
    // lists that are left, and the command does not go ahead.
    for (EnginePage *page : std::as_const(modified)) {
        m_pageControl->setCurrentWidget(page);
        if (!saveList(page))
            return false;
    }
    return true;
}

void MainWindow::openFile()
{
    if (!maySaveOrDiscard({ activePage() }, Unsaved::Load))
        return;
    Desktop::FileDialog dialog;
    dialog.title = TextLookup::text(QStringLiteral("Load"));
    dialog.filter = openDialogFilter();
    dialog.defaultSuffix = QStringLiteral("txt");
    // Without a folder of its own the dialog would start where any dialog
    // was last, such as the Python folder's chooser.
    dialog.directory = !m_lastSubtitleFolder.isEmpty() ? m_lastSubtitleFolder
        : !m_lastSavePath.isEmpty()                    ? QFileInfo(m_lastSavePath).absolutePath()
                                                       : QDir::homePath();
    const QString path = Desktop::instance().openFileName(this, dialog);
    if (path.isEmpty())
        return;
    BusyCursor busy;
    QCoreApplication::processEvents(); // repaint where the dialog was
    loadFile(path);
}

void MainWindow::saveFile()
{
    saveList(activePage());
}

void MainWindow::saveBothLanguages()
{
    activePage()->save(m_rememberedExtension, m_lastSavePath, SavedLanguages::Both);
}

void MainWindow::useFileOnOtherTabs()
{
    // A command rather than one file shared by every tab: each tab keeps its
    // own list, translations and undo history, so two engines' answers can
    // be compared side by side and a run on one tab never writes into
    // another's list.
    if (m_run->isRunning())
        return; // the run owns its list until it ends
    EnginePage *source = activePage();
    const LineDocument *document = source->document();
    if (document->filePath().isEmpty())
        return;
    QList<EnginePage *> others = m_pages;
    others.removeOne(source);
    const bool agreed = maySaveOrDiscard(others, Unsaved::Replace);
    // The question showed the tab it asked about; the command's tab comes back.
    m_pageControl->setCurrentWidget(source);
    if (!agreed)
        return;
    // A script's Dialogue row shows its Text alone; its line is the fields
    // before the Text and the Text.
    QStringList lines;
    for (const LinePair &pair : source->model()->pairs())
        lines.append(pair.format == RowFormat::ScriptText ? pair.fieldsBefore + pair.from : pair.from);
    // As a load does: the tab starts its history here, with nothing to save.
    for (EnginePage *page : std::as_const(others))
        page->document()->load(lines, document->filePath());
    updateTitle();
}

bool MainWindow::saveList(EnginePage *page)
{
    return page->save(m_rememberedExtension, m_lastSavePath);
}

void MainWindow::exitProgram()
{
    // A run in progress is stopped first when the user agrees, and the
    // program ends once the run has ended and the changes are saved or
    // discarded.
    if (m_run && m_run->isRunning()) {
        stopRunAndQuitIfAgreed();
        return;
    }
    if (maySaveOrDiscard(m_pages, Unsaved::Close)) {
        m_quitAgreed = true;
        saveSession();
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

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_startMaximized) {
        m_startMaximized = false;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    const QScreen *s = screen();
    if (!s)
        return;
    // Whatever size was stored or designed, the whole frame stays on the
    // screen: a size kept from another screen or scale is shrunk to it.
    const QRect available = s->availableGeometry();
    const QSize frameExtra = frameGeometry().size() - size();
    resize(size().boundedTo(available.size() - frameExtra));
    QRect frame = frameGeometry();
    // Centred on its screen when no place was kept.
    if (!m_centred)
        frame.moveCenter(available.center());
    m_centred = true;
    // A window larger than the screen keeps its title bar and menus on it.
    move(std::clamp(frame.left(), available.left(),
             std::max(available.left(), available.right() - frame.width() + 1)),
        std::clamp(frame.top(), available.top(),
            std::max(available.top(), available.bottom() - frame.height() + 1)));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_run && m_run->isRunning()) {
        // The window closes once the stopped run has ended.
        event->ignore();
        stopRunAndQuitIfAgreed();
        return;
    }
    // Quitting closes every window, this one too: what Exit asked stands.
    if (m_quitAgreed) {
        QMainWindow::closeEvent(event);
        return;
    }
    if (!maySaveOrDiscard(m_pages, Unsaved::Close)) {
        event->ignore();
        return;
    }
    saveSession();
    QMainWindow::closeEvent(event);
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
    // A drop replaces the list as Load does: unsaved work is asked about
    // first, once for the whole drop.
    const bool anyFile
        = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    if (!anyFile || !maySaveOrDiscard({ activePage() }, Unsaved::Load))
        return;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !loadFile(url.toLocalFile()))
            return;
    }
}

void MainWindow::toggleSettings()
{
    // The menu entry toggles itself when clicked; the toolbar button asks it to.
    m_menus->settingsAction()->toggle();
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

void MainWindow::editCurrentPair()
{
    if (m_run->isRunning())
        return; // a double-click or Enter on the list: the run owns the list
    EnginePage *page = activePage();
    QItemSelectionModel *selection = page->view()->selectionModel();
    const int row = currentRow(selection);
    if (row < 0)
        return;
    auto *dialog = new EditLineDialog(page->model(), selection, this);
    connect(dialog, &EditLineDialog::editAccepted, this, &MainWindow::applyEdit);
    dialog->showPair(row);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::deleteSelected()
{
    if (!m_run->isRunning())
        activePage()->deleteSelected();
}

void MainWindow::deleteAll()
{
    if (!m_run->isRunning())
        activePage()->deleteAll();
}

void MainWindow::applyEdit(LineListModel *list, int row, const QString &from, const QString &to)
{
    // An edit dialog opened before the run began waits for its end.
    if (m_run->isRunning())
        return;
    for (EnginePage *page : m_pages) {
        if (page->model() == list)
            page->editPair(row, from, to);
    }
}

void MainWindow::copyToClipboard(const QList<int> &rows, CopyKind kind)
{
    Desktop::instance().setClipboardText(clipboardText(*activePage()->model(), rows, kind));
}

void MainWindow::copySelected()
{
    copyToClipboard(activePage()->selectedRows(), CopyKind::Both);
}

void MainWindow::copyLeftSide()
{
    copyToClipboard(activePage()->selectedRows(), CopyKind::FromOnly);
}

void MainWindow::copyRightSide()
{
    copyToClipboard(activePage()->selectedRows(), CopyKind::ToOnly);
}

void MainWindow::copyAll()
{
    copyToClipboard(allRows(*activePage()->model()), CopyKind::Both);
}

void MainWindow::translateList()
{
    runEngine(activePage(), false);
}

void MainWindow::translateEmptyLines()
{
    // Picks up where a run stopped: only the lines without a translation.
    m_emptyLinesOnly = true;
    runEngine(activePage(), false);
    m_emptyLinesOnly = false;
}

void MainWindow::translateSelection()
{
    // The selected lines, or the whole list when none is selected; the rule
    // lives with the run (prepareSelectedRun).
    runEngine(activePage(), true);
}

void MainWindow::stopRun()
{
    m_run->stop();
}

void MainWindow::runEngine(EnginePage *page, bool fromSelection)
{
    if (m_run->isRunning() || m_waitingForValues)
        return;
    if (page->model()->count() == 0) {
        m_runFeedback->showNote(page, nothingToTranslateText());
        return;
    }
    EngineSettingsPanel *panel = page->settingsPanel();
    if (panel->valuesPending()) {
        // A value still on its way is not missing: wait for it before the
        // settings check.
        m_waitingForValues = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        connect(
            panel, &EngineSettingsPanel::valuesReady, this,
            [this, page, fromSelection, emptyOnly = m_emptyLinesOnly] {
                QApplication::restoreOverrideCursor();
                m_waitingForValues = false;
                m_emptyLinesOnly = emptyOnly;
                runEngine(page, fromSelection);
                m_emptyLinesOnly = false;
            },
            Qt::SingleShotConnection);
        return;
    }
    RunRequest request;
    request.model = page->model();
    if (fromSelection)
        TranslationRun::prepareSelectedRun(request, page->selectedRows());
    request.emptyOnly = m_emptyLinesOnly;
    request.wholeCues = panel->wholeCues()->isChecked();
    request.keepTags = panel->keepTags()->isChecked();
    request.styles = panel->styleChoice();
    request.memory = panel->runMemory();
    QPointer<QItemSelectionModel> selection = page->view()->selectionModel();
    request.isSelected
        = [selection](int row) { return selection && selection->isRowSelected(row, QModelIndex()); };
    request.currentCodes = [page] { return page->codes(); };
    EngineSettings &settings = request.settings;
    std::tie(settings.fromCode, settings.toCode) = page->codes();
    settings.dataFolder = appInfo().dataFolder;
    panel->fillValues(settings);

    const TranslationRun::StartResult result = m_run->start(page->engine(), request);
    if (result.status == TranslationRun::StartStatus::SettingsProblem && result.problem)
        showSettingsProblem(page, *result.problem);
}

void MainWindow::showSettingsProblem(EnginePage *page, const SettingsProblem &problem)
{
    if (page->settingsPanel()->handleProblem(problem))
        return;
    const QString caption = TextLookup::text(problem.captionKey);
    if (problem.kind != SettingsProblem::Kind::MissingSetting) {
        Desktop::instance().message(this, Desktop::Icon::Warning, caption, problem.message);
        return;
    }
    // Check the Settings entry without its own effect (every panel), then
    // show the panels this engine needs: its own and those that hold credentials.
    {
        const QSignalBlocker blocker(m_menus->settingsAction());
        m_menus->settingsAction()->setChecked(true);
    }
    // The blocker also held back the signal that keeps the button in step.
    m_toolbar->setSettingsShown(true);
    for (EnginePage *each : m_pages) {
        if (each == page || needsCredentials(each->engine()))
            each->settingsPanel()->show();
    }
    if (QWidget *field = page->settingsPanel()->fieldFor(problem.fieldKey))
        field->setFocus();
    Desktop::instance().message(this, Desktop::Icon::Information, caption, problem.message);
}

EnginePage *MainWindow::runPage() const
{
    for (EnginePage *page : m_pages) {
        if (&page->engine() == m_run->engineDescriptor())
            return page;
    }
    return m_pages.first();
}

void MainWindow::connectRun()
{
    connect(m_run, &TranslationRun::started, this, [this] {
        EnginePage *page = runPage();
        page->refreshCaptions();
        page->document()->beginRun();
        page->startFollowing();
        m_runFeedback->runStarted(page);
        setRunning(true);
    });
    connect(m_run, &TranslationRun::linesWritten, this, [this](int firstRow, int lastRow) {
        EnginePage *page = runPage();
        m_runFeedback->countWritten(*page->model(), firstRow, lastRow);
        page->follow(lastRow);
    });
    m_runFeedback->watch(m_run);
    connect(m_run, &TranslationRun::lineFailed, this, [this](const QString &boxText) {
        if (!runPage()->settingsPanel()->handleLineFailure(boxText))
            Desktop::instance().message(
                this, Desktop::Icon::Warning, TextLookup::text(QStringLiteral("WARNING")), boxText);
    });
    connect(m_run, &TranslationRun::finished, this, [this](const RunOutcome &outcome) {
        // The whole run is one undo step, unless the list was replaced meanwhile.
        EnginePage *page = runPage();
        page->document()->endRun();
        page->stopFollowing();
        setRunning(false);
        m_runFeedback->runFinished(outcome);
        Desktop::instance().beep();
        if (outcome.kind == RunOutcome::Kind::Error)
            showStandardErrorBox(outcome.message);
        if (m_quitWhenRunEnds) {
            m_quitWhenRunEnds = false;
            if (maySaveOrDiscard(m_pages, Unsaved::Close)) {
                m_quitAgreed = true;
                saveSession();
                QCoreApplication::quit();
            }
        }
    });
}

void MainWindow::setRunning(bool running)
{
    m_toolbar->setRunning(running);
    m_menus->setRunning(running);
    // Undo and Redo follow the active history: none while the run goes.
    m_undoGroup->setActiveStack(running ? nullptr : activePage()->document()->undoStack());
    for (EditLineDialog *dialog : findChildren<EditLineDialog *>())
        dialog->setListBusy(running);
    // The tab of the running engine says so, whichever tab the user looks at.
    const int tab = m_pageControl->indexOf(runPage());
    const QString name = m_pageControl->tabText(tab).remove(RunningMark);
    m_pageControl->setTabText(tab, running ? RunningMark + name : name);
    m_pageControl->setTabToolTip(
        tab, running ? TextLookup::text(QStringLiteral("Translating...")) : QString());
    if (!running && (!focusWidget() || focusWidget()->isHidden()))
        activePage()->view()->setFocus();
}
