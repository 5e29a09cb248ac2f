// The settings panel of one engine tab, with the options every engine shares.
#include "app/panels/enginesettingspanel.h"

#include "core/settings.h"
#include "engines/enginedescriptor.h"
#include "engines/secretkeystore.h"
#include "engines/storedrunmemory.h"
#include "i18n/textlookup.h"
#include "memory/translationmemory.h"
#include "subtitles/tags.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

EngineSettingsPanel::EngineSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, engine.displayName, parent)
{
    addSharedRows();
}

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
    m_useMemory->setChecked(Settings::defaultValue(Settings::UseMemory) == QStringLiteral("1"));
    options->addWidget(m_wholeCues);
    options->addWidget(m_keepTags);
    options->addWidget(m_useMemory);
    options->addStretch(1);
    m_grid->addLayout(options, m_grid->rowCount(), 0, 1, 3);
    connect(m_wholeCues, &QCheckBox::toggled, this, &EngineSettingsPanel::wholeCuesToggled);
    connect(m_keepTags, &QCheckBox::toggled, this, &EngineSettingsPanel::keepTagsToggled);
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
    m_styles->setMaximumHeight(m_styles->fontMetrics().height() * 4);
    // Every letter of the label is some other control's Alt key on one tab
    // or another: the list is reached with Tab, and named by its label.
    m_styles->setAccessibleName(m_stylesLabel->text());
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
    m_grid->setColumnStretch(1, 1);
}

void EngineSettingsPanel::showStyles(const QStringList &styles)
{
    QStringList shown;
    QSet<QString> off;
    for (int i = 0; i < m_styles->count(); ++i) {
        const QListWidgetItem *item = m_styles->item(i);
        shown.append(item->text());
        if (item->checkState() != Qt::Checked)
            off.insert(item->text());
    }
    if (shown != styles) {
        m_styles->clear();
        for (const QString &style : styles) {
            auto *item = new QListWidgetItem(style, m_styles);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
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
        if (item->checkState() != Qt::Checked)
            choice.skipped.insert(item->text().toCaseFolded());
    }
    return choice;
}

QString EngineSettingsPanel::keyStorageNote(const SecretKeyStore &store)
{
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
    if (memory && sharedPath == path)
        return memory;
    Result<std::unique_ptr<TranslationMemory>> opened = TranslationMemory::open(path);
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
    if (source.text != from && !source.text.isEmpty() && !translation.text.isEmpty())
        (void)file.storePersonTranslation(pair, source.text, translation.text);
}

void EngineSettingsPanel::startUp(const StartupPaths &, const Settings &) { }

void EngineSettingsPanel::fillValues(EngineSettings &) const { }

QWidget *EngineSettingsPanel::fieldFor(const QString &) const
{
    return nullptr;
}

bool EngineSettingsPanel::handleProblem(const SettingsProblem &)
{
    return false;
}

bool EngineSettingsPanel::handleLineFailure(const QString &)
{
    return false;
}

void EngineSettingsPanel::offerLanguages(const QStringList &entries)
{
    m_offeredLanguages = entries;
    emit languagesChanged(entries);
}

std::optional<QStringList> EngineSettingsPanel::targetEntries(const QString &) const
{
    if (m_offeredLanguages.isEmpty())
        return std::nullopt;
    return m_offeredLanguages;
}
