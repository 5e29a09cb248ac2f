// Whole cues: the text lines of one cue sent as one sentence, and the answer
// split back into as many lines as the cue had.
#include "subtitles/cues.h"

#include "subtitles/tags.h"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

char32_t lastCodePoint(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    if (n > 1 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

bool isBreakSpace(QChar c)
{
    return c.isSpace();
}

// One piece of an answer that may not be cut, and what goes between it and
// the piece before it when both stay on one line.
struct Piece
{
    QString text;
    QString glue;
};

QList<Piece> piecesOf(const QString &text)
{
    QList<Piece> pieces;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // A blank inside a tag (<font color="red">) is no place to cut.
    // An opening tag goes with the text after it, a closing one with the
    // text before it: a cut may fall before an opening tag, never inside a
    // tag, before a closing one or just after an opening one.
    QList<bool> inTag(n, false);
    QList<bool> noCut(n + 1, false);
    for (const auto &[start, end] : tagRanges(text)) {
        for (qsizetype k = start; k < end; ++k)
            inTag[k] = true;
        const bool closing = text[start] == u'<'
            && QStringView(text).sliced(start + 1, end - start - 1).trimmed().startsWith(u'/');
        for (qsizetype k = start + 1; k < end; ++k)
            noCut[k] = true;
        if (closing)
            noCut[start] = true;
        else
            noCut[end] = true;
    }
    // Looked up at every place a cut may fall, so worked out once for the
    // whole text: asking the tags of each prefix afresh costs the square of
    // a long run of text written without spaces.
    // visibleBefore[k]: characters outside tags in [0, k).
    // lastVisible[k]: the last character outside tags before k, or -1.
    // nextVisible[k]: the first character outside tags from k on, or n.
    QList<qsizetype> visibleBefore(n + 1, 0);
    QList<qsizetype> lastVisible(n + 1, -1);
    QList<qsizetype> nextVisible(n + 1, n);
    for (qsizetype k = 0; k < n; ++k) {
        visibleBefore[k + 1] = visibleBefore[k] + (inTag[k] ? 0 : 1);
        lastVisible[k + 1] = inTag[k] ? lastVisible[k] : k;
    }
    for (qsizetype k = n - 1; k >= 0; --k)
        nextVisible[k] = inTag[k] ? nextVisible[k + 1] : k;
    // The code point a reader sees last in [wordStart, at), or first in
    // [at, wordEnd); 0 where only tags are.
    const auto lastSeen = [&](qsizetype wordStart, qsizetype at) -> char32_t {
        const qsizetype q = lastVisible[at];
        if (q < wordStart)
            return 0;
        if (q > wordStart && text[q].isLowSurrogate() && text[q - 1].isHighSurrogate())
            return QChar::surrogateToUcs4(text[q - 1], text[q]);
        return text[q].unicode();
    };
    const auto firstSeen = [&](qsizetype at, qsizetype wordEnd) -> char32_t {
        const qsizetype q = nextVisible[at];
        if (q >= wordEnd)
            return 0;
        if (q + 1 < wordEnd && text[q].isHighSurrogate() && text[q + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(text[q], text[q + 1]);
        return text[q].unicode();
    };

    bool spaceBefore = false;
    while (i < n) {
        if (isBreakSpace(text[i])) {
            spaceBefore = true;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && (inTag[end] || !isBreakSpace(text[end])))
            ++end;
        const QString word = text.sliced(i, end - i);
        // Inside a word written without spaces, any grapheme boundary
        // between two such characters is a place to cut.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        qsizetype start = 0;
        QString glue = (spaceBefore && !pieces.isEmpty()) ? QStringLiteral(" ") : QString();
        for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
            if (at >= word.size())
                break;
            if (noCut[i + at])
                continue;
            if (isWrittenWithoutSpaces(lastSeen(i, i + at))
                || isWrittenWithoutSpaces(firstSeen(i + at, end))) {
                if (visibleBefore[i + at] - visibleBefore[i + start] > 0) {
                    pieces.append({ word.sliced(start, at - start), glue });
                    glue.clear();
                    start = at;
                }
            }
        }
        pieces.append({ word.sliced(start), glue });
        spaceBefore = false;
        i = end;
    }
    return pieces;
}

QString lineOf(const QList<Piece> &pieces, qsizetype first, qsizetype end)
{
    QString line;
    for (qsizetype k = first; k < end; ++k) {
        if (k != first)
            line += pieces[k].glue;
        line += pieces[k].text;
    }
    return line;
}

} // namespace

bool isWrittenWithoutSpaces(char32_t c)
{
    if (c == 0)
        return false;
    // CJK punctuation and full-width forms belong to no script of their own.
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) || c == 0x30FC)
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return true;
    default:
        return false;
    }
}

