// The main window: the engine tabs with their pickers and line lists, the
// menus, and the commands that belong to the shell.
#include "app/appform.h"

#include "app/appinfo.h"
#include "app/desktop.h"
#include "app/lumacueerror.h"
#include "app/startup.h"
#include "app/versioninfo.h"
#include "engines/pythonsearch.h"
#include "i18n/textlookup.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/subtitlefile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Appends '/' only when it is missing: "C:/x" becomes "C:/x/", "C:/x/" stays as it is, and an
// empty folder becomes "/".
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Shows the application-starting cursor for as long as it lives.
class BusyCursor
{
public:
    // Qt keeps override cursors on a stack, so each set here is paired with exactly one restore in
    // the destructor, even on an early return.
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // No copies, so two objects can never restore the same cursor twice.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

// Resources of a static library are registered by hand; outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(icons);
}

// Gathers what start-up needs from the running process; the program folder gets its trailing slash
// so that later concatenations such as the "Languages" folder land inside it.
StartupPaths StartupPaths::forThisProcess()
{
    StartupPaths paths;
    paths.programFile = QCoreApplication::applicationFilePath();
    paths.programFolder = withSlash(QCoreApplication::applicationDirPath());
    paths.configRoot = userConfigRoot();
    paths.uiLanguageId = userUiLanguageId();
    return paths;
}

// Order matters: buildWidgets and buildMenus create the edits and pickers that FormCreate then
// fills from the stored settings.
TAppForm::TAppForm(const StartupPaths &paths, QWidget *parent)
    : QMainWindow(parent)
{
    // Registers the icons resource before any widget is built.
    initResources();
    setObjectName(QStringLiteral("AppForm"));
    buildWidgets();
    buildMenus();
    FormCreate(paths);
}

TAppForm::~TAppForm() = default;

void TAppForm::FormCreate(const StartupPaths &paths)
{
    // The version record names the maker and the product; everything that
    // derives from them (title, data folder) follows.
    const TEXEVersionData version = ReadVersionData(paths.programFile);
    // Filled step by step and published with setAppInfo only once the data folder is known.
    AppInfo info;
    info.companyName = version.CompanyName;
    info.productName = version.ProductName;
    // The text of the executable's file version number.
    info.versionText = ReadFileVersionNumber(paths.programFile).versionText();
    // E.g. company "A" and product "B" give "A - B"; DosyaEkle later puts the file name in front
    // of it.
    info.baseCaption = info.companyName + QStringLiteral(" - ") + info.productName;
    info.programFolder = withSlash(paths.programFolder);
    setWindowTitle(info.baseCaption);

    // Without this Qt delivers no drag-enter or drop events to the window.
    setAcceptDrops(true);

    // Chosen from the program folder, the maker and product names and the user's config root.
    info.dataFolder = chooseDataFolder(info.programFolder, info.companyName, info.productName,
                                       paths.configRoot);
    setAppInfo(info);

    // Until this point m_settings is null, so every change made while the widgets were being built
    // was skipped by writeSetting.
    m_settings = std::make_unique<Settings>(info.dataFolder);
    // Runs after the store is open: the edit texts it sets fire their handlers, which write back
    // through the store.
    LoadSettings();
    // Sets the Azure list's column captions from the pickers just restored.
    ListView2BaslikGuncelle();

    // A failed load throws LumacueError.
    try {
        // The language files sit in the "Languages" folder beside the program.
        TextLookup::load(info.programFolder + QStringLiteral("Languages"), paths.uiLanguageId);
    } catch (const LumacueError &error) {
        // The program runs on in English.
        showStandardErrorBox(error.message());
    }
}

