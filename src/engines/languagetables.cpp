// The language tables of the engines and the code inside an entry.
#include "engines/languagetables.h"

#include <QHash>

const QStringList &argosLanguageEntries()
{
    static const QStringList entries = {
        QStringLiteral("Albanian [sq]"),
        QStringLiteral("Arabic [ar]"),
        QStringLiteral("Armenian [hy]"),
        QStringLiteral("Assamese [as]"),
        QStringLiteral("Azerbaijani (Latin) [az]"),
        QStringLiteral("Bangla [bn]"),
        QStringLiteral("Bashkir [ba]"),
        QStringLiteral("Basque [eu]"),
        QStringLiteral("Bulgarian [bg]"),
        QStringLiteral("Catalan [ca]"),
        QStringLiteral("Chinese [zh]"),
        QStringLiteral("Croatian [hr]"),
        QStringLiteral("Czech [cs]"),
        QStringLiteral("Danish [da]"),
        QStringLiteral("Dari [prs]"),
        QStringLiteral("Divehi [dv]"),
        QStringLiteral("Dutch [nl]"),
        QStringLiteral("English [en]"),
        QStringLiteral("Estonian [et]"),
        QStringLiteral("Faroese [fo]"),
        QStringLiteral("Fijian [fj]"),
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
        QStringLiteral("Inuinnaqtun [ikt]"),
        QStringLiteral("Irish [ga]"),
        QStringLiteral("Italian [it]"),
        QStringLiteral("Japanese [ja]"),
        QStringLiteral("Kannada [kn]"),
        QStringLiteral("Kazakh [kk]"),
        QStringLiteral("Khmer [km]"),
        QStringLiteral("Korean [ko]"),
        QStringLiteral("Lao [lo]"),
        QStringLiteral("Latvian [lv]"),
        QStringLiteral("Lithuanian [lt]"),
        QStringLiteral("Macedonian [mk]"),
        QStringLiteral("Malagasy [mg]"),
        QStringLiteral("Malay (Latin) [ms]"),
        QStringLiteral("Malayalam [ml]"),
        QStringLiteral("Maltese [mt]"),
        QStringLiteral("Maori [mi]"),
        QStringLiteral("Marathi [mr]"),
        QStringLiteral("Mongolian (Cyrillic) [mn-Cyrl]"),
        QStringLiteral("Mongolian (Traditional) [mn-Mong]"),
        QStringLiteral("Myanmar [my]"),
        QStringLiteral("Nepali [ne]"),
        QStringLiteral("Norwegian [nb]"),
        QStringLiteral("Odia [or]"),
        QStringLiteral("Pashto [ps]"),
        QStringLiteral("Persian [fa]"),
        QStringLiteral("Polish [pl]"),
        QStringLiteral("Portuguese (Brazil) [pt]"),
        QStringLiteral("Portuguese (Portugal) [pt-pt]"),
        QStringLiteral("Punjabi [pa]"),
        QStringLiteral("Queretaro Otomi [otq]"),
        QStringLiteral("Romanian [ro]"),
        QStringLiteral("Russian [ru]"),
        QStringLiteral("Samoan (Latin) [sm]"),
        QStringLiteral("Serbian (Cyrillic) [sr-Cyrl]"),
        QStringLiteral("Serbian (Latin) [sr-Latn]"),
        QStringLiteral("Slovak [sk]"),
        QStringLiteral("Slovenian [sl]"),
        QStringLiteral("Somali (Arabic) [so]"),
        QStringLiteral("Spanish [es]"),
        QStringLiteral("Swahili (Latin) [sw]"),
        QStringLiteral("Swedish [sv]"),
        QStringLiteral("Tahitian [ty]"),
        QStringLiteral("Tamil [ta]"),
        QStringLiteral("Tatar (Latin) [tt]"),
        QStringLiteral("Telugu [te]"),
        QStringLiteral("Thai [th]"),
        QStringLiteral("Tibetan [bo]"),
        QStringLiteral("Tigrinya [ti]"),
        QStringLiteral("Tongan [to]"),
        QStringLiteral("Turkish [tr]"),
        QStringLiteral("Turkmen (Latin) [tk]"),
        QStringLiteral("Ukrainian [uk]"),
        QStringLiteral("Upper Sorbian [hsb]"),
        QStringLiteral("Urdu [ur]"),
        QStringLiteral("Uyghur (Arabic) [ug]"),
        QStringLiteral("Uzbek (Latin [uz]"),
        QStringLiteral("Vietnamese [vi]"),
        QStringLiteral("Welsh [cy]"),
        QStringLiteral("Yucatec Maya [yua]"),
        QStringLiteral("Zulu [zu]"),
    };
    return entries;
}

