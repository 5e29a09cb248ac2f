// Where an engine's API key is kept: the system keychain, else settings.ini.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// The keychain as the store sees it; tests put a fake in its place. Every
// call answers exactly once through its callback, later, never from inside
// the call.
class SecretBackend
{
public:
    enum class Answer {
        Ok,
        NotFound, // the keychain answers but holds no entry
        Unavailable, // no keychain service, access refused, or any other failure
    };
    using Callback = std::function<void(Answer, const QString &secret)>;

    virtual ~SecretBackend() = default;
    virtual void read(const QString &service, const QString &key, Callback done) = 0;
    virtual void write(const QString &service, const QString &key, const QString &secret, Callback done) = 0;
    virtual void remove(const QString &service, const QString &key, Callback done) = 0;

    // The desktop's keychain through QtKeychain.
    static std::unique_ptr<SecretBackend> system();
};

class SecretKeyStore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretKeyStore)

public:
    static inline const QString ServiceName = QStringLiteral("Lumacue");

    // dataFolder holds settings.ini (ends in '/'). entryName names the key
    // both in the keychain and, where no keychain answers, in settings.ini
    // ("KeyAzure"). Without a backend the system keychain is used.
    SecretKeyStore(const QString &dataFolder, const QString &entryName, std::unique_ptr<SecretBackend> backend = {},
        QObject *parent = nullptr);
    ~SecretKeyStore() override;

    // Asks the keychain for the key; keyLoaded follows, also when no
    // keychain answers (then the key comes from settings.ini). A key found
    // in settings.ini moves into the keychain when one answers, unless
    // migration is off (the command line only reads).
    void load();
    void setMigrationEnabled(bool enabled) { m_migrate = enabled; }
    // How long a silent keychain is waited for before settings.ini is used.
    void setKeychainTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Stores a changed key (each edit of the field); writes are coalesced
    // so only the latest value ends up stored. saveFailed tells when the key
    // has to go to settings.ini and the file cannot be written.
    void save(const QString &key);

    bool isLoaded() const { return m_loaded; }
    QString key() const { return m_key; }
    // False until load has heard from a keychain, and whenever none answers.
    bool usingKeychain() const { return m_usingKeychain; }
    // For the settings panel: empty while the keychain holds the key.
    QString storageNote() const;

signals:
    void keyLoaded(const QString &key);
    // The place of the key changed (keychain found, or lost on a write).
    void storageChanged(bool usingKeychain);
    // A write to settings.ini failed after the keychain failed.
    void saveFailed(const QString &message);

private:
    void onReadAnswer(SecretBackend::Answer answer, const QString &secret);
    void finishLoad(const QString &key);
    void writeNext();
    void fallBackToFile();
    void writeToFile(const QString &key);
    QString keyInFile() const;
    void setUsingKeychain(bool on);

    QString m_dataFolder;
    QString m_entryName;
    std::unique_ptr<SecretBackend> m_backend;
    QTimer *m_loadTimer = nullptr;
    std::chrono::milliseconds m_timeout { 5000 };
    QString m_key;
    QString m_pendingKey;
    int m_generation = 0; // tells a late answer from a current one
    bool m_loaded = false;
    bool m_loading = false;
    bool m_usingKeychain = false;
    bool m_migrate = true;
    bool m_writing = false;
    bool m_writePending = false;
};