void TAppForm::buildWidgets()
{
    // 679 by 515 pixels.
    resize(679, 493 + 22); // client area plus the menu bar

    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl2"));
    // Tab order is relied on: activeEngine treats index 1 as Azure and every other index as Argos.
    m_pageControl->addTab(buildEnginePage(Engine::Argos), QStringLiteral("Argos Translate (Offline)"));
    m_pageControl->addTab(buildEnginePage(Engine::Azure), QStringLiteral("Microsoft Azure API (Online)"));
    m_pageControl->setCurrentIndex(0);
    setCentralWidget(m_pageControl);

    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(true);
    m_statusSent = new QLabel(status);
    m_statusSent->setObjectName(QStringLiteral("StatusBar1Panel0"));
    // The sent counter keeps 200 pixels; the progress label with stretch 1 takes the rest of the
    // bar.
    m_statusSent->setFixedWidth(200);
    m_statusProgress = new QLabel(status);
    m_statusProgress->setObjectName(QStringLiteral("StatusBar1Panel1"));
    status->addWidget(m_statusSent);
    status->addWidget(m_statusProgress, 1);

    m_timerChecker = new QTimer(this);
    m_timerChecker->setObjectName(QStringLiteral("TimerChecker"));
    // Only the interval is set here; it is neither started nor connected in this file.
    m_timerChecker->setInterval(1000);
}

