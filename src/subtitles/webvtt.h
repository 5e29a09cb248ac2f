// WebVTT files (.vtt): which lines are cue text, read by the file's blocks.
#pragma once

#include "subtitles/linepair.h"

#include <QList>
#include <QStringList>

// Whether lines are a WebVTT file: the first line is "WEBVTT", alone or
// followed by a space or a tab and anything. The content decides, not the
// file name, as for a SubStation script.
bool isWebVttFile(const QStringList &lines);

// One row per line. The file is blocks separated by blank lines, the first
// being the header (WEBVTT and the lines after it). Only a cue's text is a
// Line row: the lines after the first line of a block holding "-->" (the
// timing line). Every other line is a KeptLine row: blank lines, NOTE,
// STYLE and REGION blocks whole, a cue's identifier and timing line, and a
// block without a timing line (the header's X-TIMESTAMP-MAP, say), which a
// player reads and never shows.
QList<LinePair> webVttRows(const QStringList &lines);
