// Apertium's languages and directions as the picker names them.
#include "engines/apertium/apertiumlanguages.h"

#include "engines/languagetables.h"

#include <QHash>

// The table is built once, on the first call, and lookups match exactly and case-sensitively, so a
// code with a variant ("eng_US") or in capitals ("ENG") is not found here. Most languages appear
// under both code lengths; Malay has three codes (msa, zlm, ms), and ast, frp and szl have only a
// three-letter one.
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
    // The copy is needed because the table is keyed by QString, and the same copy serves as the
    // fallback.
    const QString key = code.toString();
    // An unknown code comes back unchanged ("xyz" -> "xyz"), so the picker still shows something
    // for a pair the table does not list.
    return names.value(key, key);
}

namespace {

// "eng" -> "English"; "eng_US" -> "English (US)": a variant keeps its own
// name, since only the pair knows what it means.
QString apertiumSideName(QStringView side)
{
    // Only the first underscore splits the side: the language is what comes before it, and the
    // variant is everything after it.
    const qsizetype underscore = side.indexOf(u'_');
    // Covers both no underscore (-1) and a leading one (0), where no language precedes it; the
    // whole side is then looked up as it stands, so "_US" comes back as "_US".
    if (underscore <= 0)
        return apertiumLanguageName(side);
    // The +1 skips the underscore itself: for "cat_valencia", underscore is 3 and the variant is
    // "valencia".
    QString variant = side.sliced(underscore + 1).toString();
    // Later underscores turn into spaces, so "por_BR_x" gives the variant "BR x".
    variant.replace(u'_', u' ');
    // For "eng_US", first(3) is "eng", which gives "English (US)"; an unknown language keeps its
    // code, as in "xyz (US)".
    return apertiumLanguageName(side.first(underscore)) + QStringLiteral(" (") + variant + u')';
}

} // namespace

// The entry always ends with the raw direction in brackets, so two directions whose names read
// alike stay distinguishable and the code is visible.
QString apertiumDirectionEntry(const QString &direction)
{
    const auto [from, to] = splitDirection(direction);
    // When the split yields no from side, there is nothing to name, and the direction stands as
    // its own name: "d" -> "d [d]".
    if (from.isEmpty())
        return direction + QStringLiteral(" [") + direction + u']';
    // Each side is named on its own, so a variant on either side survives; "cat-eng" gives
    // "Catalan → English [cat-eng]".
    return apertiumSideName(from) + QStringLiteral(" \u2192 ") + apertiumSideName(to) + QStringLiteral(" [")
        + direction + u']';
}
