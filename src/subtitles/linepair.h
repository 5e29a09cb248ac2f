// One row of a line list: the loaded line, its translation, and how the row
// stands in its file.
#pragma once

#include <QString>
#include <QtGlobal>

enum class RowFormat : quint8 {
    // A line of a SubRip, WebVTT or plain text file, shown and saved whole.
    Line,
    // The Text of a Dialogue line of a SubStation Alpha script (.ass, .ssa):
    // the row shows it alone, and Save puts it back after the line's other
    // fields.
    ScriptText,
    // Any other line of such a script (section headers, styles, Format,
    // Comment, embedded fonts): a player reads it, so it is never sent.
    ScriptLine,
};

struct LinePair
{
    QString from;
    QString to;
    // ScriptText: the line up to its Text, comma included
    // ("Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,"), kept as read.
    QString fieldsBefore = {};
    RowFormat format = RowFormat::Line;
};
