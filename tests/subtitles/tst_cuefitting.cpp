// Cues fitted as Save writes them: which rows make a cue, how their lines
// change in the file while the rows stay, and what the reading counts say.
#include "subtitles/cuefitting.h"
#include "subtitles/passthrough.h"
#include "subtitles/rowtexts.h"
#include "subtitles/substation.h"
#include "subtitles/subtitlefile.h"
#include "subtitles/webvtt.h"
#include "support/testsupport.h"

namespace {

// Rows of a SubRip or WebVTT file whose text lines are translated to
// translations, in order; every other row passes through.
QList<LinePair> translatedRows(const QStringList &fileLines, const QStringList &translations)
{
    QList<LinePair> rows;
    // next indexes translations and moves on only at a text row, so the n-th text row takes the
    // n-th translation.
    qsizetype next = 0;
    for (const QString &line : fileLines) {
        // A row is text unless isPassThroughLine accepts it or it starts with NOTE; every other
        // row keeps its own line as its translation.
        const bool text = !isPassThroughLine(line) && !line.startsWith(u"NOTE"_qs);
        // Once translations run out, a text row keeps its own line: the six translations end at
        // "Sí.", so the trailing "100" row stays "100" whether or not it counts as text.
        rows.append({ line, text && next < translations.size() ? translations[next++] : line });
    }
    return rows;
}

// Drops every whitespace character and runs the lines together, so {"a b", "c"} gives "abc"; two
// cues then compare equal however their words are broken into lines.
QString withoutBlanks(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines) {
        for (const QChar c : line) {
            if (!c.isSpace())
                out += c;
        }
    }
    return out;
}

// The words of each cue of a written file, read back as the program reads it.
QStringList cueWords(const QStringList &fileLines)
{
    QStringList words;
    QStringList cue;
    // True from a timing line until the next blank line; only lines read while it is set belong to
    // a cue.
    bool inCue = false;
    for (const QString &line : fileLines) {
        // A line holding the arrow is a timing line: it opens a cue and is itself left out of the
        // words.
        if (line.contains(u"-->"_qs)) {
            inCue = true;
            continue;
        }
        // A blank line closes the cue; counters and headers between cues are read while inCue is
        // false and dropped.
        if (line.trimmed().isEmpty()) {
            if (inCue)
                words.append(withoutBlanks(cue));
            cue.clear();
            inCue = false;
            continue;
        }
        if (inCue)
            cue.append(line);
    }
    // The last SubRip cue has no blank line after it, so it is flushed here; without this the
    // fourth cue would be lost.
    if (inCue)
        words.append(withoutBlanks(cue));
    return words;
}

// Four cues: the last ends without a blank line and holds "100", a line shaped like a counter but
// inside the cue's text.
const QStringList SubRip {
    u"1"_qs,
    u"00:00:01,000 --> 00:00:04,000"_qs,
    u"I never thought that we would"_qs,
    u"see each other here again."_qs,
    u""_qs,
    u"2"_qs,
    u"00:00:05,000 --> 00:00:07,000"_qs,
    u"Where are you going?"_qs,
    u""_qs,
    u"3"_qs,
    u"00:00:08,000 --> 00:00:09,000"_qs,
    u"- Are you coming?"_qs,
    u"- No."_qs,
    u""_qs,
    u"4"_qs,
    u"00:00:10,000 --> 00:00:11,000"_qs,
    u"Yes."_qs,
    u"100"_qs,
};

// One translation per text row of SubRip, in order; the third is too long for one line and makes
// the fitter break it.
const QStringList SubRipTranslated {
    u"Nunca pensé que volveríamos a vernos"_qs,
    u"aquí otra vez, después de tantos años."_qs,
    u"¿Adónde vas a estas horas de la noche, con este frío que hace ahí fuera?"_qs,
    u"- ¿Vienes?"_qs,
    u"- No."_qs,
    u"Sí."_qs,
};

} // namespace

