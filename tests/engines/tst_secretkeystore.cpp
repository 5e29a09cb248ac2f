// Where an engine's key is kept (the Azure key here): a keychain that answers, or settings.ini.
#include "core/settings.h"
#include "engines/secretkeystore.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A keychain the test controls; answers come from the event loop.
class FakeKeychain : public SecretBackend
{
public:
    // Available answers from entries, Unavailable answers each read and write with
    // Answer::Unavailable, and Silent drops every call in answerLater, so no callback ever runs;
    // remove ignores Unavailable.
    enum class Mode { Available, Unavailable, Silent };

    // Held through a shared_ptr so the test still sees and steers it once the store owns the
    // keychain, and so two keychains in one test share the same entries.
    struct State
    {
        Mode mode = Mode::Available;
        bool failWrites = false;
        QHash<QString, QString> entries;
        // Only calls whose answer ran are recorded, and a write only when it succeeded.
        QStringList writes; // "write:<value>" or "remove"
    };

    explicit FakeKeychain(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

    // The mode and entries are looked at when the queued answer runs, not at the call, so a change
    // in between counts. The name service + '/' + key has to match EntryName for the stored key to
    // be found.
    void read(const QString &service, const QString &key, Callback done) override
    {
        const QString name = service + u'/' + key;
        answerLater([this, name, done] {
            if (m_state->mode == Mode::Unavailable)
                return done(Answer::Unavailable, QString());
            if (!m_state->entries.contains(name))
                return done(Answer::NotFound, QString());
            done(Answer::Ok, m_state->entries.value(name));
        });
    }
    // With Unavailable or failWrites nothing is recorded or stored, and the callback gets
    // Answer::Unavailable.
    void write(const QString &service, const QString &key, const QString &secret, Callback done) override
    {
        const QString name = service + u'/' + key;
        answerLater([this, name, secret, done] {
            if (m_state->mode == Mode::Unavailable || m_state->failWrites)
                return done(Answer::Unavailable, QString());
            m_state->writes.append(QStringLiteral("write:") + secret);
            m_state->entries.insert(name, secret);
            done(Answer::Ok, QString());
        });
    }
    // Succeeds whatever failWrites says; only Silent keeps it from answering.
    void remove(const QString &service, const QString &key, Callback done) override
    {
        const QString name = service + u'/' + key;
        answerLater([this, name, done] {
            m_state->writes.append(QStringLiteral("remove"));
            m_state->entries.remove(name);
            done(Answer::Ok, QString());
        });
    }

private:
    // A zero-time single shot runs the answer on the next pass of the event loop, never inside the
    // caller. Tied to m_context, it is dropped if the keychain is destroyed first.
    void answerLater(std::function<void()> answer)
    {
        if (m_state->mode == Mode::Silent)
            return;
        QTimer::singleShot(0, &m_context, std::move(answer));
    }

    std::shared_ptr<State> m_state;
    QObject m_context;
};

// The store's key name, also read back from settings.ini by keyInFile.
const QString AzureKeyName = QStringLiteral("KeyAzure");
// The name FakeKeychain builds from service and key; tests seed and check entries under it.
const QString EntryName = QStringLiteral("Lumacue/KeyAzure");

// Mode 0600: the owner reads and writes, nobody else anything.
bool ownerOnly(const QString &path)
{
    // ExeOwner is in the forbidden mask too, so only exactly owner read and write passes: 0644
    // fails on ReadGroup, 0700 on ExeOwner.
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
        | QFileDevice::ExeOwner;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

} // namespace

class TestSecretKeyStore : public QObject
{
    Q_OBJECT

private:
    // Ends in '/', so file names are appended directly.
    QString m_folder;
    // Replaced in init, which deletes the previous test's folder and gives each test an empty one.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString iniPath() const { return m_folder + QStringLiteral("settings.ini"); }
    QString keyInFile() const
    {
        return Settings(m_folder).stored(QStringLiteral("KeyAzure")).value_or(QStringLiteral("<none>"));
    }

