// DeepL's settings panel.
#include "app/panels/deeplsettingspanel.h"

#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "core/text.h"
#include "desktop/desktop.h"
#include "engines/deepl/deeplengine.h"
#include "engines/deepl/deepllanguages.h"
#include "engines/enginedescriptor.h"
#include "engines/secretkeystore.h"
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
#include <QToolButton>

namespace {

const QString &KeyKey = DeepLEngine::KeySetting;
const QString &FormalityKey = DeepLEngine::FormalitySetting;

} // namespace

DeepLSettingsPanel::DeepLSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, TextLookup::text(QStringLiteral("DeepL API")), parent)
{
    auto *keyLabel = new QLabel(TextLookup::text(QStringLiteral("API &Key:")), this);
    grid()->addWidget(keyLabel, 1, 0);
    m_editKey = new QLineEdit(this);
    m_editKey->setObjectName(QStringLiteral("deeplKeyEdit"));
    m_editKey->setEchoMode(QLineEdit::Password);
    keyLabel->setBuddy(m_editKey);
    grid()->addWidget(m_editKey, 1, 1);
    // The key is a secret: masked, with a way to reveal it.
    auto *reveal = new QToolButton(this);
    reveal->setObjectName(QStringLiteral("deeplRevealKeyButton"));
    reveal->setText(TextLookup::text(QStringLiteral("Sho&w")));
    reveal->setAccessibleName(TextLookup::text(QStringLiteral("Show API key")));
    reveal->setCheckable(true);
    reveal->setToolTip(TextLookup::text(QStringLiteral("Show or hide the API key")));
    connect(reveal, &QToolButton::toggled, this, [this, reveal](bool shown) {
        m_editKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setText(
            shown ? TextLookup::text(QStringLiteral("Hi&de")) : TextLookup::text(QStringLiteral("Sho&w")));
        reveal->setAccessibleName(shown ? TextLookup::text(QStringLiteral("Hide API key"))
                                        : TextLookup::text(QStringLiteral("Show API key")));
    });
    grid()->addWidget(reveal, 1, 2);

    auto *formalityLabel = new QLabel(TextLookup::text(QStringLiteral("Form&ality:")), this);
    grid()->addWidget(formalityLabel, 2, 0);
    m_formality = new QComboBox(this);
    m_formality->setObjectName(QStringLiteral("deeplFormality"));
    // The stored values are the service's own words; the captions say what they do.
    const QStringList captions { TextLookup::text(QStringLiteral("Default")),
        TextLookup::text(QStringLiteral("More formal")), TextLookup::text(QStringLiteral("Less formal")) };
    for (qsizetype i = 0; i < deeplFormalityChoices().size(); ++i)
        m_formality->addItem(captions.value(i), deeplFormalityChoices().at(i));
    m_formality->setToolTip(TextLookup::text(
        QStringLiteral("Used where the target language has forms of address, such as German")));
    formalityLabel->setBuddy(m_formality);
    grid()->addWidget(m_formality, 2, 1, Qt::AlignLeft);
    connect(m_formality, &QComboBox::activated, this,
        [this] { emit settingEdited(FormalityKey, m_formality->currentData().toString()); });

    auto *atOnceLabel = new QLabel(TextLookup::text(QStringLiteral("Requests at on&ce:")), this);
    grid()->addWidget(atOnceLabel, 3, 0);
    m_requestsAtOnce = new QSpinBox(this);
    m_requestsAtOnce->setObjectName(QStringLiteral("deeplRequestsAtOnceSpin"));
    m_requestsAtOnce->setRange(1, DeepLEngine::MaxRequestsAtOnce);
    m_requestsAtOnce->setValue(DeepLEngine::DefaultRequestsAtOnce);
    m_requestsAtOnce->setToolTip(TextLookup::text(
        QStringLiteral("More requests at once finish sooner, until DeepL asks to slow down")));
    atOnceLabel->setBuddy(m_requestsAtOnce);
    grid()->addWidget(m_requestsAtOnce, 3, 1, Qt::AlignLeft);
    connect(m_requestsAtOnce, &QSpinBox::valueChanged, this, [this](int value) {
        emit settingEdited(DeepLEngine::RequestsAtOnceSetting, QString::number(value));
    });
    // The address, for a local or proxy server: a declared field.
    addDeclaredRows();

    m_usage = new QLabel(this);
    m_usage->setObjectName(QStringLiteral("deeplUsage"));
    m_usage->setTextFormat(Qt::PlainText);
    m_usage->setWordWrap(true);
    grid()->addWidget(m_usage, grid()->rowCount(), 0, 1, 3);
    m_keyNote = new QLabel(this);
    m_keyNote->setObjectName(QStringLiteral("deeplKeyStorageNote"));
    m_keyNote->setWordWrap(true);
    m_keyNote->setEnabled(false);
    grid()->addWidget(m_keyNote, grid()->rowCount(), 0, 1, 3);

    m_account = new DeepLAccount(this);
    // The usage and the languages are asked where the runs go.
    connect(
        this, &EngineSettingsPanel::settingEdited, this, [this](const QString &key, const QString &value) {
            if (key == DeepLEngine::EndpointSetting)
                m_account->setEndpoint(value);
        });
    connect(m_account, &DeepLAccount::usageFetched, this, [this](const DeepLUsage &usage) {
        const QLocale locale;
        m_usage->setText(TextLookup::text(QStringLiteral("Characters used this period: %1 of %2"))
                             .arg(locale.toString(usage.used), locale.toString(usage.limit)));
    });
    connect(m_account, &DeepLAccount::usageFailed, this, [this](const QString &message) {
        m_usage->setText(
            TextLookup::text(QStringLiteral("Characters used this period: unknown (%1)")).arg(message));
    });
    connect(m_account, &DeepLAccount::languagesFetched, this, [this](const DeepLLanguages &languages) {
        const QStringList entries = languages.entries();
        emit languageEntriesFetched(entries);
        offerLanguages(entries);
    });

    m_askTimer = new QTimer(this);
    m_askTimer->setSingleShot(true);
    m_askTimer->setInterval(800);
    connect(m_askTimer, &QTimer::timeout, this, &DeepLSettingsPanel::refreshUsage);
    connect(m_editKey, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_keyStore && !m_settingKeyFromStore) {
            m_keyStore->save(text);
            m_askTimer->start();
        }
    });
    // Another server has other figures: asked once typing pauses.
    connect(addressEdit(), &QLineEdit::textEdited, m_askTimer, qOverload<>(&QTimer::start));
    addSharedRows();
}

