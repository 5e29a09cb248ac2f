// A cue's text re-broken to fit a reading profile.
#include "subtitles/linebreaker.h"

#include "subtitles/cues.h"
#include "subtitles/substation.h"

#include <QChar>
#include <QFile>
#include <QHash>
#include <QList>

#include <limits>

// The word lists live in a static library; naming their resource here makes
// the linker keep it.
static void initLineBreakingResources()
{
    Q_INIT_RESOURCE(linebreaking);
}

namespace {

// A cut's cost, in tiers that never trade against each other: a line over
// the limit is worse than a line ending in an article, which is worse than
// two lines of one speaker of which the shorter is under half the longer,
// which is worse than a cut at no punctuation; the evenness of the lines
// decides last.
constexpr qint64 OverflowCost = 1'000'000'000'000; // for each half character over
constexpr qint64 NoBreakWordCost = 1'000'000'000;
constexpr qint64 UnevenCost = 1'000'000;
constexpr qint64 PlainBreakCost = 10'000;
constexpr qint64 ClauseBreakCost = 5'000;
constexpr qint64 Unreached = std::numeric_limits<qint64>::max() / 4;

using WordLists = QHash<QString, QSet<QString>>;

WordLists readWordLists()
{
    initLineBreakingResources();
    WordLists lists;
    QFile file(QStringLiteral(":/subtitles/linebreakwords.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return lists;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype colon = line.indexOf(u':');
        if (line.isEmpty() || line.startsWith(u'#') || colon <= 0)
            continue;
        QSet<QString> &words = lists[line.first(colon).trimmed()];
        const QStringList listed = line.sliced(colon + 1).split(u' ', Qt::SkipEmptyParts);
        for (const QString &word : listed)
            words.insert(word);
    }
    return lists;
}

char32_t codePointAt(QStringView text, qsizetype at, qsizetype *length)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    *length = 1;
    return text[at].unicode();
}

bool isSmallKana(char32_t c)
{
    static constexpr char16_t Small[]
        = u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ々ゝゞヽヾー";
    for (const char16_t s : Small) {
        if (s != 0 && c == s)
            return true;
    }
    return false;
}

// Punctuation that opens what follows: a line never ends with it.
bool opensText(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote || c == U'¿'
        || c == U'¡';
}

// Punctuation that closes what goes before (and small kana): a line never
// starts with it.
bool closesText(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Close:
    case QChar::Punctuation_FinalQuote:
        return true;
    case QChar::Punctuation_Other:
        return !opensText(c);
    default:
        return isSmallKana(c);
    }
}

bool isDash(char32_t c)
{
    return c == u'-' || c == U'\u2013' || c == U'\u2014';
}

bool endsSentence(char32_t c)
{
    switch (c) {
    case U'.':
    case U'!':
    case U'?':
    case U'\u2026': // …
    case U'\u3002': // 。
    case U'\uFF01': // ！
    case U'\uFF1F': // ？
    case U'\uFF0E': // ．
        return true;
    default:
        return false;
    }
}

bool endsClause(char32_t c)
{
    switch (c) {
    case U',':
    case U';':
    case U':':
    case U'\u2013':
    case U'\u2014':
    case U'\u3001': // 、
    case U'\uFF0C': // ，
    case U'\uFF1B': // ；
    case U'\uFF1A': // ：
        return true;
    default:
        return false;
    }
}

// Whether the line starts a speaker's own text: a dialogue dash, or a
// WebVTT voice (<v Anna>), after any markup.
bool startsOwnLine(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype end = markupEnd(line, i);
        if (end == i)
            break;
        const QStringView tag = line.sliced(i, end - i);
        if (tag.size() > 3 && tag[1] == u'v' && (tag[2] == u' ' || tag[2] == u'.'))
            return true;
        i = end;
    }
    qsizetype length = 1;
    return i < line.size() && isDash(codePointAt(line, i, &length));
}

// The visible text of text, markup and ASS hard spaces left out.
QString visibleText(QStringView text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype end = markupEnd(text, i);
        if (end != i) {
            i = end;
            continue;
        }
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'h') {
            out += u' ';
            i += 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// A part of the text that no cut divides: a word, or a character of text
// written without spaces, with the punctuation and markup that cling to it.
struct Atom
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype width = 0; // half characters
    qsizetype gapBefore = 0; // half characters of the blanks before it
    qint64 breakCost = 0; // of a cut after it
};

