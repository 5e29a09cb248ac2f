// The settings panel of one engine tab, with the options every engine shares.
#include "app/panels/enginesettingspanel.h"

#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "engines/enginedescriptor.h"
#include "engines/networkengine.h"
#include "engines/secretkeystore.h"
#include "engines/storedrunmemory.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"
#include "memory/translationmemory.h"
#include "subtitles/tags.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

// Builds the panel in three steps, in this order: the declared rows, then whatever the hook adds,
// then the shared options. Each step appends at the grid's current row count, so this order is
// also the top-to-bottom order on screen. The heading falls back to the engine's display name when
// the descriptor gives no panel heading.
EngineSettingsPanel::EngineSettingsPanel(
    const EngineDescriptor &engine, QWidget *parent, const PartsHook &addParts)
    : EngineSettingsPanel(engine,
        TextLookup::text(engine.panelHeading.isEmpty() ? engine.displayName : engine.panelHeading), parent)
{
    addDeclaredRows();
    if (addParts)
        addParts(*this);
    addSharedRows();
}

// Sets up only the frame, the grid and the heading in row 0, which spans all three columns. The
// protected constructor adds no rows, so a subclass must call addDeclaredRows and addSharedRows
// itself. The panel starts hidden; the caller shows it for its tab.
EngineSettingsPanel::EngineSettingsPanel(
    const EngineDescriptor &engine, const QString &heading, QWidget *parent)
    : QFrame(parent)
    , m_engine(engine)
{
    setObjectName(engine.id + QStringLiteral("SettingsPanel"));
    setFrameShape(QFrame::StyledPanel);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(8, 6, 8, 6);
    auto *headingLabel = new QLabel(heading, this);
    QFont bold = headingLabel->font();
    bold.setBold(true);
    headingLabel->setFont(bold);
    m_grid->addWidget(headingLabel, 0, 0, 1, 3);
    hide();
}

EngineSettingsPanel::~EngineSettingsPanel() = default;

// Each block appends below whatever rows are already in the grid. Called after the engine's own
// rows, it therefore always ends the panel.
void EngineSettingsPanel::addSharedRows()
{
    // Subtitle-aware translation: one setting each, shown in every panel.
    auto *options = new QHBoxLayout;
    m_wholeCues = new QCheckBox(TextLookup::text(QStringLiteral("Translate whole c&ues")), this);
    m_wholeCues->setObjectName(m_engine.id + QStringLiteral("WholeCues"));
    m_keepTags = new QCheckBox(TextLookup::text(QStringLiteral("Keep formatt&ing tags")), this);
    m_keepTags->setObjectName(m_engine.id + QStringLiteral("KeepTags"));
    m_useMemory = new QCheckBox(TextLookup::text(QStringLiteral("Use translation memor&y")), this);
    m_useMemory->setObjectName(m_engine.id + QStringLiteral("UseMemory"));
    // The box starts from the setting's default, compared as the text "1". Its stored value is not
    // read here.
    m_useMemory->setChecked(Settings::defaultValue(Settings::UseMemory) == QStringLiteral("1"));
    options->addWidget(m_wholeCues);
    options->addWidget(m_keepTags);
    options->addWidget(m_useMemory);
    options->addStretch(1);
    m_grid->addLayout(options, m_grid->rowCount(), 0, 1, 3);
    // Whole cues and tags are only passed on as panel signals. Unlike the memory box, they emit no
    // settingEdited here.
    connect(m_wholeCues, &QCheckBox::toggled, this, &EngineSettingsPanel::wholeCuesToggled);
    connect(m_keepTags, &QCheckBox::toggled, this, &EngineSettingsPanel::keepTagsToggled);
    // The memory box both stores itself as "1" or "0" under the UseMemory key and tells listeners
    // the new state.
    connect(m_useMemory, &QCheckBox::toggled, this, [this](bool on) {
        emit settingEdited(
            Settings::keyName(Settings::UseMemory), on ? QStringLiteral("1") : QStringLiteral("0"));
        emit useMemoryToggled(on);
    });

    // A script's styles: signs, songs and karaoke are the user's choice.
    m_stylesLabel = new QLabel(TextLookup::text(QStringLiteral("Styles to translate:")), this);
    m_stylesLabel->setObjectName(m_engine.id + QStringLiteral("StylesLabel"));
    m_styles = new QListWidget(this);
    m_styles->setObjectName(m_engine.id + QStringLiteral("Styles"));
    m_styles->setToolTip(TextLookup::text(
        QStringLiteral("Lines of the styles not ticked (signs, songs, karaoke) are kept as they are.")));
    m_styles->setFlow(QListView::LeftToRight);
    m_styles->setWrapping(true);
    // The list is capped at four text lines high; a script with many styles wraps them left to
    // right and scrolls.
    m_styles->setMaximumHeight(m_styles->fontMetrics().height() * 4);
    // Every letter of the label is some other control's Alt key on one tab
    // or another: the list is reached with Tab, and named by its label.
    m_styles->setAccessibleName(m_stylesLabel->text());
    // The label and the list stay hidden until showStyles gets a non-empty list.
    m_stylesLabel->hide();
    m_styles->hide();
    const int stylesRow = m_grid->rowCount();
    m_grid->addWidget(m_stylesLabel, stylesRow, 0, Qt::AlignTop);
    m_grid->addWidget(m_styles, stylesRow, 1, 1, 2);

    m_settingsNote = new QLabel(this);
    m_settingsNote->setObjectName(m_engine.id + QStringLiteral("SettingsNote"));
    m_settingsNote->setWordWrap(true);
    m_settingsNote->setTextFormat(Qt::PlainText);
    m_settingsNote->hide();
    m_grid->addWidget(m_settingsNote, m_grid->rowCount(), 0, 1, 3);
    // Column 1 holds the fields, so it takes all spare width; the label and button columns keep
    // their natural size.
    m_grid->setColumnStretch(1, 1);
}

