// The translation memory: every translated unit kept in an SQLite file.
#include "memory/translationmemory.h"

#include "core/appinfo.h"
#include "i18n/textlookup.h"
#include "memory/languagecodematch.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// Marks the file as this program's memory ("LMCU"), so a database of another
// program given by mistake is left alone instead of being written into.
constexpr qint64 MemoryApplicationId = 0x4C4D4355;
constexpr int SchemaVersion = 1;
// Long enough for another process's transaction (a batch of a run, an
// import) to end; a longer wait would only freeze the caller.
constexpr int BusyTimeoutMs = 5000;

constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

QString nextConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("lumacue-memory-%1").arg(++counter);
}

bool isDamage(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return numeric && (code == SqliteCorrupt || code == SqliteNotADatabase);
}

QString readFailure(const QString &path, const QSqlError &error)
{
    return TextLookup::text(QStringLiteral("The translation memory %1 could not be read: %2"))
        .arg(QDir::toNativeSeparators(path), error.text());
}

QString writeFailure(const QString &path, const QSqlError &error)
{
    return TextLookup::text(QStringLiteral("The translation memory %1 could not be written: %2"))
        .arg(QDir::toNativeSeparators(path), error.text());
}

enum class Access {
    ReadWrite,
    ReadOnly, // the file cannot be written; its folder can hold SQLite's side files
    Immutable, // the folder cannot be written either: no side files, no locks
    InMemory, // nothing usable on disk: an empty memory that forgets
};

enum class FileState { Ours, Empty, Foreign, Damaged };

// A row of the pairs table: one engine (or a person) and one language pair.
struct PairRow
{
    qint64 id = 0;
    QString engineId;
    QString fromCode;
    QString toCode;
    QString fromKey;
    QString toKey;
    bool byPerson = false;
};

// How well a pair row serves a request; lower is better, negative is not at all.
int rankFor(
    const PairRow &row, const std::optional<QString> &engineId, const QString &fromKey, const QString &toKey)
{
    const LanguageMatch from = matchLanguage(row.fromKey, fromKey);
    const LanguageMatch to = matchLanguage(row.toKey, toKey);
    if (from == LanguageMatch::None || to == LanguageMatch::None)
        return -1;
    const bool exact = from == LanguageMatch::Exact && to == LanguageMatch::Exact;
    if (row.byPerson)
        return exact ? 0 : 1;
    if (exact && (!engineId || row.engineId == *engineId))
        return 2;
    return -1;
}

// Reads the pairs table inside the caller's transaction.
Result<QList<PairRow>> readPairs(const QSqlDatabase &db, const QString &path)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT id, engine, from_code, to_code, from_key, to_key, by_person FROM pairs")))
        return Failure(readFailure(path, query.lastError()));
    QList<PairRow> rows;
    while (query.next()) {
        // The keys as this version forms them: a memory of an earlier one
        // keeps "eng" where "en" is asked for now.
        const QString fromCode = query.value(2).toString();
        const QString toCode = query.value(3).toString();
        rows.append({ query.value(0).toLongLong(), query.value(1).toString(), fromCode, toCode,
            languageKey(fromCode), languageKey(toCode), query.value(6).toBool() });
    }
    return Result<QList<PairRow>>::success(std::move(rows));
}

