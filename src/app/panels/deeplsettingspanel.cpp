// DeepL's settings panel.
#include "app/panels/deeplsettingspanel.h"

#include "app/startuppaths.h"
#include "core/settings.h"
#include "core/text.h"
#include "engines/deepl/deeplengine.h"
#include "engines/deepl/deepllanguages.h"
#include "engines/enginedescriptor.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace {

// References to the engine's setting names, so the panel and the engine share one key each.
const QString &KeyKey = DeepLEngine::KeySetting;
const QString &FormalityKey = DeepLEngine::FormalitySetting;

} // namespace

DeepLSettingsPanel::DeepLSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, TextLookup::text(QStringLiteral("DeepL API")), parent)
{
    // The key (masked, in the keychain) and the address: declared fields.
    addDeclaredRows();
    // The key field comes from the declared rows, so it is found by its key; the connects below
    // need it to be a QLineEdit.
    m_editKey = qobject_cast<QLineEdit *>(fieldFor(KeyKey));

    auto *formalityLabel = new QLabel(TextLookup::text(QStringLiteral("Form&ality:")), this);
    // rowCount() is the next free row, so formality, requests and usage stack below however many
    // declared rows came first.
    const int formalityRow = grid()->rowCount();
    grid()->addWidget(formalityLabel, formalityRow, 0);
    m_formality = new QComboBox(this);
    m_formality->setObjectName(QStringLiteral("deeplFormality"));
    // The stored values are the service's own words; the captions say what they do.
    const QStringList captions { TextLookup::text(QStringLiteral("Default")),
        TextLookup::text(QStringLiteral("More formal")), TextLookup::text(QStringLiteral("Less formal")) };
    // Captions and stored values pair up by index; if there are more choices than the three
    // captions, captions.value gives the extra items an empty caption.
    for (qsizetype i = 0; i < deeplFormalityChoices().size(); ++i)
        m_formality->addItem(captions.value(i), deeplFormalityChoices().at(i));
    m_formality->setToolTip(TextLookup::text(
        QStringLiteral("Used where the target language has forms of address, such as German")));
    formalityLabel->setBuddy(m_formality);
    grid()->addWidget(m_formality, formalityRow, 1, Qt::AlignLeft);
    // activated fires only when the user picks, so startUp's setCurrentIndex emits no edit.
    connect(m_formality, &QComboBox::activated, this,
        [this] { emit settingEdited(FormalityKey, m_formality->currentData().toString()); });

    auto *atOnceLabel = new QLabel(TextLookup::text(QStringLiteral("Requests at on&ce:")), this);
    const int atOnceRow = grid()->rowCount();
    grid()->addWidget(atOnceLabel, atOnceRow, 0);
    m_requestsAtOnce = new QSpinBox(this);
    m_requestsAtOnce->setObjectName(QStringLiteral("deeplRequestsAtOnceSpin"));
    // The value stays between 1 and MaxRequestsAtOnce and shows the default until startUp restores
    // a stored one.
    m_requestsAtOnce->setRange(1, DeepLEngine::MaxRequestsAtOnce);
    m_requestsAtOnce->setValue(DeepLEngine::DefaultRequestsAtOnce);
    m_requestsAtOnce->setToolTip(TextLookup::text(
        QStringLiteral("More requests at once finish sooner, until DeepL asks to slow down")));
    atOnceLabel->setBuddy(m_requestsAtOnce);
    grid()->addWidget(m_requestsAtOnce, atOnceRow, 1, Qt::AlignLeft);
    // valueChanged fires on programmatic changes too, which is why startUp blocks the spin box's
    // signals while it restores.
    connect(m_requestsAtOnce, &QSpinBox::valueChanged, this, [this](int value) {
        emit settingEdited(DeepLEngine::RequestsAtOnceSetting, QString::number(value));
    });

    m_usage = new QLabel(this);
    m_usage->setObjectName(QStringLiteral("deeplUsage"));
    m_usage->setTextFormat(Qt::PlainText);
    m_usage->setWordWrap(true);
    // The usage line takes a row of its own across all three columns.
    grid()->addWidget(m_usage, grid()->rowCount(), 0, 1, 3);

    m_account = new DeepLAccount(this);
    // The usage and the languages are asked where the runs go.
    connect(
        this, &EngineSettingsPanel::settingEdited, this, [this](const QString &key, const QString &value) {
            // Address edits go to the account, so usage and languages are asked at the new
            // address.
            if (key == DeepLEngine::EndpointSetting)
                m_account->setEndpoint(value);
        });
    connect(m_account, &DeepLAccount::usageFetched, this, [this](const DeepLUsage &usage) {
        // Numbers are formatted in the user's locale; in English, 12345 of 500000 reads as "12,345
        // of 500,000".
        const QLocale locale;
        m_usage->setText(TextLookup::text(QStringLiteral("Characters used this period: %1 of %2"))
                             .arg(locale.toString(usage.used), locale.toString(usage.limit)));
    });
    connect(m_account, &DeepLAccount::usageFailed, this, [this](const QString &message) {
        m_usage->setText(
            TextLookup::text(QStringLiteral("Characters used this period: unknown (%1)")).arg(message));
    });
    // The pickers get the entries through the signal, and the panel offers them itself as well.
    connect(m_account, &DeepLAccount::languagesFetched, this, [this](const DeepLLanguages &languages) {
        const QStringList entries = languages.entries();
        emit languageEntriesFetched(entries);
        offerLanguages(entries);
    });

    // Single shot at 800 ms: each edit restarts it, so a burst of typing asks once, 800 ms after
    // the last key.
    m_askTimer = new QTimer(this);
    m_askTimer->setSingleShot(true);
    m_askTimer->setInterval(800);
    connect(m_askTimer, &QTimer::timeout, this, &DeepLSettingsPanel::refreshUsage);
    // A key being typed, or another server, has other figures: asked once
    // typing pauses, and as soon as the keychain gave the stored key.
    connect(m_editKey, &QLineEdit::textEdited, m_askTimer, qOverload<>(&QTimer::start));
    // textEdited, not textChanged, so text set by the program does not start the timer; a key
    // loaded from the keychain refreshes at once through valuesReady.
    connect(addressEdit(), &QLineEdit::textEdited, m_askTimer, qOverload<>(&QTimer::start));
    connect(this, &EngineSettingsPanel::valuesReady, this, &DeepLSettingsPanel::refreshUsage);
    addSharedRows();
}

