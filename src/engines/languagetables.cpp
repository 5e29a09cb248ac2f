// What every engine's language pickers share.
#include "engines/languagetables.h"

// "English [en]" gives "en" and "Detect [auto]" gives "auto". "[]" gives an empty string, just
// like a missing bracket.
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

// "eng-spa" splits in two. "-spa", "eng-" and "a-b-c" all give two empty strings, so a half that
// contains a hyphen, such as "zh-TW", cannot be split.
std::pair<QString, QString> splitDirection(QStringView direction)
{
    const qsizetype dash = direction.indexOf(u'-');
    if (dash <= 0 || dash + 1 >= direction.size() || direction.indexOf(u'-', dash + 1) >= 0)
        return {};
    return { direction.first(dash).toString(), direction.sliced(dash + 1).toString() };
}