DeepLSettingsPanel::~DeepLSettingsPanel() = default;

void DeepLSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    EngineSettingsPanel::startUp(paths, settings);
    m_account->setEndpoint(addressEdit()->text().trimmed());
    const QString formality = settings.stored(FormalityKey).value_or(QStringLiteral("default"));
    const int index = m_formality->findData(formality);
    m_formality->setCurrentIndex(index < 0 ? 0 : index);

    if (const auto stored = settings.stored(DeepLEngine::RequestsAtOnceSetting)) {
        const QSignalBlocker quiet(m_requestsAtOnce); // restoring is no edit
        m_requestsAtOnce->setValue(stored->toInt());
    }
    m_keyStore = new SecretKeyStore(
        appInfo().dataFolder, KeyKey, paths.secretBackend ? paths.secretBackend() : nullptr, this);
    connect(m_keyStore, &SecretKeyStore::keyLoaded, this, [this](const QString &key) {
        m_settingKeyFromStore = true;
        m_editKey->setText(key);
        m_settingKeyFromStore = false;
        m_keyNote->setText(keyStorageNote(*m_keyStore));
        emit valuesReady();
        refreshUsage();
    });
    connect(m_keyStore, &SecretKeyStore::storageChanged, this,
        [this] { m_keyNote->setText(keyStorageNote(*m_keyStore)); });
    connect(m_keyStore, &SecretKeyStore::saveFailed, this,
        [](const QString &message) { showStandardErrorBox(message); });
    m_keyStore->load();
}

QLineEdit *DeepLSettingsPanel::addressEdit() const
{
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
    m_askTimer->stop();
    const QString key = m_editKey->text();
    if (isBlank(key)) {
        m_usage->clear();
        return;
    }
    m_account->fetchUsage(key);
    m_account->fetchLanguages(key);
}

void DeepLSettingsPanel::runFinished()
{
    refreshUsage();
}

void DeepLSettingsPanel::fillValues(EngineSettings &settings) const
{
    EngineSettingsPanel::fillValues(settings);
    settings.values.insert(DeepLEngine::RequestsAtOnceSetting, QString::number(m_requestsAtOnce->value()));
    settings.values.insert(KeyKey, m_editKey->text());
    settings.values.insert(FormalityKey, m_formality->currentData().toString());
}

QWidget *DeepLSettingsPanel::fieldFor(const QString &key) const
{
    if (key == DeepLEngine::RequestsAtOnceSetting)
        return m_requestsAtOnce;
    if (key == KeyKey)
        return m_editKey;
    if (key == FormalityKey)
        return m_formality;
    return EngineSettingsPanel::fieldFor(key);
}

bool DeepLSettingsPanel::valuesPending() const
{
    // Shortly after start-up the keychain may not have answered yet: a
    // stored key is not missing, so the run waits for it.
    return m_keyStore && !m_keyStore->isLoaded();
}
