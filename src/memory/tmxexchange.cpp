// A translation memory written to and read from TMX files.
#include "memory/tmxexchange.h"

#include "i18n/textlookup.h"
#include "memory/languagecodematch.h"
#include "memory/tmxreader.h"
#include "memory/tmxwriter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace {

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

} // namespace

Result<qint64> exportTmx(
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
    TmxWriter writer(&file, *sourceLanguage);
    const Result<qint64> written
        = memory.forEachEntry(pair, [&writer](const MemoryEntry &entry) { writer.write(entry); });
    if (!written)
        return Failure(written.error());
    if (!writer.finish() || !file.commit())
        return Failure(
            TextLookup::text(QStringLiteral("Cannot write %1: %2")).arg(shown, file.errorString()));
    return written;
}

Result<qint64> importTmx(TranslationMemory &memory, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (memory.isReadOnly()) {
        return Failure(TextLookup::text(QStringLiteral("The translation memory %1 is read-only: nothing was "
                                                       "imported from %2."))
                           .arg(QDir::toNativeSeparators(memory.path()), shown));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(TextLookup::text(QStringLiteral("Cannot read %1: %2")).arg(shown, file.errorString()));
    const Result<QList<MemoryEntry>> entries = readTmx(file.readAll());
    if (!entries) {
        return Failure(
            TextLookup::text(QStringLiteral("%1 is not a TMX file that can be imported (%2). Nothing "
                                            "was imported."))
                .arg(shown, entries.error()));
    }
    return memory.storeEntries(*entries);
}
