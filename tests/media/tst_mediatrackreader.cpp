// Listing and taking out the tracks of videos made by the real ffmpeg, and
// what the reader says when ffprobe or ffmpeg fail, hang or are missing.
#include "media/mediatrackreader.h"
#include "subtitles/subtitlefile.h"
#include "support/testsupport.h"
#include "videofixture.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace std::chrono_literals;

namespace {

// The report of the job start starts on reader, waited for on its signal.
// Result has no empty state, so the report is kept from a receiver rather
// than read back out of the spy.
template <typename Report, typename Signal, typename Start>
Report waitForReport(MediaTrackReader &reader, Signal signal, Start start)
{
    std::optional<Report> report;
    QObject context;
    QObject::connect(&reader, signal, &context, [&](const Report &r) { report.emplace(r); });
    QSignalSpy reported(&reader, signal);
    start();
    if (!reported.wait(30000) || !report)
        return Failure(QStringLiteral("no answer"));
    return *report;
}

Result<QList<SubtitleTrack>> listTracks(MediaTrackReader &reader, const QString &path)
{
    return waitForReport<Result<QList<SubtitleTrack>>>(
        reader, &MediaTrackReader::tracksListed, [&] { reader.listTracks(path); });
}

Result<ExtractedTrack> extractTrack(MediaTrackReader &reader, const QString &path, const SubtitleTrack &track)
{
    return waitForReport<Result<ExtractedTrack>>(
        reader, &MediaTrackReader::trackExtracted, [&] { reader.extractTrack(path, track); });
}

// The rows a file of ffmpeg's own extraction reads as: what Lumacue's
// reading in memory must give too.
QStringList ffmpegExtraction(const QString &video, int index, const QString &output)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-i"), video, QStringLiteral("-map"), QStringLiteral("0:s:%1").arg(index),
            output });
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return { QStringLiteral("ffmpeg failed") };
    const Result<SubtitleReadResult> read = readSubtitleFile(output, "windows-1252");
    return read ? read->lines : QStringList { read.error() };
}

// Puts folder first on PATH for as long as it lives.
class PathPrefix
{
public:
    explicit PathPrefix(const QString &folder, bool only = false)
        : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", only ? folder.toUtf8() : folder.toUtf8() + ':' + m_old);
    }
    ~PathPrefix() { qputenv("PATH", m_old); }
    PathPrefix(const PathPrefix &) = delete;
    PathPrefix &operator=(const PathPrefix &) = delete;

private:
    QByteArray m_old;
};

