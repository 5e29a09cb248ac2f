// The settings panel of the LLM tab.
#include "app/panels/llmsettingspanel.h"

#include "app/startuppaths.h"
#include "core/appinfo.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "engines/enginedescriptor.h"
#include "engines/llm/llmengine.h"
#include "engines/llm/llmmodellist.h"
#include "engines/secretkeystore.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QToolButton>

namespace {

// The declared default for the key, or an empty string when the descriptor does not declare it.
QString defaultOf(const EngineDescriptor &engine, const QString &key)
{
    const EngineSettingDeclaration *declared = engine.setting(key);
    return declared ? declared->defaultValue : QString();
}

} // namespace

LlmSettingsPanel::LlmSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, TextLookup::text(QStringLiteral("LLM server (OpenAI-compatible)")), parent)
{
    // Row 0 holds the heading from the base constructor; the addRow lambda advances this counter.
    int row = 1;
    const auto addRow = [this, &row](const QString &caption, QWidget *field, QWidget *extra = nullptr) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        grid()->addWidget(label, row, 0);
        // A field with no extra widget spans both field columns.
        grid()->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra)
            grid()->addWidget(extra, row, 2);
        ++row;
    };

    m_editAddress = new QLineEdit(defaultOf(engine, LlmEngine::AddressSetting), this);
    m_editAddress->setObjectName(QStringLiteral("llmAddressEdit"));
    m_editAddress->setPlaceholderText(LlmEngine::DefaultAddress);
    m_editAddress->setToolTip(TextLookup::text(
        QStringLiteral("The address before /chat/completions: http://localhost:11434/v1 for a local Ollama, "
                       "https://api.openai.com/v1 for OpenAI")));
    addRow(TextLookup::text(QStringLiteral("Server &address:")), m_editAddress);

    m_comboModel = new QComboBox(this);
    m_comboModel->setObjectName(QStringLiteral("llmModelCombo"));
    m_comboModel->setEditable(true);
    // A typed model name is used as it stands but is not added to the list.
    m_comboModel->setInsertPolicy(QComboBox::NoInsert);
    m_comboModel->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_comboModel->lineEdit()->setPlaceholderText(TextLookup::text(QStringLiteral("such as llama3.1:8b")));
    // The field a screen reader reaches inside the picker.
    m_comboModel->lineEdit()->setAccessibleName(TextLookup::text(QStringLiteral("Model")));
    m_refreshModels = new QToolButton(this);
    m_refreshModels->setObjectName(QStringLiteral("llmRefreshModelsButton"));
    m_refreshModels->setText(TextLookup::text(QStringLiteral("&Get models")));
    m_refreshModels->setToolTip(TextLookup::text(QStringLiteral("Ask the server which models it offers")));
    addRow(TextLookup::text(QStringLiteral("Mo&del:")), m_comboModel, m_refreshModels);
    m_modelNote = new QLabel(this);
    m_modelNote->setObjectName(QStringLiteral("llmModelNote"));
    m_modelNote->setWordWrap(true);
    m_modelNote->setTextFormat(Qt::PlainText);
    m_modelNote->setEnabled(false);
    m_modelNote->hide();
    // The note gets a row of its own under the model, in the field columns, and stays hidden until
    // a fetch starts.
    grid()->addWidget(m_modelNote, row++, 1, 1, 2);

    m_editKey = new QLineEdit(this);
    m_editKey->setObjectName(QStringLiteral("llmApiKeyEdit"));
    m_editKey->setEchoMode(QLineEdit::Password);
    m_editKey->setPlaceholderText(TextLookup::text(QStringLiteral("none for a local server")));
    // The key is a secret: masked, with a way to reveal it.
    auto *reveal = new QToolButton(this);
    reveal->setObjectName(QStringLiteral("llmRevealKeyButton"));
    reveal->setText(TextLookup::text(QStringLiteral("Sho&w")));
    reveal->setAccessibleName(TextLookup::text(QStringLiteral("Show API key")));
    reveal->setCheckable(true);
    connect(reveal, &QToolButton::toggled, this, [this, reveal](bool shown) {
        m_editKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setText(
            shown ? TextLookup::text(QStringLiteral("Hi&de")) : TextLookup::text(QStringLiteral("Sho&w")));
        reveal->setAccessibleName(shown ? TextLookup::text(QStringLiteral("Hide API key"))
                                        : TextLookup::text(QStringLiteral("Show API key")));
    });
    addRow(TextLookup::text(QStringLiteral("API &key:")), m_editKey, reveal);
    m_keyNote = new QLabel(this);
    m_keyNote->setObjectName(QStringLiteral("llmKeyStorageNote"));
    m_keyNote->setWordWrap(true);
    m_keyNote->setEnabled(false);
    grid()->addWidget(m_keyNote, row++, 1, 1, 2);

    m_temperature = new QDoubleSpinBox(this);
    m_temperature->setObjectName(QStringLiteral("llmTemperatureSpin"));
    // The value is sent with three significant digits: 0.7 gives "0.7" and 1.25 gives "1.25".
    m_temperature->setRange(0, 2);
    m_temperature->setSingleStep(0.1);
    m_temperature->setDecimals(2);
    m_temperature->setValue(LlmEngine::DefaultTemperature);
    m_temperature->setToolTip(TextLookup::text(
        QStringLiteral("Lower keeps the translation close and steady; higher makes it freer")));
    m_requestsAtOnce = new QSpinBox(this);
    m_requestsAtOnce->setObjectName(QStringLiteral("llmRequestsAtOnceSpin"));
    m_requestsAtOnce->setRange(1, LlmEngine::MaxRequestsAtOnce);
    m_requestsAtOnce->setValue(LlmEngine::DefaultRequestsAtOnce);
    m_requestsAtOnce->setToolTip(TextLookup::text(
        QStringLiteral("A local server serves one request at a time; a hosted service more")));
    m_deadline = new QSpinBox(this);
    m_deadline->setObjectName(QStringLiteral("llmDeadlineSpin"));
    m_deadline->setRange(1, LlmEngine::MaxDeadlineSeconds);
    m_deadline->setValue(LlmEngine::DefaultDeadlineSeconds);
    m_deadline->setSuffix(QStringLiteral(" s"));
    auto *numbers = new QHBoxLayout;
    const auto addNumber = [this, numbers](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        numbers->addWidget(label);
        numbers->addWidget(field);
    };
    addNumber(TextLookup::text(QStringLiteral("Creati&vity (temperature):")), m_temperature);
    addNumber(TextLookup::text(QStringLiteral("Requests at on&ce:")), m_requestsAtOnce);
    addNumber(TextLookup::text(QStringLiteral("Re&quest deadline:")), m_deadline);
    numbers->addStretch(1);
    grid()->addLayout(numbers, row++, 0, 1, 3);

    m_editInstructions = new QLineEdit(this);
    m_editInstructions->setObjectName(QStringLiteral("llmInstructionsEdit"));
    m_editInstructions->setPlaceholderText(
        TextLookup::text(QStringLiteral("Tone, names, a glossary: Keep 'Mr. Hyde' as it is.")));
    addRow(TextLookup::text(QStringLiteral("E&xtra instructions:")), m_editInstructions);

    m_modelList = new LlmModelList(this);
    connect(m_modelList, &LlmModelList::modelsFound, this, &LlmSettingsPanel::onModelsFound);
    // A failed fetch enables the button again and shows the server's message in the model note.
    connect(m_modelList, &LlmModelList::fetchFailed, this, [this](const QString &message) {
        m_refreshModels->setEnabled(true);
        m_modelNote->setText(message);
        m_modelNote->show();
    });
    connect(m_refreshModels, &QToolButton::clicked, this, &LlmSettingsPanel::refreshModels);

    connect(m_editAddress, &QLineEdit::textChanged, this,
        [this](const QString &text) { emit settingEdited(LlmEngine::AddressSetting, text.trimmed()); });
    // Another server has other models: its list is asked for once the user
    // leaves the field, not at every letter typed.
    connect(m_editAddress, &QLineEdit::editingFinished, this, [this] {
        // A new fetch happens only once a list has been asked for, and only for a different
        // trimmed address. Adding a trailing space to the address already asked does not fetch
        // again.
        if (m_modelsAsked && m_editAddress->text().trimmed() != m_askedAddress)
            refreshModels();
    });
    connect(m_comboModel, &QComboBox::currentTextChanged, this,
        [this](const QString &text) { emit settingEdited(LlmEngine::ModelSetting, text.trimmed()); });
    connect(m_editKey, &QLineEdit::textChanged, this, [this](const QString &text) {
        // There is no store before startUp; the flag keeps a key loaded from the store from being
        // saved back.
        if (m_keyStore && !m_settingKeyFromStore)
            m_keyStore->save(text);
    });
    connect(m_temperature, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // settings.ini keeps a dot whatever the locale.
        emit settingEdited(LlmEngine::TemperatureSetting, QString::number(value, 'g', 3));
    });
    connect(m_requestsAtOnce, &QSpinBox::valueChanged, this,
        [this](int value) { emit settingEdited(LlmEngine::RequestsAtOnceSetting, QString::number(value)); });
    connect(m_deadline, &QSpinBox::valueChanged, this,
        [this](int value) { emit settingEdited(LlmEngine::DeadlineSetting, QString::number(value)); });
    connect(m_editInstructions, &QLineEdit::textChanged, this,
        [this](const QString &text) { emit settingEdited(LlmEngine::InstructionsSetting, text); });
    addSharedRows();
}

