// The translation memory on real SQLite files: what a lookup finds, what a
// person's translation overrides, and what happens to damaged, read-only and
// shared files.
#include "memory/translationmemory.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Registers MemoryEntry with Qt's meta-type system so QTest rows can carry lists of entries.
Q_DECLARE_METATYPE(MemoryEntry)

namespace {

// The pair used by most of the tests below.
const LanguagePair EnglishToGerman { QStringLiteral("en"), QStringLiteral("de") };

MemoryEntry byEngine(const QString &engineId, const QString &from, const QString &to, const QString &source,
    const QString &translation)
{
    return { engineId, from, to, source, translation, {}, false };
}

MemoryEntry byPerson(
    const QString &from, const QString &to, const QString &source, const QString &translation)
{
    return { TranslationMemory::personEngineId(), from, to, source, translation, {}, true };
}

// Returns null after printing the reason, so a failed open shows up in QVERIFY(memory) with its
// cause logged.
std::unique_ptr<TranslationMemory> openMemory(const QString &path)
{
    Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(path);
    if (!memory)
        qWarning("%s", qUtf8Printable(memory.error()));
    return memory ? std::move(memory).value() : nullptr;
}

// Sums the entries of every row that counts() returns. It returns -1 when counts() fails, so a
// comparison against a real count fails.
qint64 entryCount(const TranslationMemory &memory)
{
    const Result<QList<MemoryCount>> counts = memory.counts();
    qint64 total = 0;
    for (const MemoryCount &count : counts.valueOr({}))
        total += count.entries;
    return counts ? total : -1;
}

// Gives a folder and a file back their write permission when the test ends,
// so the temporary folder can go.
class PermissionsBack
{
public:
    explicit PermissionsBack(QStringList paths)
        : m_paths(std::move(paths))
    { }
    // Adds owner write and execute back, since a folder without execute cannot be entered to
    // delete what is inside it.
    ~PermissionsBack()
    {
        for (const QString &path : m_paths)
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    // Paths whose permissions are restored, in order, when the object is destroyed.
    QStringList m_paths;
};

} // namespace

class TestTranslationMemory : public QObject
{
    Q_OBJECT

private slots:
    // Which stored translation a lookup of one engine and pair answers with.
    void lookup_data()
    {
        QTest::addColumn<QList<MemoryEntry>>("stored");
        QTest::addColumn<QString>("engineId");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation"); // null: nothing found
        // Whether the answer must be marked as a person's.
        QTest::addColumn<bool>("fromPerson");

        const QString azure = QStringLiteral("azure");
        const QString argos = QStringLiteral("argos");
        const QString en = QStringLiteral("en");
        const QString de = QStringLiteral("de");
        const QString yes = QStringLiteral("Yes.");
        const QString ja = QStringLiteral("Ja.");

        QTest::newRow("the engine's own")
            << QList { byEngine(azure, en, de, yes, ja) } << azure << en << de << yes << ja << false;
        // A person's translation overrides the engine's own for the same text.
        QTest::newRow("a person's before the engine's")
            << QList { byEngine(azure, en, de, yes, ja), byPerson(en, de, yes, u"Jawohl."_qs) } << azure << en
            << de << yes << u"Jawohl."_qs << true;
        // The order of storing does not matter: the engine's later answer does not displace the
        // person's.
        QTest::newRow("a person's stored first still wins")
            << QList { byPerson(en, de, yes, u"Jawohl."_qs), byEngine(azure, en, de, yes, ja) } << azure << en
            << de << yes << u"Jawohl."_qs << true;
        // A person's entry with regions on both sides answers a lookup of the plain languages.
        QTest::newRow("a person's with a region before the engine's") << QList {
            byEngine(azure, en, de, yes, ja), byPerson(u"en-US"_qs, u"de-DE"_qs, yes, u"Jawohl."_qs)
        } << azure << en << de << yes << u"Jawohl."_qs << true;
        // A person's entry answers any engine, but an engine's entry answers only that engine
        // (next row).
        QTest::newRow("a person's serves another engine")
            << QList { byPerson(en, de, yes, ja) } << argos << en << de << yes << ja << true;
        QTest::newRow("an engine's does not serve another engine")
            << QList { byEngine(azure, en, de, yes, ja) } << argos << en << de << yes << QString() << false;
        QTest::newRow("another target language misses")
            << QList { byEngine(azure, en, de, yes, ja), byPerson(en, de, yes, ja) } << azure << en
            << u"fr"_qs << yes << QString() << false;
        // "de > en" does not find an entry stored as "en > de", even for a person.
        QTest::newRow("the other direction misses")
            << QList { byPerson(en, de, yes, ja) } << azure << de << en << ja << QString() << false;
        // Text is compared exactly: "yes." does not match "Yes.".
        QTest::newRow("the text must be the same") << QList { byEngine(azure, en, de, yes, ja) } << azure
                                                   << en << de << u"yes."_qs << QString() << false;
        // A second store by the same engine for one source overwrites the first.
        QTest::newRow("the last answer of an engine replaces the first")
            << QList { byEngine(azure, en, de, yes, u"Jo."_qs), byEngine(azure, en, de, yes, ja) } << azure
            << en << de << yes << ja << false;
        // "EN" and "pt-PT" stored are found under "en" and "pt-pt".
        QTest::newRow("codes in any case")
            << QList { byEngine(azure, u"EN"_qs, u"pt-PT"_qs, yes, u"Sim."_qs) } << azure << en << u"pt-pt"_qs
            << yes << u"Sim."_qs << false;
        // "en-US > pt_BR" serves "en > pt", with either separator.
        QTest::newRow("a person's with regions serves the language")
            << QList { byPerson(u"en-US"_qs, u"pt_BR"_qs, yes, u"Sim."_qs) } << azure << en << u"pt"_qs << yes
            << u"Sim."_qs << true;
        // When one person's entry matches the codes exactly and another only by language, the
        // exact one wins even though it was stored second.
        QTest::newRow("a person's as asked before one with a region")
            << QList { byPerson(u"en-GB"_qs, de, yes, u"Jo."_qs), byPerson(en, de, yes, ja) } << azure << en
            << de << yes << ja << true;
        // An engine's variant code is not widened to its language, unlike a person's regions.
        QTest::newRow("an engine's with a variant does not serve the language")
            << QList { byEngine(u"apertium"_qs, u"spa"_qs, u"cat_valencia"_qs, u"Sí."_qs, u"Sí."_qs) }
            << u"apertium"_qs << u"spa"_qs << u"cat"_qs << u"Sí."_qs << QString() << false;
        // A person's two-letter entry answers an engine that asks with three-letter codes, and the
        // next row shows the reverse.
        QTest::newRow("a person's correction serves Apertium's codes")
            << QList { byPerson(en, u"es"_qs, yes, u"Sí."_qs) } << u"apertium"_qs << u"eng"_qs << u"spa"_qs
            << yes << u"Sí."_qs << true;
        QTest::newRow("a person's under three-letter codes serves two-letter ones")
            << QList { byPerson(u"eng"_qs, u"spa"_qs, yes, u"Sí."_qs) } << azure << en << u"es"_qs << yes
            << u"Sí."_qs << true;
        // An engine's three-letter entry is found under the two-letter codes, without a person
        // being involved.
        QTest::newRow("an engine's codes meet in either form")
            << QList { byEngine(u"apertium"_qs, u"eng"_qs, u"spa"_qs, yes, u"Sí."_qs) } << u"apertium"_qs
            << en << u"es"_qs << yes << u"Sí."_qs << false;
        // Narrowing works only from a region to its language: a lookup for "en-US" is served by
        // neither "en-GB" nor plain "en".
        QTest::newRow("a region asked is not served by another")
            << QList { byPerson(u"en-GB"_qs, de, yes, ja) } << azure << u"en-US"_qs << de << yes << QString()
            << false;
        QTest::newRow("a region asked is not served by the language alone")
            << QList { byPerson(en, de, yes, ja) } << azure << u"en-US"_qs << de << yes << QString() << false;
        // Line breaks, quotes and markup are part of the source and are matched as they are.
        QTest::newRow("line breaks and quotes are part of the text")
            << QList { byEngine(azure, en, de, u"Oh,\n\"no\" 'n' <i>"_qs, u"Oh,\n\"nein\""_qs) } << azure
            << en << de << u"Oh,\n\"no\" 'n' <i>"_qs << u"Oh,\n\"nein\""_qs << false;
    }