// The pair rows a request may use, best first; without an engine, every
// engine's rows of the pair.
QList<PairRow> rowsServing(
    QList<PairRow> rows, const std::optional<QString> &engineId, const LanguagePair &pair)
{
    const QString fromKey = languageKey(pair.fromCode);
    const QString toKey = languageKey(pair.toCode);
    QList<std::pair<int, PairRow>> ranked;
    for (PairRow &row : rows) {
        const int rank = rankFor(row, engineId, fromKey, toKey);
        if (rank >= 0)
            ranked.append({ rank, std::move(row) });
    }
    std::stable_sort(
        ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<PairRow> serving;
    for (auto &entry : ranked)
        serving.append(std::move(entry.second));
    return serving;
}

// One transaction on the connection, rolled back unless committed. A writer
// takes the write lock at the start (BEGIN IMMEDIATE), where the busy
// timeout applies, rather than at its first write, where WAL mode would fail
// at once when another process wrote in between.
class Transaction
{
public:
    enum Kind { Read, Write };

    Transaction(QSqlDatabase db, Kind kind)
        : m_db(std::move(db))
    {
        QSqlQuery begin(m_db);
        m_active = begin.exec(kind == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        if (!m_active)
            m_error = begin.lastError();
    }
    ~Transaction()
    {
        if (m_active)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool active() const { return m_active; }
    QSqlError error() const { return m_error; }

    bool commit()
    {
        QSqlQuery end(m_db);
        if (!end.exec(QStringLiteral("COMMIT"))) {
            m_error = end.lastError();
            return false;
        }
        m_active = false;
        return true;
    }

private:
    QSqlDatabase m_db;
    bool m_active = false;
    QSqlError m_error;
};

// Adds the connection under name; the caller checks whether it opened.
QSqlDatabase addConnection(const QString &name, const QString &path, Access access)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    switch (access) {
    case Access::ReadWrite:
        db.setDatabaseName(path);
        break;
    case Access::ReadOnly:
        db.setDatabaseName(path);
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        break;
    case Access::Immutable: {
        // SQLite cannot make its lock and WAL index files beside the file,
        // and nobody else can write it either, so it reads it as it stands.
        QUrl uri = QUrl::fromLocalFile(path);
        uri.setQuery(QStringLiteral("immutable=1"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
        break;
    }
    case Access::InMemory:
        db.setDatabaseName(QStringLiteral(":memory:"));
        break;
    }
    db.setConnectOptions(options);
    db.open();
    return db;
}

Result<FileState> inspect(const QSqlDatabase &db, const QString &path)
{
    QSqlQuery query(db);
    // Reading the schema reads the file's header and first page: a file that
    // is no database, or a damaged one, fails here.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return isDamage(query.lastError()) ? Result<FileState>::success(FileState::Damaged)
                                           : Failure(readFailure(path, query.lastError()));
    const qint64 objects = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next())
        return isDamage(query.lastError()) ? Result<FileState>::success(FileState::Damaged)
                                           : Failure(readFailure(path, query.lastError()));
    const qint64 applicationId = query.value(0).toLongLong();
    if (applicationId == MemoryApplicationId)
        return Result<FileState>::success(FileState::Ours);
    return Result<FileState>::success(
        objects == 0 && applicationId == 0 ? FileState::Empty : FileState::Foreign);
}

Result<void> createSchema(const QSqlDatabase &db, const QString &path)
{
    Transaction transaction(db, Transaction::Write);
    if (!transaction.active())
        return Failure(writeFailure(path, transaction.error()));
    // A pair row per engine (or a person) and language pair keeps the codes
    // out of the million entry rows; the entries are clustered by pair and
    // source, so a lookup is one seek and a pair is cleared as one range.
    const QStringList statements {
        QStringLiteral("CREATE TABLE IF NOT EXISTS pairs ("
                       "id INTEGER PRIMARY KEY, engine TEXT NOT NULL, "
                       "from_code TEXT NOT NULL, to_code TEXT NOT NULL, "
                       "from_key TEXT NOT NULL, to_key TEXT NOT NULL, by_person INTEGER NOT NULL, "
                       "UNIQUE (engine, from_key, to_key))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS entries ("
                       "pair INTEGER NOT NULL REFERENCES pairs (id), source TEXT NOT NULL, "
                       "translation TEXT NOT NULL, made_at INTEGER NOT NULL, "
                       "PRIMARY KEY (pair, source)) WITHOUT ROWID"),
        QStringLiteral("PRAGMA application_id = %1").arg(MemoryApplicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion),
    };
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            return Failure(writeFailure(path, query.lastError()));
    }
    if (!transaction.commit())
        return Failure(writeFailure(path, transaction.error()));
    return Result<void>::success();
}

// Whether the file starts as an SQLite database does (or is empty, which
// SQLite takes as a new one). Checked before SQLite opens it: SQLite removes
// the log file beside a database when it closes it, and the log of a file
// that is no database is the user's to keep with it.
bool hasDatabaseHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // SQLite reports why it cannot be read
    if (file.size() == 0)
        return true;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return false;
    const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
    return pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
}

// What SQLite says of a file without a database header, read as it stands:
// opened immutable, SQLite neither replays nor removes the log beside it.
bool sqliteFindsDamage(const QString &connectionName, const QString &path)
{
    bool damaged = false;
    {
        QSqlDatabase db = addConnection(connectionName, path, Access::Immutable);
        if (db.isOpen()) {
            QSqlQuery query(db);
            damaged = !query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))
                && isDamage(query.lastError());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return damaged;
}

// Whether the whole file reads as a sound database, every page of it.
bool passesQuickCheck(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    return query.exec(QStringLiteral("PRAGMA quick_check(1)")) && query.next()
        && query.value(0).toString() == u"ok";
}

// Makes a missing memory file as the owner's alone, as settings.ini is:
// SQLite gives its log files the same permissions.
void createOwnerOnly(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// "memory.sqlite.damaged-20261213-093000" beside the file, never one that is there.
QString setAsideName(const QString &path)
{
    const QString stem = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
        name = stem + QStringLiteral("-%1").arg(n);
    return name;
}

// The lock file the programs opening one memory take turns by, beside it.
QString openingLockPath(const QString &path)
{
    return path + QStringLiteral(".lock");
}

// Moves a damaged file aside under setAsideName, with its log and index:
// left here, SQLite would replay the log into the new file. The name it
// went to, or nothing when it could not be moved.
std::optional<QString> setAside(const QString &path)
{
    const QString asideName = setAsideName(path);
    if (!QFile::rename(path, asideName))
        return std::nullopt;
    for (const QString &side : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFileInfo::exists(path + side))
            QFile::rename(path + side, asideName + side);
    }
    return asideName;
}

// Switches a memory opened for writing to WAL mode and gives a new one its
// tables.
Result<void> makeReady(const QSqlDatabase &db, const QString &path, bool isNew)
{
    // WAL lets one process read while another writes; NORMAL syncing is
    // safe with it and spares a disk flush per stored unit.
    QSqlQuery pragma(db);
    // Switching a new file to WAL needs it to itself, and SQLite answers
    // "locked" at once instead of waiting while another program makes its
    // tables: ask again until the busy timeout has passed.
    QElapsedTimer switching;
    switching.start();
    while (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        if (switching.elapsed() >= BusyTimeoutMs)
            return Failure(writeFailure(path, pragma.lastError()));
        QThread::msleep(10);
    }
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return Failure(writeFailure(path, pragma.lastError()));
    pragma.finish();
    if (isNew)
        return createSchema(db, path);
    return Result<void>::success();
}

// A memory made by an earlier version, or copied in, is made the owner's
// alone too; a file of someone else's stays as it is (the change fails).
void keepOwnerOnly(const QString &path)
{
    constexpr QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (permissions & Others)
        QFile::setPermissions(path, permissions & ~Others);
}

// Finds or makes the row of a pair inside the caller's write transaction.
class PairIds
{
public:
    PairIds(const QSqlDatabase &db)
        : m_find(db)
        , m_add(db)
    {
        m_find.prepare(
            QStringLiteral("SELECT id, from_code, to_code FROM pairs WHERE engine = ? ORDER BY id"));
        m_add.prepare(
            QStringLiteral("INSERT INTO pairs (engine, from_code, to_code, from_key, to_key, by_person) "
                           "VALUES (?, ?, ?, ?, ?, ?)"));
    }

    // 0 on failure, with the error in lastError().
    qint64 idFor(const QString &engineId, bool byPerson, const QString &fromCode, const QString &toCode)
    {
        const QString fromKey = languageKey(fromCode);
        const QString toKey = languageKey(toCode);
        const QString cacheKey = engineId + QChar(0) + fromKey + QChar(0) + toKey;
        if (const auto found = m_ids.constFind(cacheKey); found != m_ids.cend())
            return *found;
        m_find.bindValue(0, engineId);
        if (!m_find.exec()) {
            m_error = m_find.lastError();
            return 0;
        }
        // Compared as this version forms the keys, which an earlier one
        // wrote otherwise ("eng" for "en"): its row is the language's still.
        qint64 id = 0;
        while (id == 0 && m_find.next()) {
            if (languageKey(m_find.value(1).toString()) == fromKey
                && languageKey(m_find.value(2).toString()) == toKey)
                id = m_find.value(0).toLongLong();
        }
        m_find.finish();
        if (id == 0) {
            m_add.bindValue(0, engineId);
            m_add.bindValue(1, fromCode.trimmed());
            m_add.bindValue(2, toCode.trimmed());
            m_add.bindValue(3, fromKey);
            m_add.bindValue(4, toKey);
            m_add.bindValue(5, byPerson ? 1 : 0);
            if (!m_add.exec()) {
                m_error = m_add.lastError();
                return 0;
            }
            id = m_add.lastInsertId().toLongLong();
        }
        m_find.finish();
        m_ids.insert(cacheKey, id);
        return id;
    }

    QSqlError lastError() const { return m_error; }

private:
    QSqlQuery m_find;
    QSqlQuery m_add;
    QHash<QString, qint64> m_ids;
    QSqlError m_error;
};

// Keeps entries in one transaction on db, or none; what became of them.
Result<StoredCounts> storeInto(const QSqlDatabase &db, const QString &path, const QList<MemoryEntry> &entries)
{
    Transaction transaction(db, Transaction::Write);
    if (!transaction.active())
        return Failure(writeFailure(path, transaction.error()));
    PairIds pairIds(db);
    QSqlQuery upsert(db);
    if (!upsert.prepare(
            QStringLiteral("INSERT INTO entries (pair, source, translation, made_at) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (pair, source) DO UPDATE SET "
                           "translation = excluded.translation, made_at = excluded.made_at")))
        return Failure(writeFailure(path, upsert.lastError()));
    QSqlQuery existing(db);
    existing.setForwardOnly(true);
    if (!existing.prepare(QStringLiteral("SELECT translation FROM entries WHERE pair = ? AND source = ?")))
        return Failure(writeFailure(path, existing.lastError()));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    StoredCounts counts;
    for (const MemoryEntry &entry : entries) {
        // A unit without text or codes could never be looked up.
        if (entry.source.isEmpty() || languageKey(entry.fromCode).isEmpty()
            || languageKey(entry.toCode).isEmpty())
            continue;
        const bool byPerson = entry.byPerson || entry.engineId == TranslationMemory::personEngineId();
        const QString engineId = byPerson ? TranslationMemory::personEngineId() : entry.engineId;
        const qint64 pairId = pairIds.idFor(engineId, byPerson, entry.fromCode, entry.toCode);
        if (pairId == 0)
            return Failure(writeFailure(path, pairIds.lastError()));
        existing.bindValue(0, pairId);
        existing.bindValue(1, entry.source);
        if (!existing.exec())
            return Failure(writeFailure(path, existing.lastError()));
        if (!existing.next())
            ++counts.added;
        else if (existing.value(0).toString() != entry.translation)
            ++counts.changed;
        existing.finish();
        upsert.bindValue(0, pairId);
        upsert.bindValue(1, entry.source);
        upsert.bindValue(2, entry.translation);
        upsert.bindValue(3, entry.madeAt.isValid() ? entry.madeAt.toMSecsSinceEpoch() : now);
        if (!upsert.exec())
            return Failure(writeFailure(path, upsert.lastError()));
        ++counts.kept;
    }
    upsert.finish();
    if (!transaction.commit())
        return Failure(writeFailure(path, transaction.error()));
    return Result<StoredCounts>::success(counts);
}

// Copies what can still be read of the damaged memory at asidePath into
// db; returns how many entries it holds then. A damaged page ends a scan,
// so each pair is read from both ends, and what lies between two damaged
// pages is lost.
qint64 carryOver(const QString &asidePath, const QSqlDatabase &db, const QString &path)
{
    constexpr qsizetype ChunkEntries = 10'000;
    const QString connectionName = nextConnectionName();
    {
        const QSqlDatabase aside = addConnection(connectionName, asidePath, Access::ReadOnly);
        QSqlQuery pairs(aside);
        pairs.setForwardOnly(true);
        QList<PairRow> rows;
        if (aside.isOpen()
            && pairs.exec(QStringLiteral("SELECT id, engine, from_code, to_code, by_person FROM pairs"))) {
            while (pairs.next()) {
                rows.append(
                    { pairs.value(0).toLongLong(), pairs.value(1).toString(), pairs.value(2).toString(),
                        pairs.value(3).toString(), QString(), QString(), pairs.value(4).toBool() });
            }
        }
        pairs.finish();
        QList<MemoryEntry> chunk;
        const auto flush = [&] {
            (void)storeInto(db, path, chunk);
            chunk.clear();
        };
        for (const PairRow &row : std::as_const(rows)) {
            for (const QString &order : { QStringLiteral("ASC"), QStringLiteral("DESC") }) {
                QSqlQuery entries(aside);
                entries.setForwardOnly(true);
                entries.prepare(
                    QStringLiteral("SELECT source, translation, made_at FROM entries WHERE pair = ? "
                                   "ORDER BY source %1")
                        .arg(order));
                entries.bindValue(0, row.id);
                if (!entries.exec())
                    continue;
                while (entries.next()) {
                    chunk.append({ row.engineId, row.fromCode, row.toCode, entries.value(0).toString(),
                        entries.value(1).toString(),
                        QDateTime::fromMSecsSinceEpoch(entries.value(2).toLongLong(), Qt::UTC),
                        row.byPerson });
                    if (chunk.size() >= ChunkEntries)
                        flush();
                }
            }
        }
        flush();
    }
    QSqlDatabase::removeDatabase(connectionName);
    QSqlQuery count(db);
    return count.exec(QStringLiteral("SELECT count(*) FROM entries")) && count.next()
        ? count.value(0).toLongLong()
        : 0;
}

} // namespace

