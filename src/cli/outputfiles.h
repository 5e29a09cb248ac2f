// Where lumacue-cli's translations go: the checks made before anything is
// sent, and a write that keeps a file that appeared meanwhile.
#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

// Whether a and b name one file: the same device and inode when both exist,
// else the same canonical path (a link is followed, "./x" is "x").
bool isSameFile(const QString &a, const QString &b);

// Whether a file can be created beside outputPath under a name as long as the
// longest one a run writes there (the temporary file that OUTPUT.partial is
// written through), so that a name too long or a folder that takes no new
// files shows before the first request is paid for. The empty file it
// creates has a name of its own and is removed at once: an existing OUTPUT
// is never touched. Fails with the system's reason.
Result<void> probeOutputFolder(const QString &outputPath);

enum class NewFileWrite {
    Written,
    TargetExists, // a file appeared at the path meanwhile; it was left as it was
};

// Writes lines as writeSubtitleFile does, but never replaces a file at path:
// they go to a temporary file beside it, which a rename that refuses an
// existing target then moves into place.
Result<NewFileWrite> writeNewSubtitleFile(const QString &path, const QStringList &lines);

// Writes lines as writeSubtitleFile does, but a symbolic link at path is
// replaced by the new file instead of followed: what is replaced is in
// OUTPUT's folder, never a file elsewhere that a link there names.
Result<void> replaceSubtitleFile(const QString &path, const QStringList &lines);
