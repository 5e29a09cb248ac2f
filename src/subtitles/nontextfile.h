// Which files are no text, and so never written over with a translation.
#pragma once

#include <QString>

// Whether path is there and holds anything but text: not a regular file
// (a pipe, a device), or its first bytes are those of a video or another
// container, or plainly binary (as readSubtitleFile refuses them, or with
// control bytes text never has). writeSubtitleFile refuses such a path.
bool holdsNonText(const QString &path);