QString TranslationMemory::personEngineId()
{
    return QStringLiteral("person");
}

QString TranslationMemory::defaultPath()
{
    return appInfo().dataFolder + QStringLiteral("memory.sqlite");
}

TranslationMemory::TranslationMemory(QString path, QString connectionName)
    : m_path(std::move(path))
    , m_connectionName(std::move(connectionName))
{ }

TranslationMemory::~TranslationMemory()
{
    // The handle must be gone before the connection is removed.
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TranslationMemory::replaceDamagedFile() const
{
    if (m_readOnly)
        return false;
    {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (!db.isOpen() || passesQuickCheck(db))
            return false; // a lock held too long, a full disk: no damage
    }
    QLockFile openingTurn(openingLockPath(m_path));
    if (!openingTurn.tryLock(BusyTimeoutMs))
        return false;
    const auto reconnect = [this] {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        return addConnection(m_connectionName, m_path, Access::ReadWrite);
    };
    // Another program may have replaced it meanwhile; asked again with the
    // turn held, SQLite's answer is about the file as it stays.
    QSqlDatabase db = reconnect();
    const bool damaged = !db.isOpen() || !passesQuickCheck(db);
    if (!damaged)
        return true; // the next try meets the other program's new memory
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    const std::optional<QString> asideName = setAside(m_path);
    if (!asideName) {
        reconnect();
        return false;
    }
    createOwnerOnly(m_path);
    db = addConnection(m_connectionName, m_path, Access::ReadWrite);
    if (!db.isOpen() || !makeReady(db, m_path, true))
        return false;
    const qint64 carried = carryOver(*asideName, db, m_path);
    ++m_replacements;
    m_warning
        = TextLookup::text(QStringLiteral("The translation memory %1 was damaged. It was set aside as %2 "
                                          "and a new memory was made with the %3 entries that could "
                                          "still be read."))
              .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(*asideName))
              .arg(carried);
    return true;
}