LlmSettingsPanel::~LlmSettingsPanel() = default;

void LlmSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    // Fields take their stored values without writing them back.
    const QSignalBlocker blockPanel(this);
    if (const auto v = settings.stored(LlmEngine::AddressSetting))
        m_editAddress->setText(*v);
    if (const auto v = settings.stored(LlmEngine::ModelSetting))
        m_comboModel->setCurrentText(*v);
    if (const auto v = settings.stored(LlmEngine::TemperatureSetting)) {
        bool ok = false;
        // A stored value that does not parse leaves the default in place, and setValue clamps one
        // outside the range.
        const double value = v->toDouble(&ok);
        if (ok)
            m_temperature->setValue(value);
    }
    if (const auto v = settings.stored(LlmEngine::RequestsAtOnceSetting)) {
        bool ok = false;
        const int value = v->toInt(&ok);
        if (ok)
            m_requestsAtOnce->setValue(value);
    }
    if (const auto v = settings.stored(LlmEngine::DeadlineSetting)) {
        bool ok = false;
        const int value = v->toInt(&ok);
        if (ok)
            m_deadline->setValue(value);
    }
    if (const auto v = settings.stored(LlmEngine::InstructionsSetting))
        m_editInstructions->setText(*v);

    // The key lives in the system keychain where one answers, else in
    // settings.ini; the store says which, and the panel tells the user.
    m_keyStore = new SecretKeyStore(appInfo().dataFolder, LlmEngine::KeySetting,
        paths.secretBackend ? paths.secretBackend() : nullptr, this);
    connect(m_keyStore, &SecretKeyStore::keyLoaded, this, [this](const QString &key) {
        m_settingKeyFromStore = true;
        m_editKey->setText(key);
        m_settingKeyFromStore = false;
        m_keyNote->setText(keyStorageNote(*m_keyStore));
        // The run waiting on valuesPending goes ahead once the key is in the field.
        emit valuesReady();
        // Shown before the key came: the list waited for it.
        if (isVisible() && !m_modelsAsked) {
            m_modelsAsked = true;
            refreshModels();
        }
    });
    connect(m_keyStore, &SecretKeyStore::storageChanged, this,
        [this] { m_keyNote->setText(keyStorageNote(*m_keyStore)); });
    connect(m_keyStore, &SecretKeyStore::saveFailed, this,
        [](const QString &message) { showStandardErrorBox(message); });
    m_keyStore->load();
}

