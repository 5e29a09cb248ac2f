// LibreTranslate's settings panel.
#include "app/panels/libretranslatesettingspanel.h"

#include "app/startuppaths.h"
#include "core/settings.h"
#include "engines/enginedescriptor.h"
#include "engines/libretranslate/libretranslateengine.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace {

// A reference to the engine's own constant, so the panel looks up the same key the engine reads.
const QString &AddressKey = LibreTranslateEngine::AddressSetting;

} // namespace

// The heading is fixed, not taken from the descriptor. The rows are built in the base order:
// declared fields, this engine's rows, then the shared options.
LibreTranslateSettingsPanel::LibreTranslateSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, TextLookup::text(QStringLiteral("LibreTranslate server")), parent)
{
    // The address and the key (masked, in the keychain): declared fields.
    addDeclaredRows();
    // The address is a declared field. The panel finds its edit through fieldFor, so the edit
    // exists only after addDeclaredRows.
    m_editAddress = qobject_cast<QLineEdit *>(fieldFor(AddressKey));

    auto *atOnceLabel = new QLabel(TextLookup::text(QStringLiteral("Requests at on&ce:")), this);
    const int atOnceRow = grid()->rowCount();
    grid()->addWidget(atOnceLabel, atOnceRow, 0);
    m_requestsAtOnce = new QSpinBox(this);
    m_requestsAtOnce->setObjectName(QStringLiteral("libretranslateRequestsAtOnceSpin"));
    // QSpinBox clamps any value outside this range, including a stored one.
    m_requestsAtOnce->setRange(1, LibreTranslateEngine::MaxRequestsAtOnce);
    m_requestsAtOnce->setValue(LibreTranslateEngine::DefaultRequestsAtOnce);
    m_requestsAtOnce->setToolTip(
        TextLookup::text(QStringLiteral("Several servers behind one address can take more at once")));
    atOnceLabel->setBuddy(m_requestsAtOnce);
    grid()->addWidget(m_requestsAtOnce, atOnceRow, 1, Qt::AlignLeft);
    connect(m_requestsAtOnce, &QSpinBox::valueChanged, this, [this](int value) {
        emit settingEdited(LibreTranslateEngine::RequestsAtOnceSetting, QString::number(value));
    });

    m_languages = new QLabel(this);
    m_languages->setObjectName(QStringLiteral("libretranslateLanguages"));
    m_languages->setTextFormat(Qt::PlainText);
    m_languages->setWordWrap(true);
    grid()->addWidget(m_languages, grid()->rowCount(), 0, 1, 3);

    m_server = new LibreTranslateServer(this);
    connect(m_server, &LibreTranslateServer::languagesFetched, this,
        [this](const LibreTranslateLanguages &languages) {
            // The line under the fields counts the languages. The list itself becomes the From
            // picker's entries through offerLanguages, and this engine's targetEntries.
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
    // Another server has other languages: asked once typing pauses.
    connect(m_editAddress, &QLineEdit::textEdited, m_askTimer, qOverload<>(&QTimer::start));
    addSharedRows();
}

LibreTranslateSettingsPanel::~LibreTranslateSettingsPanel() = default;

void LibreTranslateSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    // The base runs first, so the address field holds its stored value before the server is asked.
    EngineSettingsPanel::startUp(paths, settings);
    if (const auto stored = settings.stored(LibreTranslateEngine::RequestsAtOnceSetting)) {
        const QSignalBlocker quiet(m_requestsAtOnce); // restoring is no edit
        // A stored value that is not a number reads as 0, and the spin box clamps it to 1.
        m_requestsAtOnce->setValue(stored->toInt());
    }
    // Asked directly, because filling the address at start-up does not trigger textEdited.
    askServer();
}

QString LibreTranslateSettingsPanel::languagesText() const
{
    return m_languages->text();
}

void LibreTranslateSettingsPanel::askServer()
{
    // Stopping the timer keeps a pause that has not yet ended from asking the same server a second
    // time.
    m_askTimer->stop();
    m_server->fetchLanguages(m_editAddress->text());
}

void LibreTranslateSettingsPanel::fillValues(EngineSettings &settings) const
{
    // The spin box value is always sent; the base then adds the address, the key and any given
    // values.
    settings.values.insert(
        LibreTranslateEngine::RequestsAtOnceSetting, QString::number(m_requestsAtOnce->value()));
    EngineSettingsPanel::fillValues(settings);
}

QWidget *LibreTranslateSettingsPanel::fieldFor(const QString &key) const
{
    // Requests at once is not a declared field, so the base would not find it.
    if (key == LibreTranslateEngine::RequestsAtOnceSetting)
        return m_requestsAtOnce;
    return EngineSettingsPanel::fieldFor(key);
}

std::optional<QStringList> LibreTranslateSettingsPanel::targetEntries(const QString &fromCode) const
{
    // Until a server has answered, To keeps its own list.
    if (!m_serverLanguages)
        return std::nullopt;
    return m_serverLanguages->targetEntries(fromCode);
}
