// Formatting tags of subtitle lines (<i>, <b>, <u>, <font ...>, {\...}
// override blocks, WebVTT's <c.class>, <v Name>, <lang xx>, <ruby>, <rt> and
// timestamps) kept out of the engine's way and put back afterwards.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// What was taken off the two ends of a line: the tags before the text (with
// the blanks around them and a leading dialogue dash) and those after it.
struct TagFrame
{
    QString head;
    QString tail;
};

struct FramedText
{
    TagFrame frame;
    QString text; // what goes to the engine
};

// Whether tag opens a WebVTT voice span: <v Name>, <v.class Name>.
bool isVoiceTag(QStringView tag);

// line without its leading tags (and the blanks between them).
QStringView withoutLeadingTags(QStringView line);
// line without its trailing tags.
QStringView withoutTrailingTags(QStringView line);

// Takes off the tags at the start and the end, several in a row, and a
// leading dialogue dash ("-", "- ", "–") among or after the leading tags.
// head + text + tail is line again, character for character.
FramedText takeOuterTags(const QString &line);

// The tags of text, in order (each as written).
QStringList tagsOf(QStringView text);
// Where the tags of text are: [start, end) of each, in order.
QList<std::pair<qsizetype, qsizetype>> tagRanges(QStringView text);
// Whether text holds any tag at all.
bool hasTags(QStringView text);
// text without its tags.
QString withoutTags(QStringView text);
// Characters of text a reader sees: tags count nothing.
qsizetype visibleLength(QStringView text);

// answer made to hold the same tags as source: tags the engine added or
// broke are dropped; tags it lost come back, an opening tag or an override
// block at the start, a closing tag at the end, so a tag opened in the
// source is closed again. Brackets of the answer's own text that would hide
// words as a tag does (<...>, {...}) go, unless the source's text holds the
// same pair; the words between them stay. An answer that already holds the
// same tags and no such pair is returned as it is.
QString repairTags(const QString &answer, const QString &source);

// For a service that reads markup (HTML): & < > outside tags become
// entities, and each override block goes inside <span class="notranslate">
// with its own & escaped.
QString escapeMarkupText(const QString &text);
// And back: the notranslate wrappers go, and the entities a markup service
// answers with (&amp; &lt; &gt; &quot; &apos; &#39; and numeric ones)
// become characters.
QString unescapeMarkupText(const QString &markup);
