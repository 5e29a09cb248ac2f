// The languages a chat model is asked to translate between.
#include "engines/llm/llmlanguages.h"

// Builds the list once, on the first call, as a function-local static, and returns a reference to
// it, so every caller reads the same list for the rest of the program. Each entry is an English
// name followed by " [" and a code and then a closing "]", and the entries are in alphabetical
// order by name.
const QStringList &llmLanguageEntries()
{
    static const QStringList entries = {
        QStringLiteral("Afrikaans [af]"),
        QStringLiteral("Albanian [sq]"),
        QStringLiteral("Amharic [am]"),
        QStringLiteral("Arabic [ar]"),
        QStringLiteral("Armenian [hy]"),
        QStringLiteral("Azerbaijani [az]"),
        QStringLiteral("Basque [eu]"),
        QStringLiteral("Belarusian [be]"),
        QStringLiteral("Bengali [bn]"),
        QStringLiteral("Bosnian [bs]"),
        QStringLiteral("Bulgarian [bg]"),
        QStringLiteral("Burmese [my]"),
        QStringLiteral("Catalan [ca]"),
        QStringLiteral("Chinese (Simplified) [zh-Hans]"),
        QStringLiteral("Chinese (Traditional) [zh-Hant]"),
        QStringLiteral("Croatian [hr]"),
        QStringLiteral("Czech [cs]"),
        QStringLiteral("Danish [da]"),
        QStringLiteral("Dutch [nl]"),
        QStringLiteral("English [en]"),
        QStringLiteral("Esperanto [eo]"),
        QStringLiteral("Estonian [et]"),
        QStringLiteral("Filipino [fil]"),
        QStringLiteral("Finnish [fi]"),
        QStringLiteral("French [fr]"),
        QStringLiteral("Galician [gl]"),
        QStringLiteral("Georgian [ka]"),
        QStringLiteral("German [de]"),
        QStringLiteral("Greek [el]"),
        QStringLiteral("Gujarati [gu]"),
        QStringLiteral("Hebrew [he]"),
        QStringLiteral("Hindi [hi]"),
        QStringLiteral("Hungarian [hu]"),
        QStringLiteral("Icelandic [is]"),
        QStringLiteral("Indonesian [id]"),
        QStringLiteral("Irish [ga]"),
        QStringLiteral("Italian [it]"),
        QStringLiteral("Japanese [ja]"),
        QStringLiteral("Kannada [kn]"),
        QStringLiteral("Kazakh [kk]"),
        QStringLiteral("Khmer [km]"),
        QStringLiteral("Korean [ko]"),
        QStringLiteral("Kurdish [ku]"),
        QStringLiteral("Lao [lo]"),
        QStringLiteral("Latvian [lv]"),
        QStringLiteral("Lithuanian [lt]"),
        QStringLiteral("Macedonian [mk]"),
        QStringLiteral("Malay [ms]"),
        QStringLiteral("Malayalam [ml]"),
        QStringLiteral("Maltese [mt]"),
        QStringLiteral("Marathi [mr]"),
        QStringLiteral("Mongolian [mn]"),
        QStringLiteral("Nepali [ne]"),
        QStringLiteral("Norwegian [nb]"),
        QStringLiteral("Persian [fa]"),
        QStringLiteral("Polish [pl]"),
        QStringLiteral("Portuguese (Brazil) [pt-BR]"),
        QStringLiteral("Portuguese (Portugal) [pt-PT]"),
        QStringLiteral("Punjabi [pa]"),
        QStringLiteral("Romanian [ro]"),
        QStringLiteral("Russian [ru]"),
        QStringLiteral("Serbian [sr]"),
        QStringLiteral("Sinhala [si]"),
        QStringLiteral("Slovak [sk]"),
        QStringLiteral("Slovenian [sl]"),
        QStringLiteral("Somali [so]"),
        QStringLiteral("Spanish [es]"),
        QStringLiteral("Swahili [sw]"),
        QStringLiteral("Swedish [sv]"),
        QStringLiteral("Tamil [ta]"),
        QStringLiteral("Telugu [te]"),
        QStringLiteral("Thai [th]"),
        QStringLiteral("Turkish [tr]"),
        QStringLiteral("Ukrainian [uk]"),
        QStringLiteral("Urdu [ur]"),
        QStringLiteral("Uzbek [uz]"),
        QStringLiteral("Vietnamese [vi]"),
        QStringLiteral("Welsh [cy]"),
        QStringLiteral("Yoruba [yo]"),
        QStringLiteral("Zulu [zu]"),
    };
    return entries;
}

QString llmLanguageName(QStringView code)
{
    for (const QString &entry : llmLanguageEntries()) {
        // The code is found from the last " [" in the entry, so a name with its own parentheses
        // still splits correctly. For example, in "Chinese (Simplified) [zh-Hans]" open is 20,
        // sliced(22) gives "zh-Hans]", and chopped(1) gives "zh-Hans".
        const qsizetype open = entry.lastIndexOf(QStringLiteral(" ["));
        // The match is exact and case-sensitive, and the scan is linear over the whole table on
        // every call. A bare "pt" or "zh" matches nothing, because the table holds only "pt-BR",
        // "pt-PT", "zh-Hans" and "zh-Hant".
        if (entry.sliced(open + 2).chopped(1) == code)
            return entry.first(open);
    }
    // An unknown code reaches the model as written, so "pt" becomes "pt".
    return code.toString();
}