    void lookup()
    {
        QFETCH(QList<MemoryEntry>, stored);
        QFETCH(QString, engineId);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(bool, fromPerson);

        QTemporaryDir dir;
        const auto memory = openMemory(dir.filePath(QStringLiteral("memory.sqlite")));
        QVERIFY(memory);
        // A fresh file opens with no warning.
        QCOMPARE(memory->warning(), QString());
        // One at a time, as a run stores them, so the order is the row's.
        for (const MemoryEntry &entry : stored) {
            // Entries are stored one at a time through the single-entry calls, not through
            // storeEntries.
            const Result<void> kept = entry.byPerson
                ? memory->storePersonTranslation(
                    { entry.fromCode, entry.toCode }, entry.source, entry.translation)
                : memory->storeEngineTranslation(
                    entry.engineId, { entry.fromCode, entry.toCode }, entry.source, entry.translation);
            QVERIFY2(kept, qPrintable(kept.error()));
        }
        // lookup takes a list of sources and returns a hash keyed by source, holding only those it
        // found.
        const Result<QHash<QString, MemoryMatch>> found = memory->lookup(engineId, { from, to }, { source });
        QVERIFY2(found, qPrintable(found.error()));
        if (translation.isNull()) {
            QVERIFY(found->isEmpty());
            return;
        }
        // Exactly one key, the source that was asked.
        QCOMPARE(found->size(), 1);
        QCOMPARE(found->value(source).translation, translation);
        QCOMPARE(found->value(source).byPerson, fromPerson);
    }