const QStringList &azureLanguageEntries()
{
    static const QStringList entries = {
        QStringLiteral("Afrikaans [af]"),
        QStringLiteral("Albanian [sq]"),
        QStringLiteral("Amharic [am]"),
        QStringLiteral("Arabic [ar]"),
        QStringLiteral("Armenian [hy]"),
        QStringLiteral("Assamese [as]"),
        QStringLiteral("Azerbaijani (Latin) [az]"),
        QStringLiteral("Bangla [bn]"),
        QStringLiteral("Bashkir [ba]"),
        QStringLiteral("Basque [eu]"),
        QStringLiteral("Bosnian (Latin) [bs]"),
        QStringLiteral("Bulgarian [bg]"),
        QStringLiteral("Cantonese (Traditional) [yue]"),
        QStringLiteral("Catalan [ca]"),
        QStringLiteral("Chinese (Literary) [lzh]"),
        QStringLiteral("Chinese Simplified [zh-Hans]"),
        QStringLiteral("Chinese Traditional [zh-Hant]"),
        QStringLiteral("Croatian [hr]"),
        QStringLiteral("Czech [cs]"),
        QStringLiteral("Danish [da]"),
        QStringLiteral("Dari [prs]"),
        QStringLiteral("Divehi [dv]"),
        QStringLiteral("Dutch [nl]"),
        QStringLiteral("English [en]"),
        QStringLiteral("Estonian [et]"),
        QStringLiteral("Faroese [fo]"),
        QStringLiteral("Fijian [fj]"),
        QStringLiteral("Filipino [fil]"),
        QStringLiteral("Finnish [fi]"),
        QStringLiteral("French [fr]"),
        QStringLiteral("French (Canada) [fr-ca]"),
        QStringLiteral("Galician [gl]"),
        QStringLiteral("Georgian [ka]"),
        QStringLiteral("German [de]"),
        QStringLiteral("Greek [el]"),
        QStringLiteral("Gujarati [gu]"),
        QStringLiteral("Haitian Creole [ht]"),
        QStringLiteral("Hebrew [he]"),
        QStringLiteral("Hindi [hi]"),
        QStringLiteral("Hmong Daw (Latin) [mww]"),
        QStringLiteral("Hungarian [hu]"),
        QStringLiteral("Icelandic [is]"),
        QStringLiteral("Indonesian [id]"),
        QStringLiteral("Inuinnaqtun [ikt]"),
        QStringLiteral("Inuktitut [iu]"),
        QStringLiteral("Inuktitut (Latin) [iu-Latn]"),
        QStringLiteral("Irish [ga]"),
        QStringLiteral("Italian [it]"),
        QStringLiteral("Japanese [ja]"),
        QStringLiteral("Kannada [kn]"),
        QStringLiteral("Kazakh [kk]"),
        QStringLiteral("Khmer [km]"),
        QStringLiteral("Klingon [tlh-Latn]"),
        QStringLiteral("Klingon (plqaD) [tlh-Piqd]"),
        QStringLiteral("Korean [ko]"),
        QStringLiteral("Kurdish (Central) [ku]"),
        QStringLiteral("Kurdish (Northern) [kmr]"),
        QStringLiteral("Kyrgyz (Cyrillic) [ky]"),
        QStringLiteral("Lao [lo]"),
        QStringLiteral("Latvian [lv]"),
        QStringLiteral("Lithuanian [lt]"),
        QStringLiteral("Macedonian [mk]"),
        QStringLiteral("Malagasy [mg]"),
        QStringLiteral("Malay (Latin) [ms]"),
        QStringLiteral("Malayalam [ml]"),
        QStringLiteral("Maltese [mt]"),
        QStringLiteral("Maori [mi]"),
        QStringLiteral("Marathi [mr]"),
        QStringLiteral("Mongolian (Cyrillic) [mn-Cyrl]"),
        QStringLiteral("Mongolian (Traditional) [mn-Mong]"),
        QStringLiteral("Myanmar [my]"),
        QStringLiteral("Nepali [ne]"),
        QStringLiteral("Norwegian [nb]"),
        QStringLiteral("Odia [or]"),
        QStringLiteral("Pashto [ps]"),
        QStringLiteral("Persian [fa]"),
        QStringLiteral("Polish [pl]"),
        QStringLiteral("Portuguese (Brazil) [pt]"),
        QStringLiteral("Portuguese (Portugal) [pt-pt]"),
        QStringLiteral("Punjabi [pa]"),
        QStringLiteral("Queretaro Otomi [otq]"),
        QStringLiteral("Romanian [ro]"),
        QStringLiteral("Russian [ru]"),
        QStringLiteral("Samoan (Latin) [sm]"),
        QStringLiteral("Serbian (Cyrillic) [sr-Cyrl]"),
        QStringLiteral("Serbian (Latin) [sr-Latn]"),
        QStringLiteral("Slovak [sk]"),
        QStringLiteral("Slovenian [sl]"),
        QStringLiteral("Somali (Arabic) [so]"),
        QStringLiteral("Spanish [es]"),
        QStringLiteral("Swahili (Latin) [sw]"),
        QStringLiteral("Swedish [sv]"),
        QStringLiteral("Tahitian [ty]"),
        QStringLiteral("Tamil [ta]"),
        QStringLiteral("Tatar (Latin) [tt]"),
        QStringLiteral("Telugu [te]"),
        QStringLiteral("Thai [th]"),
        QStringLiteral("Tibetan [bo]"),
        QStringLiteral("Tigrinya [ti]"),
        QStringLiteral("Tongan [to]"),
        QStringLiteral("Turkish [tr]"),
        QStringLiteral("Turkmen (Latin) [tk]"),
        QStringLiteral("Ukrainian [uk]"),
        QStringLiteral("Upper Sorbian [hsb]"),
        QStringLiteral("Urdu [ur]"),
        QStringLiteral("Uyghur (Arabic) [ug]"),
        QStringLiteral("Uzbek (Latin [uz]"),
        QStringLiteral("Vietnamese [vi]"),
        QStringLiteral("Welsh [cy]"),
        QStringLiteral("Yucatec Maya [yua]"),
        QStringLiteral("Zulu [zu]"),
    };
    return entries;
}

