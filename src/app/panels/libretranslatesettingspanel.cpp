// LibreTranslate's settings panel.
#include "app/panels/libretranslatesettingspanel.h"

#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "engines/enginedescriptor.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "engines/secretkeystore.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

const QString &AddressKey = LibreTranslateEngine::AddressSetting;
const QString &KeyKey = LibreTranslateEngine::KeySetting;

} // namespace

LibreTranslateSettingsPanel::LibreTranslateSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, TextLookup::text(QStringLiteral("LibreTranslate server")), parent)
{
    auto *addressLabel = new QLabel(TextLookup::text(QStringLiteral("Server &address:")), this);
    grid()->addWidget(addressLabel, 1, 0);
    m_editAddress = new QLineEdit(LibreTranslateEngine::DefaultAddress, this);
    m_editAddress->setObjectName(QStringLiteral("libretranslateAddressEdit"));
    m_editAddress->setPlaceholderText(LibreTranslateEngine::DefaultAddress);
    m_editAddress->setToolTip(TextLookup::text(
        QStringLiteral("One server, or the address of a load balancer in front of several")));
    addressLabel->setBuddy(m_editAddress);
    grid()->addWidget(m_editAddress, 1, 1, 1, 2);

    auto *keyLabel = new QLabel(TextLookup::text(QStringLiteral("API &Key:")), this);
    grid()->addWidget(keyLabel, 2, 0);
    m_editKey = new QLineEdit(this);
    m_editKey->setObjectName(QStringLiteral("libretranslateKeyEdit"));
    m_editKey->setEchoMode(QLineEdit::Password);
    m_editKey->setPlaceholderText(TextLookup::text(QStringLiteral("Only if the server asks for one")));
    keyLabel->setBuddy(m_editKey);
    grid()->addWidget(m_editKey, 2, 1);
    auto *reveal = new QToolButton(this);
    reveal->setObjectName(QStringLiteral("libretranslateRevealKeyButton"));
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
    grid()->addWidget(reveal, 2, 2);

    auto *atOnceLabel = new QLabel(TextLookup::text(QStringLiteral("Requests at on&ce:")), this);
    grid()->addWidget(atOnceLabel, 3, 0);
    m_requestsAtOnce = new QSpinBox(this);
    m_requestsAtOnce->setObjectName(QStringLiteral("libretranslateRequestsAtOnceSpin"));
    m_requestsAtOnce->setRange(1, LibreTranslateEngine::MaxRequestsAtOnce);
    m_requestsAtOnce->setValue(LibreTranslateEngine::DefaultRequestsAtOnce);
    m_requestsAtOnce->setToolTip(
        TextLookup::text(QStringLiteral("Several servers behind one address can take more at once")));
    atOnceLabel->setBuddy(m_requestsAtOnce);
    grid()->addWidget(m_requestsAtOnce, 3, 1, Qt::AlignLeft);
    connect(m_requestsAtOnce, &QSpinBox::valueChanged, this, [this](int value) {
        emit settingEdited(LibreTranslateEngine::RequestsAtOnceSetting, QString::number(value));
    });

    m_languages = new QLabel(this);
    m_languages->setObjectName(QStringLiteral("libretranslateLanguages"));
    m_languages->setTextFormat(Qt::PlainText);
    m_languages->setWordWrap(true);
    grid()->addWidget(m_languages, 4, 0, 1, 3);
    m_keyNote = new QLabel(this);
    m_keyNote->setObjectName(QStringLiteral("libretranslateKeyStorageNote"));
    m_keyNote->setWordWrap(true);
    m_keyNote->setEnabled(false);
    grid()->addWidget(m_keyNote, 5, 0, 1, 3);

    m_server = new LibreTranslateServer(this);
    connect(m_server, &LibreTranslateServer::languagesFetched, this,
        [this](const LibreTranslateLanguages &languages) {
            m_languages->setText(TextLookup::text(QStringLiteral("Languages on the server: %1"))
                                     .arg(languages.languages.size()));
            m_serverLanguages = languages;
            emit languagesFetched(languages);
            offerLanguages(languages.entries());
        });
    connect(m_server, &LibreTranslateServer::languagesFailed, this,
        [this](const QString &message) { m_languages->setText(message); });

    m_askTimer = new QTimer(this);
    m_askTimer->setSingleShot(true);
    m_askTimer->setInterval(800);
    connect(m_askTimer, &QTimer::timeout, this, &LibreTranslateSettingsPanel::askServer);
    connect(m_editAddress, &QLineEdit::textEdited, this, [this](const QString &text) {
        emit settingEdited(AddressKey, text);
        m_askTimer->start();
    });
    connect(m_editKey, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_keyStore && !m_settingKeyFromStore)
            m_keyStore->save(text);
    });
    addSharedRows();
}

LibreTranslateSettingsPanel::~LibreTranslateSettingsPanel() = default;

void LibreTranslateSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    if (const auto stored = settings.stored(AddressKey))
        m_editAddress->setText(*stored);
    // The key lives in the system keychain where one answers, else in
    // settings.ini; the store says which, and the panel tells the user.
    if (const auto stored = settings.stored(LibreTranslateEngine::RequestsAtOnceSetting)) {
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
    });
    connect(m_keyStore, &SecretKeyStore::storageChanged, this,
        [this] { m_keyNote->setText(keyStorageNote(*m_keyStore)); });
    connect(m_keyStore, &SecretKeyStore::saveFailed, this,
        [](const QString &message) { showStandardErrorBox(message); });
    m_keyStore->load();
    askServer();
}

QString LibreTranslateSettingsPanel::languagesText() const
{
    return m_languages->text();
}

void LibreTranslateSettingsPanel::askServer()
{
    m_askTimer->stop();
    m_server->fetchLanguages(m_editAddress->text());
}

void LibreTranslateSettingsPanel::fillValues(EngineSettings &settings) const
{
    settings.values.insert(
        LibreTranslateEngine::RequestsAtOnceSetting, QString::number(m_requestsAtOnce->value()));
    settings.values.insert(AddressKey, m_editAddress->text());
    settings.values.insert(KeyKey, m_editKey->text());
}

QWidget *LibreTranslateSettingsPanel::fieldFor(const QString &key) const
{
    if (key == LibreTranslateEngine::RequestsAtOnceSetting)
        return m_requestsAtOnce;
    if (key == AddressKey)
        return m_editAddress;
    if (key == KeyKey)
        return m_editKey;
    return nullptr;
}

std::optional<QStringList> LibreTranslateSettingsPanel::targetEntries(const QString &fromCode) const
{
    if (!m_serverLanguages)
        return std::nullopt;
    return m_serverLanguages->targetEntries(fromCode);
}

bool LibreTranslateSettingsPanel::valuesPending() const
{
    return m_keyStore && !m_keyStore->isLoaded();
}