void EngineSettingsPanel::addDeclaredRows()
{
    // Reserved before the rows connect to their fields by index.
    m_fields.reserve(static_cast<std::size_t>(m_engine.settings.size()));
    // A declaration that is hidden, or that has no label, gets no row. fieldFor then returns
    // nullptr for its key, and fillValues leaves it out; setGivenValue can still supply it.
    for (const EngineSettingDeclaration &declared : m_engine.settings) {
        if (!declared.hidden && !declared.label.isEmpty())
            addDeclaredRow(declared);
    }
}

void EngineSettingsPanel::addDeclaredRow(const EngineSettingDeclaration &declared)
{
    // The field's position once it is pushed at the end of this method. The lambdas below look the
    // field up by this index when they run.
    const std::size_t index = m_fields.size();
    DeclaredField field;
    // Points into the descriptor's settings list, which the panel holds by reference, so it stays
    // valid only while the descriptor lives.
    field.declared = &declared;
    const int row = m_grid->rowCount();
    auto *label = new QLabel(TextLookup::text(declared.label), this);
    m_grid->addWidget(label, row, 0);
    // A secret starts blank, whatever its declared default, because its value comes from the key
    // store at startUp.
    field.edit = new QLineEdit(declared.secret ? QString() : declared.defaultValue, this);
    // Without a declared field name, the id and the key are joined: id "x" with key "Url" gives
    // "xUrlEdit".
    field.edit->setObjectName(declared.fieldName.isEmpty()
            ? m_engine.id + declared.key + QStringLiteral("Edit")
            : declared.fieldName);
    if (!declared.placeholder.isEmpty())
        field.edit->setPlaceholderText(TextLookup::text(declared.placeholder));
    if (!declared.toolTip.isEmpty())
        field.edit->setToolTip(TextLookup::text(declared.toolTip));
    label->setBuddy(field.edit);
    field.note = new QLabel(this);
    field.note->setObjectName(m_engine.id + declared.key + QStringLiteral("Note"));
    field.note->setWordWrap(true);
    field.note->setTextFormat(Qt::PlainText);
    field.note->hide();

    // A secret uses three columns: the masked edit, then the Show button in column 2. Any other
    // field spans columns 1 and 2.
    if (declared.secret) {
        field.edit->setEchoMode(QLineEdit::Password);
        m_grid->addWidget(field.edit, row, 1);
        // A secret is masked, with a way to reveal it.
        auto *reveal = new QToolButton(this);
        reveal->setObjectName(
            m_engine.id + QStringLiteral("Reveal") + declared.key + QStringLiteral("Button"));
        reveal->setText(TextLookup::text(QStringLiteral("Sho&w")));
        reveal->setAccessibleName(TextLookup::text(QStringLiteral("Show API key")));
        reveal->setAccessibleDescription(TextLookup::text(QStringLiteral("Shows or hides the API key")));
        reveal->setCheckable(true);
        reveal->setToolTip(TextLookup::text(QStringLiteral("Show or hide the API key")));
        QLineEdit *edit = field.edit;
        connect(reveal, &QToolButton::toggled, this, [edit, reveal](bool shown) {
            edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            reveal->setText(shown ? TextLookup::text(QStringLiteral("Hi&de"))
                                  : TextLookup::text(QStringLiteral("Sho&w")));
            reveal->setAccessibleName(shown ? TextLookup::text(QStringLiteral("Hide API key"))
                                            : TextLookup::text(QStringLiteral("Show API key")));
        });
        m_grid->addWidget(reveal, row, 2);
        // The keychain keeps it, not settings.ini: no settingEdited.
        connect(field.edit, &QLineEdit::textChanged, this, [this, index](const QString &text) {
            // Nothing is saved before startUp has created the store. Nothing is saved either while
            // the store is filling the field, so a loaded key is not written straight back.
            DeclaredField &edited = m_fields[index];
            if (edited.store && !edited.fillingFromStore)
                edited.store->save(text);
        });
        // Greyed as a remark, not an error.
        field.note->setEnabled(false);
    } else {
        m_grid->addWidget(field.edit, row, 1, 1, 2);
        connect(field.edit, &QLineEdit::textChanged, this, [this, index](const QString &text) {
            const EngineSettingDeclaration &edited = *m_fields[index].declared;
            // An address is stored trimmed, so leading or trailing spaces never reach settings.
            emit settingEdited(edited.key, edited.address ? text.trimmed() : text);
        });
    }
    if (declared.address) {
        // Told when the user leaves the field, not at every letter typed.
        connect(
            field.edit, &QLineEdit::editingFinished, this, [this, index] { checkAddress(m_fields[index]); });
    }
    // Each field's note sits in the row below it. Every declared setting therefore takes two grid
    // rows, even while its note is hidden.
    m_grid->addWidget(field.note, row + 1, 1, 1, 2);
    m_fields.push_back(field);
}