class TestCueFitting : public QObject
{
    Q_OBJECT

private slots:
    void subRip()
    {
        const QList<LinePair> rows = translatedRows(SubRip, SubRipTranslated);
        const LineBreaker breaker(defaultReadingProfile(u"spa"_qs), u"spa"_qs);
        // With fitting on, saved.lines may break a cue's text differently, while rows themselves
        // stay as they are.
        const SavedCues saved = savedCueLines(rows, breaker, true);
        QCOMPARE(saved.lines,
            QStringList({ u"1"_qs, u"00:00:01,000 --> 00:00:04,000"_qs,
                // Two lines that fit stay as they are.
                u"Nunca pensé que volveríamos a vernos"_qs, u"aquí otra vez, después de tantos años."_qs,
                u""_qs, u"2"_qs, u"00:00:05,000 --> 00:00:07,000"_qs,
                // One line too long becomes two.
                u"¿Adónde vas a estas horas de la noche,"_qs, u"con este frío que hace ahí fuera?"_qs, u""_qs,
                u"3"_qs, u"00:00:08,000 --> 00:00:09,000"_qs, u"- ¿Vienes?"_qs, u"- No."_qs, u""_qs, u"4"_qs,
                u"00:00:10,000 --> 00:00:11,000"_qs,
                // A cue's line that is a number is its text too, and lines that fit on one become one.
                u"Sí. 100"_qs }));
        // Two cues were rebroken: the second, split in two, and the fourth, joined into one; the
        // first and third keep their lines.
        QCOMPARE(saved.refitted, 2);
        QCOMPARE(saved.cues.size(), 4);
        // 74 characters in 3 s, 24.7 a second; 71 in 2 s; 15 in 1 s; 7 in 1 s.
        QCOMPARE(saved.tooFast, 2);
        QCOMPARE(saved.notFitting, 0);
        // characters adds up the line lengths without the break: 36 + 38 = 74, which over 3 s
        // gives the 24.7 a second above.
        QCOMPARE(saved.cues[0].characters, 74);
        QCOMPARE(saved.cues[0].startMilliseconds, 1000);
        QCOMPARE(saved.cues[0].endMilliseconds, 4000);
        QVERIFY(saved.cues[0].tooFast);
        // The second cue's line of 72 became two, the longer of 38; 38 + 33 = 71 characters, one
        // fewer, because the blank at the break is gone.
        QCOMPARE(saved.cues[1].lines, 2);
        QCOMPARE(saved.cues[1].longestLine, 38);

        // Without the fit the file is the rows' To, line for line, and still measured.
        const SavedCues asTheRowsAre = savedCueLines(rows, breaker, false);
        QStringList rowLines;
        for (const LinePair &row : rows)
            rowLines.append(row.to);
        // Without fitting the written lines are each row's to, counters, timings and blanks
        // included.
        QCOMPARE(asTheRowsAre.lines, rowLines);
        QCOMPARE(asTheRowsAre.refitted, 0);
        // Only the second cue, one line of 72, is wider than the 42 the summary below names, so it
        // alone does not fit.
        QCOMPARE(asTheRowsAre.notFitting, 1);
    }

    // What Save wrote and Load reads again holds the same cues, and in each
    // the same words in the same order.
    void savedFileReadsBack()
    {
        const QList<LinePair> rows = translatedRows(SubRip, SubRipTranslated);
        const LineBreaker breaker(defaultReadingProfile(u"es"_qs), u"es"_qs);
        // The folder and the file written in it are removed when folder goes out of scope.
        const QTemporaryDir folder;
        const QString path = folder.filePath(u"movie.es.srt"_qs);
        QVERIFY(writeSubtitleFile(path, savedCueLines(rows, breaker, true).lines));
        const Result<SubtitleReadResult> read = readSubtitleFile(path, "windows-1252");
        QVERIFY(read);
        QStringList rowLines;
        for (const LinePair &row : rows)
            rowLines.append(row.to);
        // Compared with the unfitted row texts, so moved breaks do not matter: "Sí." and "100"
        // read back as "Sí. 100", and both give "Sí.100".
        QCOMPARE(cueWords(read->lines), cueWords(rowLines));
        // Four cues come back, so the last cue, with no blank line after it, is read as a cue of
        // its own.
        QCOMPARE(cueWords(read->lines).size(), 4);
    }

