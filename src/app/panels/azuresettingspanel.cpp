// Microsoft Azure's settings panel.
#include "app/panels/azuresettingspanel.h"

#include "app/startuppaths.h"
#include "buildconfig.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "engines/azure/azureengine.h"
#include "engines/enginedescriptor.h"
#include "engines/secretkeystore.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// References to the engine's setting names, so the panel's keys and the ones the engine reads are
// the same strings.
const QString &KeyKey = AzureEngine::KeySetting;
const QString &RegionKey = AzureEngine::RegionSetting;

} // namespace

AzureSettingsPanel::AzureSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine,
        TextLookup::text(QStringLiteral("Microsoft Azure Credentials (Cognitive Services - Translator)")),
        parent)
{
    auto *help
        = new QPushButton(TextLookup::text(QStringLiteral("How to get &API Key and API Region")), this);
    help->setObjectName(QStringLiteral("azureHelpButton"));
    connect(help, &QPushButton::clicked, this,
        [this] { openUrlOrShowAddress(window(), QUrl(QStringLiteral(LUMACUE_AZURE_HELP_URL))); });

    auto *keyLabel = new QLabel(TextLookup::text(QStringLiteral("API &Key:")), this);
    grid()->addWidget(keyLabel, 1, 0);
    m_editKey = new QLineEdit(this);
    m_editKey->setObjectName(QStringLiteral("apiKeyEdit"));
    // Masked from the start; the reveal button below switches the echo mode.
    m_editKey->setEchoMode(QLineEdit::Password);
    keyLabel->setBuddy(m_editKey);
    grid()->addWidget(m_editKey, 1, 1);
    // The key is a secret: masked, with a way to reveal it.
    auto *reveal = new QToolButton(this);
    reveal->setObjectName(QStringLiteral("revealKeyButton"));
    reveal->setText(TextLookup::text(QStringLiteral("Sho&w")));
    reveal->setAccessibleName(TextLookup::text(QStringLiteral("Show API key")));
    reveal->setAccessibleDescription(TextLookup::text(QStringLiteral("Shows or hides the API key")));
    // Checkable, so toggled(bool) carries the shown state and one button both reveals and hides.
    reveal->setCheckable(true);
    reveal->setToolTip(TextLookup::text(QStringLiteral("Show or hide the API key")));
    // Each toggle changes the echo mode, the caption and the accessible name together, so a screen
    // reader hears what the next press will do.
    connect(reveal, &QToolButton::toggled, this, [this, reveal](bool shown) {
        m_editKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setText(
            shown ? TextLookup::text(QStringLiteral("Hi&de")) : TextLookup::text(QStringLiteral("Sho&w")));
        reveal->setAccessibleName(shown ? TextLookup::text(QStringLiteral("Hide API key"))
                                        : TextLookup::text(QStringLiteral("Show API key")));
    });
    grid()->addWidget(reveal, 1, 2);
    auto *regionLabel = new QLabel(TextLookup::text(QStringLiteral("API Re&gion:")), this);
    grid()->addWidget(regionLabel, 2, 0);
    // It starts with the descriptor's default for RegionKey when the engine declares that setting,
    // and empty otherwise; startUp replaces it with a stored value.
    m_editRegion = new QLineEdit(
        engine.setting(RegionKey) ? engine.setting(RegionKey)->defaultValue : QString(), this);
    m_editRegion->setObjectName(QStringLiteral("regionEdit"));
    regionLabel->setBuddy(m_editRegion);
    grid()->addWidget(m_editRegion, 2, 1);
    // Disabled, so it reads as information; its text comes once the key store answers.
    m_keyNote = new QLabel(this);
    m_keyNote->setObjectName(QStringLiteral("keyStorageNote"));
    m_keyNote->setWordWrap(true);
    m_keyNote->setEnabled(false);
    grid()->addWidget(m_keyNote, 3, 0, 1, 3);
    // The help button goes on row 4 and spans two columns.
    grid()->addWidget(help, 4, 0, 1, 2, Qt::AlignLeft);
    // Key edits go to the key store, not to settingEdited. Before startUp there is no store and
    // edits are only shown; the flag stops a key that was just loaded from being saved straight
    // back.
    connect(m_editKey, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_keyStore && !m_settingKeyFromStore)
            m_keyStore->save(text);
    });
    connect(m_editRegion, &QLineEdit::textChanged, this,
        [this](const QString &text) { emit settingEdited(RegionKey, text); });
    addSharedRows();
}

AzureSettingsPanel::~AzureSettingsPanel() = default;

void AzureSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    // Only the region comes from Settings; the key arrives later, from the store.
    if (const auto v = settings.stored(RegionKey))
        m_editRegion->setText(*v);

    // The API key lives in the system keychain where one answers, else in
    // settings.ini; the store says which, and the panel tells the user.
    m_keyStore = new SecretKeyStore(appInfo().dataFolder, AzureEngine::KeySetting,
        paths.secretBackend ? paths.secretBackend() : nullptr, this);
    // The flag wraps setText so the textChanged handler does not save the loaded key again;
    // valuesReady then lets whoever waited on valuesPending go on.
    connect(m_keyStore, &SecretKeyStore::keyLoaded, this, [this](const QString &key) {
        m_settingKeyFromStore = true;
        m_editKey->setText(key);
        m_settingKeyFromStore = false;
        m_keyNote->setText(keyStorageNote(*m_keyStore));
        emit valuesReady();
    });
    connect(m_keyStore, &SecretKeyStore::storageChanged, this,
        [this] { m_keyNote->setText(keyStorageNote(*m_keyStore)); });
    connect(m_keyStore, &SecretKeyStore::saveFailed, this,
        [](const QString &message) { showStandardErrorBox(message); });
    // Called after the connects, so a keyLoaded emitted during load still reaches the handler.
    m_keyStore->load();
}

void AzureSettingsPanel::fillValues(EngineSettings &settings) const
{
    // The key and the region go in as typed.
    settings.values.insert(KeyKey, m_editKey->text());
    settings.values.insert(RegionKey, m_editRegion->text());
    // Empty: the engine's own default, the global endpoint.
    if (!m_endpoint.isEmpty())
        settings.values.insert(AzureEngine::EndpointSetting, m_endpoint);
}

QWidget *AzureSettingsPanel::fieldFor(const QString &key) const
{
    // Only these two have fields; the endpoint has none, so its key gets nullptr.
    if (key == KeyKey)
        return m_editKey;
    if (key == RegionKey)
        return m_editRegion;
    return nullptr;
}

bool AzureSettingsPanel::valuesPending() const
{
    // Shortly after start-up the keychain may not have answered yet: a
    // stored key is not missing, so the run waits for it.
    return m_keyStore && !m_keyStore->isLoaded();
}
