// What one row of a line list sends to an engine, and how the answers become
// its To: the one place that knows how each kind of row is translated.
#pragma once

#include "subtitles/linepair.h"

#include <QString>
#include <QStringList>

#include <optional>

// Whether a run copies the row unchanged instead of translating it: a line
// that passes through (isPassThroughLine), a line of a SubStation script
// other than a Dialogue Text, and a Text with nothing to send.
bool passesThrough(const LinePair &pair);

struct RowTexts
{
    // What goes to the engine, in order; each answer comes back as one entry
    // of the list given to rowTranslation. A line sends one text; a Dialogue
    // Text one per piece that has text and is not drawn.
    QStringList texts;
    // The texts may hold tags inside that must go as markup the engine keeps
    // (TranslationEngine::setKeepsTags), and the answers get them repaired
    // (repairTags): a Dialogue Text always, since its blocks are never text;
    // a line when the tag-keeping option is on.
    bool keepsTags = false;
    // A Dialogue Text of several pieces, none starting with a dialogue dash
    // or holding a block inside:
    // with whole cues they go joined as one (joinCueLines) and the answer is
    // split back over them (splitCueText). Lines of other files make cues
    // with their neighbours instead, which the run finds.
    bool piecesMakeOneCue = false;
};

// keepTags: the tag-keeping option. Without it a line goes as it stands;
// with it the tags and the dialogue dash at its ends stay behind. A Dialogue
// Text always leaves its end blocks behind.
RowTexts rowTexts(const LinePair &pair, bool keepTags);

// The row's To made of the answers, one per text of rowTexts(pair, keepTags)
// in that order: what was taken off the ends put back around each, pieces
// that were not sent kept as they are, the line breaks put back as they
// were. A line break inside an answer for a Dialogue Text becomes \N, so
// the saved script keeps one event per line. A missing answer leaves its
// piece as it was.
QString rowTranslation(const LinePair &pair, bool keepTags, const QStringList &answers);

// The line Save writes for the row: its To, after the fields before the
// Text for a Dialogue Text.
QString savedLine(const LinePair &pair);

// The To a row had when Save wrote line for it (savedLine), to go on from a
// file saved part way: a Dialogue Text's line after the fields before the
// Text, any other row's whole line. Nothing when a Dialogue Text's line does
// not start with those fields: it was saved from another script.
std::optional<QString> toOfSavedLine(const LinePair &pair, const QString &line);