void LlmSettingsPanel::showEvent(QShowEvent *event)
{
    EngineSettingsPanel::showEvent(event);
    // The list is asked for once the user looks at the panel, not at every
    // start: a server the user never uses should not be called. A hosted
    // service needs its key first.
    if (!m_modelsAsked && (!m_keyStore || m_keyStore->isLoaded())) {
        m_modelsAsked = true;
        refreshModels();
    }
}

void LlmSettingsPanel::refreshModels()
{
    // The button stays disabled until the list arrives or the fetch fails.
    m_refreshModels->setEnabled(false);
    m_modelNote->setText(TextLookup::text(QStringLiteral("Asking the server for its models...")));
    m_modelNote->show();
    const QString address = m_editAddress->text().trimmed();
    // The trimmed text is remembered even when blank, while the fetch itself goes to the default
    // address. The editingFinished check compares against this remembered value.
    m_askedAddress = address;
    m_modelList->fetch(address.isEmpty() ? LlmEngine::DefaultAddress : address, m_editKey->text());
}

void LlmSettingsPanel::onModelsFound(const QStringList &models)
{
    m_refreshModels->setEnabled(true);
    m_modelNote->clear();
    m_modelNote->hide();
    // The model shown stays, listed or typed: a list is a choice, not a change.
    const QString current = m_comboModel->currentText();
    {
        // Clearing and refilling the combo emit no settingEdited. The text the user had is put
        // back, even when it is not in the list.
        const QSignalBlocker block(m_comboModel);
        m_comboModel->clear();
        m_comboModel->addItems(models);
        m_comboModel->setCurrentText(current);
    }
    // With nothing chosen yet, the first model is selected outside the blocker, so it is stored as
    // the user's choice would be.
    if (current.isEmpty() && !models.isEmpty())
        m_comboModel->setCurrentIndex(0); // the only sensible start: remembered like a choice
}