Result<std::unique_ptr<TranslationMemory>> TranslationMemory::open(const QString &path)
{
    if (path.isEmpty())
        return Failure(TextLookup::text(QStringLiteral("The translation memory needs a file name.")));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(absolute).absolutePath();
    const QString shown = QDir::toNativeSeparators(absolute);
    // A pipe or a device would hold SQLite, and the program with it, until
    // someone else wrote to it; a socket cannot be read at all.
    if (const QFileInfo info(absolute); info.exists() && !info.isFile()) {
        return Failure(TextLookup::text(
            QStringLiteral("The translation memory %1 is not a regular file; choose a file."))
                           .arg(shown));
    }
    std::unique_ptr<TranslationMemory> memory(new TranslationMemory(absolute, nextConnectionName()));

    QSqlDatabase db;
    // Nothing usable on disk: the run goes on with an empty memory that
    // keeps nothing.
    const auto withoutFile = [&](const QString &warning) -> Result<std::unique_ptr<TranslationMemory>> {
        if (db.isValid()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(memory->m_connectionName);
        }
        db = addConnection(memory->m_connectionName, QString(), Access::InMemory);
        if (!db.isOpen())
            return Failure(readFailure(absolute, db.lastError()));
        if (const Result<void> made = createSchema(db, absolute); !made)
            return Failure(made.error());
        memory->m_readOnly = true;
        memory->m_warning = warning;
        return Result<std::unique_ptr<TranslationMemory>>::success(std::move(memory));
    };

    if (!QFileInfo::exists(absolute))
        QDir().mkpath(folder);
    const bool folderWritable = QFileInfo(folder).isWritable();
    if (!QFileInfo::exists(absolute) && !folderWritable) {
        return withoutFile(
            TextLookup::text(QStringLiteral("The translation memory %1 cannot be made: its folder cannot be "
                                            "written. Translations are not remembered."))
                .arg(shown));
    }
    const Access access = !folderWritable                                  ? Access::Immutable
        : QFileInfo::exists(absolute) && !QFileInfo(absolute).isWritable() ? Access::ReadOnly
                                                                           : Access::ReadWrite;
    const QString readOnlyWarning = TextLookup::text(
        QStringLiteral("The translation memory %1 cannot be written: it is used read-only, "
                       "and new translations are not remembered."))
                                        .arg(shown);

    // Programs opening one memory take turns until it is made and judged:
    // another program may be writing the first page of a new memory, which
    // read at that moment looks like no database, and a memory set aside as
    // damaged would take that program's translations with it.
    std::unique_ptr<QLockFile> openingTurn;
    if (access != Access::Immutable) {
        openingTurn = std::make_unique<QLockFile>(openingLockPath(absolute));
        if (!openingTurn->tryLock(BusyTimeoutMs)) {
            if (openingTurn->error() == QLockFile::LockFailedError) {
                return Failure(
                    TextLookup::text(QStringLiteral("The translation memory %1 is being opened by another "
                                                    "program that does not let go of it."))
                        .arg(shown));
            }
            openingTurn.reset(); // no lock file can be made beside it: nothing is set aside
        }
    }
    if (access == Access::ReadWrite && !QFileInfo::exists(absolute))
        createOwnerOnly(absolute);

    Result<FileState> state = Result<FileState>::success(FileState::Damaged);
    // The log beside a file that is no database is the user's to keep with
    // it, and SQLite removes a database's log when it closes it: such a
    // file is only ever read as it stands.
    if (hasDatabaseHeader(absolute) || !sqliteFindsDamage(memory->m_connectionName, absolute)) {
        db = addConnection(memory->m_connectionName, absolute, access);
        if (!db.isOpen())
            return Failure(TextLookup::text(QStringLiteral("Cannot open the translation memory %1: %2"))
                               .arg(shown, db.lastError().text()));
        state = inspect(db, absolute);
        if (!state)
            return Failure(state.error());
    }

    if (*state == FileState::Damaged) {
        if (access != Access::ReadWrite) {
            return withoutFile(TextLookup::text(
                QStringLiteral("The translation memory %1 is damaged and cannot be set aside "
                               "on a read-only disk. Translations are not remembered."))
                                   .arg(shown));
        }
        if (db.isValid()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(memory->m_connectionName);
        }
        const std::optional<QString> asideName = openingTurn ? setAside(absolute) : std::nullopt;
        if (!asideName) {
            return withoutFile(TextLookup::text(
                QStringLiteral("The translation memory %1 is damaged and cannot be set aside. "
                               "Translations are not remembered."))
                                   .arg(shown));
        }
        memory->m_warning
            = TextLookup::text(QStringLiteral("The translation memory %1 was damaged. It was set "
                                              "aside as %2 and a new, empty memory was made."))
                  .arg(shown, QDir::toNativeSeparators(*asideName));
        createOwnerOnly(absolute);
        db = addConnection(memory->m_connectionName, absolute, access);
        if (!db.isOpen())
            return Failure(TextLookup::text(QStringLiteral("Cannot open the translation memory %1: %2"))
                               .arg(shown, db.lastError().text()));
        state = inspect(db, absolute);
        if (!state)
            return Failure(state.error());
    }

    if (*state == FileState::Foreign) {
        return Failure(TextLookup::text(
            QStringLiteral("%1 is a database, but not a translation memory of this program. It "
                           "was left as it is; choose another file."))
                           .arg(shown));
    }
    if (access != Access::ReadWrite) {
        if (*state == FileState::Empty)
            return withoutFile(readOnlyWarning);
        memory->m_readOnly = true;
        memory->m_warning = readOnlyWarning;
        return Result<std::unique_ptr<TranslationMemory>>::success(std::move(memory));
    }
    if (const Result<void> ready = makeReady(db, absolute, *state == FileState::Empty); !ready)
        return Failure(ready.error());
    keepOwnerOnly(absolute);
    return Result<std::unique_ptr<TranslationMemory>>::success(std::move(memory));
}

