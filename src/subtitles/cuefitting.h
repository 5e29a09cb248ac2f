// The cues of a line list as Save writes them: each cue's text re-broken to
// fit a reading profile, and each cue measured against it.
#pragma once

#include "subtitles/linebreaker.h"
#include "subtitles/linepair.h"

#include <QList>
#include <QString>
#include <QStringList>

// One cue of a written file as a reader meets it.
struct CueReading
{
    int number = 0; // from 1, in file order
    int firstRow = -1; // the list row of its first text line
    qint64 startMilliseconds = -1; // -1: no timing could be read
    qint64 endMilliseconds = -1;
    qsizetype characters = 0; // readable characters, line breaks and markup left out
    int lines = 0;
    qsizetype longestLine = 0; // in the profile's characters, full-width ones where it counts them
    bool tooFast = false; // more characters a second than the profile allows
    bool doesNotFit = false; // more lines, or a longer line, than the profile allows

    // Characters a second; 0 without a timing, or with one that ends where it starts.
    double charactersPerSecond() const;
};

struct SavedCues
{
    QStringList lines; // what Save writes, a line each
    QList<CueReading> cues;
    int tooFast = 0;
    int notFitting = 0;
    int refitted = 0; // cues whose lines the fit changed
};

// Whether Save fits the cues of a file it writes to path: a SubRip, WebVTT
// or SubStation file (.srt, .vtt, .ass, .ssa, in any letter case).
bool fitsOnSave(const QString &path);

// The lines Save writes for pairs (savedLine of each row), with every cue's
// text fitted by breaker when fit is set, and every cue measured against
// its profile as written. A cue is the text rows after a timing line
// ("00:00:01,000 --> 00:00:02,500") up to a blank row, or a Dialogue Text of
// a SubStation script (its timing from the Start and End fields); a cue's
// rows become as many lines as its fitted text has. The list's rows stay as
// they are.
//
// With both languages each SubRip or WebVTT cue holds its source lines after
// the translation, each in italics, and a script gets each event's source as
// an event of its own (scriptWithSourceEvents); only the translation is
// measured.
enum class SavedLanguages { Translation, Both };
SavedCues savedCueLines(const QList<LinePair> &pairs, const LineBreaker &breaker, bool fit,
    SavedLanguages languages = SavedLanguages::Translation);

// "12 cues read faster than 17 characters a second, 3 do not fit in 2
// lines of 42"; "every cue reads ..." when none breaks the profile.
QString readingSummary(const SavedCues &saved, const ReadingProfile &profile);

// The cues that break the profile as CSV, a header line first: cue number,
// start and end (hh:mm:ss.mmm), characters a second, characters, lines,
// the longest line.
QString readingReport(const SavedCues &saved);
