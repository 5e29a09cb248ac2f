// SubStation Alpha scripts (.ass, .ssa): which part of which line is text to
// translate, and the pieces that text is cut into.
#include "subtitles/substation.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Layer (or Marked in SSA), Start, End, Style, Name, MarginL, MarginR,
// MarginV, Effect, Text: both versions put Text tenth.
constexpr qsizetype DefaultTextField = 9;
constexpr qsizetype DefaultStyleField = 3;
constexpr qsizetype DefaultEffectField = 8;

QStringView sectionName(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.size() < 2 || trimmed.front() != u'[' || trimmed.back() != u']')
        return {};
    return trimmed.sliced(1, trimmed.size() - 2).trimmed();
}

bool isSectionHeader(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed.size() >= 2 && trimmed.front() == u'[' && trimmed.back() == u']';
}

// The value of a "Key: value" line whose key is key (as players compare it,
// letter case and all), or nothing.
std::optional<QStringView> valueOf(QStringView line, QStringView key)
{
    const QStringView rest = line.trimmed();
    if (!rest.startsWith(key) || rest.size() == key.size() || rest[key.size()] != u':')
        return std::nullopt;
    return rest.sliced(key.size() + 1);
}

// Which field of a Format line is name, counting from 0; -1 when none is.
qsizetype fieldIndexOf(QStringView fields, QStringView name)
{
    qsizetype index = 0;
    for (const QStringView field : fields.split(u',')) {
        if (field.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return index;
        ++index;
    }
    return -1;
}

// Field index of the fields before a Text (each followed by its comma),
// trimmed; empty when there are not that many.
QStringView fieldBefore(QStringView fields, qsizetype index)
{
    if (index < 0)
        return {};
    qsizetype start = 0;
    for (qsizetype i = 0; i < index; ++i) {
        start = fields.indexOf(u',', start);
        if (start < 0)
            return {};
        ++start;
    }
    const qsizetype end = fields.indexOf(u',', start);
    return end < 0 ? QStringView() : fields.sliced(start, end - start).trimmed();
}

// Where a Dialogue line's Text starts: after the comma that ends the field
// before it. -1 when the line has too few fields.
qsizetype textStart(QStringView line, qsizetype valueStart, qsizetype textField)
{
    qsizetype pos = valueStart;
    for (qsizetype commas = 0; commas < textField; ++commas) {
        pos = line.indexOf(u',', pos);
        if (pos < 0)
            return -1;
        ++pos;
    }
    return pos;
}

// The end of the override block that opens at start, just after its "}";
// -1 when the brace is never closed, and so is text.
qsizetype blockEnd(QStringView text, qsizetype start)
{
    const qsizetype close = text.indexOf(u'}', start + 1);
    return close < 0 ? -1 : close + 1;
}

// Whether a block leaves drawing mode on, off, or as it was.
std::optional<bool> drawingAfter(QStringView block)
{
    // \p followed by a number (\p1, \p0); \pos and \pbo are other tags.
    static const QRegularExpression drawingTag(QStringLiteral(R"(\\p\s*(\d+))"));
    std::optional<bool> on;
    auto it = drawingTag.globalMatch(block);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QStringView digits = m.capturedView(1);
        on = std::any_of(digits.cbegin(), digits.cend(), [](QChar d) { return d != u'0'; });
    }
    return on;
}

bool isDash(QChar c)
{
    return c == u'-' || c == u'\u2013';
}

bool isHardSpaceAt(QStringView text, qsizetype pos)
{
    return pos + 1 < text.size() && text[pos] == u'\\' && text[pos + 1] == u'h';
}

} // namespace

bool isSubStationScript(const QStringList &lines)
{
    static const std::array<QStringView, 2> anywhere { u"Script Info", u"Events" };
    static const std::array<QStringView, 2> first { u"V4+ Styles", u"V4 Styles" };
    bool atFirst = true;
    for (const QString &line : lines) {
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        // A timing line first: a SubRip or WebVTT file, whatever its text says.
        if (trimmed.contains(u"-->"))
            return false;
        const QStringView name = sectionName(trimmed);
        const auto named = [&](QStringView header) { return name.compare(header, Qt::CaseInsensitive) == 0; };
        if (std::any_of(anywhere.cbegin(), anywhere.cend(), named))
            return true;
        if (atFirst && std::any_of(first.cbegin(), first.cend(), named))
            return true;
        atFirst = false;
    }
    return false;
}

