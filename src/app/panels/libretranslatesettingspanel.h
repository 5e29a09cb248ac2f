// LibreTranslate's settings panel: the server's address, its key when it
// asks for one (kept in the keychain where one answers), and what the
// server said of its languages.
#pragma once

#include "app/panels/enginesettingspanel.h"
#include "engines/libretranslate/libretranslatelanguages.h"

class LibreTranslateServer;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

class LibreTranslateSettingsPanel : public EngineSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibreTranslateSettingsPanel)

public:
    LibreTranslateSettingsPanel(const EngineDescriptor &engine, QWidget *parent);
    ~LibreTranslateSettingsPanel() override;

    void startUp(const StartupPaths &paths, const Settings &settings) override;
    void fillValues(EngineSettings &settings) const override;
    QWidget *fieldFor(const QString &key) const override;
    // To lists only the targets the server gives for the chosen From.
    std::optional<QStringList> targetEntries(const QString &fromCode) const override;

    // The line under the fields: how many languages the server offers, or
    // why it did not say.
    QString languagesText() const;

signals:
    // The server's languages, once it gave them: From lists them all, To
    // only the targets of the chosen From (LibreTranslateLanguages::targetEntries).
    void languagesFetched(const LibreTranslateLanguages &languages);

private:
    void askServer();

    QLineEdit *m_editAddress = nullptr; // the declared address field
    QSpinBox *m_requestsAtOnce = nullptr;
    QLabel *m_languages = nullptr;
    LibreTranslateServer *m_server = nullptr;
    QTimer *m_askTimer = nullptr; // an address being typed is asked once typing pauses
    std::optional<LibreTranslateLanguages> m_serverLanguages; // the last list a server gave
};