    // A memory of an earlier version keeps Apertium's entries under "eng"
    // and "spa": they are found under "en" and "es", and new ones join them.
    void entriesOfEarlierKeysStillMeet()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        {
            const auto memory = openMemory(path);
            QVERIFY(memory);
            QVERIFY(memory->storeEngineTranslation(
                u"apertium"_qs, { u"eng"_qs, u"spa"_qs }, u"Yes."_qs, u"Sí."_qs));
        }
        {
            // A separate named connection, so it does not share the memory's own connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Sets each pair's keys to its codes as written, the layout an earlier version left.
            // The SELECT below proves the row now holds "eng>spa".
            QVERIFY(query.exec(QStringLiteral("UPDATE pairs SET from_key = from_code, to_key = to_code")));
            QVERIFY(
                query.exec(QStringLiteral("SELECT from_key || '>' || to_key FROM pairs")) && query.next());
            QCOMPARE(query.value(0).toString(), u"eng>spa"_qs);
            // The query is finished and the database closed, and the QSqlDatabase handle leaves
            // scope before removeDatabase, as Qt requires of a connection being removed.
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("earlier"));

        const auto memory = openMemory(path);
        QVERIFY(memory);
        const LanguagePair twoLetters { u"en"_qs, u"es"_qs };
        // The "eng > spa" entry answers a lookup under "en > es".
        QCOMPARE(memory->lookup(u"apertium"_qs, twoLetters, { u"Yes."_qs })->value(u"Yes."_qs).translation,
            u"Sí."_qs);
        QVERIFY(memory->storeEngineTranslation(u"apertium"_qs, twoLetters, u"No."_qs, u"No."_qs));
        QVERIFY(memory->storePersonTranslation(twoLetters, u"Hello."_qs, u"Hola."_qs));
        const Result<QList<MemoryCount>> counts = memory->counts();
        QVERIFY(counts);
        // The new Apertium entry joins the existing pair's row rather than making a third one, so
        // there are two rows in all.
        QCOMPARE(counts->size(), 2); // Apertium's one pair, and a person's
        QList<MemoryEntry> exported;
        // Visits "Yes.", "No." and "Hello.", so old and new entries are reached through the same
        // pair.
        QCOMPARE(memory->forEachEntry(twoLetters, [&](const MemoryEntry &entry) { exported.append(entry); })
                     .valueOr(-1),
            3);
    }

    // A run asks for a whole batch at once: repeats, misses and hits mixed,
    // from a memory the size of several files.
    void batchLookup()
    {
        QTemporaryDir dir;
        const auto memory = openMemory(dir.filePath(QStringLiteral("memory.sqlite")));
        QVERIFY(memory);
        QList<MemoryEntry> entries;
        for (int i = 0; i < 3000; i += 2)
            entries.append(
                byEngine(u"azure"_qs, u"en"_qs, u"de"_qs, u"Line %1"_qs.arg(i), u"Zeile %1"_qs.arg(i)));
        entries.append(byPerson(u"en"_qs, u"de"_qs, u"Line 10"_qs, u"Die zehnte Zeile"_qs));
        const Result<qint64> kept = memory->storeEntries(entries);
        QVERIFY2(kept, qPrintable(kept.error()));
        QCOMPARE(*kept, 1501);

        QStringList batch;
        for (int i = 0; i < 2000; ++i)
            batch.append(u"Line %1"_qs.arg(i % 1000));
        const Result<QHash<QString, MemoryMatch>> found = memory->lookup(u"azure"_qs, EnglishToGerman, batch);
        QVERIFY2(found, qPrintable(found.error()));
        // Only the 500 even lines below 1000 are found.
        QCOMPARE(found->size(), 500);
        QCOMPARE(found->value(u"Line 998"_qs).translation, u"Zeile 998"_qs);
        QVERIFY(!found->contains(u"Line 999"_qs));
        QCOMPARE(found->value(u"Line 10"_qs).translation, u"Die zehnte Zeile"_qs);
        QVERIFY(found->value(u"Line 10"_qs).byPerson);
    }

