// Whole cues: the text lines of one cue sent as one sentence, and the answer
// split back into as many lines as the cue had.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The most lines and characters (UTF-16 code units of the joined text) one
// whole cue may join. Real cues hold two or three lines; a longer run of
// text lines (a .txt without blank lines is a single run) goes line by
// line, so that one request and the split of its answer stay small.
constexpr int MaxCueLines = 8;
constexpr qsizetype MaxCueCharacters = 1000;

// A line that begins with a dialogue dash ("-", "- ", "–"), after any
// formatting tags: another speaker, never joined with its neighbours.
bool startsWithDialogueDash(QStringView line);
// A line of another speaker: one that begins with a dialogue dash, or
// whose leading tags open a WebVTT voice (<v Name>).
bool startsAnotherSpeaker(QStringView line);

// Whether c belongs to a script written without spaces between words
// (Han, Hiragana, Katakana, Thai, Lao, Khmer, Myanmar, Tibetan) or is
// punctuation of such text (the ideographic full stop and its kin).
bool isWrittenWithoutSpaces(char32_t c);

// The lines joined with a space, or with nothing where the character
// before the join and the one after it are both written without spaces.
QString joinCueLines(const QStringList &lines);

// text split into exactly lineCount lines, as even in length as possible,
// at the blanks between words and, in text written without spaces, between
// any two characters (grapheme clusters). No line is empty as long as
// there are at least as many pieces as lines; with fewer, the pieces go one
// to a line from the top and the lines below stay empty. Line breaks in
// text are taken as they stand when they cut it into exactly lineCount
// non-empty lines, and are blanks otherwise. The time grows with lineCount
// times the pieces times their logarithm.
QStringList splitCueText(const QString &text, int lineCount);