Result<QHash<QString, MemoryMatch>> TranslationMemory::lookup(
    const QString &engineId, const LanguagePair &pair, const QStringList &sources) const
{
    return withRepair([&]() -> Result<QHash<QString, MemoryMatch>> {
        QHash<QString, MemoryMatch> found;
        if (sources.isEmpty())
            return Result<QHash<QString, MemoryMatch>>::success(std::move(found));
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        Transaction transaction(db, Transaction::Read);
        if (!transaction.active())
            return Failure(readFailure(m_path, transaction.error()));
        Result<QList<PairRow>> rows = readPairs(db, m_path);
        if (!rows)
            return Failure(rows.error());
        const QList<PairRow> serving = rowsServing(std::move(rows).value(), engineId, pair);
        if (serving.isEmpty())
            return Result<QHash<QString, MemoryMatch>>::success(std::move(found));

        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT translation FROM entries WHERE pair = ? AND source = ?")))
            return Failure(readFailure(m_path, query.lastError()));
        for (const QString &source : sources) {
            if (found.contains(source))
                continue;
            for (const PairRow &row : serving) {
                query.bindValue(0, row.id);
                query.bindValue(1, source);
                if (!query.exec())
                    return Failure(readFailure(m_path, query.lastError()));
                if (query.next()) {
                    found.insert(source, { query.value(0).toString(), row.byPerson });
                    query.finish();
                    break;
                }
            }
        }
        query.finish();
        return Result<QHash<QString, MemoryMatch>>::success(std::move(found));
    });
}