    // The counts a menu shows, and what Clear for one pair and Clear all leave.
    void countsAndClearing()
    {
        QTemporaryDir dir;
        const auto memory = openMemory(dir.filePath(QStringLiteral("memory.sqlite")));
        QVERIFY(memory);
        const Result<qint64> kept = memory->storeEntries({
            byEngine(u"azure"_qs, u"en"_qs, u"de"_qs, u"One"_qs, u"Eins"_qs),
            byEngine(u"azure"_qs, u"en"_qs, u"de"_qs, u"Two"_qs, u"Zwei"_qs),
            byEngine(u"argos"_qs, u"en"_qs, u"de"_qs, u"One"_qs, u"Eins"_qs),
            byPerson(u"en-US"_qs, u"de-DE"_qs, u"Three"_qs, u"Drei"_qs),
            byPerson(u"en"_qs, u"fr"_qs, u"One"_qs, u"Un"_qs),
            byEngine(u"azure"_qs, u"de"_qs, u"en"_qs, u"Eins"_qs, u"One"_qs),
        });
        QVERIFY2(kept, qPrintable(kept.error()));

        Result<QList<MemoryCount>> counts = memory->counts();
        QVERIFY2(counts, qPrintable(counts.error()));
        QStringList shown;
        for (const MemoryCount &count : *counts)
            shown.append(u"%1 %2>%3 %4%5"_qs.arg(count.engineId, count.fromCode, count.toCode)
                             .arg(count.entries)
                             .arg(count.byPerson ? u" by a person"_qs : QString()));
        // Rows made by a person come first, even though "person" sorts after "argos" by name.
        // Within each group the order is by engine id and then pair, so "en" comes before "en-US".
        QCOMPARE(shown,
            QStringList({ u"person en>fr 1 by a person"_qs, u"person en-US>de-DE 1 by a person"_qs,
                u"argos en>de 1"_qs, u"azure de>en 1"_qs, u"azure en>de 2"_qs }));

        // Clear for en > de takes what a lookup of en > de would use, of
        // every engine and a person, and nothing of another pair.
        const Result<qint64> cleared = memory->clearPair(EnglishToGerman);
        QVERIFY2(cleared, qPrintable(cleared.error()));
        // azure's two, argos's one, and the person's "en-US>de-DE" one make 4. The person's
        // "en>fr" and azure's "de>en" remain.
        QCOMPARE(*cleared, 4);
        QCOMPARE(entryCount(*memory), 2);
        QVERIFY(memory->lookup(u"azure"_qs, EnglishToGerman, { u"One"_qs, u"Three"_qs })->isEmpty());
        QCOMPARE(memory->lookup(u"azure"_qs, { u"de"_qs, u"en"_qs }, { u"Eins"_qs })->size(), 1);
        QCOMPARE(memory->lookup(u"azure"_qs, { u"en"_qs, u"fr"_qs }, { u"One"_qs })->size(), 1);

        const Result<qint64> all = memory->clearAll();
        QVERIFY2(all, qPrintable(all.error()));
        // The 2 entries left after the pair was cleared.
        QCOMPARE(*all, 2);
        QCOMPARE(entryCount(*memory), 0);
        // A cleared memory is still a memory.
        QVERIFY(memory->storePersonTranslation(EnglishToGerman, u"One"_qs, u"Eins"_qs));
        QCOMPARE(entryCount(*memory), 1);
    }

    // What was stored is there for the next program that opens the file.
    void keptAcrossOpenings()
    {
        QTemporaryDir dir;
        // Neither folder exists yet, so opening has to create them.
        const QString path = dir.filePath(QStringLiteral("sub/folder/memory.sqlite"));
        {
            const auto memory = openMemory(path);
            QVERIFY(memory);
            QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        }
        QVERIFY(QFileInfo::exists(path));
        const auto memory = openMemory(path);
        QVERIFY(memory);
        // A clean reopen of the memory's own file gives no warning.
        QCOMPARE(memory->warning(), QString());
        QCOMPARE(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->value(u"Yes."_qs).translation,
            u"Ja."_qs);
    }

