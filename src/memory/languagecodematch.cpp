// How a language code kept in the memory answers a code the program asks for.
#include "memory/languagecodematch.h"

#include <QLocale>

QString languageKey(QStringView code)
{
    QString key = code.trimmed().toString().toLower();
    key.replace(u'_', u'-');
    // Engines name one language differently (Apertium "spa", the services
    // "es"): a language with a two-letter code is kept under it, so what one
    // engine or a person stored serves every other.
    const QStringView language = primaryLanguage(key);
    if (language.size() == 3) {
        const QLocale::Language known = QLocale::codeToLanguage(language, QLocale::ISO639Alpha3);
        const QString twoLetters = known == QLocale::AnyLanguage
            ? QString()
            : QLocale::languageToCode(known, QLocale::ISO639Part1);
        if (!twoLetters.isEmpty())
            key.replace(0, 3, twoLetters);
    }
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
