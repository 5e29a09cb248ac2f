// Formatting tags of subtitle lines kept out of the engine's way and put
// back afterwards.
#include "subtitles/tags.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

namespace {

// What the service leaves as it is, word for word.
const QString NoTranslateOpen = QStringLiteral("<span class=\"notranslate\">");
const QString NoTranslateClose = QStringLiteral("</span>");

const QRegularExpression &tagPattern()
{
    static const QRegularExpression pattern(
        // Any block in braces: a player hides a note for the editor
        // ({TLC: ...}) as it hides an override block.
        QStringLiteral(R"(<\s*/?\s*[ibus]\s*>|<\s*font\b[^<>]*>|<\s*/\s*font\s*>|\{[^{}]*\})"
                       // WebVTT's: classes, voices, languages, ruby, timestamps.
                       R"(|</?[ibu]\.[^<>\s]*>|</?(?:c|v|lang|ruby|rt)(?:[.\s][^<>]*)?>)"
                       R"(|<(?:\d+:)?\d{2}:\d{2}\.\d{3}>)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

struct TagSpan
{
    qsizetype start;
    qsizetype end;
};

QList<TagSpan> tagSpans(QStringView text)
{
    QList<TagSpan> spans;
    auto it = tagPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        spans.append({ m.capturedStart(), m.capturedEnd() });
    }
    return spans;
}

bool isDash(QChar c)
{
    return c == u'-' || c == u'\u2013';
}

// Where the leading tags end (and, with dash, a dialogue dash among them).
qsizetype headEnd(QStringView line, const QList<TagSpan> &spans, bool dash)
{
    qsizetype pos = 0;
    qsizetype span = 0;
    bool dashTaken = !dash;
    for (;;) {
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        while (span < spans.size() && spans[span].start < pos)
            ++span;
        if (span < spans.size() && spans[span].start == pos) {
            pos = spans[span].end;
            continue;
        }
        if (!dashTaken && pos < line.size() && isDash(line[pos])) {
            dashTaken = true;
            ++pos;
            continue;
        }
        return pos;
    }
}

qsizetype tailStart(QStringView line, const QList<TagSpan> &spans, qsizetype floor)
{
    qsizetype pos = line.size();
    qsizetype span = spans.size() - 1;
    for (;;) {
        while (pos > floor && line[pos - 1].isSpace())
            --pos;
        while (span >= 0 && spans[span].end > pos)
            --span;
        if (span >= 0 && spans[span].end == pos && spans[span].start >= floor) {
            pos = spans[span].start;
            continue;
        }
        return pos;
    }
}

bool isClosing(QStringView tag)
{
    return tag.startsWith(u'<') && tag.sliced(1).trimmed().startsWith(u'/');
}

// Marks the brackets of text's own pairs open...close that a player would
// hide as a tag, with the words between them: from an opening bracket to the
// next closing one, over the tags kept (which are the source's own and hide
// nothing of the answer). A pair written the same way in the source's text
// was hidden there too and stays.
void markHidingPairs(const QString &text, const QList<bool> &inTag, QStringView sourceText, QChar open,
    QChar close, QList<bool> &dropped)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (inTag[pos] || dropped[pos] || text[pos] != open) {
            ++pos;
            continue;
        }
        qsizetype end = pos + 1;
        while (end < text.size() && (inTag[end] || dropped[end] || text[end] != close))
            ++end;
        if (end == text.size())
            return; // a lone bracket hides nothing
        QString seen;
        for (qsizetype i = pos; i <= end; ++i) {
            if (!inTag[i] && !dropped[i])
                seen += text[i];
        }
        if (!sourceText.contains(seen)) {
            for (qsizetype i = pos; i <= end; ++i) {
                if (!inTag[i] && (text[i] == open || text[i] == close))
                    dropped[i] = true;
            }
        }
        pos = end + 1;
    }
}

// Whether a and b hold the same tags, as often each, in any order.
bool sameTags(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    QHash<QString, int> count;
    for (const QString &tag : a)
        ++count[tag];
    for (const QString &tag : b) {
        if (--count[tag] < 0)
            return false;
    }
    return true;
}

} // namespace

bool isVoiceTag(QStringView tag)
{
    return tag.size() > 3 && tag.startsWith(u"<v") && (tag[2] == u'.' || tag[2].isSpace());
}

