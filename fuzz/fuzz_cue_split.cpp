// Any text as an engine's answer for a whole cue, split back over the cue's
// lines: exactly as many lines as the cue had, no character but blanks lost,
// added or moved, and no line left empty while there are words enough to go
// round. The run's time limit per input (-timeout) catches a split that
// grows faster than its text.
//
// Input: one byte that picks the number of lines (1 to 12), the answer's
// UTF-8 after it.
#include "fuzzsupport.h"
#include "subtitles/cues.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

QString withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

// Words between blanks, where no tag can make a blank part of a word.
qsizetype plainWordCount(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'<' || c == u'>' || c == u'{' || c == u'}')
            return -1;
    }
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int lineCount = 1 + data[0] % 12;
    const QString answer = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);

    const QStringList lines = splitCueText(answer, lineCount);
    fuzzCheck(lines.size() == lineCount, "one piece per line of the cue", QString::number(lines.size()));

    const QString before = withoutBlanks(answer);
    const QString after = withoutBlanks(lines.join(u' '));
    fuzzCheck(after == before, "only blanks change between the answer and its lines",
        QStringLiteral("answer %1\nlines  %2").arg(unitsOf(before), unitsOf(after)));

    if (plainWordCount(answer) >= lineCount) {
        for (const QString &line : lines)
            fuzzCheck(!line.trimmed().isEmpty(), "no line is left empty while there are words enough",
                lines.join(QStringLiteral(" | ")));
    }
    return 0;
}