class BlockBreaker
{
public:
    BlockBreaker(const QString &text, const ReadingProfile &profile, const QSet<QString> &noBreakAfter)
        : m_text(text)
        , m_profile(profile)
        , m_limit(profile.halfWidthLimit())
    {
        makeAtoms(noBreakAfter);
        m_reach.resize(m_atoms.size() + 1);
        m_reach[0] = 0;
        for (qsizetype i = 0; i < m_atoms.size(); ++i)
            m_reach[i + 1] = m_reach[i] + m_atoms[i].gapBefore + m_atoms[i].width;
    }

    bool isEmpty() const { return m_atoms.isEmpty(); }

    // Greedy filling gives the fewest lines when a line may only run over
    // the limit by holding a single atom.
    int fewestLines() const
    {
        if (m_atoms.isEmpty())
            return 0;
        int lines = 1;
        qsizetype width = m_atoms[0].width;
        for (qsizetype i = 1; i < m_atoms.size(); ++i) {
            const qsizetype wider = width + m_atoms[i].gapBefore + m_atoms[i].width;
            if (wider <= m_limit) {
                width = wider;
            } else {
                ++lines;
                width = m_atoms[i].width;
            }
        }
        return lines;
    }

    QStringList lines(int count) const
    {
        const qsizetype n = m_atoms.size();
        QList<qsizetype> ends;
        if (count <= 1 || n <= 1) {
            ends = { n };
        } else if (count == 2) {
            qint64 least = Unreached;
            qsizetype at = 1;
            for (qsizetype b = 1; b < n; ++b) {
                const qsizetype upper = width(0, b);
                const qsizetype lower = width(b, n);
                const qint64 cost
                    = overflow(upper) + overflow(lower) + m_atoms[b - 1].breakCost + shapeCost(upper, lower);
                if (cost < least) {
                    least = cost;
                    at = b;
                }
            }
            ends = { at, n };
        } else {
            ends = evenEnds(count);
        }
        QStringList out;
        qsizetype first = 0;
        for (const qsizetype end : std::as_const(ends)) {
            out.append(m_text.sliced(m_atoms[first].start, m_atoms[end - 1].end - m_atoms[first].start));
            first = end;
        }
        return out;
    }

private:
    qsizetype width(qsizetype first, qsizetype end) const
    {
        return m_reach[end] - m_reach[first] - m_atoms[first].gapBefore;
    }

    qint64 overflow(qsizetype lineWidth) const
    {
        return lineWidth > m_limit ? (lineWidth - m_limit) * OverflowCost : 0;
    }

    // Equal lines are best; where they cannot be, the lower the longer.
    static qint64 shapeCost(qsizetype upper, qsizetype lower)
    {
        const qint64 difference = lower - upper;
        qint64 cost = difference >= 0 ? difference * difference : 2 * difference * difference;
        if (2 * std::min(upper, lower) < std::max(upper, lower))
            cost += UnevenCost;
        return cost;
    }

    // Three lines and more (a cue that cannot fit): each line near the mean.
    QList<qsizetype> evenEnds(int count) const
    {
        const qsizetype n = m_atoms.size();
        const qsizetype mean = width(0, n) / count;
        QList<qint64> previous(n + 1, Unreached);
        QList<qint64> best(n + 1, Unreached);
        QList<QList<qsizetype>> from(count + 1, QList<qsizetype>(n + 1, -1));
        previous[0] = 0;
        for (int line = 1; line <= count; ++line) {
            std::fill(best.begin(), best.end(), Unreached);
            for (qsizetype end = line; end <= n - (count - line); ++end) {
                // A line holds atoms up to the limit, or one atom.
                for (qsizetype first = end - 1; first >= line - 1; --first) {
                    const qsizetype lineWidth = width(first, end);
                    if (first < end - 1 && lineWidth > m_limit)
                        break;
                    if (previous[first] >= Unreached)
                        continue;
                    const qint64 off = lineWidth - mean;
                    const qint64 cost = previous[first] + overflow(lineWidth) + off * off
                        + (first > 0 ? m_atoms[first - 1].breakCost : 0);
                    if (cost < best[end]) {
                        best[end] = cost;
                        from[line][end] = first;
                    }
                }
            }
            std::swap(previous, best);
        }
        QList<qsizetype> ends(count);
        qsizetype end = n;
        for (int line = count; line >= 1; --line) {
            ends[line - 1] = end;
            end = from[line][end];
            if (end < 0)
                return { n }; // cannot happen: greedy filling found such lines
        }
        return ends;
    }

