// The translation memory: every translated unit kept in an SQLite file, so a
// repeat is never sent twice and a person's correction serves the next file.
#pragma once

#include "core/result.h"
#include "memory/memoryentry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One language pair, as the program names it ("en" -> "de").
struct LanguagePair
{
    QString fromCode;
    QString toCode;
};

// A memory file opened through Qt's SQLite driver, on a connection of its
// own. Several instances, in one process or several, may share one file:
// it is kept in WAL mode, a writer waits for another's lock for a few
// seconds, and every write is one transaction. Use an instance on the thread
// that opened it (a Qt SQL connection belongs to its thread).
class TranslationMemory
{
public:
    // The engine id a person's translations are kept under; they serve every
    // engine of their language pair.
    static QString personEngineId();

    // memory.sqlite in the data folder, beside settings.ini.
    static QString defaultPath();

    // Opens the memory at path, making it (and its folder) when missing.
    // A file that is damaged or no database is moved aside beside it as
    // "<name>.damaged-YYYYMMDD-HHMMSS" and a new one is made; a file or
    // folder that cannot be written is used read-only. Both cases open with
    // a warning() for the user. Fails when the file is another program's
    // database or cannot be opened at all.
    static Result<std::unique_ptr<TranslationMemory>> open(const QString &path);

    ~TranslationMemory();
    TranslationMemory(const TranslationMemory &) = delete;
    TranslationMemory &operator=(const TranslationMemory &) = delete;

    QString path() const { return m_path; }
    // Writes then do nothing and succeed, so a run goes on without them.
    bool isReadOnly() const { return m_readOnly; }
    // What the user should be told about the opening; empty when all is well.
    QString warning() const { return m_warning; }

    // The translations found for sources, keyed by source (only those
    // found), all read in one transaction: a person's translation for the
    // pair before engineId's own, a code as asked before the same language
    // with a region.
    Result<QHash<QString, MemoryMatch>> lookup(
        const QString &engineId, const LanguagePair &pair, const QStringList &sources) const;

    // Keeps one unit, replacing what the same engine (or a person) had for it.
    Result<void> storeEngineTranslation(
        const QString &engineId, const LanguagePair &pair, const QString &source, const QString &translation);
    Result<void> storePersonTranslation(
        const LanguagePair &pair, const QString &source, const QString &translation);
    // Keeps all entries in one transaction, or none; returns how many were
    // kept, and in counts how many of them were new or changed.
    Result<qint64> storeEntries(const QList<MemoryEntry> &entries, StoredCounts *counts = nullptr);

    // Entries per engine (a person counted apart) and pair, as written.
    Result<QList<MemoryCount>> counts() const;
    // Calls visit for every entry, or for those a lookup of pair would use.
    // When the file proves damaged on the way, it is replaced (see
    // replacements()) and the failure returned: visit again from the start.
    Result<qint64> forEachEntry(
        const std::optional<LanguagePair> &pair, const std::function<void(const MemoryEntry &)> &visit) const;

    // Forgets what a lookup of pair would use, for every engine and a person;
    // returns how many entries went.
    Result<qint64> clearPair(const LanguagePair &pair);
    Result<qint64> clearAll();

    // How often the file proved damaged past its first page while in use:
    // each time it was set aside as open() does, a new memory made with
    // what could still be read of it, and warning() says so. Every call
    // above tries once more after that.
    int replacements() const { return m_replacements; }

private:
    TranslationMemory(QString path, QString connectionName);

    // After a failure: whether SQLite finds the file damaged, with the
    // opening turn held, and it was replaced.
    bool replaceDamagedFile() const;

    template <typename Operation> auto withRepair(Operation operation) const
    {
        auto result = operation();
        if (!result && replaceDamagedFile())
            result = operation();
        return result;
    }

    QString m_path;
    QString m_connectionName;
    bool m_readOnly = false;
    // A const memory may still find its file damaged and replace it.
    mutable QString m_warning;
    mutable int m_replacements = 0;
};