Result<void> TranslationMemory::storeEngineTranslation(
    const QString &engineId, const LanguagePair &pair, const QString &source, const QString &translation)
{
    const Result<qint64> stored
        = storeEntries({ { engineId, pair.fromCode, pair.toCode, source, translation, {}, false } });
    return stored ? Result<void>::success() : Failure(stored.error());
}

Result<void> TranslationMemory::storePersonTranslation(
    const LanguagePair &pair, const QString &source, const QString &translation)
{
    const Result<qint64> stored
        = storeEntries({ { personEngineId(), pair.fromCode, pair.toCode, source, translation, {}, true } });
    return stored ? Result<void>::success() : Failure(stored.error());
}

Result<qint64> TranslationMemory::storeEntries(const QList<MemoryEntry> &entries, StoredCounts *counts)
{
    if (m_readOnly || entries.isEmpty()) {
        if (counts)
            *counts = {};
        return Result<qint64>::success(0);
    }
    const Result<StoredCounts> stored = withRepair(
        [&] { return storeInto(QSqlDatabase::database(m_connectionName, false), m_path, entries); });
    if (!stored)
        return Failure(stored.error());
    if (counts)
        *counts = *stored;
    return Result<qint64>::success(stored->kept);
}

Result<QList<MemoryCount>> TranslationMemory::counts() const
{
    return withRepair([&]() -> Result<QList<MemoryCount>> {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(
                QStringLiteral("SELECT p.engine, p.from_code, p.to_code, p.by_person, c.entries "
                               "FROM (SELECT pair, count(*) AS entries FROM entries GROUP BY pair) AS c "
                               "JOIN pairs AS p ON p.id = c.pair "
                               "ORDER BY p.by_person DESC, p.engine, p.from_key, p.to_key")))
            return Failure(readFailure(m_path, query.lastError()));
        QList<MemoryCount> counts;
        while (query.next()) {
            counts.append({ query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                query.value(3).toBool(), query.value(4).toLongLong() });
        }
        return Result<QList<MemoryCount>>::success(std::move(counts));
    });
}

