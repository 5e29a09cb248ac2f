// SubStation Alpha scripts: which text of which line goes to an engine, and
// the exact bytes saved once it is translated.
#include "subtitles/cues.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/rowtexts.h"
#include "subtitles/substation.h"
#include "subtitles/subtitlefile.h"
#include "subtitles/tags.h"
#include "support/testsupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// Every expected output file starts with this UTF-8 byte order mark, whatever the source file
// started with.
const QByteArray mark = QByteArrayLiteral("\xEF\xBB\xBF");

// Read with LF line ends, saved with CR LF: both rules show in every row.
const QByteArray header = QByteArrayLiteral(
    "[Script Info]\n"
    "; made by hand\n"
    "ScriptType: v4.00+\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Alignment, MarginL, MarginR, MarginV\n"
    "Style: Default,Arial,20,&H00FFFFFF,0,0,2,10,10,10\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");

// This assumes the bytes hold only bare LF line ends; a CR already in front of an LF would come
// out as CR CR LF.
QByteArray withCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

// The engine of these tests: every answer shows what it was given.
QString translated(const QString &text)
{
    // In UTF-8 these two brackets are the bytes \xC2\xAB and \xC2\xBB seen in the saved rows, so
    // each expected row shows exactly which span was replaced by an answer.
    return u'\u00AB' + text + u'\u00BB';
}

// Translates the list as a run does through the subtitles layer: rows that
// pass through are copied, the others get one answer per text (or, with
// whole cues, one answer for the joined pieces, split back). Returns every
// text that went to the engine.
QStringList translateAll(LineListModel &model, bool wholeCues)
{
    // Texts are added in row order and, within a row, in piece order, which is the order the
    // expected sent lists use.
    QStringList sent;
    for (int row = 0; row < model.count(); ++row) {
        const LinePair &pair = model.pair(row);
        // A passing row gets its From as its To unchanged, so it is written back as read and never
        // appears in the sent list.
        if (passesThrough(pair)) {
            model.setTo(row, pair.from);
            continue;
        }
        // The false here is the tag-keeping option, switched off. blocksInsideGoAsMarkup shows the
        // same call with true on a SubRip line.
        const RowTexts texts = rowTexts(pair, false);
        QStringList answers;
        // Pieces are joined only when rowTexts says they make one cue. The test rows show that
        // dash-led speakers and a piece with a block inside stay apart even with whole cues on.
        if (wholeCues && texts.piecesMakeOneCue) {
            const QString joined = joinCueLines(texts.texts);
            sent.append(joined);
            // The piece count is passed so the split gives one answer per piece, in the order
            // rowTranslation expects.
            answers = splitCueText(translated(joined), int(texts.texts.size()));
        } else {
            for (const QString &text : texts.texts) {
                sent.append(text);
                answers.append(translated(text));
            }
        }
        // rowTranslation fits the answers back between the blocks, breaks and fields that were
        // held out of the texts.
        model.setTo(row, rowTranslation(pair, false, answers));
    }
    return sent;
}

} // namespace

