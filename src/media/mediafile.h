// Which files hold their subtitles as tracks inside them: videos and
// Matroska files, read through ffmpeg rather than as text.
#pragma once

#include <QByteArrayView>
#include <QString>

// Whether the first bytes of a file are those of a Matroska or WebM file
// (the EBML mark 1A 45 DF A3) or of an MP4 or QuickTime file ("ftyp" at
// offset 4).
bool hasMediaSignature(QByteArrayView head);

// Whether path is such a file: by its first bytes, or by its name
// (isMediaFileName) when it cannot be read or is too short to tell. A file
// named .srt that is really a Matroska file counts too: read as text it
// would be garbage.
bool isMediaFile(const QString &path);
