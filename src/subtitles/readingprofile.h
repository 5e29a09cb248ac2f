// How much a reader takes in: characters a line, lines a cue, characters a
// second, per target language, and how the characters of a line are counted.
#pragma once

#include <QString>
#include <QStringView>

struct ReadingProfile
{
    int lineLength = 42; // characters a line; full-width ones where countsFullWidth
    int lines = 2; // lines a cue
    int charactersPerSecond = 17;
    // Japanese, Chinese and Korean lines are measured in full-width
    // characters: a narrow one (a Latin letter, a digit, a space) counts half.
    bool countsFullWidth = false;

    // The width of the line's visible text in half characters, to set
    // against lineLength * 2: markup counts nothing, a narrow character one
    // half where countsFullWidth, two halves otherwise.
    qsizetype halfWidthOf(QStringView visibleText) const;
    qsizetype halfWidthLimit() const { return qsizetype(lineLength) * 2; }

    bool operator==(const ReadingProfile &) const = default;
};

// The language part of an engine's code as a two-letter ISO 639-1 code,
// lower case, where one exists: "spa" -> "es", "EN-GB" -> "en",
// "zh-Hans" -> "zh", "fre" -> "fr". Any other code comes back lower case.
QString readingLanguage(const QString &code);

// The style guides' numbers: 2 lines of 42 characters and 17 characters a
// second, English 20 a second; Japanese 13 full-width characters a line and
// 4 a second, Chinese 16 and 9, Korean 16 and 12.
ReadingProfile defaultReadingProfile(const QString &languageCode);

// Whether c takes the room of two narrow characters (East Asian Wide or
// Fullwidth: Han, Kana, Hangul syllables, full-width forms).
bool isWideCharacter(char32_t c);

// Whether c shows nothing of its own: a combining mark, a joiner, a
// variation selector or another format character.
bool isZeroWidthCharacter(char32_t c);

// Where markup starts and ends in a cue's text: an HTML-like tag (<i>,
// </font>, <v Anna>, <c.yellow>, <00:01.500>) or a braced block ({\an8},
// {a note}, up to the first "}"), which a player shows nothing of. Returns the end of the markup
// that starts at at, or at itself when none starts there.
qsizetype markupEnd(QStringView text, qsizetype at);

// Characters a reader sees in text: markup counts nothing, nor do marks
// that combine with the character before; an ASS hard space (\h) is one.
qsizetype readableLength(QStringView text);
