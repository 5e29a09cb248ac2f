// Any bytes as a TMX file to import: the reader never crashes or loops; a
// refused file names the line it broke at and gives no entries; an accepted
// one gives entries that can be looked up (a text and two codes), and those
// entries, exported and read again, come back the same.
//
// Input: the file's bytes.
#include "fuzzsupport.h"
#include "memory/tmxreader.h"
#include "memory/tmxwriter.h"
#include "memory/translationmemory.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

QString describe(const QList<MemoryEntry> &entries)
{
    QString text;
    for (const MemoryEntry &e : entries) {
        text += QStringLiteral("[%1 %2>%3 %4 | %5 | %6]\n")
                    .arg(e.engineId, e.fromCode, e.toCode, unitsOf(e.source), unitsOf(e.translation),
                        e.madeAt.toString(Qt::ISODate));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<QList<MemoryEntry>> entries = readTmx(bytes);
    if (!entries) {
        fuzzCheck(entries.error().contains(QStringLiteral("line ")), "a refused file names its line",
            entries.error());
        return 0;
    }
    for (const MemoryEntry &entry : *entries) {
        fuzzCheck(!entry.source.isEmpty() && !entry.translation.isEmpty(),
            "an entry has a source and a translation", describe({ entry }));
        fuzzCheck(!entry.fromCode.trimmed().isEmpty() && !entry.toCode.trimmed().isEmpty(),
            "an entry has both language codes", describe({ entry }));
        fuzzCheck(entry.byPerson == (entry.engineId == TranslationMemory::personEngineId()),
            "a person's entries, and only those, are under the person's id", describe({ entry }));
    }

    QBuffer exported;
    exported.open(QIODevice::WriteOnly);
    TmxWriter writer(&exported, QStringLiteral("*all*"));
    for (const MemoryEntry &entry : *entries)
        writer.write(entry);
    fuzzCheck(writer.finish(), "the entries can be written");
    const Result<QList<MemoryEntry>> again = readTmx(exported.data());
    fuzzCheck(again.ok(), "an export of what was read is accepted",
        again.error() + QStringLiteral("\n") + QString::fromUtf8(exported.data()));
    fuzzCheck(*again == *entries, "what was read comes back the same through an export",
        describe(*entries) + QStringLiteral("--- after\n") + describe(*again));
    return 0;
}