    // Loads and returns the key the store announces.
    QString loadKey(SecretKeyStore &store)
    {
        // The spy exists before load(), so an emission during load() is still caught. After 10 s
        // without one the result is "<no answer>", which no test expects.
        QSignalSpy loaded(&store, &SecretKeyStore::keyLoaded);
        store.load();
        if (!loaded.wait(10000))
            return QStringLiteral("<no answer>");
        return loaded.constFirst().constFirst().toString();
    }

private slots:
    // Runs once before every test: D-Bus points at a path that does not exist and DISPLAY is gone,
    // so the store built without a FakeKeychain finds no keychain.
    void initTestCase()
    {
        // No keychain service here, whatever the machine offers: the test
        // never touches the user's real keychain.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumacue-test-bus");
        qunsetenv("DISPLAY");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->path() + u'/';
    }

    // Region is stored first so settings.ini exists, then the file is opened to group and others;
    // the ownerOnly checks after load and save require it to be owner-only again.
    void noKeychainKeepsTheKeyInTheFile()
    {
        // The real QtKeychain path with no service to answer.
        QVERIFY(Settings(m_folder).setValue(QStringLiteral("Region"), QStringLiteral("eastus")).ok());
        QFile::setPermissions(iniPath(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
        QVERIFY(Settings(m_folder).setValue(QStringLiteral("KeyAzure"), QStringLiteral("old-key")).ok());

        SecretKeyStore store(m_folder, AzureKeyName);
        // Bounds the wait for a keychain that cannot answer, keeping the test within loadKey's 10
        // s.
        store.setKeychainTimeout(3s);
        QCOMPARE(loadKey(store), QStringLiteral("old-key"));
        QVERIFY(!store.usingKeychain());
        QVERIFY(store.storageNote().contains(QStringLiteral("settings.ini")));
        QCOMPARE(keyInFile(), QStringLiteral("old-key")); // not lost
        QVERIFY(ownerOnly(iniPath()));

        store.save(QStringLiteral("new-key"));
        QCOMPARE(keyInFile(), QStringLiteral("new-key"));
        QCOMPARE(Settings(m_folder).value(QStringLiteral("Region"), QStringLiteral("eastus")), QStringLiteral("eastus"));
        QVERIFY(ownerOnly(iniPath()));
    }

    // The file's key wins over an older keychain entry; it is written to the keychain and then
    // erased from the file, both after keyLoaded, hence the QTRY checks.
    void keyInFileMovesIntoTheKeychain()
    {
        QVERIFY(Settings(m_folder).setValue(QStringLiteral("KeyAzure"), QStringLiteral("file-key")).ok());
        auto state = std::make_shared<FakeKeychain::State>();
        state->entries.insert(EntryName, QStringLiteral("older-keychain-key"));
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        QSignalSpy storage(&store, &SecretKeyStore::storageChanged);

        QCOMPARE(loadKey(store), QStringLiteral("file-key"));
        QVERIFY(store.usingKeychain());
        QCOMPARE(storage.size(), 1);
        QTRY_COMPARE(state->writes, QStringList({ QStringLiteral("write:file-key") }));
        QTRY_COMPARE(keyInFile(), QStringLiteral("<none>")); // no copy left in the clear, not even the key name
        QCOMPARE(store.storageNote(), QString());

        // The next start reads it from the keychain.
        SecretKeyStore again(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        QCOMPARE(loadKey(again), QStringLiteral("file-key"));
        // Still one write: a key read from the keychain is not written back.
        QCOMPARE(state->writes.size(), 1);
    }

    void migrationOffOnlyReads()
    {
        QVERIFY(Settings(m_folder).setValue(QStringLiteral("KeyAzure"), QStringLiteral("file-key")).ok());
        auto state = std::make_shared<FakeKeychain::State>();
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        store.setMigrationEnabled(false);
        QCOMPARE(loadKey(store), QStringLiteral("file-key"));
        // Lets queued zero-time answers run, so a write, had one been made, would show in writes.
        QTest::qWait(0);
        QCOMPARE(state->writes, QStringList());
        QCOMPARE(keyInFile(), QStringLiteral("file-key"));
    }

    void keychainKeyWithoutFile()
    {
        auto state = std::make_shared<FakeKeychain::State>();
        state->entries.insert(EntryName, QStringLiteral("kc-key"));
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        QCOMPARE(loadKey(store), QStringLiteral("kc-key"));
        // Neither loading nor a keychain hit creates settings.ini.
        QVERIFY(!QFile::exists(iniPath())); // nothing written anywhere
    }

    void savesAreCoalescedAndEmptyRemoves()
    {
        auto state = std::make_shared<FakeKeychain::State>();
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        QCOMPARE(loadKey(store), QString());
        // Typing into the field: one save per key press.
        store.save(QStringLiteral("a"));
        store.save(QStringLiteral("ab"));
        store.save(QStringLiteral("abc"));
        QTRY_COMPARE(state->entries.value(EntryName), QStringLiteral("abc"));
        // "a" goes out at once; "ab" is replaced by "abc" while it waits, so only two writes reach
        // the keychain.
        QCOMPARE(state->writes, QStringList({ QStringLiteral("write:a"), QStringLiteral("write:abc") }));
        QCOMPARE(store.key(), QStringLiteral("abc"));

        // An empty key removes the keychain entry and still writes no file.
        store.save(QString());
        QTRY_VERIFY(!state->entries.contains(EntryName));
        QCOMPARE(state->writes.constLast(), QStringLiteral("remove"));
        QVERIFY(!QFile::exists(iniPath()));
    }

    void failedKeychainWriteFallsBackToTheFile()
    {
        auto state = std::make_shared<FakeKeychain::State>();
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        QCOMPARE(loadKey(store), QString());
        // Set after load so only the save meets the failing keychain.
        state->failWrites = true;
        QSignalSpy storage(&store, &SecretKeyStore::storageChanged);
        store.save(QStringLiteral("kept"));
        QTRY_COMPARE(keyInFile(), QStringLiteral("kept"));
        QVERIFY(!store.usingKeychain());
        // The last storageChanged carries false: the key now lives in the file.
        QCOMPARE(storage.constLast().constFirst().toBool(), false);
        QVERIFY(ownerOnly(iniPath()));
    }

    void silentKeychainTimesOut()
    {
        QVERIFY(Settings(m_folder).setValue(QStringLiteral("KeyAzure"), QStringLiteral("file-key")).ok());
        auto state = std::make_shared<FakeKeychain::State>();
        state->mode = FakeKeychain::Mode::Silent;
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        // The silent keychain is given up after 50 ms and the file's key is used.
        store.setKeychainTimeout(50ms);
        QCOMPARE(loadKey(store), QStringLiteral("file-key"));
        QVERIFY(!store.usingKeychain());
    }

    void saveWhileLoadingWins()
    {
        QVERIFY(Settings(m_folder).setValue(QStringLiteral("KeyAzure"), QStringLiteral("file-key")).ok());
        auto state = std::make_shared<FakeKeychain::State>();
        SecretKeyStore store(m_folder, AzureKeyName, std::make_unique<FakeKeychain>(state));
        QSignalSpy loaded(&store, &SecretKeyStore::keyLoaded);
        store.load();
        // Saved before load's keychain answer arrives: keyLoaded then carries the typed key, not
        // the file's, and it ends up in the keychain with the file entry gone.
        store.save(QStringLiteral("typed"));
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.constFirst().constFirst().toString(), QStringLiteral("typed"));
        QTRY_COMPARE(state->entries.value(EntryName), QStringLiteral("typed"));
        QTRY_COMPARE(keyInFile(), QStringLiteral("<none>"));
    }
};

LUMACUE_TEST_MAIN(TestSecretKeyStore)
#include "tst_secretkeystore.moc"
