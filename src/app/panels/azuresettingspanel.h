// Microsoft Azure's settings panel: the API key, kept in the keychain where
// one answers, and the region.
#pragma once

#include "app/panels/enginesettingspanel.h"

class SecretKeyStore;
class QLabel;
class QLineEdit;

class AzureSettingsPanel : public EngineSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AzureSettingsPanel)

public:
    AzureSettingsPanel(const EngineDescriptor &engine, QWidget *parent);
    ~AzureSettingsPanel() override;

    void startUp(const StartupPaths &paths, const Settings &settings) override;
    void fillValues(EngineSettings &settings) const override;
    QWidget *fieldFor(const QString &key) const override;
    bool valuesPending() const override;

    SecretKeyStore *keyStore() const { return m_keyStore; }
    // The service's base address; empty for the global endpoint.
    void setEndpoint(const QString &endpoint) { m_endpoint = endpoint; }

private:
    QLineEdit *m_editKey = nullptr;
    QLineEdit *m_editRegion = nullptr;
    QLabel *m_keyNote = nullptr; // where the API key is kept
    SecretKeyStore *m_keyStore = nullptr;
    QString m_endpoint;
    bool m_settingKeyFromStore = false;
};