    void webVtt()
    {
        // The long NOTE block and the cue identifier "intro" lie outside cue text, and the timing
        // line carries a setting after its times.
        const QStringList file { u"WEBVTT"_qs, u""_qs,
            u"NOTE this note is long enough to go past forty-two characters"_qs, u""_qs, u"intro"_qs,
            u"00:01.000 --> 00:04.000 align:start"_qs,
            u"<v Anna>I never thought that we would see each other here again"_qs, u"<v Bob>Me neither."_qs };
        // As Load reads it: only the cue's text rows are lines, the rest kept.
        QList<LinePair> rows = webVttRows(file);
        // Nothing is translated here: to copies from, so any change in saved.lines comes from
        // fitting alone.
        for (LinePair &row : rows)
            row.to = row.from;
        const LineBreaker breaker(defaultReadingProfile(u"en"_qs), u"en"_qs);
        const SavedCues saved = savedCueLines(rows, breaker, true);
        // Anna's line is broken after "would" with the voice tag only on its first half; the NOTE,
        // though longer than a line may be, is left as written.
        QCOMPARE(saved.lines,
            QStringList({ u"WEBVTT"_qs, u""_qs,
                u"NOTE this note is long enough to go past forty-two characters"_qs, u""_qs, u"intro"_qs,
                u"00:01.000 --> 00:04.000 align:start"_qs, u"<v Anna>I never thought that we would"_qs,
                u"see each other here again"_qs, u"<v Bob>Me neither."_qs }));
        QCOMPARE(saved.cues.size(), 1);
        QCOMPARE(saved.cues[0].startMilliseconds, 1000);
        // Two text rows became three lines, more than the two a cue may have, so the cue is
        // flagged as not fitting.
        QCOMPARE(saved.cues[0].lines, 3);
        QVERIFY(saved.cues[0].doesNotFit);
        QCOMPARE(saved.notFitting, 1);
    }

    void subStation()
    {
        // A long Dialogue behind an override block, a Comment as long, a short Dialogue split by
        // \N, and a Dialogue that is only a drawing.
        const QStringList script {
            u"[Script Info]"_qs, u"ScriptType: v4.00+"_qs, u""_qs, u"[Events]"_qs,
            u"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"_qs,
            u"Dialogue: 0,0:00:01.00,0:00:05.50,Default,,0,0,0,,{\\an8}I never thought that we would see each other here again"_qs,
            u"Comment: 0,0:00:01.00,0:00:05.50,Default,,0,0,0,,a comment long enough to go past forty-two characters"_qs,
            u"Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,Short\\Nlines"_qs,
            u"Dialogue: 0,0:00:08.00,0:00:09.00,Default,,0,0,0,,{\\p1}m 0 0 l 100 0 100 100 0 100 l 0 0 0 0 0 0 0 0 0 0 0 0{\\p0}"_qs
        };
        QList<LinePair> rows = scriptRows(script);
        for (LinePair &row : rows)
            row.to = row.from;
        const LineBreaker breaker(defaultReadingProfile(u"en"_qs), u"en"_qs);
        const SavedCues saved = savedCueLines(rows, breaker, true);
        // Each event stays one file line, with breaks written as \N inside its Text field, so the
        // number of lines never changes.
        QCOMPARE(saved.lines.size(), script.size());
        QCOMPARE(saved.lines[5],
            u"Dialogue: 0,0:00:01.00,0:00:05.50,Default,,0,0,0,,{\\an8}I never thought that we would\\Nsee each other here again"_qs);
        // The Comment is not cue text and is left as it was despite its length.
        QCOMPARE(saved.lines[6], script[6]);
        // Two short lines that fit on one are joined with a blank, as the fourth SubRip cue was.
        QCOMPARE(saved.lines[7], u"Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,Short lines"_qs);
        QCOMPARE(saved.lines[8], script[8]);
        // The drawing is no cue to read.
        QCOMPARE(saved.cues.size(), 2);
        QCOMPARE(saved.cues[0].startMilliseconds, 1000);
        // The fraction is hundredths: 0:00:05.50 is 5 s and 50 hundredths, 5500 ms.
        QCOMPARE(saved.cues[0].endMilliseconds, 5500);
        QCOMPARE(saved.cues[0].lines, 2);
    }

