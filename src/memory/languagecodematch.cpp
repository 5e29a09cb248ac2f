// How a language code kept in the memory answers a code the program asks for.
#include "memory/languagecodematch.h"

QString languageKey(QStringView code)
{
    QString key = code.trimmed().toString().toLower();
    key.replace(u'_', u'-');
    return key;
}

QStringView primaryLanguage(QStringView key)
{
    const qsizetype dash = key.indexOf(u'-');
    return dash < 0 ? key : key.first(dash);
}

LanguageMatch matchLanguage(QStringView storedKey, QStringView askedKey)
{
    if (storedKey == askedKey)
        return LanguageMatch::Exact;
    if (!askedKey.isEmpty() && !askedKey.contains(u'-') && primaryLanguage(storedKey) == askedKey)
        return LanguageMatch::Wider;
    return LanguageMatch::None;
}
