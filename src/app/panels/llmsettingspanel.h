// The settings panel of the LLM tab: the server, its model (picked from the
// server's own list, or typed), an optional API key kept in the keychain,
// and how the requests go.
#pragma once

#include "app/panels/enginesettingspanel.h"

class LlmModelList;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class SecretKeyStore;

class LlmSettingsPanel : public EngineSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LlmSettingsPanel)

public:
    LlmSettingsPanel(const EngineDescriptor &engine, QWidget *parent);
    ~LlmSettingsPanel() override;

    void startUp(const StartupPaths &paths, const Settings &settings) override;
    void fillValues(EngineSettings &settings) const override;
    QWidget *fieldFor(const QString &key) const override;
    bool valuesPending() const override;

    SecretKeyStore *keyStore() const { return m_keyStore; }
    // Asks the server at the address for its models; the picker keeps the
    // model it shows.
    void refreshModels();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onModelsFound(const QStringList &models);

    QLineEdit *m_editAddress = nullptr;
    QComboBox *m_comboModel = nullptr;
    QToolButton *m_refreshModels = nullptr;
    QLabel *m_modelNote = nullptr; // the list being fetched, or why it failed
    QLineEdit *m_editKey = nullptr;
    QLabel *m_keyNote = nullptr; // where the API key is kept
    QDoubleSpinBox *m_temperature = nullptr;
    QSpinBox *m_requestsAtOnce = nullptr;
    QSpinBox *m_deadline = nullptr;
    QLineEdit *m_editInstructions = nullptr;
    LlmModelList *m_modelList = nullptr;
    SecretKeyStore *m_keyStore = nullptr;
    bool m_settingKeyFromStore = false;
    bool m_modelsAsked = false; // the first showing asks once
    QString m_askedAddress; // the address the model list was last asked of
};