QString languageCode(QStringView entry)
{
    const qsizetype open = entry.indexOf(u'[');
    if (open < 0)
        return {};
    const QStringView rest = entry.sliced(open + 1);
    const qsizetype close = rest.indexOf(u']');
    if (close < 0)
        return {};
    return rest.first(close).toString();
}

int indexOfLanguageCode(const QStringList &entries, QStringView code)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (languageCode(entries[i]) == code)
            return int(i);
    }
    return -1;
}

QString apertiumLanguageName(QStringView code)
{
    // The languages of the pairs Debian packages, under both the three-letter
    // codes of the newer pairs and the two-letter codes of the older ones.
    static const QHash<QString, QString> names = {
        { QStringLiteral("afr"), QStringLiteral("Afrikaans") },
        { QStringLiteral("af"), QStringLiteral("Afrikaans") },
        { QStringLiteral("arg"), QStringLiteral("Aragonese") },
        { QStringLiteral("an"), QStringLiteral("Aragonese") },
        { QStringLiteral("ast"), QStringLiteral("Asturian") },
        { QStringLiteral("bel"), QStringLiteral("Belarusian") },
        { QStringLiteral("be"), QStringLiteral("Belarusian") },
        { QStringLiteral("bre"), QStringLiteral("Breton") },
        { QStringLiteral("br"), QStringLiteral("Breton") },
        { QStringLiteral("bul"), QStringLiteral("Bulgarian") },
        { QStringLiteral("bg"), QStringLiteral("Bulgarian") },
        { QStringLiteral("cat"), QStringLiteral("Catalan") },
        { QStringLiteral("ca"), QStringLiteral("Catalan") },
        { QStringLiteral("dan"), QStringLiteral("Danish") },
        { QStringLiteral("da"), QStringLiteral("Danish") },
        { QStringLiteral("eng"), QStringLiteral("English") },
        { QStringLiteral("en"), QStringLiteral("English") },
        { QStringLiteral("epo"), QStringLiteral("Esperanto") },
        { QStringLiteral("eo"), QStringLiteral("Esperanto") },
        { QStringLiteral("eus"), QStringLiteral("Basque") },
        { QStringLiteral("eu"), QStringLiteral("Basque") },
        { QStringLiteral("fra"), QStringLiteral("French") },
        { QStringLiteral("fr"), QStringLiteral("French") },
        { QStringLiteral("frp"), QStringLiteral("Arpitan") },
        { QStringLiteral("glg"), QStringLiteral("Galician") },
        { QStringLiteral("gl"), QStringLiteral("Galician") },
        { QStringLiteral("hbs"), QStringLiteral("Serbo-Croatian") },
        { QStringLiteral("sh"), QStringLiteral("Serbo-Croatian") },
        { QStringLiteral("hin"), QStringLiteral("Hindi") },
        { QStringLiteral("hi"), QStringLiteral("Hindi") },
        { QStringLiteral("ind"), QStringLiteral("Indonesian") },
        { QStringLiteral("id"), QStringLiteral("Indonesian") },
        { QStringLiteral("isl"), QStringLiteral("Icelandic") },
        { QStringLiteral("is"), QStringLiteral("Icelandic") },
        { QStringLiteral("ita"), QStringLiteral("Italian") },
        { QStringLiteral("it"), QStringLiteral("Italian") },
        { QStringLiteral("mkd"), QStringLiteral("Macedonian") },
        { QStringLiteral("mk"), QStringLiteral("Macedonian") },
        { QStringLiteral("msa"), QStringLiteral("Malay") },
        { QStringLiteral("zlm"), QStringLiteral("Malay") },
        { QStringLiteral("ms"), QStringLiteral("Malay") },
        { QStringLiteral("nld"), QStringLiteral("Dutch") },
        { QStringLiteral("nl"), QStringLiteral("Dutch") },
        { QStringLiteral("nno"), QStringLiteral("Norwegian Nynorsk") },
        { QStringLiteral("nn"), QStringLiteral("Norwegian Nynorsk") },
        { QStringLiteral("nob"), QStringLiteral("Norwegian Bokm\u00e5l") },
        { QStringLiteral("nb"), QStringLiteral("Norwegian Bokm\u00e5l") },
        { QStringLiteral("nor"), QStringLiteral("Norwegian") },
        { QStringLiteral("no"), QStringLiteral("Norwegian") },
        { QStringLiteral("oci"), QStringLiteral("Occitan") },
        { QStringLiteral("oc"), QStringLiteral("Occitan") },
        { QStringLiteral("pol"), QStringLiteral("Polish") },
        { QStringLiteral("pl"), QStringLiteral("Polish") },
        { QStringLiteral("por"), QStringLiteral("Portuguese") },
        { QStringLiteral("pt"), QStringLiteral("Portuguese") },
        { QStringLiteral("ron"), QStringLiteral("Romanian") },
        { QStringLiteral("ro"), QStringLiteral("Romanian") },
        { QStringLiteral("rus"), QStringLiteral("Russian") },
        { QStringLiteral("ru"), QStringLiteral("Russian") },
        { QStringLiteral("slv"), QStringLiteral("Slovenian") },
        { QStringLiteral("sl"), QStringLiteral("Slovenian") },
        { QStringLiteral("spa"), QStringLiteral("Spanish") },
        { QStringLiteral("es"), QStringLiteral("Spanish") },
        { QStringLiteral("srd"), QStringLiteral("Sardinian") },
        { QStringLiteral("sc"), QStringLiteral("Sardinian") },
        { QStringLiteral("swe"), QStringLiteral("Swedish") },
        { QStringLiteral("sv"), QStringLiteral("Swedish") },
        { QStringLiteral("szl"), QStringLiteral("Silesian") },
        { QStringLiteral("ukr"), QStringLiteral("Ukrainian") },
        { QStringLiteral("uk"), QStringLiteral("Ukrainian") },
        { QStringLiteral("urd"), QStringLiteral("Urdu") },
        { QStringLiteral("ur"), QStringLiteral("Urdu") },
    };
    const QString key = code.toString();
    return names.value(key, key);
}

namespace {

// "eng" -> "English"; "eng_US" -> "English (US)": a variant keeps its own
// name, since only the pair knows what it means.
QString apertiumSideName(QStringView side)
{
    const qsizetype underscore = side.indexOf(u'_');
    if (underscore <= 0)
        return apertiumLanguageName(side);
    QString variant = side.sliced(underscore + 1).toString();
    variant.replace(u'_', u' ');
    return apertiumLanguageName(side.first(underscore)) + QStringLiteral(" (") + variant + u')';
}

} // namespace

QString apertiumDirectionEntry(const QString &direction)
{
    const auto [from, to] = splitApertiumDirection(direction);
    if (from.isEmpty())
        return direction + QStringLiteral(" [") + direction + u']';
    return apertiumSideName(from) + QStringLiteral(" \u2192 ") + apertiumSideName(to) + QStringLiteral(" [")
        + direction + u']';
}

std::pair<QString, QString> splitApertiumDirection(QStringView direction)
{
    const qsizetype dash = direction.indexOf(u'-');
    if (dash <= 0 || dash + 1 >= direction.size() || direction.indexOf(u'-', dash + 1) >= 0)
        return {};
    return { direction.first(dash).toString(), direction.sliced(dash + 1).toString() };
}
