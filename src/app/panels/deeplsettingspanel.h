// DeepL's settings panel: the API key, kept in the keychain where one
// answers, the formality, the address (a declared field), and the
// characters used of the plan this period.
#pragma once

#include "app/panels/enginesettingspanel.h"

#include <QStringList>

class DeepLAccount;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

class DeepLSettingsPanel : public EngineSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeepLSettingsPanel)

public:
    DeepLSettingsPanel(const EngineDescriptor &engine, QWidget *parent);
    ~DeepLSettingsPanel() override;

    void startUp(const StartupPaths &paths, const Settings &settings) override;
    void fillValues(EngineSettings &settings) const override;
    QWidget *fieldFor(const QString &key) const override;
    // The figures a run moved: the usage is asked again.
    void runFinished() override;

    // Puts an address in the address field, which stores it and asks
    // there from now on: empty for the key's own host.
    void setEndpoint(const QString &endpoint);
    // The usage line: characters used of the limit, or why it is unknown.
    QString usageText() const;
    // Asks for the usage again (and, once a session, the languages) with the
    // key in the field: after a run, the figures have moved.
    void refreshUsage();

signals:
    // The service's languages, once they came: the pickers' entries.
    void languageEntriesFetched(const QStringList &entries);

private:
    QLineEdit *addressEdit() const;

    QLineEdit *m_editKey = nullptr; // the declared key field
    QComboBox *m_formality = nullptr;
    QSpinBox *m_requestsAtOnce = nullptr;
    QLabel *m_usage = nullptr;
    DeepLAccount *m_account = nullptr;
    QTimer *m_askTimer = nullptr; // a key being typed is asked about once typing pauses
};