    struct Piece
    {
        qsizetype start;
        qsizetype end;
        qsizetype gapBefore;
    };

    QList<Piece> pieces() const
    {
        QList<Piece> out;
        const QString &text = m_text;
        const qsizetype n = text.size();
        qsizetype i = 0;
        qsizetype gapStart = 0;
        while (i < n) {
            if (text[i].isSpace() && markupEnd(text, i) == i) {
                ++i;
                continue;
            }
            const qsizetype gap
                = out.isEmpty() ? 0 : m_profile.halfWidthOf(QStringView(text).sliced(gapStart, i - gapStart));
            // One word up to the next blank outside markup, cut between two
            // characters where either is written without spaces.
            qsizetype pieceStart = i;
            qsizetype pieceGap = gap;
            char32_t before = 0; // the last character seen, while nothing but characters came since
            bool glued = false; // an ASS hard space holds its neighbours together
            while (i < n) {
                const qsizetype markup = markupEnd(text, i);
                if (markup != i) {
                    i = markup;
                    before = 0;
                    continue;
                }
                if (text[i].isSpace())
                    break;
                if (text[i] == u'\\' && i + 1 < n && text[i + 1] == u'h') {
                    i += 2;
                    before = 0;
                    glued = true;
                    continue;
                }
                qsizetype length = 1;
                const char32_t c = codePointAt(text, i, &length);
                if (before != 0 && !glued && !isZeroWidthCharacter(c)
                    && (isWrittenWithoutSpaces(before) || isWrittenWithoutSpaces(c)) && !closesText(c)
                    && !opensText(before)) {
                    out.append({ pieceStart, i, pieceGap });
                    pieceStart = i;
                    pieceGap = 0;
                }
                glued = false;
                if (!isZeroWidthCharacter(c))
                    before = c;
                i += length;
            }
            out.append({ pieceStart, i, pieceGap });
            gapStart = i;
        }
        return out;
    }

    void makeAtoms(const QSet<QString> &noBreakAfter)
    {
        bool joinNext = false;
        const QList<Piece> all = pieces();
        for (qsizetype k = 0; k < all.size(); ++k) {
            const Piece &piece = all[k];
            const QStringView pieceText = QStringView(m_text).sliced(piece.start, piece.end - piece.start);
            const qsizetype pieceWidth = m_profile.halfWidthOf(pieceText);
            const QString visible = visibleText(pieceText).trimmed();
            const bool hasWords
                = std::any_of(visible.cbegin(), visible.cend(), [](QChar c) { return c.isLetterOrNumber(); });
            qsizetype length = 1;
            const char32_t first = visible.isEmpty() ? 0 : codePointAt(visible, 0, &length);
            const bool opening
                = !visible.isEmpty() && !hasWords && (opensText(first) || (k == 0 && isDash(first)));
            // Punctuation standing alone (French " ?", "»", "...") stays with
            // the word before it.
            const bool clingsBack = !visible.isEmpty() && !hasWords && !opening;
            if (m_atoms.isEmpty() || (!joinNext && !clingsBack)) {
                m_atoms.append({ piece.start, piece.end, pieceWidth, piece.gapBefore, 0 });
            } else {
                Atom &last = m_atoms.last();
                last.end = piece.end;
                last.width += piece.gapBefore + pieceWidth;
            }
            // Markup alone goes with what follows it.
            joinNext = visible.isEmpty() || opening;
        }
        for (Atom &atom : m_atoms)
            atom.breakCost = breakCostAfter(atom, noBreakAfter);
    }

    qint64 breakCostAfter(const Atom &atom, const QSet<QString> &noBreakAfter) const
    {
        const QString visible = visibleText(QStringView(m_text).sliced(atom.start, atom.end - atom.start));
        // The last character that says something: closing quotes and
        // brackets after a full stop leave it a full stop.
        qsizetype at = visible.size();
        char32_t last = 0;
        while (at > 0) {
            qsizetype length = 1;
            const qsizetype start
                = (at >= 2 && visible[at - 1].isLowSurrogate() && visible[at - 2].isHighSurrogate()) ? at - 2
                                                                                                     : at - 1;
            last = codePointAt(visible, start, &length);
            at = start;
            const QChar::Category category = QChar::category(last);
            if (category != QChar::Punctuation_Close && category != QChar::Punctuation_FinalQuote
                && last != U'"' && last != U'\'' && !isZeroWidthCharacter(last))
                break;
        }
        if (endsSentence(last))
            return 0;
        if (endsClause(last))
            return ClauseBreakCost;
        qint64 cost = PlainBreakCost;
        if (!noBreakAfter.isEmpty() && QChar::isLetter(last)) {
            qsizetype wordStart = visible.size();
            while (wordStart > 0 && !visible[wordStart - 1].isSpace())
                --wordStart;
            QString word = visible.sliced(wordStart).toLower();
            while (!word.isEmpty() && !word.front().isLetter())
                word.remove(0, 1);
            if (noBreakAfter.contains(word))
                cost += NoBreakWordCost;
        }
        return cost;
    }

