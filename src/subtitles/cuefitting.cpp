// The cues of a line list as Save writes them.
#include "subtitles/cuefitting.h"

#include "subtitles/rowtexts.h"
#include "subtitles/substation.h"
#include "subtitles/subtitlefile.h"

#include <QLocale>

namespace {

// "01:02:03,456", "02:03.456" (WebVTT without hours) or "1:02:03.45"
// (SubStation's hundredths) in milliseconds; -1 when it is none.
qint64 parseTime(QStringView text)
{
    // Parsing scans from the end for '.' or ',' and stops at the last colon, so only a separator
    // after the last colon counts as a fraction. Example: for "01:02:03,456" the whole part
    // "01:02:03" gives 1·3600+2·60+3 = 3723 seconds, and the result is 3723456.
    text = text.trimmed();
    qsizetype fraction = -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == u'.' || text[i] == u',') {
            fraction = i;
            break;
        }
        if (text[i] == u':')
            break;
    }
    const QStringView whole = fraction < 0 ? text : text.first(fraction);
    const QList<QStringView> parts = whole.split(u':');
    // Two or three colon-separated parts are accepted. Minutes and seconds are not capped at 59,
    // so "00:75:00" gives 4500000.
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    qint64 seconds = 0;
    for (const QStringView part : parts) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        // Each part must begin with a digit, which rejects signs and inner spaces that toLongLong
        // might accept.
        if (!ok || value < 0 || part.isEmpty() || !part.front().isDigit())
            return -1;
        seconds = seconds * 60 + value;
    }
    qint64 milliseconds = 0;
    if (fraction >= 0) {
        const QStringView digits = text.sliced(fraction + 1);
        // One to three fraction digits are allowed, so "1.2345" is not a time.
        if (digits.isEmpty() || digits.size() > 3)
            return -1;
        bool ok = false;
        milliseconds = digits.toLongLong(&ok);
        if (!ok || !digits.front().isDigit())
            return -1;
        // Shorter fractions are scaled to milliseconds. The SubStation "45" becomes 450, and "5"
        // becomes 500.
        for (qsizetype d = digits.size(); d < 3; ++d)
            milliseconds *= 10;
    }
    return seconds * 1000 + milliseconds;
}

bool isTimingLine(const QString &line)
{
    // Any line holding the arrow counts, including a text line that happens to contain it.
    return line.contains(QStringLiteral("-->"));
}

void readTiming(const QString &line, CueReading &cue)
{
    // Callers pass only lines with the arrow. The end time is the first word after the arrow, so
    // WebVTT settings after it are skipped. For example, "00:00:01.000 --> 00:00:02.500 line:90%"
    // gives 1000 and 2500.
    const qsizetype arrow = line.indexOf(QStringLiteral("-->"));
    const QStringView end = QStringView(line).sliced(arrow + 3).trimmed();
    qsizetype endLength = 0;
    while (endLength < end.size() && !end[endLength].isSpace())
        ++endLength;
    cue.startMilliseconds = parseTime(QStringView(line).first(arrow));
    cue.endMilliseconds = parseTime(end.first(endLength));
}

// A Dialogue line's Start and End: its first two fields that are times.
void readScriptTiming(const QString &fieldsBefore, CueReading &cue)
{
    // The text up to the first colon ("Dialogue") is skipped, and the rest is split at commas.
    // Fields without a colon, such as a layer "0", are passed over. In "Dialogue:
    // 0,0:00:01.00,0:00:03.50,Default" the start is 1000 and the end is 3500.
    const qsizetype colon = fieldsBefore.indexOf(u':');
    const QList<QStringView> fields = QStringView(fieldsBefore).sliced(colon + 1).split(u',');
    int found = 0;
    for (const QStringView field : fields) {
        if (!field.contains(u':'))
            continue;
        const qint64 time = parseTime(field);
        if (time < 0)
            continue;
        (found == 0 ? cue.startMilliseconds : cue.endMilliseconds) = time;
        if (++found == 2)
            return;
    }
    // If fewer than two times are found, both are set to -1, even when a start was already read.
    cue.startMilliseconds = cue.endMilliseconds = -1;
}