bool startsWithDialogueDash(QStringView line)
{
    const QStringView rest = withoutLeadingTags(line).trimmed();
    return rest.startsWith(u'-') || rest.startsWith(u'\u2013');
}

bool startsAnotherSpeaker(QStringView line)
{
    if (startsWithDialogueDash(line))
        return true;
    const QStringView head = line.first(line.size() - withoutLeadingTags(line).size());
    for (const QString &tag : tagsOf(head)) {
        if (isVoiceTag(tag))
            return true;
    }
    return false;
}

QString joinCueLines(const QStringList &lines)
{
    QString joined;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!joined.isEmpty()) {
            const bool tight = isWrittenWithoutSpaces(lastCodePoint(withoutTrailingTags(joined)))
                && isWrittenWithoutSpaces(firstCodePoint(withoutLeadingTags(line)));
            if (!tight)
                joined += u' ';
        }
        joined += line;
    }
    return joined;
}

QStringList splitCueText(const QString &text, int lineCount)
{
    if (lineCount <= 1) {
        QString one = text;
        for (QChar &c : one) {
            if (c == u'\r' || c == u'\n')
                c = u' ';
        }
        return { lineCount == 1 ? one.simplified() : QString() };
    }

    // The engine kept the cue's lines apart: take them as they are.
    QStringList given = text.split(u'\n');
    for (QString &line : given) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
    }
    if (given.size() == lineCount
        && std::none_of(given.cbegin(), given.cend(), [](const QString &l) { return l.isEmpty(); }))
        return given;

    const QList<Piece> pieces = piecesOf(text);
    const qsizetype n = pieces.size();
    QStringList lines;
    if (n <= lineCount) {
        for (const Piece &piece : pieces)
            lines.append(piece.text);
        while (lines.size() < lineCount)
            lines.append(QString());
        return lines;
    }

    // The cut with the smallest sum of squared line lengths: for a fixed total
    // that is the most even one, and the longest line stays short.
    // reach[k]: the length of pieces [0, k) on one line; tags count nothing.
    QList<qsizetype> reach(n + 1, 0);
    for (qsizetype k = 0; k < n; ++k)
        reach[k + 1] = reach[k] + pieces[k].glue.size() + visibleLength(pieces[k].text);
    const auto lineLength = [&](qsizetype first, qsizetype end) -> qint64 {
        return reach[end] - reach[first] - pieces[first].glue.size();
    };
    // Line by line, best[k] is the least cost of the lines so far holding
    // the first k pieces, and cut[l][k] where line l then starts (the
    // earliest such place on a tie). A line's cost is the square of a
    // difference of two growing sums, so the place where the last line
    // starts never moves back as k grows: the middle k's place, found by
    // trying every candidate, bounds the search on both sides of it. Each
    // line thus costs pieces times their logarithm, not pieces squared.
    constexpr qint64 Unreached = std::numeric_limits<qint64>::max();
    QList<qint64> previous(n + 1, Unreached);
    QList<qint64> best(n + 1, Unreached);
    QList<QList<qsizetype>> cut(lineCount + 1, QList<qsizetype>(n + 1, -1));
    previous[0] = 0;
    for (int l = 1; l <= lineCount; ++l) {
        QList<qsizetype> &cutOfLine = cut[l];
        const auto place = [&](const auto &self, qsizetype kLow, qsizetype kHigh, qsizetype jLow,
                               qsizetype jHigh) -> void {
            if (kLow > kHigh)
                return;
            const qsizetype k = kLow + (kHigh - kLow) / 2;
            qint64 least = Unreached;
            qsizetype at = jLow;
            for (qsizetype j = jLow; j <= std::min(jHigh, k - 1); ++j) {
                const qint64 length = lineLength(j, k);
                const qint64 cost = previous[j] + length * length;
                if (cost < least) {
                    least = cost;
                    at = j;
                }
            }
            best[k] = least;
            cutOfLine[k] = at;
            self(self, kLow, k - 1, jLow, at);
            self(self, k + 1, kHigh, at, jHigh);
        };
        // Line l holds at least one piece and leaves one for each line below.
        const qsizetype lastEnd = n - (lineCount - l);
        place(place, l, lastEnd, l - 1, l == 1 ? 0 : lastEnd - 1);
        std::swap(previous, best);
        std::fill(best.begin(), best.end(), Unreached);
    }
    QList<qsizetype> ends(lineCount + 1, 0);
    ends[lineCount] = n;
    for (int l = lineCount; l > 0; --l)
        ends[l - 1] = cut[l][ends[l]];
    for (int l = 0; l < lineCount; ++l)
        lines.append(lineOf(pieces, ends[l], ends[l + 1]));
    return lines;
}
