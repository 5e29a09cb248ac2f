// WebVTT files: only cue text is dialogue; the header, NOTE, STYLE and
// REGION blocks and cue identifiers are read by players and never sent.
#include "subtitles/cues.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/rowtexts.h"
#include "subtitles/subtitlefile.h"
#include "subtitles/webvtt.h"

#include <QtTest>

// Each test below checks what leaves a subtitle file for translation: the first by row index on
// inline files, the second by cue text on fixture files, the third one line at a time.
class TestWebVtt : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a whole file, split at "\n", with the row indices expected to reach an engine;
    // in "HLS header" the rows are 0 WEBVTT, 1 X-TIMESTAMP-MAP, 2 empty, 3 the timing, 4 and 5 the
    // two text lines, so only {4, 5} are sent.
    void onlyCueTextIsSent_data()
    {
        QTest::addColumn<QString>("file"); // lines split at "\n"
        QTest::addColumn<QList<int>>("sent"); // the rows that go to an engine

        QTest::newRow("HLS header") << QStringLiteral(
            "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\n"
            "00:00:01.000 --> 00:00:02.000\nHello there.\nHow are you?\n")
                                    << QList<int> { 4, 5 };
        // A signature line carrying text after "WEBVTT - " and a "Region:" header line are both
        // held back; only row 4, "Hi.", goes.
        QTest::newRow("signature with text, old Region header") << QStringLiteral(
            "WEBVTT - made by hand\nRegion: id=fred width=40%\n\n"
            "00:01.000 --> 00:02.000 region:fred\nHi.\n") << QList<int> { 4 };
        // Counting rows, the NOTE, STYLE and REGION blocks take rows 2 to 14, the timing is row 16
        // and "Yes." is row 17; the bare NOTE on the last row is held back too.
        QTest::newRow("comments, style sheet, region")
            << QStringLiteral("WEBVTT\n\nNOTE This file was made by hand\nwith care\n\n"
                              "STYLE\n::cue {\n  background-color: yellow;\n}\n\n"
                              "REGION\nid:fred\nwidth:40%\n\nNOTE\tone line\n\n"
                              "00:00:01.000 --> 00:00:02.000\nYes.\n\nNOTE\n")
            << QList<int> { 17 };
        // "intro" (row 2) and "NOTEBOOK" (row 6) sit right above a timing line and stay back as
        // cue identifiers, so only rows 4 and 8 go.
        QTest::newRow("cue identifiers")
            << QStringLiteral("WEBVTT\n\nintro\n00:00:01.000 --> 00:00:02.000\n<v Bob>Hi!\n\n"
                              "NOTEBOOK\n00:00:03.000 --> 00:00:04.000\nThe end.\n")
            << QList<int> { 4, 8 };
        // Row 1 holds one space and row 5 holds only "\r"; both separate blocks as an empty line
        // would, so the identifiers "1" and "2" are held back.
        QTest::newRow("blank lines of spaces and CR between blocks") << QStringLiteral(
            "WEBVTT\n \n1\n00:00:01.000 --> 00:00:02.000\nOne\n\r\n"
            "2\n00:00:03.000 --> 00:00:04.000\nTwo\n") << QList<int> { 4, 8 };
        // The timing is row 1, straight after the signature with no blank line, and row 2 is still
        // sent as cue text.
        QTest::newRow("first cue without a blank line after the header")
            << QStringLiteral("WEBVTT\n00:00:01.000 --> 00:00:02.000\nStraight in.\n") << QList<int> { 2 };
        // Rows 2 and 3 form a block with no timing line, so they stay back; only row 6 goes.
        QTest::newRow("a block without timing shows nothing")
            << QStringLiteral("WEBVTT\n\nstray words\nmore\n\n00:01.000 --> 00:02.000\nShown.\n")
            << QList<int> { 6 };
        // Not WebVTT: every line with text goes, as in any text file.
        QTest::newRow("WEBVTTX is no signature")
            << QStringLiteral("WEBVTTX\n\nNOTE this\n") << QList<int> { 2 };
    }

    void onlyCueTextIsSent()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, sent);
        // Every file in the data ends with "\n", so the split leaves an empty last element that is
        // not a line of the file.
        QStringList lines = file.split(u'\n');
        // This drops that empty element; a file without a final newline would lose its real last
        // line here.
        lines.removeLast();
        LineListModel model;
        model.setLines(lines);
        // The model keeps one row per line, merging and dropping none, so row indices match the
        // data.
        QCOMPARE(model.count(), lines.size());
        QList<int> went;
        for (int row = 0; row < model.count(); ++row) {
            QCOMPARE(model.from(row), lines[row]); // every row holds its line whole
            // Rows are visited in order, so comparing went with sent checks the order as well as
            // the set.
            if (!passesThrough(model.pair(row)))
                went.append(row);
        }
        QCOMPARE(went, sent);
        // Copied through, the file saves as it was read.
        for (int row = 0; row < model.count(); ++row)
            model.setTo(row, model.from(row));
        QCOMPARE(model.toTexts(), lines);
    }

    // Files of the web platform's WebVTT parsing tests (fixtures/README.md).
    void realFilesSendTheirCueTextOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("old REGION: blocks") << QStringLiteral(
            "regions-old.vtt") << QStringList { QStringLiteral("text1"), QStringLiteral("text2") };
        QTest::newRow("odd identifiers")
            << QStringLiteral("ids.vtt")
            << QStringList { QStringLiteral("text1"), QStringLiteral("text2"), QStringLiteral("text3"),
                   QStringLiteral("text4"), QStringLiteral("text5") };
    }

    void realFilesSendTheirCueTextOnly()
    {
        QFETCH(QString, name);
        // The fixture is read with "windows-1252" passed as the encoding; the error text is
        // reported if reading fails.
        const Result<SubtitleReadResult> read
            = readSubtitleFile(QStringLiteral(LUMACUE_FIXTURE_DIR "/") + name, "windows-1252");
        QVERIFY2(read.ok(), qPrintable(read.error()));
        LineListModel model;
        model.setLines(read->lines);
        QStringList sent;
        for (int row = 0; row < model.count(); ++row) {
            if (!passesThrough(model.pair(row)))
                sent.append(model.from(row));
        }
        // The texts of the rows that went are compared in row order with the data's "sent" column.
        QTEST(sent, "sent");
    }

    // With whole cues a line that opens a voice is another speaker, as a
    // line that starts with a dialogue dash is.
    void voiceStartsAnotherSpeaker_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("another");
        QTest::newRow("voice") << QStringLiteral("<v Bob>Hi there") << true;
        QTest::newRow("voice with a class") << QStringLiteral("<v.loud Mary Jane>No!") << true;
        // Opening tags before the voice still let it count as the start of the line.
        QTest::newRow("voice after other tags") << QStringLiteral("<i><v Bob>Hi") << true;
        QTest::newRow("dash") << QStringLiteral("- Where?") << true;
        // A voice tag that does not open the line does not start another speaker.
        QTest::newRow("voice inside") << QStringLiteral("I said <v Bob>hi</v>") << false;
        QTest::newRow("closing voice") << QStringLiteral("</v>and then") << false;
        QTest::newRow("class span") << QStringLiteral("<c.yellow>the rest</c>") << false;
        // A tag starting with "v" that is not a voice tag does not count.
        QTest::newRow("a word, no tag") << QStringLiteral("<very> odd") << false;
    }

    void voiceStartsAnotherSpeaker()
    {
        QFETCH(QString, line);
        QTEST(startsAnotherSpeaker(line), "another");
    }
};

QTEST_GUILESS_MAIN(TestWebVtt)
#include "tst_webvtt.moc"