void measure(CueReading &cue, const QStringList &lines, const ReadingProfile &profile)
{
    // The cue arrives with characters at 0 and is measured exactly once.
    cue.lines = int(lines.size());
    qsizetype widest = 0;
    for (const QString &line : lines) {
        cue.characters += readableLength(line);
        widest = std::max(widest, profile.halfWidthOf(line));
    }
    // Widths are in half-width units, halved here and rounded up, so a widest line of 83 reports
    // 42.
    cue.longestLine = (widest + 1) / 2;
    cue.doesNotFit = cue.lines > profile.lines || widest > profile.halfWidthLimit();
    const qint64 duration = cue.endMilliseconds - cue.startMilliseconds;
    // Integers avoid a division: characters·1000 is compared with cps·duration. With 40 characters
    // over 2000 ms and 17 cps, 40000 > 34000, so the cue is too fast. A cue without a timing, or
    // with zero or negative duration, is never too fast.
    cue.tooFast = cue.startMilliseconds >= 0 && duration > 0
        && cue.characters * 1000 > qint64(profile.charactersPerSecond) * duration;
}

QString timeText(qint64 milliseconds)
{
    // An unread timing leaves its CSV field empty.
    if (milliseconds < 0)
        return QString();
    // Hours are not wrapped. 3723456 gives "01:02:03.456".
    return QStringLiteral("%1:%2:%3.%4")
        .arg(milliseconds / 3'600'000, 2, 10, QLatin1Char('0'))
        .arg(milliseconds / 60'000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

// A source line as a bilingual cue shows it: in italics, inside the voice
// a WebVTT line opens with.
QString italicLine(const QString &line)
{
    qsizetype start = 0;
    // A leading "<v Name>" or "<v.class Name>" stays outside the italics. For example, "<v Ann>Hi"
    // becomes "<v Ann><i>Hi</i>", while other lines are wrapped whole.
    if (line.startsWith(QStringLiteral("<v")) && line.size() > 2 && (line[2] == u' ' || line[2] == u'.')) {
        const qsizetype close = line.indexOf(u'>');
        if (close > 0)
            start = close + 1;
    }
    return line.first(start) + QStringLiteral("<i>") + line.sliced(start) + QStringLiteral("</i>");
}

} // namespace

double CueReading::charactersPerSecond() const
{
    const qint64 duration = endMilliseconds - startMilliseconds;
    // Same conditions as tooFast in measure, so an untimed cue reports 0 and the report shows 0.0.
    if (startMilliseconds < 0 || duration <= 0)
        return 0;
    return double(characters) * 1000.0 / double(duration);
}

bool fitsOnSave(const QString &path)
{
    const QString extension = subtitleExtension(path).toLower();
    return extension == u".srt" || extension == u".vtt" || extension == u".ass" || extension == u".ssa";
}

SavedCues savedCueLines(
    const QList<LinePair> &pairs, const LineBreaker &breaker, bool fit, SavedLanguages languages)
{
    const ReadingProfile &profile = breaker.profile();
    SavedCues saved;
    saved.lines.reserve(pairs.size());
    // Numbers follow saved.cues, so events that are not measured take no number.
    const auto count = [&](CueReading &cue, const QStringList &lines) {
        cue.number = int(saved.cues.size()) + 1;
        measure(cue, lines, profile);
        saved.tooFast += cue.tooFast ? 1 : 0;
        saved.notFitting += cue.doesNotFit ? 1 : 0;
        saved.cues.append(cue);
    };
    qsizetype row = 0;
    while (row < pairs.size()) {
        const LinePair &pair = pairs[row];
        // Each script row is one cue of its own. If any piece is marked as drawing, the text is
        // written unfitted and no cue is recorded.
        if (pair.format == RowFormat::ScriptText) {
            CueReading cue;
            cue.firstRow = int(row);
            readScriptTiming(pair.fieldsBefore, cue);
            QString text = pair.to;
            const QList<ScriptPiece> pieces = scriptPieces(text);
            const bool drawing
                = std::any_of(pieces.cbegin(), pieces.cend(), [](const ScriptPiece &p) { return p.drawing; });
            if (fit && !drawing) {
                const LineBreaker::ScriptFit fitted = breaker.fitScriptText(text);
                saved.refitted += fitted.text != text ? 1 : 0;
                text = fitted.text;
            }
            saved.lines.append(pair.fieldsBefore + text);
            if (!drawing) {
                QStringList lines;
                // The pieces are taken from the fitted text, so the measurement matches what is
                // written.
                for (const ScriptPiece &piece : scriptPieces(text))
                    lines.append(piece.text);
                count(cue, lines);
            }
            ++row;
            continue;
        }
        saved.lines.append(savedLine(pair));
        ++row;
        // A WebVTT timing line is kept, a SubRip one a plain line.
        if (pair.format == RowFormat::ScriptText || !isTimingLine(pair.from))
            continue;
        // The cue's text: the rows up to a blank one.
        qsizetype end = row;
        // The cue ends at a blank source row, another timing line, or a row of another format.
        // Blanks and timing lines are judged by the source, while the lines written are the saved
        // ones.
        while (end < pairs.size() && pairs[end].format == RowFormat::Line
            && !pairs[end].from.trimmed().isEmpty() && !isTimingLine(pairs[end].from))
            ++end;
        // A timing line with no text rows after it records no cue.
        if (end == row)
            continue;
        CueReading cue;
        cue.firstRow = int(row);
        // The timing is read from the source's timing line.
        readTiming(pair.from, cue);
        QStringList lines;
        for (qsizetype r = row; r < end; ++r)
            lines.append(savedLine(pairs[r]));
        if (fit) {
            // Fitting may return more or fewer lines than the cue had rows. Only the count of
            // changed cues is kept.
            CueFit fitted = breaker.fit(lines);
            if (fitted.lines != lines) {
                ++saved.refitted;
                lines = std::move(fitted.lines);
            }
        }
        saved.lines += lines;
        if (languages == SavedLanguages::Both) {
            // Source lines follow the translation, and blank source rows are skipped. These lines
            // are not measured.
            for (qsizetype r = row; r < end; ++r) {
                if (!pairs[r].from.trimmed().isEmpty())
                    saved.lines.append(italicLine(pairs[r].from));
            }
        }
        count(cue, lines);
        // Resumes at the row that ended the cue, which the next pass writes as a plain line.
        row = end;
    }
    // Any script row at all makes the whole list be rebuilt with source events.
    const bool script = std::any_of(
        pairs.cbegin(), pairs.cend(), [](const LinePair &p) { return p.format == RowFormat::ScriptText; });
    if (languages == SavedLanguages::Both && script)
        saved.lines = scriptWithSourceEvents(pairs, saved.lines);
    return saved;
}

QString readingSummary(const SavedCues &saved, const ReadingProfile &profile)
{
    const QLocale locale = QLocale::system();
    const QString shape = profile.countsFullWidth
        ? QStringLiteral("%1 lines of %2 full-width characters").arg(profile.lines).arg(profile.lineLength)
        : QStringLiteral("%1 lines of %2").arg(profile.lines).arg(profile.lineLength);
    const QString speed = QStringLiteral("%1 characters a second").arg(profile.charactersPerSecond);
    // The profile's numbers are not locale-formatted, but the counts below are.
    if (saved.tooFast == 0 && saved.notFitting == 0)
        return QStringLiteral("every cue fits in %1 and reads within %2").arg(shape, speed);
    QStringList parts;
    if (saved.tooFast > 0)
        parts.append(
            QStringLiteral("%1 %2 faster than %3")
                .arg(locale.toString(saved.tooFast),
                    saved.tooFast == 1 ? QStringLiteral("cue reads") : QStringLiteral("cues read"), speed));
    // After a speed part, the noun is left out: "12 cues read faster than …, 3 do not fit in 2
    // lines of 42". On its own it reads "1 cue does not fit in …".
    if (saved.notFitting > 0)
        parts.append(
            QStringLiteral("%1 %2 not fit in %3")
                .arg(locale.toString(saved.notFitting),
                    saved.tooFast > 0
                        ? (saved.notFitting == 1 ? QStringLiteral("does") : QStringLiteral("do"))
                        : (saved.notFitting == 1 ? QStringLiteral("cue does") : QStringLiteral("cues do")),
                    shape));
    return parts.join(QStringLiteral(", "));
}

QString readingReport(const SavedCues &saved)
{
    QString csv = QStringLiteral("cue,start,end,cps,characters,lines,longest line\n");
    for (const CueReading &cue : saved.cues) {
        if (!cue.tooFast && !cue.doesNotFit)
            continue;
        // QString::arg without %L always writes the decimal point as a dot, so the cps field
        // cannot add a comma to the row.
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(cue.number)
                   .arg(timeText(cue.startMilliseconds), timeText(cue.endMilliseconds))
                   .arg(cue.charactersPerSecond(), 0, 'f', 1)
                   .arg(cue.characters)
                   .arg(cue.lines)
                   .arg(cue.longestLine);
    }
    return csv;
}