// Reads a script through the subtitles layer, runs it through the same steps a translation run
// uses, saves it, and compares the bytes. All files are written into one temporary directory that
// lives as long as the test object; fixed names such as in.ass and out.ass are overwritten by each
// data row.
class TestSubStation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // This writes the bytes to a name inside the test directory and returns the full path for the
    // reader.
    QString fixture(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    // A script's events after the usual header; a whole script as it is.
    static QByteArray script(const QByteArray &events)
    {
        // A leading '[' means the row supplies a whole script of its own, such as the SSA row, so
        // the usual header is not added in front.
        return events.startsWith('[') ? events : header + events;
    }

    // A read error ends the whole process through qFatal, because every later check depends on
    // these lines.
    static QStringList mustRead(const QString &path)
    {
        // The reader is given windows-1252 as its encoding argument. The fixtures are ASCII, apart
        // from the UTF-16LE one, which carries its own mark.
        const Result<SubtitleReadResult> read = readSubtitleFile(path, "windows-1252");
        if (!read)
            qFatal("%s", qPrintable(read.error()));
        return read->lines;
    }

private slots:
    // Every fixture and every saved file lives in this directory, so nothing else can run without
    // it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row gives the event lines, whether whole cues are joined, the texts expected to reach
    // the engine, and the bytes expected after the header once the script is saved.
    void dialogueTextsAreSentAndSaved_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<bool>("wholeCues");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QByteArray>("saved"); // the lines after the header

        // Only the Text field, after the ninth comma, is wrapped. The fields before it are kept
        // byte for byte, and the LF becomes CR LF.
        QTest::newRow("plain") << QByteArray(
            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello there\n")
                               << false << QStringList { QStringLiteral("Hello there") }
                               << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"
                                             "\xC2\xABHello there\xC2\xBB\r\n");
        // Only the commas up to the Text field split fields, so the commas inside the Text stay
        // part of the one text sent.
        QTest::newRow("commas in Text and Name")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,Ann,0,0,0,,Well, I think, yes.\n")
            << false << QStringList { QStringLiteral("Well, I think, yes.") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,Ann,0,0,0,,\xC2\xABWell, I think, "
                          "yes.\xC2\xBB\r\n");
        // Both \N and \n split the Text into pieces, each sent on its own. Each break is saved
        // back in the case it was read.
        QTest::newRow("line breaks")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One\\NTwo\\nThree\n") << false
            << QStringList { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC2\xABOne\xC2\xBB\\N"
                          "\xC2\xABTwo\xC2\xBB\\n\xC2\xABThree\xC2\xBB\r\n");
        QTest::newRow("line breaks, whole cue")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,I never said\\Nthat she did.\n")
            << true << QStringList { QStringLiteral("I never said that she did.") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC2\xABI never said\\N"
                          "that she did.\xC2\xBB\r\n");
        // The leading "- " of each speaker stays in the file and out of the text, and the pieces
        // are sent one by one even though whole cues are on.
        QTest::newRow("speakers with dashes stay apart in a whole cue")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,- Hi!\\N- Bye!\n") << true
            << QStringList { QStringLiteral("Hi!"), QStringLiteral("Bye!") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,- \xC2\xABHi!\xC2\xBB\\N- "
                          "\xC2\xAB"
                          "Bye!\xC2\xBB\r\n");
        // Blocks at either end of a piece, and the spaces beside them, are held out. Only "Top
        // line" is sent, and the answer goes back between "{\an8}{\i1} " and " {\i0}".
        QTest::newRow("blocks at the ends")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}{\\i1} Top line {\\i0}\n")
            << false << QStringList { QStringLiteral("Top line") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}{\\i1} \xC2\xABTop "
                          "line\xC2\xBB {\\i0}\r\n");
        // Blocks are held out per piece: each piece's own leading and trailing blocks stay around
        // its own answer.
        QTest::newRow("blocks at the ends of each piece")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}One{\\i0}\\N{\\b1}Two\n")
            << false << QStringList { QStringLiteral("One"), QStringLiteral("Two") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}\xC2\xABOne\xC2\xBB{\\i0}"
                          "\\N{\\b1}\xC2\xABTwo\xC2\xBB\r\n");
        // A block between words stays inside the text that is sent, so the engine gets "{\b1}" and
        // "{\b0}" with the words around them.
        QTest::newRow("a block inside")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Say {\\b1}this{\\b0} now\n")
            << false << QStringList { QStringLiteral("Say {\\b1}this{\\b0} now") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC2\xABSay {\\b1}this{\\b0} "
                          "now\xC2\xBB\r\n");
        // A brace group with no backslash is held out at the end like an override block, so the
        // note is never sent.
        QTest::newRow("a comment block at the end")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,It's raining{TL note: a pun}\n")
            << false << QStringList { QStringLiteral("It's raining") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC2\xABIt's raining\xC2\xBB"
                          "{TL note: a pun}\r\n");
        // Everything from \p1 to \p0 is a drawing, so no text is sent and the line is saved
        // unchanged apart from its CR LF.
        QTest::newRow("a drawing")
            << QByteArray(
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,{\\an7\\pos(10,10)\\p1}m 0 0 l 100 0 "
                   "100 100 0 100{\\p0}\n")
            << false << QStringList()
            << QByteArray(
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,{\\an7\\pos(10,10)\\p1}m 0 0 l 100 0 "
                   "100 100 0 100{\\p0}\r\n");
        // The middle piece is a drawing and is skipped. The pieces on either side are sent, and
        // the \N breaks around the drawing are kept.
        QTest::newRow("a drawing beside text")
            << QByteArray(
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,{\\pos(5,5)}Closed\\N{\\p2}m 0 0 l 8 "
                   "8{\\p0}\\NOpen\n")
            << false << QStringList { QStringLiteral("Closed"), QStringLiteral("Open") }
            << QByteArray("Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,{\\pos(5,5)}\xC2\xAB"
                          "Closed\xC2\xBB"
                          "\\N{\\p2}m 0 0 l 8 8{\\p0}\\N\xC2\xABOpen\xC2\xBB\r\n");
        // Text after \p0 is sent; text before \p1 is sent without the space that separates it from
        // the drawing block.
        QTest::newRow("text after a drawing, and before one")
            << QByteArray(
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,{\\p1}m 0 0 l 8 8{\\p0}Open the door\n"
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,Look {\\p1}m 0 0 l 8 8{\\p0}\n")
            << false << QStringList { QStringLiteral("Open the door"), QStringLiteral("Look") }
            << QByteArray(
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,{\\p1}m 0 0 l 8 8{\\p0}"
                   "\xC2\xABOpen the door\xC2\xBB\r\n"
                   "Dialogue: 1,0:00:01.00,0:00:09.00,Sign,,0,0,0,,\xC2\xABLook\xC2\xBB {\\p1}m 0 0 l 8 "
                   "8{\\p0}\r\n");
        // With whole cues a colour for some words stays on its line: its
        // pieces go alone.
        QTest::newRow("a block inside keeps the pieces apart in a whole cue")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,There are many words on this "
                          "first line {\\c&H0000FF&}red\\Nok\n")
            << true
            << QStringList { QStringLiteral("There are many words on this first line {\\c&H0000FF&}red"),
                   QStringLiteral("ok") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC2\xABThere are many words on "
                          "this first line {\\c&H0000FF&}red\xC2\xBB\\N\xC2\xABok\xC2\xBB\r\n");
        // Made anew from their template whenever the script is run.
        QTest::newRow("karaoke template lines")
            << QByteArray("Comment: 0,0:00:00.00,0:00:00.00,Romaji,,0,0,0,template syl,{\\pos($x,$y)}\n"
                          "Dialogue: 2,0:00:01.00,0:00:02.00,Romaji,,0,0,0,fx,{\\pos(10,20)}ka\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,Romaji,,0,0,0,karaoke,{\\k20}ka{\\k30}ra\n")
            << false << QStringList { QStringLiteral("ka{\\k30}ra") }
            << QByteArray("Comment: 0,0:00:00.00,0:00:00.00,Romaji,,0,0,0,template syl,{\\pos($x,$y)}\r\n"
                          "Dialogue: 2,0:00:01.00,0:00:02.00,Romaji,,0,0,0,fx,{\\pos(10,20)}ka\r\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,Romaji,,0,0,0,karaoke,{\\k20}\xC2\xABka{\\k30}ra"
                          "\xC2\xBB\r\n");
        // Drawing mode lasts from \p1 across the \N break until \p0, so "l 5 5" on the second
        // piece is not sent either.
        QTest::newRow("drawing mode goes on over a line break")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\p1}m 0 0\\Nl 5 5{\\p0}\n")
            << false << QStringList()
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\p1}m 0 0\\Nl 5 5{\\p0}\r\n");
        // An empty Text, and a Text holding only a block, a hard space, a break and a space, both
        // send nothing; each line is saved as read.
        QTest::newRow("nothing to read")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}\\h\\N \n")
            << false << QStringList()
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\r\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}\\h\\N \r\n");
        // Comment events are never sent. A Dialogue line with too few fields to reach the Text is
        // kept as it is.
        QTest::newRow("Comment lines and too few fields")
            << QByteArray("Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Not for the screen\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00\n")
            << false << QStringList()
            << QByteArray("Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Not for the screen\r\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00\r\n");
        // The Text is located through the Format line. Here it is the fifth field, so every comma
        // after the fourth belongs to it.
        QTest::newRow("Format with its fields in another order")
            << QByteArray("Format: Start, End, Style, Layer, Text\n"
                          "Dialogue: 0:00:01.00,0:00:02.00,Default,0,Hi, you, there\n")
            << false << QStringList { QStringLiteral("Hi, you, there") }
            << QByteArray("Format: Start, End, Style, Layer, Text\r\n"
                          "Dialogue: 0:00:01.00,0:00:02.00,Default,0,\xC2\xABHi, you, there\xC2\xBB\r\n");
        // With no Text named in the Format line, a Dialogue line has nothing to send, even though
        // the line holds words.
        QTest::newRow("Format without Text")
            << QByteArray("Format: Start, End, Style\n"
                          "Dialogue: 0:00:01.00,0:00:02.00,Default,Where would it be?\n")
            << false << QStringList()
            << QByteArray("Format: Start, End, Style\r\n"
                          "Dialogue: 0:00:01.00,0:00:02.00,Default,Where would it be?\r\n");
        // This is an older SSA script given whole, with a Marked field and zero-padded margins.
        // Because it starts with '[', no header is added, and every one of its lines is saved with
        // CR LF.
        QTest::newRow("SSA with Marked")
            << QByteArray(
                   "[Script Info]\n"
                   "ScriptType: v4.00\n"
                   "\n"
                   "[V4 Styles]\n"
                   "Format: Name, Fontname, Fontsize, PrimaryColour\n"
                   "Style: *Default,Tahoma,24,16777215\n"
                   "\n"
                   "[Events]\n"
                   "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                   "Dialogue: Marked=0,0:00:01.00,0:00:02.00,*Default,NTP,0000,0000,0000,!Effect,Hello, "
                   "world\n")
            << false << QStringList { QStringLiteral("Hello, world") }
            << QByteArray(
                   "[Script Info]\r\n"
                   "ScriptType: v4.00\r\n"
                   "\r\n"
                   "[V4 Styles]\r\n"
                   "Format: Name, Fontname, Fontsize, PrimaryColour\r\n"
                   "Style: *Default,Tahoma,24,16777215\r\n"
                   "\r\n"
                   "[Events]\r\n"
                   "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
                   "Dialogue: Marked=0,0:00:01.00,0:00:02.00,*Default,NTP,0000,0000,0000,!Effect,"
                   "\xC2\xABHello, world\xC2\xBB\r\n");
        // Only Dialogue lines inside [Events] are events. Once another section starts, even a
        // well-formed Dialogue line is kept unsent.
        QTest::newRow("sections after Events")
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Last words\n"
                          "\n"
                          "[Fonts]\n"
                          "fontname: chaucer.ttf\n"
                          "!!!!!!Dialogue: 0,1,2,3,4,5,6,7,8,9\n"
                          "[Aegisub Project Garbage]\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,not an event\n")
            << false << QStringList { QStringLiteral("Last words") }
            << QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC2\xABLast words\xC2\xBB\r\n"
                          "\r\n"
                          "[Fonts]\r\n"
                          "fontname: chaucer.ttf\r\n"
                          "!!!!!!Dialogue: 0,1,2,3,4,5,6,7,8,9\r\n"
                          "[Aegisub Project Garbage]\r\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,not an event\r\n");
    }

    void dialogueTextsAreSentAndSaved()
    {
        QFETCH(QByteArray, events);
        QFETCH(bool, wholeCues);
        QFETCH(QStringList, sent);
        QFETCH(QByteArray, saved);

        // The same source bytes serve both as the fixture and as the basis for the row count
        // below.
        const QByteArray source = script(events);
        LineListModel model;
        model.setLines(mustRead(fixture(QStringLiteral("in.ass"), source)));
        // There is one row per source line, blank lines included. Counting LF bytes works because
        // every fixture ends each of its lines with LF.
        QCOMPARE(model.count(), source.count('\n'));
        QCOMPARE(translateAll(model, wholeCues), sent);

        const QString out = m_dir.filePath(QStringLiteral("out.ass"));
        QVERIFY(writeSubtitleFile(out, model.toTexts()).ok());
        // The expected bytes are the mark, then the header with CR LF if one was added, then the
        // row's saved bytes.
        const QByteArray expected = mark + (events.startsWith('[') ? QByteArray() : withCrLf(header)) + saved;
        QCOMPARE(readBytes(out), expected);

        // The saved script reads back to rows whose texts are the translations.
        LineListModel again;
        // Reading the saved file back checks that the written Dialogue lines still split into the
        // same fields.
        again.setLines(mustRead(out));
        QCOMPARE(again.count(), model.count());
        for (int row = 0; row < model.count(); ++row) {
            // After the round trip, each row's format and fieldsBefore match, and its From equals
            // the To it was saved with.
            QCOMPARE(again.pair(row).format, model.pair(row).format);
            QCOMPARE(again.pair(row).fieldsBefore, model.pair(row).fieldsBefore);
            QCOMPARE(again.from(row), model.to(row));
        }
    }

    // The list shows a Dialogue line's Text alone; the rest of the file as read.
    void rowsShowTheTextAlone()
    {
        LineListModel model;
        // The Text is "{\i1}Hi,\Nyou{\i0}", which holds a comma, a break and blocks, so a Text
        // shown alone proves that none of them were cut off.
        model.setLines(mustRead(fixture(QStringLiteral("rows.ass"),
            script("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}Hi,\\Nyou{\\i0}\n"))));
        // The header ends with the Format line, so the Dialogue line is the last row.
        const int last = model.count() - 1;
        QCOMPARE(model.data(model.index(last, LineListModel::FromColumn)).toString(),
            QStringLiteral("{\\i1}Hi,\\Nyou{\\i0}"));
        QCOMPARE(model.pair(last).format, RowFormat::ScriptText);
        // A section header, like every non-event line, is a kept line whose From is the whole
        // line.
        QCOMPARE(model.from(0), QStringLiteral("[Script Info]"));
        QCOMPARE(model.pair(0).format, RowFormat::KeptLine);
        QVERIFY(model.holdsScriptText());

        // An edit of the Text keeps the fields before it.
        model.setPair(last, QStringLiteral("Hallo"), QStringLiteral("Hola"));
        // The saved line is the Dialogue's fields followed by the new To. The From given to
        // setPair does not appear in it.
        QCOMPARE(model.toTexts().constLast(),
            QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hola"));
    }

    // Untranslated, every line saves as it was read: only the writing rules
    // (mark, CR LF, UTF-8) change the bytes.
    void copiedScriptSavesAsRead_data()
    {
        // Each row's bytes are read, copied untranslated and compared as lines, so the encoding,
        // mark and line ends of the source must not change the text.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 with LF")
            << script("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a, b\\Nc\n");
        QStringEncoder utf16(QStringConverter::Utf16LE);
        // FF FE is the UTF-16LE byte order mark; the lines end with CR LF and hold a non-ASCII
        // letter.
        QTest::newRow("UTF-16LE with mark and CR LF") << QByteArray(
            "\xFF\xFE" + utf16.encode(u"[Events]\r\nDialogue: 0,1,2,3,4,5,6,7,8,x, \u00FCber\r\n"));
    }

    void copiedScriptSavesAsRead()
    {
        QFETCH(QByteArray, bytes);
        const QStringList lines = mustRead(fixture(QStringLiteral("copy.ass"), bytes));
        LineListModel model;
        model.setLines(lines);
        // Both fixtures hold a Dialogue line inside [Events], so the list must hold script text.
        QVERIFY(model.holdsScriptText());
        for (int row = 0; row < model.count(); ++row)
            model.setTo(row, model.from(row));
        // The comparison is between line texts, not bytes: copying From into To and rebuilding has
        // to give back exactly the lines read.
        QCOMPARE(model.toTexts(), lines);
    }

    // Blocks inside a piece go as markup the engine keeps, whatever the
    // tag-keeping option says; a SubRip line follows the option.
    void blocksInsideGoAsMarkup()
    {
        const LinePair text { QStringLiteral("Say {\\b1}this & that{\\b0} now"), QString(),
            QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"), RowFormat::ScriptText };
        // With the option off, tags are still kept, because this row is script text.
        const RowTexts texts = rowTexts(text, false);
        QVERIFY(texts.keepsTags);
        QCOMPARE(texts.texts, QStringList { text.from });
        // Each block goes inside a notranslate span and the & is escaped as &amp;, so the engine
        // sees markup it leaves alone.
        QCOMPARE(escapeMarkupText(texts.texts.constFirst()),
            QStringLiteral("Say <span class=\"notranslate\">{\\b1}</span>this &amp; that"
                           "<span class=\"notranslate\">{\\b0}</span> now"));

        const LinePair line { QStringLiteral("<i>Say <b>this</b></i>"), QString() };
        // A SubRip line with the option off is sent as it is, tags included, as plain text.
        QVERIFY(!rowTexts(line, false).keepsTags);
        QCOMPARE(rowTexts(line, false).texts, QStringList { line.from });
        QVERIFY(rowTexts(line, true).keepsTags);
        // With the option on, the outer <i> and the closing </b></i> are held out, leaving the
        // inner <b> in the text.
        QCOMPARE(rowTexts(line, true).texts, QStringList { QStringLiteral("Say <b>this") });
        // rowTranslation puts the held-out tags back around the answer.
        QCOMPARE(rowTranslation(line, true, { QStringLiteral("Sag <b>das") }),
            QStringLiteral("<i>Sag <b>das</b></i>"));
    }

    // An engine that answers with a real line break must not cut the event
    // in two lines of the saved script.
    void lineBreaksInAnAnswerBecomeScriptBreaks()
    {
        const LinePair text { QStringLiteral("{\\an8}One\\NTwo"), QString(),
            QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"), RowFormat::ScriptText };
        // A CR LF, a LF and a trailing CR each become \N. The two answers are joined by the \N
        // break of the source, and the {\an8} block stays at the front.
        QCOMPARE(
            rowTranslation(text, false, { QStringLiteral("Eins\r\nund"), QStringLiteral("Zwei\nDrei\r") }),
            QStringLiteral("{\\an8}Eins\\Nund\\NZwei\\NDrei\\N"));
        // An answer missing leaves its piece as it was.
        QCOMPARE(
            rowTranslation(text, false, { QStringLiteral("Eins") }), QStringLiteral("{\\an8}Eins\\NTwo"));
    }

    // A script saved part way gives each row its To back; a line saved from
    // another script gives none.
    void savedLinesGiveTheirRowsTo()
    {
        LineListModel model;
        model.setLines(mustRead(fixture(QStringLiteral("part.ass"),
            script("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One, two\\Nthree\n"
                   "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Four\n"))));
        // The first of the two Dialogue rows is second from the end; only it gets a To, so the
        // other rows have no translation.
        const int first = model.count() - 2;
        model.setTo(first, QStringLiteral("Eins, zwei\\Ndrei"));
        const QStringList saved = model.toTexts();
        for (int row = 0; row < model.count(); ++row)
            QCOMPARE(toOfSavedLine(model.pair(row), saved[row]), std::optional<QString>(model.to(row)));
        // The line saved for the next row has other timings, so it is not recognised as this row's
        // line.
        QCOMPARE(toOfSavedLine(model.pair(first), saved[first + 1]), std::nullopt);
        // A kept line such as the section header takes any saved text as its To, unchanged.
        QCOMPARE(toOfSavedLine(model.pair(0), QStringLiteral("anything")), QStringLiteral("anything"));
    }

    void scriptsAreRecognisedByTheirContent_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("script");
        QTest::newRow("Script Info first") << QStringList { QStringLiteral("[Script Info]") } << true;
        // Blank lines and lines starting with ';' before the first section are skipped, and the
        // section name matches in any case and with spaces around it.
        QTest::newRow("after blanks and a comment")
            << QStringList { QString(), QStringLiteral("; from a tool"), QStringLiteral(" [script info] ") }
            << true;
        QTest::newRow("Events first") << QStringList { QStringLiteral("[Events]") } << true;
        // A tool's line or a stray title before the first section.
        QTest::newRow("a line before Script Info") << QStringList { QStringLiteral("Converted by a tool"),
            QStringLiteral("[Script Info]"), QStringLiteral("Title: x") }
                                                   << true;
        // [Events] is recognised even after other lines, blank lines included.
        QTest::newRow("Events after other lines")
            << QStringList { QStringLiteral("x"), QString(), QStringLiteral("[events]") } << true;
        // A Styles section counts only as the first line; after other lines, the list is not a
        // script.
        QTest::newRow("Styles after other lines")
            << QStringList { QStringLiteral("x"), QStringLiteral("[V4+ Styles]") } << false;
        QTest::newRow("V4 Styles first") << QStringList { QStringLiteral("[V4 Styles]") } << true;
        // The SubRip cue lines come first, so the later [Script Info] does not make this list a
        // script.
        QTest::newRow("SubRip") << QStringList { QStringLiteral("1"),
            QStringLiteral("00:00:01,000 --> 00:00:02,000"), QStringLiteral("[Script Info]") }
                                << false;
        // Bracketed text that is not a known section name is not a script header.
        QTest::newRow("a text in brackets") << QStringList { QStringLiteral("[Door slams]") } << false;
        QTest::newRow("nothing") << QStringList() << false;
    }

    void scriptsAreRecognisedByTheirContent()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, script);
        // setLines is given these bare lists, and none of them holds a Dialogue line in [Events],
        // so no row can hold script text, even in a list recognised as a script.
        QCOMPARE(isSubStationScript(lines), script);
        LineListModel model;
        model.setLines(lines);
        QCOMPARE(model.holdsScriptText(), false);
        if (!script) {
            // A list that is not a script gives only plain Line rows, with no kept lines or script
            // text.
            for (int row = 0; row < model.count(); ++row)
                QCOMPARE(model.pair(row).format, RowFormat::Line);
        }
    }
};

// The Q_OBJECT class is declared in this .cpp file, so its moc output is compiled only through the
// .moc include that follows.
LUMACUE_TEST_MAIN(TestSubStation)
#include "tst_substation.moc"
