// lumacue-cli's INPUT when it is a video.
#include "cli/videoinput.h"

#include "core/legacycodepage.h"
#include "media/mediafile.h"
#include "media/mediatrackreader.h"
#include "subtitles/subtitlefile.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <optional>

namespace {

// Starts a job on a reader and waits for its report: a command line has
// nothing else to do meanwhile.
template <typename Report, typename Signal, typename Start>
Report waitForReport(MediaTrackReader &reader, Signal signal, Start start)
{
    // The report stays empty until the handler for signal fills it.
    std::optional<Report> report;
    QEventLoop wait;
    QObject::connect(&reader, signal, &wait, [&](const Report &r) {
        report.emplace(r);
        wait.quit();
    });
    // start may emit the signal before it returns. The report is then already set and the loop is
    // skipped; without this check, exec would wait for a signal that has already come.
    start();
    if (!report)
        wait.exec();
    return *report;
}

Result<SubtitleTrack> pickTrack(
    const QString &path, const QList<SubtitleTrack> &tracks, const VideoTrackOptions &options)
{
    // The checks run in order: no tracks fails first, then a --track number past the last track
    // fails. For example, --track 3 on a video with 2 tracks names "1 to 2", and --track 2 takes
    // tracks.at(1).
    if (tracks.isEmpty())
        return Failure(noSubtitleTrackText(path));
    if (options.trackNumber > 0) {
        if (options.trackNumber > tracks.size())
            return Failure(QStringLiteral("%1 has no track %2: its subtitle tracks are 1 to %3")
                               .arg(path)
                               .arg(options.trackNumber)
                               .arg(tracks.size()));
        return Result<SubtitleTrack>::success(tracks.at(options.trackNumber - 1));
    }
    // With no --track given (trackNumber 0), chooseTrack picks an index from the whole list using
    // fromCode.
    return Result<SubtitleTrack>::success(tracks.at(*chooseTrack(tracks, options.fromCode)));
}

// The listings of this run, so that a video named after its track (-d) and
// then read is listed once; a file changed since is listed again.
struct Listing
{
    // A kept listing is reused only while both the modification time and the size still match the
    // file.
    QDateTime modified;
    qint64 size = 0;
    QList<SubtitleTrack> tracks;
};

QHash<QString, Listing> &listings()
{
    // A function-local static: it lives for the rest of the process, keyed by absolute path.
    static QHash<QString, Listing> kept;
    return kept;
}

std::optional<QList<SubtitleTrack>> keptListing(const QString &path)
{
    const QFileInfo file(path);
    const auto kept = listings().constFind(file.absoluteFilePath());
    // The absolute path makes "a.mkv" and "./a.mkv" find the same listing.
    if (kept == listings().cend() || kept->modified != file.lastModified() || kept->size != file.size())
        return std::nullopt;
    return kept->tracks;
}

void keepListing(const QString &path, const Result<QList<SubtitleTrack>> &tracks)
{
    const QFileInfo file(path);
    // A failed listing is not kept, so the next call lists the file again.
    if (tracks)
        listings().insert(file.absoluteFilePath(), Listing { file.lastModified(), file.size(), *tracks });
}

Result<QList<SubtitleTrack>> listOn(
    MediaTrackReader &reader, const QString &path, MediaTrackReader::ReadAhead readAhead)
{
    // Blocks until the reader emits tracksListed for this request.
    const Result<QList<SubtitleTrack>> tracks = waitForReport<Result<QList<SubtitleTrack>>>(
        reader, &MediaTrackReader::tracksListed, [&] { reader.listTracks(path, readAhead); });
    keepListing(path, tracks);
    return tracks;
}

} // namespace

Result<int> parseTrackOption(const QString &value)
{
    bool isNumber = false;
    // Surrounding spaces are trimmed, so " 2 " gives 2; "0", "-1" and "x" give the usage error.
    const int number = value.trimmed().toInt(&isNumber);
    if (!isNumber || number < 1)
        return Failure(
            QStringLiteral("--track takes a track number from 1 (see lumacue-cli tracks FILE), not \"%1\"")
                .arg(value));
    return Result<int>::success(number);
}

Result<QList<SubtitleTrack>> listVideoTracks(const QString &path)
{
    // A listing kept by this run, for an unchanged file, saves starting the reader at all.
    if (std::optional<QList<SubtitleTrack>> kept = keptListing(path))
        return Result<QList<SubtitleTrack>>::success(*kept);
    MediaTrackReader reader;
    // Only the listing is wanted here, so nothing is read ahead; readInputLines asks for
    // FirstTrack instead.
    return listOn(reader, path, MediaTrackReader::ReadAhead::None);
}

