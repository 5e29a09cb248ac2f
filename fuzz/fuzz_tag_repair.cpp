// Any answer for any source line, with its tags repaired: the result holds
// exactly the source's tags, as written, so no translated word ends up
// inside a tag a player hides; no bracket turns up in the visible text that
// the answer did not have; a repaired answer needs no second repair; and a
// source given back as its own answer comes back unchanged.
//
// Input: the source's UTF-8 up to the first NUL, the answer's after it.
#include "fuzzsupport.h"
#include "subtitles/tags.h"

#include <QHash>

#include <cstddef>
#include <cstdint>

namespace {

QHash<QString, int> countOf(const QStringList &tags)
{
    QHash<QString, int> counts;
    for (const QString &tag : tags)
        ++counts[tag];
    return counts;
}

qsizetype bracketCount(QStringView text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        count += (c == u'<' || c == u'>' || c == u'{' || c == u'}') ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString source = QString::fromUtf8(split < 0 ? bytes : bytes.first(split));
    const QString answer = split < 0 ? QString() : QString::fromUtf8(bytes.sliced(split + 1));

    fuzzCheck(
        repairTags(source, source) == source, "a source as its own answer stays as it is", unitsOf(source));

    const QString repaired = repairTags(answer, source);
    fuzzCheck(countOf(tagsOf(repaired)) == countOf(tagsOf(source)),
        "the repaired answer holds the source's tags",
        QStringLiteral("source   %1\nanswer   %2\nrepaired %3").arg(source, answer, repaired));
    fuzzCheck(bracketCount(withoutTags(repaired)) <= bracketCount(withoutTags(answer)),
        "the repair shows no bracket the answer did not show",
        QStringLiteral("answer   %1\nrepaired %2").arg(answer, repaired));
    fuzzCheck(repairTags(repaired, source) == repaired, "a repaired answer needs no second repair",
        QStringLiteral("source   %1\nrepaired %2").arg(source, repaired));
    return 0;
}
