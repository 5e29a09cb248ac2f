// Where an engine's API key is kept: the system keychain, else settings.ini.
#include "engines/secretkeystore.h"

#include "core/settings.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

SecretBackend::Answer answerOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretBackend::Answer::Ok;
    case QKeychain::EntryNotFound:
        return SecretBackend::Answer::NotFound;
    default:
        return SecretBackend::Answer::Unavailable;
    }
}

class QtKeychainBackend final : public SecretBackend
{
public:
    void read(const QString &service, const QString &key, Callback done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        job->setAutoDelete(true);
        QObject::connect(
            job, &QKeychain::Job::finished, &m_context, [done = std::move(done)](QKeychain::Job *j) {
                const auto *readJob = static_cast<QKeychain::ReadPasswordJob *>(j);
                const Answer answer = answerOf(*j);
                done(answer, answer == Answer::Ok ? readJob->textData() : QString());
            });
        job->start();
    }

    void write(const QString &service, const QString &key, const QString &secret, Callback done) override
    {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(secret);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, &m_context,
            [done = std::move(done)](QKeychain::Job *j) { done(answerOf(*j), QString()); });
        job->start();
    }

    void remove(const QString &service, const QString &key, Callback done) override
    {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        job->setAutoDelete(true);
        QObject::connect(
            job, &QKeychain::Job::finished, &m_context, [done = std::move(done)](QKeychain::Job *j) {
                // Deleting what is not there leaves the keychain as wanted.
                const Answer answer = answerOf(*j);
                done(answer == Answer::NotFound ? Answer::Ok : answer, QString());
            });
        job->start();
    }

private:
    // Context of the answers: those that come after the backend is gone are
    // not delivered. The jobs themselves have no parent and delete themselves
    // when they finish: the keychain's D-Bus layer calls back into a job it
    // started, so one deleted in flight would crash the program.
    QObject m_context;
};

} // namespace

std::unique_ptr<SecretBackend> SecretBackend::system()
{
    return std::make_unique<QtKeychainBackend>();
}

SecretKeyStore::SecretKeyStore(
    const QString &dataFolder, const QString &entryName, std::unique_ptr<SecretBackend> backend, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_entryName(entryName)
    , m_backend(backend ? std::move(backend) : SecretBackend::system())
    , m_loadTimer(new QTimer(this))
{
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        if (!m_loading)
            return;
        ++m_generation; // a late answer is no longer wanted
        onReadAnswer(SecretBackend::Answer::Unavailable, QString());
    });
}

SecretKeyStore::~SecretKeyStore() = default;

QString SecretKeyStore::storageNote() const
{
    if (m_usingKeychain)
        return {};
    return QStringLiteral("No keychain found: the key is kept in settings.ini, readable by you only.");
}

QString SecretKeyStore::keyInFile() const
{
    return Settings(m_dataFolder).stored(m_entryName).value_or(QString());
}

void SecretKeyStore::writeToFile(const QString &key)
{
    Settings settings(m_dataFolder);
    if (const Result<void> written = settings.setValue(m_entryName, key); !written) {
        emit saveFailed(written.error());
        return;
    }
    // A file made before the key went into it may be readable by others.
    QFile::setPermissions(settings.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SecretKeyStore::setUsingKeychain(bool on)
{
    if (m_usingKeychain == on)
        return;
    m_usingKeychain = on;
    emit storageChanged(on);
}

void SecretKeyStore::load()
{
    if (m_loading)
        return;
    m_loading = true;
    const int generation = ++m_generation;
    m_loadTimer->start(m_timeout);
    QPointer<SecretKeyStore> self(this);
    m_backend->read(
        ServiceName, m_entryName, [self, generation](SecretBackend::Answer answer, const QString &secret) {
            if (!self || self->m_generation != generation || !self->m_loading)
                return;
            self->m_loadTimer->stop();
            self->onReadAnswer(answer, secret);
        });
}

void SecretKeyStore::onReadAnswer(SecretBackend::Answer answer, const QString &secret)
{
    const QString fileKey = keyInFile();
    if (answer == SecretBackend::Answer::Unavailable) {
        setUsingKeychain(false);
        if (!fileKey.isEmpty()) // an older file may be readable by others
            QFile::setPermissions(
                Settings(m_dataFolder).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        finishLoad(fileKey);
        return;
    }
    setUsingKeychain(true);
    if (!fileKey.isEmpty() && m_migrate) {
        // Left by an older version or by a session without a keychain:
        // the newest key, so it replaces the keychain's.
        if (!m_writePending) {
            m_pendingKey = fileKey;
            m_writePending = true;
        }
        finishLoad(fileKey);
        return;
    }
    const QString key = answer == SecretBackend::Answer::Ok && !secret.isEmpty() ? secret : fileKey;
    finishLoad(key);
}

void SecretKeyStore::finishLoad(const QString &key)
{
    m_loading = false;
    m_loaded = true;
    // A save made while loading wins over what was stored.
    const bool savedMeanwhile = m_writePending && m_pendingKey != key;
    m_key = savedMeanwhile ? m_pendingKey : key;
    emit keyLoaded(m_key);
    if (!m_writePending)
        return;
    if (m_usingKeychain) {
        writeNext();
    } else {
        m_writePending = false;
        if (keyInFile() != m_pendingKey)
            writeToFile(m_pendingKey);
    }
}

void SecretKeyStore::save(const QString &key)
{
    m_key = key;
    if (m_loading || m_usingKeychain) {
        m_pendingKey = key;
        m_writePending = true;
        if (!m_loading && !m_writing)
            writeNext();
        return;
    }
    writeToFile(key);
}

void SecretKeyStore::writeNext()
{
    if (!m_writePending || m_writing)
        return;
    m_writing = true;
    m_writePending = false;
    const QString value = m_pendingKey;
    QPointer<SecretKeyStore> self(this);
    auto done = [self, value](SecretBackend::Answer answer, const QString &) {
        if (!self)
            return;
        self->m_writing = false;
        if (answer == SecretBackend::Answer::Unavailable) {
            self->fallBackToFile();
            return;
        }
        // Safely in the keychain: no copy stays in the file.
        if (!self->keyInFile().isEmpty()) {
            if (const Result<void> removed = Settings(self->m_dataFolder).remove(self->m_entryName);
                !removed)
                emit self->saveFailed(removed.error());
        }
        self->writeNext();
    };
    if (value.isEmpty())
        m_backend->remove(ServiceName, m_entryName, std::move(done));
    else
        m_backend->write(ServiceName, m_entryName, value, std::move(done));
}

void SecretKeyStore::fallBackToFile()
{
    // The keychain went away (or refused): keep the key where the user can
    // still find it rather than lose it.
    setUsingKeychain(false);
    m_writePending = false;
    writeToFile(m_key);
}