    // A file that is no database, or a damaged one, is moved aside with its
    // bytes as they were; a new memory takes its place and works.
    void damagedFileSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("walBytes"); // SQLite's log beside it; empty: none
        QTest::newRow("text") << QByteArray("These are not the droids you are looking for.\n").repeated(40)
                              << QByteArray();
        QTest::newRow("binary noise") << QByteArray::fromHex("00ff13a7c0de").repeated(700) << QByteArray();
        // SQLite's 16-byte header, with its terminating NUL included by the explicit length.
        QByteArray header("SQLite format 3", 16);
        // 16 + 4080 = 4096 bytes: one page whose header looks right but whose contents are noise.
        QTest::newRow("a database header over noise") << header + QByteArray(4080, '\xa5') << QByteArray();
        // 16 + 4 + 8172 = 8192 bytes.
        QTest::newRow("a database header with a sound page size over noise")
            << header + QByteArray("\x10\x00\x01\x01", 4) + QByteArray(8172, '\xa5') << QByteArray();
        // Noise as the main file, with a separate -wal file beside it, to check that both are set
        // aside.
        QTest::newRow("noise with a log beside it")
            << QByteArray(8192, '\x5a') << QByteArray::fromHex("377f0682002de218").repeated(600);
    }

    void damagedFileSetAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, walBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        writeBytes(path, bytes);
        if (!walBytes.isEmpty())
            writeBytes(path + u"-wal"_qs, walBytes);

        const auto memory = openMemory(path);
        QVERIFY(memory);
        // The new memory in place of the damaged one can be written to.
        QVERIFY(!memory->isReadOnly());
        const QStringList aside
            = QDir(dir.path()).entryList({ QStringLiteral("memory.sqlite.damaged-*") }, QDir::Files);
        // The -wal file is set aside as well, under the same name plus "-wal".
        QCOMPARE(aside.size(), walBytes.isEmpty() ? 1 : 2);
        // The name is the file's own name plus "damaged-", eight digits, a dash and six digits.
        // entryList sorts by name, so aside[0] is the main file, ahead of its "-wal".
        QVERIFY2(
            QRegularExpression(u"^memory\\.sqlite\\.damaged-\\d{8}-\\d{6}$"_qs).match(aside[0]).hasMatch(),
            qPrintable(aside[0]));
        // The set-aside bytes are exactly those written, not a repaired copy.
        QCOMPARE(readBytes(dir.filePath(aside[0])), bytes);
        if (!walBytes.isEmpty())
            QCOMPARE(readBytes(dir.filePath(aside[0] + u"-wal"_qs)), walBytes);
        // The warning names the file it set aside, so the user can find it.
        QVERIFY2(memory->warning().contains(aside[0]), qPrintable(memory->warning()));

        QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        QCOMPARE(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->size(), 1);
    }

    // Another program making the memory holds the opening turn (the lock
    // file beside it) while it writes the first page: a page without its
    // header yet is no damage, however long that program takes, and its
    // file is never set aside.
    void fileBeingMadeIsNotDamaged()
    {
        QTemporaryDir dir;
        // A real database whose bytes are copied in later, once the other program is done.
        const QString made = dir.filePath(QStringLiteral("made.sqlite"));
        {
            const auto memory = openMemory(made);
            QVERIFY(memory);
            QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        }
        const QByteArray database = readBytes(made);
        QVERIFY(database.startsWith("SQLite format 3"));

        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        // Takes the lock file the memory uses while opening, as another program would.
        QLockFile otherProgram(path + u".lock"_qs);
        QVERIFY(otherProgram.tryLock(0));
        // One page of zeros with no SQLite header: what damage would look like, if it were not
        // still being written.
        writeBytes(path, QByteArray(4096, '\0')); // the page, its bytes not there yet
        QString warning = u"not opened"_qs;
        // Opened on a thread of its own, because opening blocks while the lock is held. warning is
        // read only after the thread has been waited for.
        std::unique_ptr<QThread> opener(QThread::create([path, &warning] {
            // A memory belongs to the thread that opened it.
            if (const auto memory = openMemory(path))
                warning = memory->warning();
        }));
        opener->start();
        // Far longer than a glance at the header could wait: the opening
        // waits for the turn instead.
        QVERIFY(!opener->wait(1000));
        QVERIFY(
            !QDir(dir.path()).entryList({ QStringLiteral("memory.sqlite.damaged-*") }, QDir::Files).size());
        // The finished database goes in before the lock is released, so the waiting opening reads
        // a whole file.
        writeBytes(path, database);
        otherProgram.unlock();
        QVERIFY(opener->wait(30000));
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("memory.sqlite.damaged-*") }, QDir::Files),
            QStringList());
        const auto memory = openMemory(path);
        QVERIFY(memory);
        QCOMPARE(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->value(u"Yes."_qs).translation,
            u"Ja."_qs);
    }

    // Damage past the first page shows only when a damaged page is read:
    // then the file is set aside as a damaged first page is, and a new
    // memory holds what can still be read of it, for this lookup and every
    // later use.
    void damagePastTheFirstPage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        constexpr int Count = 3000;
        QStringList sources;
        {
            const auto memory = openMemory(path);
            QVERIFY(memory);
            QList<MemoryEntry> entries;
            for (int i = 0; i < Count; ++i) {
                sources.append(
                    u"Line %1 of a film that is long enough to fill pages"_qs.arg(i, 5, 10, QChar(u'0')));
                entries.append(
                    byEngine(u"azure"_qs, u"en"_qs, u"de"_qs, sources.last(), u"Zeile %1"_qs.arg(i)));
            }
            // The block closes the memory so its log is folded into the file before the bytes are
            // read.
            QCOMPARE(memory->storeEntries(entries).valueOr(-1), Count);
        }
        QVERIFY(!QFileInfo::exists(path + u"-wal"_qs)); // all of it is in the file
        QByteArray bytes = readBytes(path);
        // The page size is assumed to be 4096 here.
        const int pageSize = 4096;
        QVERIFY(bytes.size() > 40 * pageSize);
        // The middle page, for example page 200 of a 400-page file, is neither the header page nor
        // the last.
        const qsizetype damagedPage = bytes.size() / pageSize / 2;
        bytes.replace(damagedPage * pageSize, pageSize, QByteArray(pageSize, '\xa5'));
        writeBytes(path, bytes);

        const auto memory = openMemory(path);
        QVERIFY(memory);
        // The lookup succeeds even though it meets the damaged page.
        const Result<QHash<QString, MemoryMatch>> found
            = memory->lookup(u"azure"_qs, EnglishToGerman, sources);
        QVERIFY2(found, qPrintable(found.error()));
        // Some entries are lost with the page and more than half survive.
        QVERIFY2(
            found->size() > Count / 2 && found->size() < Count, qPrintable(QString::number(found->size())));
        QCOMPARE(found->value(sources.first()).translation, u"Zeile 0"_qs);
        // The damaged file was replaced once while this memory was open.
        QCOMPARE(memory->replacements(), 1);
        // The regex keeps only the main set-aside file and not its side files.
        const QStringList aside = QDir(dir.path())
                                      .entryList({ QStringLiteral("memory.sqlite.damaged-*") }, QDir::Files)
                                      .filter(QRegularExpression(u"damaged-\\d{8}-\\d{6}$"_qs));
        QCOMPARE(aside.size(), 1);
        // The set-aside file holds the damaged bytes as they were written.
        QCOMPARE(readBytes(dir.filePath(aside.constFirst())), bytes);
        QVERIFY2(memory->warning().contains(aside.constFirst()), qPrintable(memory->warning()));
        // The warning gives how many entries the new memory kept.
        QVERIFY2(memory->warning().contains(QString::number(found->size())), qPrintable(memory->warning()));

        // The next program finds the new memory whole.
        const auto next = openMemory(path);
        QVERIFY(next);
        QVERIFY2(next->warning().isEmpty(), qPrintable(next->warning()));
        // The new memory holds exactly what this lookup could still find.
        QCOMPARE(entryCount(*next), found->size());
        QVERIFY(next->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
    }

    // Only a regular file is a memory: SQLite would wait on a pipe for a
    // writer for ever, and a device or a socket holds no database.
    void onlyARegularFileIsAMemory_data()
    {
        QTest::addColumn<QString>("name"); // in the test's folder, or an absolute path
        QTest::newRow("a pipe") << u"pipe.sqlite"_qs;
        QTest::newRow("a socket") << u"socket.sqlite"_qs;
        QTest::newRow("a device") << u"/dev/null"_qs;
        QTest::newRow("a folder") << u"folder.sqlite"_qs;
        QTest::newRow("no name") << QString();
    }

    void onlyARegularFileIsAMemory()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // A pipe, a folder and a socket are made for every row, and /dev/null already exists.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.sqlite"_qs)).constData(), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkdir(u"folder.sqlite"_qs));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(dir.filePath(u"socket.sqlite"_qs));
        // sun_path has a fixed length, and the check leaves room for the terminating NUL that the
        // zeroed address supplies.
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        std::copy(socketPath.cbegin(), socketPath.cend(), address.sun_path);
        // Binding creates the socket file at the path.
        QVERIFY(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        // System is included so the pipe and socket are listed as well. The same listing
        // afterwards proves nothing was created beside them.
        const QStringList before
            = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

        // An empty name stays empty rather than becoming the folder's own path.
        const QString path = name.isEmpty() || QDir::isAbsolutePath(name) ? name : dir.filePath(name);
        const Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(path);
        ::close(socket);
        QVERIFY(!memory);
        // The error names the path in the platform's own separators.
        QVERIFY2(memory.error().contains(QDir::toNativeSeparators(path)), qPrintable(memory.error()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    }

    // The memory holds what the user translated: only its owner reads it,
    // as settings.ini, its log files too.
    void ownerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        const auto memory = openMemory(path);
        QVERIFY(memory);
        QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther;
        // The main file and both of SQLite's side files must exist and be readable and writable
        // only by their owner.
        for (const QString &file : { path, path + u"-wal"_qs, path + u"-shm"_qs }) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QVERIFY2((QFile::permissions(file) & ownerOnly) == ownerOnly, qPrintable(file));
            QVERIFY2(!(QFile::permissions(file) & others), qPrintable(file));
        }
    }

    // A second damaged file the same second gets a name of its own.
    void secondDamagedFileKeepsTheFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        // "first" is not a database, so this opening sets it aside and makes a new memory.
        writeBytes(path, "first");
        QVERIFY(openMemory(path));
        // Removing the new memory and its side files lets the next opening find a damaged file
        // again.
        QFile::remove(path);
        QFile::remove(path + u"-wal"_qs);
        QFile::remove(path + u"-shm"_qs);
        writeBytes(path, "second");
        QVERIFY(openMemory(path));
        QStringList contents;
        for (const QString &name :
            QDir(dir.path()).entryList({ QStringLiteral("memory.sqlite.damaged-2*") }, QDir::Files))
            contents.append(QString::fromUtf8(readBytes(dir.filePath(name))));
        // Sorted by content, since the two set-aside names do not say which came first.
        contents.sort();
        // Both bytes remain, so the second file set aside did not overwrite the first.
        QCOMPARE(contents, QStringList({ u"first"_qs, u"second"_qs }));
    }

    // --memory pointed at another program's database by mistake: refused,
    // and the file is not touched.
    void anotherProgramsDatabaseIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.sqlite"));
        {
            // A real SQLite file with a table the memory does not have.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE contacts (name TEXT)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO contacts VALUES ('Ada')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        const QByteArray before = readBytes(path);

        // Opening refuses a valid database that is not a memory, instead of treating it as
        // damaged.
        const Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(path);
        QVERIFY(!memory);
        QVERIFY2(memory.error().contains(QDir::toNativeSeparators(path)), qPrintable(memory.error()));
        QCOMPARE(readBytes(path), before);
        // No set-aside copy, log or lock file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({ u"contacts.sqlite"_qs }));
    }

    // A memory that cannot be written is read, and writes do nothing.
    void readOnly_data()
    {
        QTest::addColumn<bool>("fileReadOnly");
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only file") << true << false;
        QTest::newRow("read-only folder") << false << true;
        QTest::newRow("both") << true << true;
    }

    void readOnly()
    {
        QFETCH(bool, fileReadOnly);
        QFETCH(bool, folderReadOnly);
        QTemporaryDir dir;
        // A name that must be escaped where SQLite is given the file as a URI.
        const QString folder = dir.filePath(u"data #1 ?%20 ü"_qs);
        const QString path = folder + QStringLiteral("/memory.sqlite");
        {
            const auto memory = openMemory(path);
            QVERIFY(memory);
            QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        }
        // Created before the permissions change, so they are restored even when a check returns
        // early.
        const PermissionsBack permissionsBack({ path, folder });
        if (fileReadOnly)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        if (folderReadOnly)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Someone whose rights pass through permissions would still find the file or folder
        // writable, and the test could not show anything.
        if ((fileReadOnly && QFileInfo(path).isWritable())
            || (folderReadOnly && QFileInfo(folder).isWritable()))
            QSKIP("The tests run with rights that write through file permissions (root).");
        // Kept to prove later that the file was not touched.
        const QByteArray before = readBytes(path);

        const auto memory = openMemory(path);
        QVERIFY(memory);
        QVERIFY(memory->isReadOnly());
        // The warning names the file that cannot be written.
        QVERIFY2(memory->warning().contains(QDir::toNativeSeparators(path)), qPrintable(memory->warning()));
        QCOMPARE(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->value(u"Yes."_qs).translation,
            u"Ja."_qs);
        QCOMPARE(entryCount(*memory), 1);

        // Writes report success but keep nothing. The person's "Jawohl." and "No." are not found
        // afterwards, and clearAll removes 0.
        QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"No."_qs, u"Nein."_qs));
        QVERIFY(memory->storePersonTranslation(EnglishToGerman, u"Yes."_qs, u"Jawohl."_qs));
        QCOMPARE(memory->clearAll().valueOr(-1), 0);
        QCOMPARE(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs, u"No."_qs })->size(), 1);
        QCOMPARE(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->value(u"Yes."_qs).translation,
            u"Ja."_qs);
        QCOMPARE(readBytes(path), before);
    }

    // No memory yet and a folder that cannot take one: the run goes on
    // without remembering.
    void missingFileInReadOnlyFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        const PermissionsBack permissionsBack({ folder });
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(folder).isWritable())
            QSKIP("The tests run with rights that write through file permissions (root).");
        const QString path = folder + QStringLiteral("/memory.sqlite");

        // Opening still succeeds, read-only and with a warning, even though there is no file and
        // none can be made.
        const auto memory = openMemory(path);
        QVERIFY(memory);
        QVERIFY(memory->isReadOnly());
        QVERIFY(!memory->warning().isEmpty());
        QVERIFY(memory->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        // The store reported success, yet nothing was kept.
        QVERIFY(memory->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->isEmpty());
        // No file was created.
        QVERIFY(!QFileInfo::exists(path));
    }

    // Two writers on one file at the same time, on connections of their own:
    // every unit of both is kept.
    void twoWritersAtOnce_data()
    {
        QTest::addColumn<bool>("separateProcesses");
        QTest::newRow("two threads of one process") << false;
        QTest::newRow("two processes") << true;
    }

    void twoWritersAtOnce()
    {
        QFETCH(bool, separateProcesses);
        constexpr int Count = 300;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));

        if (separateProcesses) {
            QProcess first;
            QProcess second;
            // Both processes are started before either is waited for, so they run together. Each
            // stores through its own connection.
            first.start(QStringLiteral(MEMORY_WRITER), { path, u"first"_qs, QString::number(Count) });
            second.start(QStringLiteral(MEMORY_WRITER), { path, u"second"_qs, QString::number(Count) });
            for (QProcess *process : { &first, &second }) {
                QVERIFY(process->waitForFinished(60000));
                // On a failure, the helper's standard error becomes the message.
                QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                    process->readAllStandardError().constData());
            }
        } else {
            // Each thread opens its own memory, because a memory belongs to the thread that opened
            // it.
            const auto write = [&path](const QString &engineId) {
                return QThread::create([path, engineId] {
                    const auto memory = openMemory(path);
                    // The loop stops when the open or a store fails, and the count below then
                    // shows it.
                    for (int i = 0; memory && i < Count; ++i) {
                        if (!memory->storeEngineTranslation(engineId, EnglishToGerman, u"Line %1"_qs.arg(i),
                                u"%1 %2"_qs.arg(engineId).arg(i)))
                            return;
                    }
                });
            };
            std::unique_ptr<QThread> first(write(u"first"_qs));
            std::unique_ptr<QThread> second(write(u"second"_qs));
            first->start();
            second->start();
            QVERIFY(first->wait(60000));
            QVERIFY(second->wait(60000));
        }

        const auto memory = openMemory(path);
        QVERIFY(memory);
        // Both engines store the same 300 sources, and each keeps its own 300 entries.
        QCOMPARE(entryCount(*memory), 2 * Count);
        QStringList lines;
        for (int i = 0; i < Count; ++i)
            lines.append(u"Line %1"_qs.arg(i));
        for (const QString &engineId : { u"first"_qs, u"second"_qs }) {
            const Result<QHash<QString, MemoryMatch>> found
                = memory->lookup(engineId, EnglishToGerman, lines);
            QVERIFY2(found, qPrintable(found.error()));
            QCOMPARE(found->size(), Count);
            QCOMPARE(found->value(u"Line 7"_qs).translation, engineId + u" 7"_qs);
        }
    }

    // One instance sees what another stored through its own connection.
    void secondInstanceSeesTheFirstsWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.sqlite"));
        // Two instances on one file, as an open window and a command-line run would have.
        const auto window = openMemory(path);
        const auto command = openMemory(path);
        QVERIFY(window && command);
        QVERIFY(window->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->isEmpty());
        QVERIFY(command->storeEngineTranslation(u"azure"_qs, EnglishToGerman, u"Yes."_qs, u"Ja."_qs));
        // The window sees the command's write without reopening.
        QCOMPARE(window->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->size(), 1);
        QVERIFY(window->storePersonTranslation(EnglishToGerman, u"Yes."_qs, u"Jawohl."_qs));
        // The person's translation stored through the window overrides the engine's for the
        // command as well.
        QCOMPARE(command->lookup(u"azure"_qs, EnglishToGerman, { u"Yes."_qs })->value(u"Yes."_qs).translation,
            u"Jawohl."_qs);
    }
};

LUMACUE_TEST_MAIN(TestTranslationMemory)
#include "tst_translationmemory.moc"