void writeScript(const QString &path, const QByteArray &body)
{
    writeBytes(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

} // namespace

class TestMediaTrackReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_film; // threeTrackFilm() as .mkv
    QString m_mp4; // one mov_text track, English

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        m_film = path(u"film.mkv"_qs);
        const QString made = makeVideo(m_film, threeTrackFilm());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        m_mp4 = path(u"clip.mp4"_qs);
        const QString madeMp4 = makeVideo(
            m_mp4, { { fixtureSubRip(), u"srt"_qs, u"mov_text"_qs, u"eng"_qs, QString(), true, false } });
        QVERIFY2(madeMp4.isEmpty(), qPrintable(madeMp4));
    }

    void listsTracksInFileOrder()
    {
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, m_film);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        QStringList lines;
        for (const SubtitleTrack &track : *tracks)
            lines.append(trackListingLine(track));
        QCOMPARE(lines,
            QStringList({ u"1\tsubrip\teng\tEnglish\t-"_qs, u"2\tass\tfre\tSigns\tforced"_qs,
                u"3\tsubrip\tspa\t-\tdefault"_qs }));

        const Result<QList<SubtitleTrack>> mp4 = listTracks(reader, m_mp4);
        QVERIFY2(mp4.ok(), qPrintable(mp4.error()));
        QCOMPARE(mp4->size(), 1);
        QCOMPARE(trackListingLine(mp4->at(0)), u"1\tmov_text\teng\t-\tdefault"_qs);
    }

    void videoWithoutSubtitlesHasNoTracks()
    {
        const QString bare = path(u"bare.mkv"_qs);
        QVERIFY(makeVideo(bare, {}).isEmpty());
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, bare);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        QVERIFY(tracks->isEmpty());
    }

    // Each text track reads to the rows ffmpeg's own extraction to a file
    // reads to, and the SubRip rows are exactly those the track was made of.
    void extractsTrackRows_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("lines"); // empty: compared with ffmpeg's file only
        const QStringList subRip { u"1"_qs, u"00:00:00,000 --> 00:00:01,000"_qs, u"Hello world"_qs, QString(),
            u"2"_qs, u"00:00:01,000 --> 00:00:02,000"_qs, u"Second line"_qs, u"with two rows"_qs, QString() };
        QTest::newRow("subrip") << u"film.mkv"_qs << 1 << u"srt"_qs << subRip;
        QTest::newRow("ass") << u"film.mkv"_qs << 2 << u"ass"_qs << QStringList();
        QTest::newRow("mov_text") << u"clip.mp4"_qs << 1 << u"srt"_qs << subRip;
    }

    void extractsTrackRows()
    {
        QFETCH(QString, video);
        QFETCH(int, number);
        QFETCH(QString, suffix);
        QFETCH(QStringList, lines);
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, path(video));
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        const Result<ExtractedTrack> extracted = extractTrack(reader, path(video), tracks->at(number - 1));
        QVERIFY2(extracted.ok(), qPrintable(extracted.error()));
        QCOMPARE(extracted->suffix, suffix);
        if (!lines.isEmpty())
            QCOMPARE(extracted->lines, lines);
        QCOMPARE(extracted->lines,
            ffmpegExtraction(
                path(video), number - 1, path(QString::fromLatin1(QTest::currentDataTag()) + u'.' + suffix)));
    }

    // ffmpeg reads the first track as SubRip while ffprobe lists (ffprobe
    // alone takes a tenth of a second to start): taking that track then runs
    // no second ffmpeg, and gives the rows ffmpeg's own file reads to.
    void firstTrackIsReadWhileListing()
    {
        const QStringList expected = ffmpegExtraction(m_film, 0, path(u"first.srt"_qs));
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_qs);
        QTemporaryDir tools;
        const QString log = tools.filePath(u"runs"_qs);
        writeScript(tools.filePath(u"ffmpeg"_qs),
            "echo run >> '" + QFile::encodeName(log) + "'\nexec '" + QFile::encodeName(ffmpeg) + "' \"$@\"");
        PathPrefix first(tools.path());
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, m_film);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        QTRY_COMPARE(readBytes(log), QByteArray("run\n")); // started with the listing
        const Result<ExtractedTrack> extracted = extractTrack(reader, m_film, tracks->at(0));
        QVERIFY2(extracted.ok(), qPrintable(extracted.error()));
        QCOMPARE(extracted->suffix, u"srt"_qs);
        QCOMPARE(extracted->lines, expected);
        QCOMPARE(readBytes(log), QByteArray("run\n"));
        QVERIFY(!reader.isBusy());
    }

    // A first track in another format is read as it is, in its own format.
    void firstTrackOfAnotherFormatIsReadAsItIs()
    {
        const QString signs = path(u"signs.mkv"_qs);
        const QString made = makeVideo(
            signs, { { fixtureScript(), u"ass"_qs, u"ass"_qs, u"fre"_qs, QString(), false, false } });
        QVERIFY2(made.isEmpty(), qPrintable(made));
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, signs);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        const Result<ExtractedTrack> extracted = extractTrack(reader, signs, tracks->at(0));
        QVERIFY2(extracted.ok(), qPrintable(extracted.error()));
        QCOMPARE(extracted->suffix, u"ass"_qs);
        QCOMPARE(extracted->lines, ffmpegExtraction(signs, 0, path(u"signs.ass"_qs)));
        QVERIFY(!reader.isBusy());
    }

    // The script's Dialogue line arrives whole, with its blocks, commas and
    // \N, so the script rules find its Text.
    void assTrackKeepsItsDialogueLine()
    {
        MediaTrackReader reader;
        SubtitleTrack signs;
        signs.number = 2;
        signs.codec = u"ass"_qs;
        const Result<ExtractedTrack> extracted = extractTrack(reader, m_film, signs);
        QVERIFY2(extracted.ok(), qPrintable(extracted.error()));
        QVERIFY(extracted->lines.contains(u"[Events]"_qs));
        QVERIFY(extracted->lines.contains(
            u"Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an8}Open the door, {\\i1}now{\\i0}\\Nplease"_qs));
    }

    void refusesImageTracks_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("reason");
        const QString image = u"image subtitles need text recognition, which Lumacue does not do"_qs;
        QTest::newRow("pgs") << u"hdmv_pgs_subtitle"_qs << image;
        QTest::newRow("dvd") << u"dvd_subtitle"_qs << image;
        QTest::newRow("dvb") << u"dvb_subtitle"_qs << image;
        QTest::newRow("unknown") << u"dvb_teletext"_qs << u"of a kind Lumacue cannot read (dvb_teletext)."_qs;
    }

    // Refused from the listing alone: ffmpeg cannot make an image track from
    // text, and extracting one would only fail later with a vaguer reason.
    void refusesImageTracks()
    {
        QFETCH(QString, codec);
        QFETCH(QString, reason);
        SubtitleTrack track;
        track.number = 3;
        track.codec = codec;
        MediaTrackReader reader;
        const Result<ExtractedTrack> extracted = extractTrack(reader, m_film, track);
        QVERIFY(!extracted.ok());
        QVERIFY2(
            extracted.error().startsWith(u"Cannot read track 3 of \""_qs), qPrintable(extracted.error()));
        QVERIFY2(extracted.error().endsWith(reason), qPrintable(extracted.error()));
    }

    void missingToolsNameThePackage()
    {
        QTemporaryDir empty;
        PathPrefix onlyEmpty(empty.path(), true);
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, m_film);
        QVERIFY(!tracks.ok());
        QVERIFY2(
            tracks.error().contains(u"needs ffprobe, which is not installed"_qs), qPrintable(tracks.error()));
        QVERIFY(tracks.error().endsWith(u"apt install ffmpeg"_qs));
        SubtitleTrack english;
        english.number = 1;
        english.codec = u"subrip"_qs;
        const Result<ExtractedTrack> extracted = extractTrack(reader, m_film, english);
        QVERIFY(!extracted.ok());
        QVERIFY2(extracted.error().contains(u"needs ffmpeg, which is not installed"_qs),
            qPrintable(extracted.error()));
    }

    // A file ffprobe cannot read gives its reason, with the file named as
    // the user named it.
    void unreadableFileSaysWhy()
    {
        const QString fake = path(u"fake.mkv"_qs);
        writeBytes(fake, "\x1A\x45\xDF\xA3 cut off");
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, fake);
        QVERIFY(!tracks.ok());
        QCOMPARE(tracks.error(),
            u"Cannot read the subtitles of \""_qs + fake + u"\". ffprobe: "_qs + fake
                + u": Invalid data found when processing input"_qs);
    }

    // A name is only ever a file: not an option, not one of ffmpeg's
    // protocols.
    void namesAreFilesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("option") << u"-version"_qs;
        QTest::newRow("protocol") << u"pipe:0"_qs;
        QTest::newRow("concat") << u"concat:film.mkv"_qs;
    }

    void namesAreFilesOnly()
    {
        QFETCH(QString, name);
        QFile::remove(path(name));
        QVERIFY(QFile::copy(m_film, path(name)));
        const QString current = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const auto back = qScopeGuard([&] { QDir::setCurrent(current); });
        MediaTrackReader reader;
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, name);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        QCOMPARE(tracks->size(), 3);
    }

    // Stand-in programs that misbehave as a broken or hostile one might.
    void standInFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("reason");
        QTest::newRow("hangs") << QByteArray("exec sleep 30") << u"ffprobe took longer than"_qs;
        QTest::newRow("floods") << QByteArray("exec head -c 6000000 /dev/zero")
                                << u"ffprobe gave more than 4 MB"_qs;
        QTest::newRow("fails") << QByteArray("echo 'first' >&2; echo 'Invalid data found' >&2; exit 1")
                               << u"ffprobe: Invalid data found"_qs;
        QTest::newRow("killed") << QByteArray("kill -9 $$") << u"ffprobe ended with code"_qs;
        QTest::newRow("garbage") << QByteArray("echo 'streams: none'")
                                 << u"ffprobe gave no list of tracks"_qs;
    }

    void standInFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        QTemporaryDir tools;
        writeScript(tools.filePath(u"ffprobe"_qs), script);
        PathPrefix first(tools.path());
        MediaTrackReader reader;
        reader.setTimeLimit(500ms);
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, m_film);
        QVERIFY(!tracks.ok());
        QVERIFY2(tracks.error().contains(reason), qPrintable(tracks.error()));
        QVERIFY(!reader.isBusy());
    }

    // A new job ends the one running, which reports nothing.
    void newJobCancelsTheRunningOne()
    {
        QTemporaryDir tools;
        writeScript(tools.filePath(u"ffprobe"_qs), "exec sleep 30");
        MediaTrackReader reader;
        int reports = 0;
        connect(&reader, &MediaTrackReader::tracksListed, this, [&] { ++reports; });
        {
            PathPrefix first(tools.path());
            reader.listTracks(m_film);
        }
        QVERIFY(reader.isBusy());
        const Result<QList<SubtitleTrack>> tracks = listTracks(reader, m_mp4);
        QVERIFY2(tracks.ok(), qPrintable(tracks.error()));
        QCOMPARE(tracks->size(), 1);
        QCOMPARE(reports, 1);
    }
};

LUMACUE_TEST_MAIN(TestMediaTrackReader)
#include "tst_mediatrackreader.moc"
