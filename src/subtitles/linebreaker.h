// A cue's text re-broken to fit a reading profile: joined and cut into the
// fewest lines that fit, balanced, at the places a reader expects a break.
#pragma once

#include "subtitles/readingprofile.h"

#include <QSet>
#include <QString>
#include <QStringList>

enum class CueFitOutcome : quint8 {
    AlreadyFits, // written as it is
    Refitted, // re-broken, and now fits
    DoesNotFit, // re-broken into the fewest lines it can have, and still too long
};

struct CueFit
{
    QStringList lines;
    CueFitOutcome outcome = CueFitOutcome::AlreadyFits;
};

// The words a line of language (an ISO 639-1 code) never ends with:
// articles, prepositions and conjunctions, from one data file built into
// the program. Empty for a language without a list.
const QSet<QString> &noBreakAfterWords(const QString &language);

class LineBreaker
{
public:
    // languageCode: the target's code as an engine spells it ("spa", "es", "EN-GB").
    LineBreaker(const ReadingProfile &profile, const QString &languageCode);

    const ReadingProfile &profile() const { return m_profile; }

    // The text lines of one cue, as a SubRip or WebVTT file holds them. A
    // cue that breaks the profile (a line too long, more lines than it
    // allows, or lines whose text fits in fewer) is re-broken: each
    // speaker's text (a line starting with a dialogue dash or a WebVTT
    // voice starts a speaker's own) is joined and cut into the fewest lines
    // that fit. Cuts fall at blanks, and in text written without spaces
    // between two characters, never inside markup; a cut after a sentence
    // is preferred to one after a comma, which is preferred to one
    // elsewhere, and a line never ends with a word of noBreakAfterWords
    // while another cut can do. Lines of one speaker are as even as they can
    // be, the lower the longer where they cannot be equal. Only blanks
    // change: the words and their order stay.
    CueFit fit(const QStringList &lines) const;

    // A SubStation Dialogue Text: its lines are the pieces between \N (or
    // \n), and a re-broken text breaks with \N. A drawing is left as it is.
    struct ScriptFit
    {
        QString text;
        CueFitOutcome outcome = CueFitOutcome::AlreadyFits;
    };
    ScriptFit fitScriptText(const QString &text) const;

private:
    ReadingProfile m_profile;
    const QSet<QString> *m_noBreakAfter;
};