void EngineSettingsPanel::checkAddress(const DeclaredField &field)
{
    // Trimmed, as fillValues sends it, so spaces around a valid address are no error.
    const QString address = field.edit->text().trimmed();
    // Blank is the engine's own address, not a mistake.
    if (address.isEmpty() || serviceBaseAddress(address)) {
        field.note->clear();
        field.note->hide();
        return;
    }
    field.note->setText(TextLookup::text(QStringLiteral("Not an http or https address: %1")).arg(address));
    field.note->show();
}

void EngineSettingsPanel::startSecret(std::size_t index, const StartupPaths &paths)
{
    // The store is parented to the panel and kept in the field, which is how keyStore and
    // valuesPending find it.
    DeclaredField &field = m_fields[index];
    // The key lives in the system keychain where one answers, else in
    // settings.ini; the store says which, and the panel tells the user.
    field.store = new SecretKeyStore(appInfo().dataFolder, field.declared->key,
        paths.secretBackend ? paths.secretBackend() : nullptr, this);
    // Shared by the load and the storage-change handlers. The note is shown only when
    // keyStorageNote gives text, that is, when the key is not in the keychain.
    const auto showStorage = [this, index] {
        const DeclaredField &shown = m_fields[index];
        const QString note = keyStorageNote(*shown.store);
        shown.note->setText(note);
        shown.note->setVisible(!note.isEmpty());
    };
    // The flag is set around setText, so the textChanged handler does not save the key it was just
    // given.
    connect(field.store, &SecretKeyStore::keyLoaded, this, [this, index, showStorage](const QString &key) {
        DeclaredField &loaded = m_fields[index];
        loaded.fillingFromStore = true;
        loaded.edit->setText(key);
        loaded.fillingFromStore = false;
        showStorage();
        // With several secret fields, valuesReady is emitted once, by whichever store answers
        // last.
        if (!valuesPending())
            emit valuesReady();
    });
    connect(field.store, &SecretKeyStore::storageChanged, this, showStorage);
    connect(field.store, &SecretKeyStore::saveFailed, this,
        [](const QString &message) { showStandardErrorBox(message); });
    // Loading starts only after every handler is connected, so the answer reaches the field
    // whether it comes at once or later.
    field.store->load();
}

