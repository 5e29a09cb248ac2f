// How much a reader takes in, per target language.
#include "subtitles/readingprofile.h"

#include "subtitles/filenaming.h"

#include <QChar>
#include <QLocale>

namespace {

char32_t codePointAt(QStringView text, qsizetype at, qsizetype *length)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    *length = 1;
    return text[at].unicode();
}

// Calls each(c) for every character of text a reader sees, an ASS hard
// space as a space.
template <typename Each> void forEachReadable(QStringView text, Each each)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype skip = markupEnd(text, i);
        if (skip != i) {
            i = skip;
            continue;
        }
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'h') {
            each(char32_t(u' '));
            i += 2;
            continue;
        }
        qsizetype length = 1;
        const char32_t c = codePointAt(text, i, &length);
        if (!isZeroWidthCharacter(c))
            each(c);
        i += length;
    }
}

} // namespace

qsizetype ReadingProfile::halfWidthOf(QStringView text) const
{
    qsizetype halves = 0;
    forEachReadable(text, [&](char32_t c) { halves += (!countsFullWidth || isWideCharacter(c)) ? 2 : 1; });
    return halves;
}

QString readingLanguage(const QString &code)
{
    const QString language = splitLanguagePart(code.trimmed()).first.toLower();
    const QLocale::Language known = QLocale::codeToLanguage(language, QLocale::ISO639);
    if (known == QLocale::AnyLanguage || known == QLocale::C)
        return language;
    const QString twoLetters = QLocale::languageToCode(known, QLocale::ISO639Part1);
    return twoLetters.isEmpty() ? language : twoLetters;
}

ReadingProfile defaultReadingProfile(const QString &languageCode)
{
    const QString language = readingLanguage(languageCode);
    ReadingProfile profile;
    if (language == u"en") {
        profile.charactersPerSecond = 20;
    } else if (language == u"ja") {
        profile = { 13, 2, 4, true };
    } else if (language == u"zh") {
        profile = { 16, 2, 9, true };
    } else if (language == u"ko") {
        profile = { 16, 2, 12, true };
    }
    return profile;
}

bool isWideCharacter(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) // Hangul leading consonants
        || (c >= 0x2E80 && c <= 0x303E) // CJK radicals, ideographic punctuation
        || (c >= 0x3041 && c <= 0x33FF) // Kana, Bopomofo, compatibility
        || (c >= 0x3400 && c <= 0x4DBF) // Han extension A
        || (c >= 0x4E00 && c <= 0x9FFF) // Han
        || (c >= 0xA000 && c <= 0xA4CF) // Yi
        || (c >= 0xAC00 && c <= 0xD7A3) // Hangul syllables
        || (c >= 0xF900 && c <= 0xFAFF) // Han compatibility
        || (c >= 0xFE30 && c <= 0xFE4F) // CJK compatibility forms
        || (c >= 0xFF00 && c <= 0xFF60) // full-width forms
        || (c >= 0xFFE0 && c <= 0xFFE6) // full-width signs
        || (c >= 0x1F300 && c <= 0x1F64F) // pictographs and emoticons
        || (c >= 0x20000 && c <= 0x3FFFD); // Han extensions
}

bool isZeroWidthCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return c >= 0xFE00 && c <= 0xFE0F; // variation selectors
    }
}

qsizetype markupEnd(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return at;
    const QChar open = text[at];
    if (open == u'{') {
        // As a SubStation player reads it: up to the first "}", whatever
        // stands between.
        const qsizetype close = text.indexOf(u'}', at + 1);
        return close < 0 ? at : close + 1;
    }
    if (open != u'<' || at + 1 >= text.size())
        return at;
    // A "<" before a blank or a sign is text ("5 < 6"), not a tag.
    const QChar first = text[at + 1];
    if (!first.isLetterOrNumber() && first != u'/')
        return at;
    for (qsizetype i = at + 2; i < text.size(); ++i) {
        if (text[i] == u'>')
            return i + 1;
        if (text[i] == u'<')
            return at;
    }
    return at;
}

qsizetype readableLength(QStringView text)
{
    qsizetype count = 0;
    forEachReadable(text, [&](char32_t) { ++count; });
    return count;
}
