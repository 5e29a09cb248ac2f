// One row of a line list: the loaded line, its translation, and how the row
// stands in its file.
#pragma once

#include <QString>
#include <QtGlobal>

enum class RowFormat : quint8 {
    // A line of a SubRip or plain text file, or a WebVTT cue's text, shown
    // and saved whole.
    Line,
    // The Text of a Dialogue line of a SubStation Alpha script (.ass, .ssa):
    // the row shows it alone, and Save puts it back after the line's other
    // fields.
    ScriptText,
    // A line a player reads but never shows as text: any other line of such
    // a script (section headers, styles, Format, Comment, embedded fonts),
    // and a WebVTT file's header, NOTE, STYLE and REGION blocks, cue
    // identifiers and timing lines. It is never sent.
    KeptLine,
};

struct LinePair
{
    QString from;
    QString to;
    // ScriptText: the line up to its Text, comma included
    // ("Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,"), kept as read.
    QString fieldsBefore = {};
    RowFormat format = RowFormat::Line;
    // ScriptText: the Style field of the line, trimmed, as read.
    QString style = {};
};