    void timings_data()
    {
        QTest::addColumn<QString>("timing");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");

        // 1 h 2 min 3 s 456 ms: 3,600,000 + 120,000 + 3,000 + 456 = 3,723,456 ms.
        QTest::newRow("SubRip") << u"01:02:03,456 --> 01:02:05,000"_qs << qint64(3'723'456)
                                << qint64(3'725'000);
        // Minutes and seconds only, with a cue setting after the end time: 2 min 3.4 s is 123,400
        // ms.
        QTest::newRow("WebVTT without hours, with settings")
            << u"02:03.400 --> 02:05.000 line:0"_qs << qint64(123'400) << qint64(125'000);
        // The digits after the point are a fraction of a second, not a count of milliseconds: .5
        // is 500 ms and .25 is 250 ms.
        QTest::newRow("no blanks around the arrow")
            << u"00:00:01.5-->00:00:02.25"_qs << qint64(1500) << qint64(2250);
        // A line with the arrow but no times gives -1 for both ends.
        QTest::newRow("not a time") << u"soon --> later"_qs << qint64(-1) << qint64(-1);
    }

    void timings()
    {
        QFETCH(QString, timing);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        // A timing row and one text row of 25 characters, with no blank line after them.
        const QList<LinePair> rows { { timing, timing },
            { u"Hello there, how are you?"_qs, u"Hello there, how are you?"_qs } };
        const LineBreaker breaker(defaultReadingProfile(u"en"_qs), u"en"_qs);
        const SavedCues saved = savedCueLines(rows, breaker, true);
        // The cue is counted even when its times cannot be read.
        QCOMPARE(saved.cues.size(), 1);
        QCOMPARE(saved.cues[0].startMilliseconds, start);
        QCOMPARE(saved.cues[0].endMilliseconds, end);
        // These 25 characters are too fast only when shown for less than 1250 ms, more than 20 a
        // second: of the rows only the 750 ms one, 33.3 a second, is, and a cue without times
        // never is.
        QCOMPARE(saved.cues[0].tooFast, start >= 0 && (end - start) < 1250);
    }

    void summaryAndReport()
    {
        const QList<LinePair> rows = translatedRows(SubRip, SubRipTranslated);
        const ReadingProfile profile = defaultReadingProfile(u"es"_qs);
        // Unfitted, so the second cue stays one line of 72 characters and does not fit.
        const SavedCues saved = savedCueLines(rows, LineBreaker(profile, u"es"_qs), false);
        // Cues 1 and 2 go past the profile's 17 a second; only cue 2 goes past 2 lines of 42.
        QCOMPARE(readingSummary(saved, profile),
            u"2 cues read faster than 17 characters a second, 1 does not fit in 2 lines of 42"_qs);
        // Times are written as hh:mm:ss.mmm and characters a second with one decimal, 74 / 3 =
        // 24.7 and 72 / 2 = 36.0; cues 3 and 4, within every limit, are absent.
        QCOMPARE(readingReport(saved),
            u"cue,start,end,cps,characters,lines,longest line\n"
            "1,00:00:01.000,00:00:04.000,24.7,74,2,38\n"
            "2,00:00:05.000,00:00:07.000,36.0,72,1,72\n"_qs);

        // An empty result gives the all-clear sentence, worded with the profile's own limits, here
        // full-width characters for Japanese.
        const SavedCues none;
        QCOMPARE(readingSummary(none, defaultReadingProfile(u"ja"_qs)),
            u"every cue fits in 2 lines of 13 full-width characters and reads within 4 characters a second"_qs);
    }