QStringView withoutLeadingTags(QStringView line)
{
    return line.sliced(headEnd(line, tagSpans(line), false));
}

QStringView withoutTrailingTags(QStringView line)
{
    return line.first(tailStart(line, tagSpans(line), 0));
}

FramedText takeOuterTags(const QString &line)
{
    const QList<TagSpan> spans = tagSpans(line);
    const qsizetype head = headEnd(line, spans, true);
    const qsizetype tail = tailStart(line, spans, head);
    if (head >= tail) // nothing but tags: nothing to translate apart from them
        return { {}, line };
    return { { line.first(head), line.sliced(tail) }, line.sliced(head, tail - head) };
}

QStringList tagsOf(QStringView text)
{
    QStringList tags;
    for (const TagSpan &span : tagSpans(text))
        tags.append(text.sliced(span.start, span.end - span.start).toString());
    return tags;
}

QList<std::pair<qsizetype, qsizetype>> tagRanges(QStringView text)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (const TagSpan &span : tagSpans(text))
        ranges.append({ span.start, span.end });
    return ranges;
}

bool hasTags(QStringView text)
{
    return tagPattern().match(text).hasMatch();
}

QString withoutTags(QStringView text)
{
    QString out;
    qsizetype pos = 0;
    for (const TagSpan &span : tagSpans(text)) {
        out += text.sliced(pos, span.start - pos);
        pos = span.end;
    }
    out += text.sliced(pos);
    return out;
}

qsizetype visibleLength(QStringView text)
{
    qsizetype length = text.size();
    for (const TagSpan &span : tagSpans(text))
        length -= span.end - span.start;
    return length;
}

QString repairTags(const QString &answer, const QString &source)
{
    const QStringList wanted = tagsOf(source);
    QHash<QString, int> left;
    for (const QString &tag : wanted)
        ++left[tag];

    // Keep the answer's tags the source has (as often as it has them).
    QString kept;
    QList<bool> inTag;
    bool changed = false;
    qsizetype pos = 0;
    const auto keepText = [&](QStringView text) {
        kept += text;
        inTag.insert(inTag.size(), text.size(), false);
    };
    for (const TagSpan &span : tagSpans(answer)) {
        keepText(QStringView(answer).sliced(pos, span.start - pos));
        const QString tag = answer.sliced(span.start, span.end - span.start);
        auto it = left.find(tag);
        if (it != left.end() && it.value() > 0) {
            --it.value();
            kept += tag;
            inTag.insert(inTag.size(), tag.size(), true);
        } else if (tag.startsWith(u'{')) {
            // Words in braces the source does not have: a block whose words
            // the engine translated, or brackets of its own.
            keepText(tag);
        } else {
            changed = true;
        }
        pos = span.end;
    }
    keepText(QStringView(answer).sliced(pos));

    // A note the engine translated ({TLC: ...} in another language) goes
    // back as the source wrote it, where the engine put it: when the answer
    // holds as many pairs of braces of its own as the source's notes that
    // are missing, they take their places in order. Otherwise the pairs'
    // words stay and the notes come back at the start.
    QStringList missingNotes;
    {
        QHash<QString, int> stillLeft = left;
        for (const QString &tag : wanted) {
            if (tag.startsWith(u'{') && !tag.contains(u'\\') && stillLeft.value(tag) > 0) {
                --stillLeft[tag];
                missingNotes.append(tag);
            }
        }
    }
    QList<std::pair<qsizetype, qsizetype>> bracePairs; // [open, close] of the answer's own
    for (qsizetype i = 0; i < kept.size() && !missingNotes.isEmpty(); ++i) {
        if (inTag[i] || kept[i] != u'{')
            continue;
        qsizetype close = i + 1;
        while (close < kept.size() && !inTag[close] && kept[close] != u'{' && kept[close] != u'}')
            ++close;
        if (close < kept.size() && !inTag[close] && kept[close] == u'}') {
            bracePairs.append({ i, close });
            i = close;
        }
    }
    if (!missingNotes.isEmpty() && bracePairs.size() == missingNotes.size()) {
        for (qsizetype n = bracePairs.size() - 1; n >= 0; --n) {
            const auto [open, close] = bracePairs[n];
            const QString &note = missingNotes[n];
            --left[note];
            kept.replace(open, close - open + 1, note);
            inTag.remove(open, close - open + 1);
            inTag.insert(open, note.size(), true);
        }
        changed = true;
    }

    // An engine that mistook a tag for text answers with what is left of it:
    // brackets of its own around words, which a player would hide. The
    // brackets go, the words stay.
    const QString sourceText = withoutTags(source);
    // Brackets dropped from one kind of pair can change what a pair of the
    // other kind holds, so both are looked at again until nothing more goes.
    QList<bool> dropped(kept.size(), false);
    for (qsizetype count = 0;;) {
        markHidingPairs(kept, inTag, sourceText, u'<', u'>', dropped);
        markHidingPairs(kept, inTag, sourceText, u'{', u'}', dropped);
        const qsizetype now = dropped.count(true);
        if (now == count)
            break;
        count = now;
    }
    if (dropped.contains(true)) {
        changed = true;
        QString text;
        QList<bool> textInTag;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (!dropped[i]) {
                text += kept[i];
                textInTag.append(inTag[i]);
            }
        }
        kept = text;
        inTag = textInTag;
    }

    QString before;
    QString after;
    for (const QString &tag : wanted) {
        auto it = left.find(tag);
        if (it.value() <= 0)
            continue;
        --it.value();
        changed = true;
        if (isClosing(tag))
            after += tag;
        else
            before += tag;
    }
    if (!changed)
        return answer;
    QString repaired = before + kept + after;
    // Brackets left in the text can meet a kept tag, or each other once
    // others went, and read as a tag the source never had. Then every bracket
    // of the text goes: a lost "<" reads better than a hidden word.
    if (!sameTags(tagsOf(repaired), wanted)) {
        QString text;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const QChar c = kept[i];
            if (inTag[i] || (c != u'<' && c != u'>' && c != u'{' && c != u'}'))
                text += c;
        }
        repaired = before + text + after;
    }
    return repaired;
}