void EngineSettingsPanel::addPart(QWidget *part, Qt::Alignment alignment)
{
    // The part spans all three columns in a new row at the bottom.
    m_grid->addWidget(part, m_grid->rowCount(), 0, 1, 3, alignment);
}

SecretKeyStore *EngineSettingsPanel::keyStore() const
{
    // Returns the first field that has a store. Before startUp no field has one, so the result is
    // nullptr.
    for (const DeclaredField &field : m_fields) {
        if (field.store)
            return field.store;
    }
    return nullptr;
}

void EngineSettingsPanel::setGivenValue(const QString &key, const QString &value)
{
    // A key already given has its value replaced, so each key is kept only once.
    for (auto &given : m_givenValues) {
        if (given.first == key) {
            given.second = value;
            return;
        }
    }
    m_givenValues.append({ key, value });
}

void EngineSettingsPanel::showStyles(const QStringList &styles)
{
    QStringList shown;
    QSet<QString> off;
    // Reads the current names in list order, together with the ones the user has unticked.
    for (int i = 0; i < m_styles->count(); ++i) {
        const QListWidgetItem *item = m_styles->item(i);
        shown.append(item->text());
        if (item->checkState() != Qt::Checked)
            off.insert(item->text());
    }
    // The list is rebuilt only when the names or their order differ. With the same list, every box
    // stays exactly as the user left it.
    if (shown != styles) {
        m_styles->clear();
        for (const QString &style : styles) {
            auto *item = new QListWidgetItem(style, m_styles);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // A rebuilt list keeps an unticked style unticked and ticks every other style. For
            // example, list [Default, Sign] with Sign off, followed by [Default, Sign, Song],
            // gives Default on, Sign off and Song on.
            item->setCheckState(off.contains(style) ? Qt::Unchecked : Qt::Checked);
        }
    }
    m_stylesLabel->setVisible(!styles.isEmpty());
    m_styles->setVisible(!styles.isEmpty());
}

StyleChoice EngineSettingsPanel::styleChoice() const
{
    StyleChoice choice;
    for (int i = 0; i < m_styles->count(); ++i) {
        const QListWidgetItem *item = m_styles->item(i);
        // The skipped names are case-folded, so the run's comparison ignores case. An empty list
        // skips nothing, so every line is sent.
        if (item->checkState() != Qt::Checked)
            choice.skipped.insert(item->text().toCaseFolded());
    }
    return choice;
}

QString EngineSettingsPanel::keyStorageNote(const SecretKeyStore &store)
{
    // The store's own note text is not shown. Any non-empty note becomes this one fixed message.
    if (store.storageNote().isEmpty())
        return {};
    return TextLookup::text(
        QStringLiteral("No keychain found: the key is kept in settings.ini, readable by you only."));
}

void EngineSettingsPanel::showSettingsNote(const QString &text)
{
    m_settingsNote->setText(text);
    m_settingsNote->show();
}

