// SubStation Alpha scripts (.ass, .ssa): which part of which line is text to
// translate, and the pieces that text is cut into.
#pragma once

#include "subtitles/linepair.h"
#include "subtitles/tags.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Whether lines are a SubStation Alpha script: a line [Script Info] or
// [Events] stands anywhere before the first timing line ("-->") of a SubRip
// or WebVTT file (an editor or a tool may have put lines before it), or the
// first line with anything on it, after blank lines and ";" comments, is
// [V4+ Styles] or [V4 Styles]. The content decides, not the
// file name, so a script read from anywhere is read alike.
bool isSubStationScript(const QStringList &lines);

// One row per line of a script. The Text of each Dialogue line of [Events]
// is a ScriptText row: where it starts is read from the section's Format
// line (the default field list of ten fields, Text last, until one is
// seen), and a Text may hold commas; the row keeps the line's Style. Every
// other line, a Dialogue line outside [Events], with too few fields or made
// by a karaoke template (Effect fx), and every line of a section whose
// Format names no Text, is a KeptLine row holding the whole line.
QList<LinePair> scriptRows(const QStringList &lines);

// A Dialogue Text cut at its line breaks (\N and \n, outside override
// blocks), and around each drawing: from the block that turns drawing mode
// on ({\p1}) to the block that turns it off ({\p0}), with an empty
// separator. Joining every piece's text and separator gives the Text again.
struct ScriptPiece
{
    QString text;
    QString separator; // the break after the piece; empty after the last
    // Some of its text is drawn, not written: it stands between a block
    // turning drawing mode on ({\p1}) and one turning it off ({\p0}).
    bool drawing = false;
};
QList<ScriptPiece> scriptPieces(QStringView text);

// Takes off the override blocks at both ends of a piece, any number in a
// row, with the blanks around them and a leading dialogue dash, as the
// tag-keeping option does for a SubRip line; blocks inside stay. A block is
// anything in braces, a comment too: a player shows none of it. head + text
// + tail is the piece again.
FramedText takeScriptFrame(const QString &piece);

// Whether a piece's text holds anything a reader sees: not only blanks,
// hard spaces (\h) and blocks.
bool scriptTextIsVisible(QStringView text);

// The script as Save writes it with both languages: after each Dialogue
// line with visible text, its source as a second event in the style
// "Source", and that style after the script's last style (its first
// style, smaller and at the top) unless the script has one already. rows
// are the script's rows and saved the lines written for them, one a row.
QStringList scriptWithSourceEvents(const QList<LinePair> &rows, const QStringList &saved);
