// lumacue-cli's INPUT when it is a video: which track it takes and what it
// says, with the real ffprobe and ffmpeg.
#include "cli/videoinput.h"
#include "support/testsupport.h"
#include "videofixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

// Calls parseTrackOption, readInputLines and videoOutputSuffix directly in the test process, with
// the real ffprobe and ffmpeg on PATH.
class TestVideoInput : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_film; // threeTrackFilm(): English, French ASS (forced), Spanish (default)

private slots:
    void initTestCase()
    {
        // Made once for all tests. bare.mkv is made only when failures needs it.
        m_film = m_dir.filePath(u"film.mkv"_qs);
        const QString made = makeVideo(m_film, threeTrackFilm());
        QVERIFY2(made.isEmpty(), qPrintable(made));
    }

    void trackOption_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("number"); // 0: refused
        // A number 0 in a row means the value is refused. An accepted value yields its number.
        QTest::newRow("one") << u"1"_qs << 1;
        // Blanks around the digits are accepted: " 3 " gives 3.
        QTest::newRow("blanks") << u" 3 "_qs << 3;
        QTest::newRow("zero") << u"0"_qs << 0;
        QTest::newRow("negative") << u"-1"_qs << 0;
        QTest::newRow("word") << u"eng"_qs << 0;
        // A null string is refused with the same message as zero, a negative or a word.
        QTest::newRow("empty") << QString() << 0;
    }

    void trackOption()
    {
        QFETCH(QString, value);
        QFETCH(int, number);
        const Result<int> parsed = parseTrackOption(value);
        QCOMPARE(parsed.ok(), number > 0);
        if (number > 0)
            QCOMPARE(parsed.value(), number);
        else
            QVERIFY(parsed.error().startsWith(u"--track takes a track number from 1"_qs));
    }

    // --track wins; else the From language's track, else the default one.
    void takesTheTrack_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<QString>("suffix");
        // Track 0 stands for no --track. Both the two-letter "en" and the three-letter "eng" match
        // the track tagged "eng".
        QTest::newRow("--from en")
            << 0 << u"en"_qs
            << u"film.mkv: track 1 of 3 (eng, subrip, \"English\"); --track N takes another"_qs
            << u"Hello world"_qs << u"srt"_qs;
        QTest::newRow("--from eng")
            << 0 << u"eng"_qs
            << u"film.mkv: track 1 of 3 (eng, subrip, \"English\"); --track N takes another"_qs
            << u"Hello world"_qs << u"srt"_qs;
        // "fr" matches the "fre" tag. The track is ASS, so the row checks for [Events] instead of
        // a cue text.
        QTest::newRow("--from fr")
            << 0 << u"fr"_qs
            << u"film.mkv: track 2 of 3 (fre, ass, \"Signs\", forced); --track N takes another"_qs
            << QString() << u"ass"_qs;
        // No track matches "ja", so the default track 3 is taken.
        QTest::newRow("no match: default")
            << 0 << u"ja"_qs << u"film.mkv: track 3 of 3 (spa, subrip, default); --track N takes another"_qs
            << u"Hola mundo"_qs << u"srt"_qs;
        // An explicit --track 3 wins over the matching --from en.
        QTest::newRow("--track over --from")
            << 3 << u"en"_qs << u"film.mkv: track 3 of 3 (spa, subrip, default); --track N takes another"_qs
            << u"Hola mundo"_qs << u"srt"_qs;
    }

    void takesTheTrack()
    {
        QFETCH(int, track);
        QFETCH(QString, from);
        QFETCH(QString, note);
        QFETCH(QString, firstText);
        QStringList notes;
        const QString current = QDir::currentPath();
        // readInputLines gets a relative name, so the note names "film.mkv". The scope guard
        // restores the folder even when a check returns early.
        QDir::setCurrent(m_dir.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(current); });
        const Result<InputLines> read = readInputLines(
            u"film.mkv"_qs, { track, from }, [&](const QString &note) { notes.append(note); });
        QVERIFY2(read.ok(), qPrintable(read.error()));
        // Exactly one note is written for the track taken.
        QCOMPARE(notes, QStringList { note });
        QTEST(read->trackSuffix, "suffix");
        if (!firstText.isEmpty())
            QCOMPARE(read->lines.at(2), firstText);
        else
            QVERIFY(read->lines.contains(u"[Events]"_qs));
    }

    // What -d names the translation of a video: the chosen track's format.
    void outputSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("ass by language") << u"film.mkv"_qs << 0 << u"fr"_qs << u"ass"_qs;
        // --track 2 wins over --from en, so the ASS track's suffix is returned.
        QTest::newRow("ass by number") << u"film.mkv"_qs << 2 << u"en"_qs << u"ass"_qs;
        QTest::newRow("subrip") << u"film.mkv"_qs << 0 << u"en"_qs << u"srt"_qs;
        // A track that does not exist, or a file that is not a video, falls back to "srt" rather
        // than failing.
        QTest::newRow("no such track") << u"film.mkv"_qs << 9 << QString() << u"srt"_qs;
        QTest::newRow("not a video") << u"gone.mkv"_qs << 0 << QString() << u"srt"_qs;
    }

    void outputSuffix()
    {
        QFETCH(QString, name);
        QFETCH(int, track);
        QFETCH(QString, from);
        QTEST(videoOutputSuffix(m_dir.filePath(name), { track, from }), "suffix");
    }

    void subtitleFileIsReadAsBefore()
    {
        const QString srt = m_dir.filePath(u"plain.srt"_qs);
        writeBytes(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n");
        int notes = 0;
        const Result<InputLines> read = readInputLines(srt, {}, [&](const QString &) { ++notes; });
        QVERIFY2(read.ok(), qPrintable(read.error()));
        // A plain subtitle file comes back as its lines without their CR LF. No track suffix and
        // no note.
        QCOMPARE(read->lines, QStringList({ u"1"_qs, u"00:00:01,000 --> 00:00:02,000"_qs, u"Hi"_qs }));
        QVERIFY(read->trackSuffix.isEmpty());
        QCOMPARE(notes, 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("error"); // how the message ends
        QTest::newRow("no such track")
            << u"film.mkv"_qs << 4 << u"has no track 4: its subtitle tracks are 1 to 3"_qs;
        QTest::newRow("no tracks") << u"bare.mkv"_qs << 0 << u"\". It has no subtitle track."_qs;
        QTest::newRow("missing file") << u"gone.srt"_qs << 0 << u"No such file or directory"_qs;
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(int, track);
        QFETCH(QString, error);
        // Made on the first row that runs and reused by the rows after it.
        const QString bare = m_dir.filePath(u"bare.mkv"_qs);
        if (!QFileInfo::exists(bare))
            QVERIFY(makeVideo(bare, {}).isEmpty());
        int notes = 0;
        const Result<InputLines> read
            = readInputLines(m_dir.filePath(name), { track, QString() }, [&](const QString &) { ++notes; });
        QVERIFY(!read.ok());
        QVERIFY2(read.error().endsWith(error), qPrintable(read.error()));
        // Failures produce no note, only the error.
        QCOMPARE(notes, 0);
    }

    void missingFfmpegNamesThePackage()
    {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        // The process's PATH changes, so the tools that readInputLines starts cannot be found. The
        // scope guard puts the old value back.
        qputenv("PATH", empty.path().toUtf8());
        const auto back = qScopeGuard([&] { qputenv("PATH", path); });
        const Result<InputLines> read = readInputLines(m_film, {}, [](const QString &) {});
        QVERIFY(!read.ok());
        QVERIFY2(read.error().endsWith(u"apt install ffmpeg"_qs), qPrintable(read.error()));
    }
};

LUMACUE_TEST_MAIN(TestVideoInput)
#include "tst_videoinput.moc"