namespace {

std::shared_ptr<StoredRunMemory> windowMemory()
{
    // One connection for every panel: a Qt SQL connection belongs to the
    // thread that opened it, and every run of the window is on this one.
    static std::weak_ptr<StoredRunMemory> shared;
    static QString sharedPath;
    const QString path = TranslationMemory::defaultPath();
    std::shared_ptr<StoredRunMemory> memory = shared.lock();
    // The cached memory is reused only for the same path. If the default path has changed, a new
    // one is opened and becomes the shared one.
    if (memory && sharedPath == path)
        return memory;
    Result<std::unique_ptr<TranslationMemory>> opened = TranslationMemory::open(path);
    // A file that fails to open caches nothing, so the next call tries again. Callers treat the
    // null result as "no memory".
    if (!opened)
        return {};
    memory = std::make_shared<StoredRunMemory>(std::shared_ptr<TranslationMemory>(std::move(opened).value()));
    shared = memory;
    sharedPath = path;
    return memory;
}

} // namespace

std::shared_ptr<RunMemory> EngineSettingsPanel::runMemory() const
{
    // With the box off, a run gets no memory at all, rather than an empty one.
    if (!m_useMemory->isChecked())
        return {};
    return windowMemory();
}

void EngineSettingsPanel::keepPersonTranslation(
    const std::pair<QString, QString> &codes, const QString &from, const QString &to) const
{
    if (!m_useMemory->isChecked())
        return;
    const std::shared_ptr<StoredRunMemory> memory = windowMemory();
    if (!memory)
        return;
    TranslationMemory &file = memory->memory();
    const LanguagePair pair { codes.first, codes.second };
    // Stored through the memory's own result: a failure here only means
    // the next file sends the line again, and the window says nothing.
    (void)file.storePersonTranslation(pair, from, to);
    const FramedText source = takeOuterTags(from);
    const FramedText translation = takeOuterTags(to);
    // A second entry is stored only when taking off the outer tags changed the line and left text
    // on both sides. A line without such tags is stored once.
    if (source.text != from && !source.text.isEmpty() && !translation.text.isEmpty())
        (void)file.storePersonTranslation(pair, source.text, translation.text);
}

void EngineSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    // Secret fields go to the key store. Any other field takes the settings value only when one is
    // stored, and keeps its default otherwise.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const DeclaredField &field = m_fields[i];
        if (field.declared->secret) {
            startSecret(i, paths);
        } else if (const auto stored = settings.stored(field.declared->key)) {
            field.edit->setText(*stored);
            // A stored address is checked at once, so a bad one shows its note at start-up.
            if (field.declared->address)
                checkAddress(field);
        }
    }
}

void EngineSettingsPanel::fillValues(EngineSettings &settings) const
{
    for (const DeclaredField &field : m_fields) {
        const QString text = field.edit->text();
        // A blank optional field leaves the engine its own default (the
        // service's address); a required one is named by the blank check.
        if (field.declared->secret || field.declared->required || !text.isEmpty())
            settings.values.insert(field.declared->key, field.declared->address ? text.trimmed() : text);
    }
    // The given values are inserted after the fields.
    for (const auto &[key, value] : m_givenValues)
        settings.values.insert(key, value);
}

QWidget *EngineSettingsPanel::fieldFor(const QString &key) const
{
    // The first field declared with that key. A key of a hidden or unlabelled setting finds
    // nothing.
    for (const DeclaredField &field : m_fields) {
        if (field.declared->key == key)
            return field.edit;
    }
    return nullptr;
}

bool EngineSettingsPanel::valuesPending() const
{
    // Shortly after start-up the keychain may not have answered yet: a
    // stored key is not missing, so the run waits for it.
    for (const DeclaredField &field : m_fields) {
        if (field.store && !field.store->isLoaded())
            return true;
    }
    return false;
}

// The base panel answers no problem itself.
bool EngineSettingsPanel::handleProblem(const SettingsProblem &)
{
    return false;
}

// False here, so the window shows its plain warning.
bool EngineSettingsPanel::handleLineFailure(const QString &)
{
    return false;
}

void EngineSettingsPanel::offerLanguages(const QStringList &entries)
{
    // The list is kept for offeredLanguages and targetEntries before the page is told.
    m_offeredLanguages = entries;
    emit languagesChanged(entries);
}

// The base ignores the From code: once the service has offered languages, To gets the same list as
// From.
std::optional<QStringList> EngineSettingsPanel::targetEntries(const QString &) const
{
    if (m_offeredLanguages.isEmpty())
        return std::nullopt;
    return m_offeredLanguages;
}