Result<qint64> TranslationMemory::forEachEntry(
    const std::optional<LanguagePair> &pair, const std::function<void(const MemoryEntry &)> &visit) const
{
    Result<qint64> visited = [&]() -> Result<qint64> {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        Transaction transaction(db, Transaction::Read);
        if (!transaction.active())
            return Failure(readFailure(m_path, transaction.error()));
        Result<QList<PairRow>> rows = readPairs(db, m_path);
        if (!rows)
            return Failure(rows.error());
        const QList<PairRow> chosen
            = pair ? rowsServing(std::move(rows).value(), std::nullopt, *pair) : *rows;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT source, translation, made_at FROM entries WHERE pair = ?")))
            return Failure(readFailure(m_path, query.lastError()));
        qint64 visited = 0;
        for (const PairRow &row : chosen) {
            query.bindValue(0, row.id);
            if (!query.exec())
                return Failure(readFailure(m_path, query.lastError()));
            while (query.next()) {
                visit({ row.engineId, row.fromCode, row.toCode, query.value(0).toString(),
                    query.value(1).toString(),
                    QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC), row.byPerson });
                ++visited;
            }
        }
        query.finish();
        return Result<qint64>::success(visited);
    }();
    // The caller visits again from the start in the new file.
    if (!visited)
        replaceDamagedFile();
    return visited;
}

