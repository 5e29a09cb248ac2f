// WebVTT files (.vtt): which lines are cue text, read by the file's blocks.
#include "subtitles/webvtt.h"

#include "core/text.h"

#include <algorithm>
#include <array>

namespace {

// line is word, alone or followed by a space or a tab.
bool startsWithWord(QStringView line, QStringView word)
{
    return line.startsWith(word)
        && (line.size() == word.size() || line[word.size()] == u' ' || line[word.size()] == u'\t');
}

// A comment, a style sheet or a region's settings: nothing of it is shown.
bool opensNonCueBlock(QStringView line)
{
    static const std::array<QStringView, 3> words { u"NOTE", u"STYLE", u"REGION" };
    return std::any_of(
        words.cbegin(), words.cend(), [&](QStringView word) { return startsWithWord(line, word); });
}

} // namespace

bool isWebVttFile(const QStringList &lines)
{
    return !lines.isEmpty() && startsWithWord(lines.constFirst(), u"WEBVTT");
}

QList<LinePair> webVttRows(const QStringList &lines)
{
    QList<LinePair> rows;
    rows.reserve(lines.size());
    qsizetype i = 0;
    while (i < lines.size()) {
        if (isBlank(lines[i])) {
            rows.append(LinePair { lines[i], QString(), QString(), RowFormat::KeptLine });
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < lines.size() && !isBlank(lines[end]))
            ++end;
        // Up to and with the timing line the block is kept; what follows it
        // is the cue's text. A block without one shows nothing.
        bool inText = false;
        const bool shown = !opensNonCueBlock(lines[i]);
        for (; i < end; ++i) {
            rows.append(
                LinePair { lines[i], QString(), QString(), inText ? RowFormat::Line : RowFormat::KeptLine });
            inText = inText || (shown && lines[i].contains(u"-->"));
        }
    }
    return rows;
}
