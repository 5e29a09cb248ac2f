// From a loaded subtitle file to the saved translation through one engine,
// as the whole-path tests of the network engines drive it, and the files
// they share.
#pragma once

#include "engines/translationrun.h"

#include <QByteArray>
#include <QStringList>

struct EngineDescriptor;

struct TranslatedFile
{
    QByteArray saved; // empty when the run did not start or end
    RunOutcome outcome;
    QStringList to; // every row's To after the run
};

// Loads source as Load does, runs the engine with those codes and values,
// saves as Save does.
TranslatedFile translateFile(const EngineDescriptor &engine, const EngineSettings &settings,
    const QByteArray &source, bool keepTags, bool wholeCues = false);

// Two cues: quotes, an ampersand, tags, a backslash and an accented letter.
extern const QByteArray TaggedSource;
// A cue whose sentence runs over its line break, and a dialogue with tags.
extern const QByteArray CueSource;
// CueSource's layout saved with these four texts, in UTF-8 with its mark.
QByteArray cueFile(const QStringList &texts);