DeepLSettingsPanel::~DeepLSettingsPanel() = default;

void DeepLSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    // The base fills the declared fields first, so the address field already holds its stored
    // value when the account takes it, trimmed.
    EngineSettingsPanel::startUp(paths, settings);
    m_account->setEndpoint(addressEdit()->text().trimmed());
    // A missing formality counts as "default", and one that is not in the list falls back to the
    // first item.
    const QString formality = settings.stored(FormalityKey).value_or(QStringLiteral("default"));
    const int index = m_formality->findData(formality);
    m_formality->setCurrentIndex(index < 0 ? 0 : index);

    if (const auto stored = settings.stored(DeepLEngine::RequestsAtOnceSetting)) {
        const QSignalBlocker quiet(m_requestsAtOnce); // restoring is no edit
        // toInt gives 0 for text that is not a number, and the spin box clamps that to 1.
        m_requestsAtOnce->setValue(stored->toInt());
    }
}

QLineEdit *DeepLSettingsPanel::addressEdit() const
{
    // Found by key each time, like the key field.
    return qobject_cast<QLineEdit *>(fieldFor(DeepLEngine::EndpointSetting));
}

void DeepLSettingsPanel::setEndpoint(const QString &endpoint)
{
    addressEdit()->setText(endpoint);
}

QString DeepLSettingsPanel::usageText() const
{
    return m_usage->text();
}

void DeepLSettingsPanel::refreshUsage()
{
    // Stopping the timer keeps a pending ask from repeating right after a direct refresh.
    m_askTimer->stop();
    const QString key = m_editKey->text();
    // A blank key clears the line and asks nothing.
    if (isBlank(key)) {
        m_usage->clear();
        return;
    }
    // Both are asked with the key exactly as it stands in the field.
    m_account->fetchUsage(key);
    m_account->fetchLanguages(key);
}

void DeepLSettingsPanel::runFinished()
{
    refreshUsage();
}

void DeepLSettingsPanel::fillValues(EngineSettings &settings) const
{
    // The base puts in the declared fields, such as the key and the address, before the two fields
    // made here.
    EngineSettingsPanel::fillValues(settings);
    settings.values.insert(DeepLEngine::RequestsAtOnceSetting, QString::number(m_requestsAtOnce->value()));
    settings.values.insert(FormalityKey, m_formality->currentData().toString());
}

QWidget *DeepLSettingsPanel::fieldFor(const QString &key) const
{
    // The two fields made here answer before the declared ones are searched.
    if (key == DeepLEngine::RequestsAtOnceSetting)
        return m_requestsAtOnce;
    if (key == FormalityKey)
        return m_formality;
    return EngineSettingsPanel::fieldFor(key);
}