QList<LinePair> scriptRows(const QStringList &lines)
{
    QList<LinePair> rows;
    rows.reserve(lines.size());
    bool inEvents = false;
    qsizetype textField = DefaultTextField;
    qsizetype styleField = DefaultStyleField;
    qsizetype effectField = DefaultEffectField;
    for (const QString &line : lines) {
        LinePair row { line, QString(), QString(), RowFormat::KeptLine };
        if (isSectionHeader(line)) {
            inEvents = sectionName(line).compare(u"Events", Qt::CaseInsensitive) == 0;
            textField = DefaultTextField;
            styleField = DefaultStyleField;
            effectField = DefaultEffectField;
        } else if (inEvents) {
            if (const auto format = valueOf(line, u"Format")) {
                textField = fieldIndexOf(*format, u"Text");
                styleField = fieldIndexOf(*format, u"Style");
                effectField = fieldIndexOf(*format, u"Effect");
            } else if (textField >= 0 && valueOf(line, u"Dialogue")) {
                const qsizetype colon = line.indexOf(u':');
                const qsizetype start = textStart(line, colon + 1, textField);
                const QStringView fields
                    = QStringView(line).sliced(colon + 1, std::max(start - colon - 1, qsizetype(0)));
                // A karaoke template's output (Effect fx) is made anew from
                // its template each time the script is run: never text.
                if (start >= 0 && fieldBefore(fields, effectField).compare(u"fx", Qt::CaseInsensitive) != 0) {
                    row.fieldsBefore = line.first(start);
                    row.from = line.sliced(start);
                    row.format = RowFormat::ScriptText;
                    row.style = fieldBefore(fields, styleField).toString();
                }
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

QList<ScriptPiece> scriptPieces(QStringView text)
{
    QList<ScriptPiece> pieces;
    ScriptPiece piece;
    bool drawing = false;
    qsizetype pieceStart = 0;
    qsizetype pos = 0;
    // A drawing is a piece of its own: the text before it and after it is
    // written text, sent as any other.
    const auto cutAt = [&](qsizetype at) {
        piece.text = text.sliced(pieceStart, at - pieceStart).toString();
        pieces.append(std::move(piece));
        piece = ScriptPiece();
        pieceStart = at;
    };
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (c == u'{') {
            const qsizetype end = blockEnd(text, pos);
            if (end > 0) {
                const std::optional<bool> on = drawingAfter(text.sliced(pos, end - pos));
                if (on && *on && !drawing && scriptTextIsVisible(text.sliced(pieceStart, pos - pieceStart)))
                    cutAt(pos);
                if (on)
                    drawing = *on;
                pos = end;
                if (!drawing && piece.drawing && pos < text.size())
                    cutAt(pos);
                continue;
            }
        }
        if (c == u'\\' && pos + 1 < text.size() && (text[pos + 1] == u'N' || text[pos + 1] == u'n')) {
            piece.text = text.sliced(pieceStart, pos - pieceStart).toString();
            piece.separator = text.sliced(pos, 2).toString();
            pieces.append(std::move(piece));
            piece = ScriptPiece();
            pos += 2;
            pieceStart = pos;
            continue;
        }
        if (drawing && !c.isSpace())
            piece.drawing = true;
        ++pos;
    }
    piece.text = text.sliced(pieceStart).toString();
    pieces.append(std::move(piece));
    return pieces;
}

FramedText takeScriptFrame(const QString &piece)
{
    const QStringView text(piece);
    qsizetype head = 0;
    bool dashTaken = false;
    for (;;) {
        while (head < text.size() && text[head].isSpace())
            ++head;
        if (head < text.size() && text[head] == u'{') {
            if (const qsizetype end = blockEnd(text, head); end > 0) {
                head = end;
                continue;
            }
        }
        if (!dashTaken && head < text.size() && isDash(text[head])) {
            dashTaken = true;
            ++head;
            continue;
        }
        break;
    }
    qsizetype tail = text.size();
    for (;;) {
        while (tail > head && text[tail - 1].isSpace())
            --tail;
        if (tail > head && text[tail - 1] == u'}') {
            const qsizetype open = text.lastIndexOf(u'{', tail - 1);
            if (open >= head && blockEnd(text, open) == tail) {
                tail = open;
                continue;
            }
        }
        break;
    }
    if (head >= tail)
        return { {}, piece };
    return { { piece.first(head), piece.sliced(tail) }, piece.sliced(head, tail - head) };
}

bool scriptTextIsVisible(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text[pos] == u'{') {
            if (const qsizetype end = blockEnd(text, pos); end > 0) {
                pos = end;
                continue;
            }
        }
        if (isHardSpaceAt(text, pos)) {
            pos += 2;
            continue;
        }
        if (text[pos].unicode() > 0x20 && !text[pos].isSpace())
            return true;
        ++pos;
    }
    return false;
}

namespace {

constexpr QStringView SourceStyleName = u"Source";

// The style the source events are shown in: the script's first style,
// named Source, three quarters of its size and at the top centre (8 in
// ASS's numbering, 6 in SSA's).
QString sourceStyleLine(QStringView format, QStringView firstStyle, bool legacy)
{
    QStringList values;
    for (const QStringView value : firstStyle.split(u','))
        values.append(value.trimmed().toString());
    const auto set = [&](QStringView field, const QString &value) {
        const qsizetype index = fieldIndexOf(format, field);
        if (index >= 0 && index < values.size())
            values[index] = value;
    };
    set(u"Name", SourceStyleName.toString());
    const qsizetype sizeField = fieldIndexOf(format, u"Fontsize");
    if (sizeField >= 0 && sizeField < values.size()) {
        bool isNumber = false;
        const double size = values[sizeField].toDouble(&isNumber);
        if (isNumber && size > 0)
            values[sizeField] = QString::number(std::max(1, qRound(size * 0.75)));
    }
    set(u"Alignment", legacy ? QStringLiteral("6") : QStringLiteral("8"));
    return QStringLiteral("Style: ") + values.join(u',');
}

// fieldsBefore (a Dialogue line up to its Text) with its Style field set to
// style.
QString withStyleField(const QString &fieldsBefore, qsizetype styleField, QStringView style)
{
    const qsizetype colon = fieldsBefore.indexOf(u':');
    if (colon < 0 || styleField < 0)
        return fieldsBefore;
    qsizetype start = colon + 1;
    for (qsizetype i = 0; i < styleField; ++i) {
        start = fieldsBefore.indexOf(u',', start);
        if (start < 0)
            return fieldsBefore;
        ++start;
    }
    const qsizetype end = fieldsBefore.indexOf(u',', start);
    if (end < 0)
        return fieldsBefore;
    return fieldsBefore.first(start) + style.toString() + fieldsBefore.sliced(end);
}

} // namespace

QStringList scriptWithSourceEvents(const QList<LinePair> &rows, const QStringList &saved)
{
    if (rows.size() != saved.size())
        return saved;
    // The default Format lines of both versions, until the script gives its own.
    static const QString assStyleFormat = QStringLiteral(
        "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding");
    static const QString ssaStyleFormat = QStringLiteral(
        "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding");
    bool hasSourceStyle = false;
    for (const LinePair &row : rows) {
        if (const auto style = valueOf(row.from, u"Style"))
            hasSourceStyle = hasSourceStyle || fieldBefore(style->toString() + u',', 0) == SourceStyleName;
    }

    QStringList lines;
    lines.reserve(saved.size() * 2);
    enum class Section { Other, Styles, Events } section = Section::Other;
    bool legacy = false;
    QString styleFormat;
    QString firstStyle;
    qsizetype styleField = DefaultStyleField;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const LinePair &row = rows[i];
        lines.append(saved[i]);
        if (isSectionHeader(row.from)) {
            const QStringView name = sectionName(row.from);
            legacy = name.compare(u"V4 Styles", Qt::CaseInsensitive) == 0;
            section = legacy || name.compare(u"V4+ Styles", Qt::CaseInsensitive) == 0 ? Section::Styles
                : name.compare(u"Events", Qt::CaseInsensitive) == 0                   ? Section::Events
                                                                                      : Section::Other;
            styleFormat = legacy ? ssaStyleFormat : assStyleFormat;
            styleField = DefaultStyleField;
            continue;
        }
        if (section == Section::Styles) {
            if (const auto format = valueOf(row.from, u"Format")) {
                styleFormat = format->toString();
            } else if (const auto style = valueOf(row.from, u"Style")) {
                if (firstStyle.isEmpty())
                    firstStyle = style->toString();
                const bool lastStyle = i + 1 == rows.size() || !valueOf(rows[i + 1].from, u"Style");
                if (lastStyle && !hasSourceStyle) {
                    lines.append(sourceStyleLine(styleFormat, firstStyle, legacy));
                    hasSourceStyle = true;
                }
            }
        } else if (section == Section::Events) {
            if (const auto format = valueOf(row.from, u"Format"))
                styleField = fieldIndexOf(*format, u"Style");
        }
        if (row.format != RowFormat::ScriptText || !scriptTextIsVisible(row.from))
            continue;
        const QList<ScriptPiece> pieces = scriptPieces(row.from);
        if (std::any_of(pieces.cbegin(), pieces.cend(), [](const ScriptPiece &p) { return p.drawing; }))
            continue;
        lines.append(withStyleField(row.fieldsBefore, styleField, SourceStyleName) + row.from);
    }
    return lines;
}
