// A translation memory written to and read from TMX files.
#include "memory/tmxexchange.h"

#include "i18n/textlookup.h"
#include "memory/languagecodematch.h"
#include "memory/tmxreader.h"
#include "memory/tmxwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>

namespace {

// Entries kept per transaction of an import: a large file is never held
// whole, and each commit is short enough for another program's writes.
constexpr qsizetype ImportBatchEntries = 5000;

// The header's srclang: the one source language of what is written, else "*all*".
Result<QString> headerSourceLanguage(const TranslationMemory &memory, const std::optional<LanguagePair> &pair)
{
    if (pair)
        return Result<QString>::success(pair->fromCode);
    const Result<QList<MemoryCount>> counts = memory.counts();
    if (!counts)
        return Failure(counts.error());
    QSet<QString> keys;
    QString written;
    for (const MemoryCount &count : *counts) {
        keys.insert(languageKey(count.fromCode));
        written = count.fromCode;
    }
    return Result<QString>::success(keys.size() == 1 ? written : QStringLiteral("*all*"));
}

Result<qint64> writeTmx(
    const TranslationMemory &memory, const QString &path, const std::optional<LanguagePair> &pair)
{
    const QString shown = QDir::toNativeSeparators(path);
    const Result<QString> sourceLanguage = headerSourceLanguage(memory, pair);
    if (!sourceLanguage)
        return Failure(sourceLanguage.error());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(
            TextLookup::text(QStringLiteral("Cannot write %1: %2")).arg(shown, file.errorString()));
    // Qt names a failed write's reason only when nothing of a block could
    // be written ("Unknown error" on a disk that fills up half way): the
    // system's is read at the first failure.
    int failedWith = 0;
    const auto noteFailure = [&] {
        if (failedWith == 0 && file.error() != QFileDevice::NoError)
            failedWith = errno;
    };
    TmxWriter writer(&file, *sourceLanguage);
    const Result<qint64> written = memory.forEachEntry(pair, [&](const MemoryEntry &entry) {
        errno = 0;
        writer.write(entry);
        noteFailure();
    });
    if (!written)
        return Failure(written.error());
    errno = 0;
    bool whole = writer.finish();
    noteFailure();
    if (whole) {
        errno = 0;
        whole = file.commit();
        if (!whole && failedWith == 0)
            failedWith = errno;
    }
    if (!whole)
        return Failure(TextLookup::text(QStringLiteral("Cannot write %1: %2"))
                           .arg(shown, failedWith != 0 ? qt_error_string(failedWith) : file.errorString()));
    return written;
}

} // namespace

Result<qint64> exportTmx(
    const TranslationMemory &memory, const QString &path, const std::optional<LanguagePair> &pair)
{
    const int replacements = memory.replacements();
    Result<qint64> written = writeTmx(memory, path, pair);
    // The memory proved damaged on the way and was replaced by what could
    // be read of it: that is what there is to write.
    if (!written && memory.replacements() != replacements)
        written = writeTmx(memory, path, pair);
    return written;
}

Result<TmxImport> importTmx(TranslationMemory &memory, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (memory.isReadOnly()) {
        return Failure(TextLookup::text(QStringLiteral("The translation memory %1 is read-only: nothing was "
                                                       "imported from %2."))
                           .arg(QDir::toNativeSeparators(memory.path()), shown));
    }
    const QFileInfo info(path);
    // A pipe or a device would never end.
    if (info.exists() && !info.isFile())
        return Failure(
            TextLookup::text(QStringLiteral("Cannot read %1: it is not a regular file.")).arg(shown));
    if (info.size() > TmxImportSizeLimit) {
        return Failure(TextLookup::text(QStringLiteral("%1 is larger than 1 GB, more than a translation "
                                                       "memory to import holds. Nothing was imported."))
                           .arg(shown));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(TextLookup::text(QStringLiteral("Cannot read %1: %2")).arg(shown, file.errorString()));
    const auto refused = [&shown](const QString &reason) {
        return Failure(
            TextLookup::text(QStringLiteral("%1 is not a TMX file that can be imported (%2). Nothing "
                                            "was imported."))
                .arg(shown, reason));
    };
    // Read through once before anything is kept: a file that breaks at its
    // end imports nothing, and neither pass holds it whole.
    const Result<qint64> checked = readTmx(
        file, ImportBatchEntries, [](const QList<MemoryEntry> &) { return Result<void>::success(); });
    if (!checked)
        return refused(checked.error());
    if (!file.seek(0))
        return Failure(TextLookup::text(QStringLiteral("Cannot read %1: %2")).arg(shown, file.errorString()));
    TmxImport import;
    const Result<qint64> read = readTmx(file, ImportBatchEntries, [&](const QList<MemoryEntry> &batch) {
        StoredCounts counts;
        const Result<qint64> kept = memory.storeEntries(batch, &counts);
        if (!kept)
            return Result<void>(Failure(kept.error()));
        import.kept += counts.kept;
        import.added += counts.added;
        import.changed += counts.changed;
        return Result<void>::success();
    });
    if (!read) {
        // The file read whole a moment ago: the memory failed, or the file
        // changed meanwhile.
        return Failure(TextLookup::text(QStringLiteral("The import from %1 stopped after %2 entries: %3"))
                           .arg(shown)
                           .arg(import.kept)
                           .arg(read.error()));
    }
    return Result<TmxImport>::success(import);
}
