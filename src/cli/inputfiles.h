// Which files a lumacue-cli translate with -d OUTDIR works on, and the name
// each translation gets in OUTDIR.
#pragma once

#include "cli/videoinput.h"

#include <QList>
#include <QString>
#include <QStringList>

// One file of the job, in the order the arguments named them.
struct InputFile
{
    QString path; // as the user names it: the argument, or a folder argument joined with the name
    QString outputName; // relative to OUTDIR: "movie.es.srt", or "Season 1/ep1.es.srt" with -r
    QString problem; // why it cannot be read at all (no such file or folder); empty when it can
};

struct CollectedInputs
{
    QList<InputFile> files;
    QStringList foldersWithoutSubtitles; // folder arguments that held nothing to translate
};

// The suffixes a folder's subtitle files have (compared without regard to case).
const QStringList &folderSubtitleSuffixes();

// The files of arguments, each once: a file is taken as it is; a folder gives
// its subtitle files (folderSubtitleSuffixes), its subfolders' too when
// recursive, in natural name order, leaving out hidden files and any whose
// name already carries the target language (an earlier run's output), and
// never entering outputFolder. An argument that is neither, and a file whose
// name is not valid UTF-8, give an entry with a problem, so that the job
// reports it in its place. fromCode and toCode are the run's language codes.
// With takeVideos a folder gives its videos too (mediaFileSuffixes). A video
// is named as the sidecar of its track (videoOutputSuffix with videoTracks):
// "movie.mkv" -> "movie.es.srt", "movie.es.ass" for an ASS track.
CollectedInputs collectInputFiles(const QStringList &arguments, bool recursive, const QString &fromCode,
    const QString &toCode, const QString &outputFolder, bool takeVideos = false,
    const VideoTrackOptions &videoTracks = {});