Result<SubtitleTrack> chooseVideoTrack(const QString &path, const VideoTrackOptions &options)
{
    const Result<QList<SubtitleTrack>> tracks = listVideoTracks(path);
    if (!tracks)
        return Failure(tracks.error());
    return pickTrack(path, *tracks, options);
}

QString videoOutputSuffix(const QString &path, const VideoTrackOptions &options)
{
    const Result<SubtitleTrack> track = chooseVideoTrack(path, options);
    // A track that cannot be chosen and a codec with no text format both fall back to "srt".
    const std::optional<TrackTextFormat> format = track ? textFormatFor(track->codec) : std::nullopt;
    return format ? format->suffix : QStringLiteral("srt");
}

QString trackTakenText(const QString &path, const SubtitleTrack &track, qsizetype trackCount)
{
    QStringList details;
    // The note is one line whatever the video's tags hold.
    if (!track.language.isEmpty())
        details.append(tagOnOneLine(track.language));
    // The codec is always named, so the parentheses are never empty.
    details.append(track.codec);
    if (!track.title.isEmpty())
        details.append(QStringLiteral("\"%1\"").arg(tagOnOneLine(track.title)));
    if (track.isDefault)
        details.append(QStringLiteral("default"));
    if (track.forced)
        details.append(QStringLiteral("forced"));
    return QStringLiteral("%1: track %2 of %3 (%4); --track N takes another")
        .arg(path)
        .arg(track.number)
        .arg(trackCount)
        .arg(details.join(QStringLiteral(", ")));
}

Result<InputLines> readInputLines(
    const QString &path, const VideoTrackOptions &options, const std::function<void(const QString &)> &note)
{
    // A folder or a missing file is told by the subtitle reader, in the
    // words every other command uses.
    if (!QFileInfo(path).isFile() || !isMediaFile(path)) {
        // A subtitle file is read with the legacy code page of the system locale. Its trackSuffix
        // stays empty, so trackOutputMismatch never objects to it.
        const Result<SubtitleReadResult> read = readSubtitleFile(path, legacyCodePageFor(QLocale::system()));
        if (!read)
            return Failure(read.error());
        return Result<InputLines>::success(InputLines { read->lines, QString() });
    }
    // One reader for both: it reads the first track while it lists them.
    // Listed already (to name the output): ffmpeg alone is left to run.
    MediaTrackReader reader;
    const std::optional<QList<SubtitleTrack>> kept = keptListing(path);
    // A kept listing skips the read-ahead. Otherwise, listing with FirstTrack lets the reader read
    // the first track while it lists.
    const Result<QList<SubtitleTrack>> tracks = kept
        ? Result<QList<SubtitleTrack>>::success(*kept)
        : listOn(reader, path, MediaTrackReader::ReadAhead::FirstTrack);
    if (!tracks)
        return Failure(tracks.error());
    const Result<SubtitleTrack> chosen = pickTrack(path, *tracks, options);
    if (!chosen)
        return Failure(chosen.error());
    const SubtitleTrack &track = chosen.value();
    // The note goes out before extraction, so the log names the track even when extraction fails.
    note(trackTakenText(path, track, tracks->size()));
    const Result<ExtractedTrack> extracted = waitForReport<Result<ExtractedTrack>>(
        reader, &MediaTrackReader::trackExtracted, [&] { reader.extractTrack(path, track); });
    if (!extracted)
        return Failure(extracted.error());
    return Result<InputLines>::success(InputLines { extracted->lines, extracted->suffix });
}

std::optional<QString> trackOutputMismatch(const InputLines &input, const QString &outputPath)
{
    // Only ASS and SSA tracks restrict the output; any other track, or a subtitle file, can go to
    // any name.
    const QString track = input.trackSuffix.toLower();
    if (track != u"ass" && track != u"ssa")
        return std::nullopt;
    const QString suffix = subtitleExtension(outputPath).toLower();
    if (suffix == u".ass" || suffix == u".ssa")
        return std::nullopt;
    const QFileInfo output(outputPath);
    // For example, an ASS track with output "movie.srt" gives suffix ".srt" and name "movie", so
    // the message suggests "movie.ass". An output without a suffix keeps its whole file name.
    const QString name = suffix.isEmpty() ? output.fileName() : output.fileName().chopped(suffix.size());
    return QStringLiteral("the track is an %1 script, which %2 cannot hold: name OUTPUT .%3 (%4.%3)")
        .arg(track.toUpper(), output.fileName(), track, name);
}
