// Which files hold their subtitles as tracks inside them: videos and
// Matroska files, read through ffmpeg rather than as text.
#pragma once

#include "subtitles/subtitlefile.h" // hasMediaSignature

#include <QString>

// Whether path is such a file: by its first bytes, or by its name
// (isMediaFileName) when it cannot be read or is too short to tell. A file
// named .srt that is really a Matroska file counts too: read as text it
// would be garbage.
bool isMediaFile(const QString &path);