Result<qint64> TranslationMemory::clearPair(const LanguagePair &pair)
{
    if (m_readOnly)
        return Result<qint64>::success(0);
    return withRepair([&]() -> Result<qint64> {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        Transaction transaction(db, Transaction::Write);
        if (!transaction.active())
            return Failure(writeFailure(m_path, transaction.error()));
        Result<QList<PairRow>> rows = readPairs(db, m_path);
        if (!rows)
            return Failure(rows.error());
        QSqlQuery deleteEntries(db);
        QSqlQuery deletePair(db);
        if (!deleteEntries.prepare(QStringLiteral("DELETE FROM entries WHERE pair = ?"))
            || !deletePair.prepare(QStringLiteral("DELETE FROM pairs WHERE id = ?")))
            return Failure(writeFailure(m_path, deleteEntries.lastError()));
        qint64 removed = 0;
        for (const PairRow &row : rowsServing(std::move(rows).value(), std::nullopt, pair)) {
            deleteEntries.bindValue(0, row.id);
            deletePair.bindValue(0, row.id);
            if (!deleteEntries.exec())
                return Failure(writeFailure(m_path, deleteEntries.lastError()));
            removed += deleteEntries.numRowsAffected();
            if (!deletePair.exec())
                return Failure(writeFailure(m_path, deletePair.lastError()));
        }
        if (!transaction.commit())
            return Failure(writeFailure(m_path, transaction.error()));
        return Result<qint64>::success(removed);
    });
}

Result<qint64> TranslationMemory::clearAll()
{
    if (m_readOnly)
        return Result<qint64>::success(0);
    return withRepair([&]() -> Result<qint64> {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        Transaction transaction(db, Transaction::Write);
        if (!transaction.active())
            return Failure(writeFailure(m_path, transaction.error()));
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("DELETE FROM entries")))
            return Failure(writeFailure(m_path, query.lastError()));
        const qint64 removed = query.numRowsAffected();
        if (!query.exec(QStringLiteral("DELETE FROM pairs")))
            return Failure(writeFailure(m_path, query.lastError()));
        if (!transaction.commit())
            return Failure(writeFailure(m_path, transaction.error()));
        return Result<qint64>::success(removed);
    });
}