    // With both languages a reader sees the translation, then the source:
    // in italics under it in a cue, as an event of its own style in a
    // script. Only the translation is fitted and measured.
    void bothLanguages_data()
    {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("translations"); // of the text rows, or the Dialogue Texts, in order
        QTest::addColumn<QStringList>("saved");

        // SubRip: the source lines follow the translation inside the same cue, each wrapped in <i>
        // around its dash and inner tags.
        QTest::newRow("SubRip") << QStringList { u"1"_qs, u"00:00:01,000 --> 00:00:04,000"_qs,
            u"- Where are you going?"_qs, u"- <b>Home.</b>"_qs, u""_qs, u"2"_qs,
            u"00:00:05,000 --> 00:00:07,000"_qs, u"Good night."_qs }
                                << QStringList { u"- ¿Adónde vas?"_qs, u"- <b>A casa.</b>"_qs,
                                       u"Buenas noches."_qs }
                                << QStringList { u"1"_qs, u"00:00:01,000 --> 00:00:04,000"_qs,
                                       u"- ¿Adónde vas?"_qs, u"- <b>A casa.</b>"_qs,
                                       u"<i>- Where are you going?</i>"_qs, u"<i>- <b>Home.</b></i>"_qs,
                                       u""_qs, u"2"_qs, u"00:00:05,000 --> 00:00:07,000"_qs,
                                       u"Buenas noches."_qs, u"<i>Good night.</i>"_qs };
        // WebVTT: the voice tag stays in front and the italics go inside it; the NOTE block is
        // kept as it is.
        QTest::newRow("WebVTT") << QStringList { u"WEBVTT"_qs, u""_qs, u"NOTE kept"_qs, u""_qs,
            u"00:01.000 --> 00:04.000"_qs, u"<v Anna>Hello"_qs }
                                << QStringList { u"<v Anna>Hola"_qs }
                                << QStringList { u"WEBVTT"_qs, u""_qs, u"NOTE kept"_qs, u""_qs,
                                       u"00:01.000 --> 00:04.000"_qs, u"<v Anna>Hola"_qs,
                                       u"<v Anna><i>Hello</i>"_qs };
        const QString events
            = u"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"_qs;
        // A Sign event that is only a drawing: it takes no translation, and the saved script has
        // it once, unchanged.
        const QString drawing
            = u"Dialogue: 0,0:00:03.00,0:00:04.00,Sign,,0,0,0,,{\\p1}m 0 0 l 10 0 10 10{\\p0}"_qs;
        // ASS: a Source style goes after the last style, and the source event follows its
        // translation with Style set to Source and its \N kept, while the translated "Hola\Nahí"
        // is joined by fitting.
        QTest::newRow("ASS")
            << QStringList { u"[Script Info]"_qs, u"ScriptType: v4.00+"_qs, u""_qs, u"[V4+ Styles]"_qs,
                   u"Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Alignment, MarginV"_qs,
                   u"Style: Default,Arial,48,&H00FFFFFF,0,2,20"_qs,
                   u"Style: Sign,Arial,30,&H00FFFFFF,0,5,20"_qs, u""_qs, u"[Events]"_qs, events,
                   u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,Anna,0,0,0,,Hello\\Nthere"_qs, drawing }
            << QStringList { u"Hola\\Nahí"_qs }
            << QStringList { u"[Script Info]"_qs, u"ScriptType: v4.00+"_qs, u""_qs, u"[V4+ Styles]"_qs,
                   u"Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Alignment, MarginV"_qs,
                   u"Style: Default,Arial,48,&H00FFFFFF,0,2,20"_qs,
                   u"Style: Sign,Arial,30,&H00FFFFFF,0,5,20"_qs,
                   u"Style: Source,Arial,36,&H00FFFFFF,0,8,20"_qs, u""_qs, u"[Events]"_qs, events,
                   u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,Anna,0,0,0,,Hola ahí"_qs,
                   u"Dialogue: 0,0:00:01.00,0:00:02.00,Source,Anna,0,0,0,,Hello\\Nthere"_qs, drawing };
        // SSA numbers the top centre 6; a Style field elsewhere in the
        // events' Format; a script's own Source style is used as it is.
        const QString ssaEvents
            = u"Format: Marked, Start, End, Name, Style, MarginL, MarginR, MarginV, Effect, Text"_qs;
        // Style is the fifth field here, after Name, so it is there that Default becomes Source;
        // in this and the ASS row the new style's size is three quarters of Default's, 48 to 36
        // and 20 to 15.
        QTest::newRow("SSA, its own Format")
            << QStringList { u"[V4 Styles]"_qs,
                   u"Style: Default,Arial,20,16777215,65535,65535,0,0,0,1,2,0,2,10,10,10,0,0"_qs,
                   u"[Events]"_qs, ssaEvents,
                   u"Dialogue: Marked=0,0:00:01.00,0:00:02.00,Bob,Default,0,0,0,,Hi"_qs }
            << QStringList { u"Hola"_qs }
            << QStringList { u"[V4 Styles]"_qs,
                   u"Style: Default,Arial,20,16777215,65535,65535,0,0,0,1,2,0,2,10,10,10,0,0"_qs,
                   u"Style: Source,Arial,15,16777215,65535,65535,0,0,0,1,2,0,6,10,10,10,0,0"_qs,
                   u"[Events]"_qs, ssaEvents,
                   u"Dialogue: Marked=0,0:00:01.00,0:00:02.00,Bob,Default,0,0,0,,Hola"_qs,
                   u"Dialogue: Marked=0,0:00:01.00,0:00:02.00,Bob,Source,0,0,0,,Hi"_qs };
        // An existing Source style is reused: no style line is added, only the Source event.
        QTest::newRow("a script with a Source style")
            << QStringList { u"[V4+ Styles]"_qs,
                   u"Style: Default,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1"_qs,
                   u"Style: Source,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,8,10,10,10,1"_qs,
                   u"[Events]"_qs, u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi"_qs }
            << QStringList { u"Hola"_qs }
            << QStringList { u"[V4+ Styles]"_qs,
                   u"Style: Default,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1"_qs,
                   u"Style: Source,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,8,10,10,10,1"_qs,
                   u"[Events]"_qs, u"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hola"_qs,
                   u"Dialogue: 0,0:00:01.00,0:00:02.00,Source,,0,0,0,,Hi"_qs };
    }

    void bothLanguages()
    {
        QFETCH(QStringList, file);
        QFETCH(QStringList, translations);
        QFETCH(QStringList, saved);
        // Scripts and WebVTT files are split into rows as Load does; any other file, here the
        // SubRip one, gets an empty list.
        QList<LinePair> rows = isSubStationScript(file) ? scriptRows(file)
            : isWebVttFile(file)                        ? webVttRows(file)
                                                        : QList<LinePair>();
        // The fallback makes one row per file line with an empty to, which the loop below fills.
        if (rows.isEmpty()) {
            for (const QString &line : file)
                rows.append({ line, QString() });
        }
        qsizetype next = 0;
        for (LinePair &row : rows) {
            // A script row is text unless passesThrough says so, a plain line unless
            // isPassThroughLine accepts it; rows of any other format are never text.
            const bool text = row.format == RowFormat::ScriptText
                ? !passesThrough(row)
                : row.format == RowFormat::Line && !isPassThroughLine(row.from);
            row.to = text && next < translations.size() ? translations[next++] : row.from;
        }
        // Every translation must be used, so each list of translations matches the number of text
        // rows.
        QCOMPARE(next, translations.size());
        const LineBreaker breaker(defaultReadingProfile(u"es"_qs), u"es"_qs);
        const SavedCues both = savedCueLines(rows, breaker, true, SavedLanguages::Both);
        QCOMPARE(both.lines, saved);
        // The counts are the translation's alone.
        const SavedCues translation = savedCueLines(rows, breaker, true);
        QCOMPARE(both.cues.size(), translation.cues.size());
        for (qsizetype i = 0; i < both.cues.size(); ++i)
            QCOMPARE(both.cues[i].characters, translation.cues[i].characters);
    }

    void fitsOnSave_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fits");
        // Folders in the path do not matter, and the extension is matched in any case, as "VTT"
        // shows.
        QTest::newRow("srt") << u"/films/movie.es.srt"_qs << true;
        QTest::newRow("VTT") << u"movie.VTT"_qs << true;
        QTest::newRow("ass") << u"movie.ass"_qs << true;
        QTest::newRow("ssa") << u"movie.ssa"_qs << true;
        // Any other extension, or none, is saved without fitting.
        QTest::newRow("txt") << u"movie.txt"_qs << false;
        QTest::newRow("no extension") << u"movie"_qs << false;
    }

    void fitsOnSave()
    {
        QFETCH(QString, path);
        QFETCH(bool, fits);
        // The leading :: reaches the free function, which the slot of the same name would
        // otherwise hide.
        QCOMPARE(::fitsOnSave(path), fits);
    }
};

LUMACUE_TEST_MAIN(TestCueFitting)
#include "tst_cuefitting.moc"