QString escapeMarkupText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    const auto escaped = [&out](QStringView plain) {
        for (const QChar c : plain) {
            if (c == u'&')
                out += QStringLiteral("&amp;");
            else if (c == u'<')
                out += QStringLiteral("&lt;");
            else if (c == u'>')
                out += QStringLiteral("&gt;");
            else
                out += c;
        }
    };
    qsizetype pos = 0;
    for (const TagSpan &span : tagSpans(text)) {
        escaped(QStringView(text).sliced(pos, span.start - pos));
        const QStringView tag = QStringView(text).sliced(span.start, span.end - span.start);
        if (tag.startsWith(u'{')) {
            // An override block is no markup to the service: it would
            // translate {\pos(10,20)} or read the & of {\c&H00FFFF&}.
            out += NoTranslateOpen;
            escaped(tag);
            out += NoTranslateClose;
        } else {
            out += tag;
        }
        pos = span.end;
    }
    escaped(QStringView(text).sliced(pos));
    return out;
}

QString unescapeMarkupText(const QString &markup)
{
    // Any <span> in the answer is one of ours: a < of the text went as &lt;.
    // The service may write the attribute its own way.
    static const QRegularExpression wrapper(
        QStringLiteral(R"(<\s*/?\s*span\b[^<>]*>)"), QRegularExpression::CaseInsensitiveOption);
    QString text = markup;
    if (text.contains(u'<'))
        text.remove(wrapper);
    if (!text.contains(u'&'))
        return text;
    static const QRegularExpression entity(
        QStringLiteral("&(amp|lt|gt|quot|apos|#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6});"));
    QString out;
    qsizetype pos = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(pos, m.capturedStart() - pos);
        const QString name = m.captured(1);
        if (name == u"amp")
            out += u'&';
        else if (name == u"lt")
            out += u'<';
        else if (name == u"gt")
            out += u'>';
        else if (name == u"quot")
            out += u'"';
        else if (name == u"apos")
            out += u'\'';
        else {
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            bool ok = false;
            const uint code = hex ? name.sliced(2).toUInt(&ok, 16) : name.sliced(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
            } else {
                out += m.captured(0);
            }
        }
        pos = m.capturedEnd();
    }
    out += QStringView(text).sliced(pos);
    return out;
}