void LlmSettingsPanel::fillValues(EngineSettings &settings) const
{
    const QString address = m_editAddress->text().trimmed();
    // A blank address is sent as the default address, matching the address the model list was
    // fetched from.
    settings.values.insert(
        LlmEngine::AddressSetting, address.isEmpty() ? LlmEngine::DefaultAddress : address);
    settings.values.insert(LlmEngine::ModelSetting, m_comboModel->currentText().trimmed());
    // The key is always sent, even blank, because a local server needs none.
    settings.values.insert(LlmEngine::KeySetting, m_editKey->text());
    settings.values.insert(LlmEngine::TemperatureSetting, QString::number(m_temperature->value(), 'g', 3));
    settings.values.insert(LlmEngine::RequestsAtOnceSetting, QString::number(m_requestsAtOnce->value()));
    settings.values.insert(LlmEngine::DeadlineSetting, QString::number(m_deadline->value()));
    settings.values.insert(LlmEngine::InstructionsSetting, m_editInstructions->text());
}

QWidget *LlmSettingsPanel::fieldFor(const QString &key) const
{
    if (key == LlmEngine::AddressSetting)
        return m_editAddress;
    if (key == LlmEngine::ModelSetting)
        return m_comboModel;
    if (key == LlmEngine::KeySetting)
        return m_editKey;
    if (key == LlmEngine::TemperatureSetting)
        return m_temperature;
    if (key == LlmEngine::RequestsAtOnceSetting)
        return m_requestsAtOnce;
    if (key == LlmEngine::DeadlineSetting)
        return m_deadline;
    if (key == LlmEngine::InstructionsSetting)
        return m_editInstructions;
    // The LLM panel has no declared fields, so any other key finds nothing here.
    return nullptr;
}

bool LlmSettingsPanel::valuesPending() const
{
    // Shortly after start-up the keychain may not have answered yet: a
    // stored key is not missing, so the run waits for it.
    return m_keyStore && !m_keyStore->isLoaded();
}