QWidget *TAppForm::buildEnginePage(Engine engine)
{
    // The page record this engine's widgets are stored into, for the accessors and handlers to
    // find later.
    EnginePage &p = page(engine);
    const bool argos = engine == Engine::Argos;
    auto *pageWidget = new QWidget;
    pageWidget->setObjectName(argos ? QStringLiteral("TabSheetArgos") : QStringLiteral("TabSheetAzure"));
    auto *layout = new QVBoxLayout(pageWidget);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // The engine's settings panel, hidden until the Settings command shows it.
    p.settingsPanel = new QFrame(pageWidget);
    p.settingsPanel->setObjectName(argos ? QStringLiteral("Panel20") : QStringLiteral("Panel9"));
    p.settingsPanel->setFrameShape(QFrame::StyledPanel);
    auto *settingsLayout = new QGridLayout(p.settingsPanel);
    auto *heading = new QLabel(argos ? QStringLiteral("Argos Translate")
                                     : QStringLiteral("Microsoft Azure Credentials (Cognitive Services - Translator)"),
                               p.settingsPanel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    settingsLayout->addWidget(heading, 0, 0, 1, 3);
    if (argos) {
        settingsLayout->addWidget(new QLabel(QStringLiteral("Python Directory: (Python 3.8.6 is Recommended)"), p.settingsPanel), 1, 0, 1, 3);
        // m_editPython exists only once the Argos page is built, and m_editKey and m_editRegion
        // only once the Azure page is; LoadSettings uses all three, so both pages must be built
        // before it runs.
        m_editPython = new QLineEdit(p.settingsPanel);
        m_editPython->setObjectName(QStringLiteral("Edit9"));
        settingsLayout->addWidget(m_editPython, 2, 0, 1, 2);
        // Each keystroke writes the whole text to the store.
        connect(m_editPython, &QLineEdit::textChanged, this,
                [this](const QString &text) { writeSetting(Settings::PythonDirectory, text); });
    } else {
        settingsLayout->addWidget(new QLabel(QStringLiteral("API Key:"), p.settingsPanel), 1, 0);
        m_editKey = new QLineEdit(p.settingsPanel);
        m_editKey->setObjectName(QStringLiteral("Edit5"));
        // The key is shown as password dots.
        m_editKey->setEchoMode(QLineEdit::Password);
        settingsLayout->addWidget(m_editKey, 1, 1);
        settingsLayout->addWidget(new QLabel(QStringLiteral("API Region:"), p.settingsPanel), 2, 0);
        // Starts with the store's default region; the handler is connected only afterwards, so
        // this text writes nothing.
        m_editRegion = new QLineEdit(Settings::defaultValue(Settings::Region), p.settingsPanel);
        m_editRegion->setObjectName(QStringLiteral("Edit4"));
        settingsLayout->addWidget(m_editRegion, 2, 1);
        connect(m_editKey, &QLineEdit::textChanged, this,
                [this](const QString &text) { writeSetting(Settings::KeyAzure, text); });
        connect(m_editRegion, &QLineEdit::textChanged, this,
                [this](const QString &text) { writeSetting(Settings::Region, text); });
    }
    // Stays hidden until the Settings command shows it.
    p.settingsPanel->hide();
    layout->addWidget(p.settingsPanel);

    // The language panel: From and To pickers with the swap button beside them.
    auto *languagePanel = new QWidget(pageWidget);
    languagePanel->setFixedHeight(56);
    auto *grid = new QGridLayout(languagePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    const EngineLanguages &languages = engineLanguages(engine);
    // Both pickers of a page get the same entries in the same order, which lets swapPickers
    // exchange plain indexes.
    auto makePicker = [&](const QString &name, int defaultIndex) {
        auto *combo = new QComboBox(languagePanel);
        combo->setObjectName(name);
        combo->addItems(languages.entries);
        // Nothing is connected yet, so this selection runs no handler.
        combo->setCurrentIndex(defaultIndex);
        combo->setMaxVisibleItems(20);
        return combo;
    };
    p.from = makePicker(argos ? QStringLiteral("ComboBox8") : QStringLiteral("ComboBox3"), languages.defaultFrom);
    p.to = makePicker(argos ? QStringLiteral("ComboBox9") : QStringLiteral("ComboBox4"), languages.defaultTo);
    auto *fromLabel = new QLabel(QStringLiteral("From:"), languagePanel);
    fromLabel->setBuddy(p.from);
    auto *toLabel = new QLabel(QStringLiteral("To:"), languagePanel);
    toLabel->setBuddy(p.to);
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(p.from, 0, 1);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(p.to, 1, 1);
    p.swap = new QPushButton(QStringLiteral("⇅"), languagePanel);
    p.swap->setObjectName(argos ? QStringLiteral("Button13") : QStringLiteral("Button12"));
    p.swap->setFixedSize(30, 30);
    p.swap->setToolTip(QStringLiteral("Swap languages"));
    // Spans both picker rows, centred between them.
    grid->addWidget(p.swap, 0, 2, 2, 1, Qt::AlignVCenter);
    // Only the picker column stretches; labels and the swap button keep their width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(languagePanel);

    // activated, not currentIndexChanged: a selection made by the program
    // (the restore at start-up) must not write the settings.
    if (argos) {
        connect(p.from, &QComboBox::activated, this, &TAppForm::ComboBox8Change);
        connect(p.to, &QComboBox::activated, this, &TAppForm::ComboBox9Change);
        connect(p.swap, &QPushButton::clicked, this, &TAppForm::Button13Click);
    } else {
        connect(p.from, &QComboBox::activated, this, &TAppForm::ComboBox3Change);
        connect(p.to, &QComboBox::activated, this, &TAppForm::ComboBox4Change);
        connect(p.swap, &QPushButton::clicked, this, &TAppForm::Button12Click);
    }

    // Owned by the form rather than the page widget.
    p.model = new LineListModel(this);
    p.view = new QTableView(pageWidget);
    p.view->setObjectName(argos ? QStringLiteral("ListView4") : QStringLiteral("ListView2"));
    p.view->setModel(p.model);
    // Whole rows are selected, several at a time, and cells are never edited in place.
    p.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.view->setShowGrid(true);
    p.view->setWordWrap(false);
    p.view->setTextElideMode(Qt::ElideRight);
    p.view->verticalHeader()->hide();
    // Fixed row heights keep a list of hundreds of thousands of lines fast.
    p.view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 4 pixels, e.g. 15 gives 19.
    p.view->verticalHeader()->setDefaultSectionSize(p.view->fontMetrics().height() + 4);
    p.view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    p.view->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(p.view, 1);

    return pageWidget;
}

void TAppForm::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction *newAction = file->addAction(QStringLiteral("New"), this, &TAppForm::New1Click);
    newAction->setObjectName(QStringLiteral("New1"));
    newAction->setShortcut(QKeySequence::New);
    QAction *load = file->addAction(QStringLiteral("Load..."), this, &TAppForm::Load1Click);
    load->setObjectName(QStringLiteral("Load1"));
    load->setShortcut(QKeySequence::Open);
    QAction *save = file->addAction(QStringLiteral("Save..."), this, &TAppForm::Save1Click);
    save->setObjectName(QStringLiteral("Save1"));
    save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("Exit"), this, &TAppForm::Exit1Click);
    exit->setObjectName(QStringLiteral("Exit1"));
    // Exit has Ctrl+Q set directly rather than a standard key.
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TAppForm::LoadSettings()
{
    // Setting an edit's text fires its change handler, which writes the same
    // value back; an equal text changes nothing.
    if (const auto v = m_settings->stored(Settings::KeyAzure))
        m_editKey->setText(*v);
    if (const auto v = m_settings->stored(Settings::Region))
        m_editRegion->setText(*v);
    if (const auto v = m_settings->stored(Settings::PythonDirectory))
        m_editPython->setText(*v);
    // When neither the store nor the edit holds a Python folder, the result of PythonKlasoruBul
    // goes into the edit, and its change handler writes it to the store.
    if (m_editPython->text().isEmpty())
        m_editPython->setText(PythonKlasoruBul());

    // Pickers take the first entry equal to the stored text, exactly; no
    // handler runs, nothing is written.
    const struct
    {
        Settings::Key key;
        QComboBox *picker;
    } pickers[] = {
        {Settings::AzureFrom, page(Engine::Azure).from},
        {Settings::AzureTo, page(Engine::Azure).to},
        {Settings::ArgosFrom, page(Engine::Argos).from},
        {Settings::ArgosTo, page(Engine::Argos).to},
    };
    for (const auto &p : pickers) {
        // No stored value leaves the picker on its default entry.
        const auto v = m_settings->stored(p.key);
        if (!v)
            continue;
        // A stored "english" does not match the entry "English", so that picker keeps its default.
        const int index = p.picker->findText(*v, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            p.picker->setCurrentIndex(index);
    }
}

void TAppForm::writeSetting(Settings::Key key, const QString &value)
{
    // Checked first because LoadSettings and the edit handlers can run before FormCreate opens the
    // store.
    if (!m_settings)
        return; // widgets are being filled before the store is open
    // The control keeps its new text; the next change tries again.
    try {
        // setValue reports failure by throwing LumacueError, which is shown in the standard error
        // box.
        m_settings->setValue(key, value);
    } catch (const LumacueError &error) {
        showStandardErrorBox(error.message());
    }
}

Engine TAppForm::activeEngine() const
{
    // Index 1 is the Azure tab; 0, or -1 with no tabs, gives Argos.
    return m_pageControl->currentIndex() == 1 ? Engine::Azure : Engine::Argos;
}

LineListModel *TAppForm::lineList(Engine engine) const
{
    return page(engine).model;
}

QTableView *TAppForm::lineView(Engine engine) const
{
    return page(engine).view;
}

QComboBox *TAppForm::fromPicker(Engine engine) const
{
    return page(engine).from;
}

QComboBox *TAppForm::toPicker(Engine engine) const
{
    return page(engine).to;
}

void TAppForm::refreshCaptions(Engine engine)
{
    const EnginePage &p = page(engine);
    // The model's column captions are the names shown in the two pickers.
    p.model->setCaptions(p.from->currentText(), p.to->currentText());
}

void TAppForm::ListView2BaslikGuncelle()
{
    refreshCaptions(Engine::Azure);
}

void TAppForm::ListView4BaslikGuncelle()
{
    refreshCaptions(Engine::Argos);
}

// Picks one of four keys from the engine and the side, stores that picker's text, then refreshes
// the list's captions.
void TAppForm::pickerChanged(Engine engine, bool fromSide)
{
    const EnginePage &p = page(engine);
    const bool argos = engine == Engine::Argos;
    const Settings::Key key = argos ? (fromSide ? Settings::ArgosFrom : Settings::ArgosTo)
                                    : (fromSide ? Settings::AzureFrom : Settings::AzureTo);
    writeSetting(key, (fromSide ? p.from : p.to)->currentText());
    refreshCaptions(engine);
}

// These four run only on a user's choice, through the activated signal.
void TAppForm::ComboBox3Change() { pickerChanged(Engine::Azure, true); }
void TAppForm::ComboBox4Change() { pickerChanged(Engine::Azure, false); }
void TAppForm::ComboBox8Change() { pickerChanged(Engine::Argos, true); }
void TAppForm::ComboBox9Change() { pickerChanged(Engine::Argos, false); }

// Exchanges the two selections, e.g. From at 3 and To at 7 become From at 7 and To at 3.
void TAppForm::swapPickers(Engine engine)
{
    const EnginePage &p = page(engine);
    const int fromIndex = p.from->currentIndex();
    const int toIndex = p.to->currentIndex();
    p.from->setCurrentIndex(toIndex);
    p.to->setCurrentIndex(fromIndex);
    // setCurrentIndex does not emit activated, so both sides are written and the captions
    // refreshed by hand.
    pickerChanged(engine, true);
    pickerChanged(engine, false);
}

void TAppForm::Button13Click() { swapPickers(Engine::Argos); }
void TAppForm::Button12Click() { swapPickers(Engine::Azure); }

void TAppForm::DosyaEkle(const QString &dosyaadi)
{
    // The extension is remembered before reading, so a failed load still
    // decides what the next Save offers.
    m_rememberedExtension = subtitleExtension(dosyaadi);
    // Files are read with the legacy code page of the system locale.
    const SubtitleReadResult read = readSubtitleFile(dosyaadi, legacyCodePageFor(QLocale::system()));
    // The lines replace the list on the tab shown now; the other tab's list is left alone.
    lineList(activeEngine())->setLines(read.lines);
    // E.g. "film.srt - A - B".
    setWindowTitle(QFileInfo(dosyaadi).fileName() + QStringLiteral(" - ") + appInfo().baseCaption);
}

// Empties both tabs and drops the file name from the title.
void TAppForm::New1Click()
{
    lineList(Engine::Argos)->clear();
    lineList(Engine::Azure)->clear();
    setWindowTitle(appInfo().baseCaption);
}

void TAppForm::Load1Click()
{
    Desktop::FileDialog dialog;
    dialog.title = QStringLiteral("Load");
    dialog.filter = openDialogFilter();
    dialog.defaultSuffix = QStringLiteral("txt");
    const QString path = Desktop::instance().openFileName(this, dialog);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The busy cursor stays until this method returns, so it covers the whole read.
    BusyCursor busy;
    QCoreApplication::processEvents(); // repaint where the dialog was
    DosyaEkle(path);
}

void TAppForm::Save1Click()
{
    // Filter and suffix follow the extension of the last file loaded, even when that load failed.
    const SaveDialogOffer offer = saveDialogOfferFor(m_rememberedExtension);
    Desktop::FileDialog dialog;
    dialog.title = QStringLiteral("Save");
    // The dialog opens at the last path saved to, empty at first.
    dialog.directory = m_lastSavePath;
    dialog.filter = offer.filter;
    dialog.defaultSuffix = offer.defaultSuffix;
    const QString path = Desktop::instance().saveFileName(this, dialog);
    if (path.isEmpty())
        return;
    m_lastSavePath = path;
    // Only the list on the tab shown now is written.
    writeSubtitleFile(path, lineList(activeEngine())->toTexts());
}

void TAppForm::Exit1Click()
{
    QCoreApplication::quit();
}

void TAppForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry URLs are accepted; any other drag is ignored.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent *event)
{
    // Each file replaces the list, so a drop of several leaves the last one;
    // the first that fails ends the drop.
    const QList<QUrl> urls = event->mimeData()->urls();
    // Accepted before the files are read.
    event->acceptProposedAction();
    for (const QUrl &url : urls) {
        // URLs that are not local files are skipped.
        if (url.isLocalFile())
            DosyaEkle(url.toLocalFile());
    }
}
