// lumacue-cli tracks FILE...: the subtitle tracks of videos, one line each.
#pragma once

#include <QStringList>

// Writes a line per track of each file to standard output: number, codec,
// language, title and flags, separated by tabs ("-" for an empty field);
// with several files each line starts with the file's name and a tab, as
// grep does. A file without a track that can be read as text (none at all,
// or only pictures) says so on standard error. Returns ExitDone, or
// ExitFile when a file could not be read or has no such track (the others
// are still listed).
int runTracksCommand(const QStringList &files);
