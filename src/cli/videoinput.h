// lumacue-cli's INPUT when it is a video: the track it takes, read through
// ffprobe and ffmpeg while the command waits in an event loop of its own.
#pragma once

#include "core/result.h"
#include "media/subtitletrack.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the command line says about a video's tracks.
struct VideoTrackOptions
{
    int trackNumber = 0; // --track N, from 1; 0 when not given
    QString fromCode; // --from, or the stored From language: picks the track otherwise
};

// --track's value as a number from 1; fails with the usage error.
Result<int> parseTrackOption(const QString &value);

// The tracks of a video, as ffprobe lists them.
Result<QList<SubtitleTrack>> listVideoTracks(const QString &path);

// The track a command takes from path: track N when options name one
// (failing when the video has no such track), else chooseTrack's. Fails too
// when the video has no subtitle track.
Result<SubtitleTrack> chooseVideoTrack(const QString &path, const VideoTrackOptions &options);

// The suffix a translation of the video's track is saved with: its format's
// ("ass" for an ASS track), "srt" when the track cannot be told, which the
// file's own job then says.
QString videoOutputSuffix(const QString &path, const VideoTrackOptions &options);

// A line for standard error saying which track of path was taken, so that a
// script's log shows it and --track can take another: "film.mkv: track 3 of
// 3 (spa, subrip, default); --track N takes another".
QString trackTakenText(const QString &path, const SubtitleTrack &track, qsizetype trackCount);

struct InputLines
{
    QStringList lines;
    // The suffix of the track's format ("srt", "ass", "vtt") for a video;
    // empty for a subtitle file.
    QString trackSuffix;
};

// INPUT's lines: a subtitle file as the window's Load reads it, or a video's
// track (isMediaFile) chosen by chooseVideoTrack, after note was told which
// one (trackTakenText).
Result<InputLines> readInputLines(
    const QString &path, const VideoTrackOptions &options, const std::function<void(const QString &)> &note);

// Why lines read from a video's track cannot go to outputPath: an ASS or SSA
// track is a script, which a player does not read under another suffix
// ("movie.srt" holding a script shows its code). Nothing when they can.
std::optional<QString> trackOutputMismatch(const InputLines &input, const QString &outputPath);
