// Times opening a two-hour film's text track: Lumacue's ffprobe listing,
// ffmpeg extraction to memory and reading of the rows, against
// `ffmpeg -i movie.mkv -map 0:s:0 out.srt` alone on the same file, in turns,
// and lumacue-cli convert (the same as a whole process, the file saved too).
//   bench_trackopen [FILM.mkv]   (without one, a film is made in a temporary folder)
#include "media/mediatrackreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int rounds = 7;

QString timing(qint64 ms)
{
    const auto part = [](qint64 v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    return part(ms / 3600000, 2) + u':' + part(ms / 60000 % 60, 2) + u':' + part(ms / 1000 % 60, 2) + u','
        + part(ms % 1000, 3);
}

bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {
            QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y") }
            + arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

// A film's container as ffmpeg has to read through it: two hours of 24
// pictures a second (172,800 video packets of 10 KB, 1.7 GB, as a film
// compressed to about 2 Mbit/s has), and 1,600 cues, one every 4.5
// seconds, as a film's dialogue has them. The pictures are raw grey ones,
// which cost nothing to make.
bool makeFilm(const QString &folder, const QString &film)
{
    QByteArray cues;
    for (int cue = 0; cue < 1600; ++cue) {
        const qint64 start = 1000 + qint64(cue) * 4500;
        cues += QByteArray::number(cue + 1) + "\r\n" + timing(start).toUtf8() + " --> "
            + timing(start + 3000).toUtf8() + "\r\nLine " + QByteArray::number(cue + 1)
            + " of the film, as people say it.\r\n- And an answer on a second row.\r\n\r\n";
    }
    const QString subtitles = folder + QStringLiteral("/film.srt");
    QFile file(subtitles);
    if (!file.open(QIODevice::WriteOnly) || file.write(cues) != cues.size())
        return false;
    file.close();
    return runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=size=128x80:rate=24:duration=7200,format=gray"), QStringLiteral("-i"),
        subtitles, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
        QStringLiteral("-c:v"), QStringLiteral("rawvideo"), QStringLiteral("-c:s"), QStringLiteral("srt"),
        QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"), film });
}

// Lumacue's whole open: the listing, the track to memory, the rows.
qint64 openThroughLumacue(const QString &film, qsizetype &rows, qint64 &listing)
{
    QElapsedTimer clock;
    clock.start();
    MediaTrackReader reader;
    QEventLoop wait;
    std::optional<Result<QList<SubtitleTrack>>> tracks;
    QObject::connect(&reader, &MediaTrackReader::tracksListed, &wait, [&](const auto &r) {
        tracks.emplace(r);
        wait.quit();
    });
    reader.listTracks(film);
    wait.exec();
    if (!*tracks || (*tracks)->isEmpty())
        return -1;
    listing = clock.elapsed();
    std::optional<Result<ExtractedTrack>> track;
    QObject::connect(&reader, &MediaTrackReader::trackExtracted, &wait, [&](const auto &r) {
        track.emplace(r);
        wait.quit();
    });
    reader.extractTrack(film, (*tracks)->constFirst());
    wait.exec();
    if (!*track)
        return -1;
    rows = (*track)->lines.size();
    return clock.elapsed();
}

// The command a script runs: lumacue-cli's whole process, listing, extraction,
// reading and the saved file.
qint64 lumacueCliConvert(const QString &film, const QString &output)
{
    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"),
        { QStringLiteral("convert"), film, QStringLiteral("-o"), output });
    if (!cli.waitForFinished(-1) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        return -1;
    return clock.elapsed();
}

qint64 ffmpegAlone(const QString &film, const QString &output)
{
    QElapsedTimer clock;
    clock.start();
    if (!runFfmpeg({ QStringLiteral("-i"), film, QStringLiteral("-map"), QStringLiteral("0:s:0"), output }))
        return -1;
    return clock.elapsed();
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QString film = app.arguments().value(1);
    if (film.isEmpty()) {
        film = folder.filePath(QStringLiteral("film.mkv"));
        std::printf("making a two-hour film with 1,600 cues...\n");
        std::fflush(stdout);
        if (!makeFilm(folder.path(), film)) {
            std::fprintf(stderr, "ffmpeg could not make the film\n");
            return 1;
        }
    }
    std::printf("film: %s, %.1f MB\n", qPrintable(film), double(QFileInfo(film).size()) / (1024.0 * 1024.0));

    // One of each first, so the file is in the page cache for both.
    qsizetype rows = 0;
    qint64 listing = 0;
    QList<qint64> listings;
    openThroughLumacue(film, rows, listing);
    ffmpegAlone(film, folder.filePath(QStringLiteral("warm.srt")));
    QList<qint64> lumacue;
    QList<qint64> cli;
    QList<qint64> alone;
    for (int round = 0; round < rounds; ++round) {
        lumacue.append(openThroughLumacue(film, rows, listing));
        listings.append(listing);
        cli.append(lumacueCliConvert(film, folder.filePath(QStringLiteral("cli%1.srt").arg(round))));
        alone.append(ffmpegAlone(film, folder.filePath(QStringLiteral("out%1.srt").arg(round))));
        if (lumacue.constLast() < 0 || cli.constLast() < 0 || alone.constLast() < 0) {
            std::fprintf(stderr, "a round failed\n");
            return 1;
        }
    }
    const qint64 ours = median(lumacue);
    const qint64 theirs = median(alone);
    const qint64 wholeCli = median(cli);
    std::printf("rows read: %lld\n", qlonglong(rows));
    std::printf(
        "Lumacue (ffprobe + ffmpeg to memory + rows), median of %d: %lld ms\n", rounds, qlonglong(ours));
    std::printf("  of which the ffprobe listing: %lld ms\n", qlonglong(median(listings)));
    std::printf(
        "lumacue-cli convert film.mkv -o film.srt, median of %d: %lld ms\n", rounds, qlonglong(wholeCli));
    std::printf(
        "ffmpeg -i film.mkv -map 0:s:0 out.srt alone, median of %d: %lld ms\n", rounds, qlonglong(theirs));
    std::printf("ratio, in-process open: %.2fx; lumacue-cli convert: %.2fx\n",
        theirs > 0 ? double(ours) / double(theirs) : 0.0,
        theirs > 0 ? double(wholeCli) / double(theirs) : 0.0);
    return 0;
}