    const QString &m_text;
    const ReadingProfile &m_profile;
    qsizetype m_limit;
    QList<Atom> m_atoms;
    QList<qsizetype>
        m_reach; // m_reach[k]: the width of atoms [0, k) on one line, with the blanks before each
};

} // namespace

const QSet<QString> &noBreakAfterWords(const QString &language)
{
    static const WordLists lists = readWordLists();
    static const QSet<QString> none;
    const auto found = lists.constFind(language);
    return found == lists.cend() ? none : *found;
}

LineBreaker::LineBreaker(const ReadingProfile &profile, const QString &languageCode)
    : m_profile(profile)
    , m_noBreakAfter(&noBreakAfterWords(readingLanguage(languageCode)))
{
    m_profile.lineLength = std::max(1, m_profile.lineLength);
    m_profile.lines = std::max(1, m_profile.lines);
}

CueFit LineBreaker::fit(const QStringList &lines) const
{
    if (lines.isEmpty())
        return { lines, CueFitOutcome::AlreadyFits };
    const qsizetype limit = m_profile.halfWidthLimit();

    // Each speaker's lines, and whether the lines fit as they stand.
    QList<QStringList> speakers;
    bool linesFit = lines.size() <= m_profile.lines;
    qsizetype characters = 0;
    for (const QString &line : lines) {
        if (speakers.isEmpty() || startsOwnLine(line))
            speakers.append(QStringList());
        speakers.last().append(line);
        linesFit = linesFit && m_profile.halfWidthOf(line) <= limit;
        characters += line.size();
    }
    const bool cueLike = lines.size() <= MaxCueLines && characters <= MaxCueCharacters;
    if (linesFit || !cueLike) {
        // Lines that fit stay as they are, unless a speaker's would fit in fewer.
        bool fewer = false;
        for (qsizetype s = 0; cueLike && !fewer && s < speakers.size(); ++s) {
            const QStringList &own = speakers[s];
            if (own.size() < 2)
                continue;
            // Without the blanks between them: never more than the joined text.
            qsizetype total = 0;
            for (const QString &line : own)
                total += m_profile.halfWidthOf(line);
            if (total > limit * (own.size() - 1))
                continue;
            const QString joined = joinCueLines(own);
            fewer = BlockBreaker(joined, m_profile, *m_noBreakAfter).fewestLines() < own.size();
        }
        if (!fewer)
            return { lines, linesFit ? CueFitOutcome::AlreadyFits : CueFitOutcome::DoesNotFit };
    }

    CueFit fitted;
    bool fits = true;
    for (const QStringList &own : std::as_const(speakers)) {
        const QString joined = joinCueLines(own);
        const BlockBreaker breaker(joined, m_profile, *m_noBreakAfter);
        if (breaker.isEmpty())
            continue;
        const QStringList broken = breaker.lines(breaker.fewestLines());
        for (const QString &line : broken)
            fits = fits && m_profile.halfWidthOf(line) <= limit;
        fitted.lines += broken;
    }
    if (fitted.lines.isEmpty())
        return { lines, CueFitOutcome::AlreadyFits };
    fitted.outcome = fits && fitted.lines.size() <= m_profile.lines ? CueFitOutcome::Refitted
                                                                    : CueFitOutcome::DoesNotFit;
    return fitted;
}

LineBreaker::ScriptFit LineBreaker::fitScriptText(const QString &text) const
{
    const QList<ScriptPiece> pieces = scriptPieces(text);
    QStringList lines;
    for (const ScriptPiece &piece : pieces) {
        if (piece.drawing)
            return { text, CueFitOutcome::AlreadyFits };
        lines.append(piece.text);
    }
    CueFit fitted = fit(lines);
    if (fitted.outcome == CueFitOutcome::AlreadyFits
        || (fitted.outcome == CueFitOutcome::DoesNotFit && fitted.lines == lines))
        return { text, fitted.outcome };
    return { fitted.lines.join(QStringLiteral("\\N")), fitted.outcome };
}
