// The Windows ANSI code page that older files were written in.
#include "core/legacycodepage.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

// The script is checked first, so a Serbian locale written in Cyrillic gets windows-1251 from the
// first switch, while one written in Latin script falls through to the language switch and gets
// windows-1250.
QByteArray legacyCodePageFor(const QLocale &locale)
{
    // Windows picks the ANSI code page from the language, and for languages
    // written in several scripts from the script.
    switch (locale.script()) {
    case QLocale::CyrillicScript:
        return QByteArrayLiteral("windows-1251");
    case QLocale::ArabicScript:
        return QByteArrayLiteral("windows-1256");
    case QLocale::HebrewScript:
        return QByteArrayLiteral("windows-1255");
    case QLocale::GreekScript:
        return QByteArrayLiteral("windows-1253");
    case QLocale::ThaiScript:
        return QByteArrayLiteral("windows-874");
    default:
        break;
    }

    // Reached for every script that the first switch does not name, Latin among them, so the
    // language alone decides.
    switch (locale.language()) {
    case QLocale::Albanian:
    case QLocale::Bosnian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Serbian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Turkmen:
        return QByteArrayLiteral("windows-1250");
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Bashkir:
    case QLocale::Tajik:
    case QLocale::Sakha:
    case QLocale::Mongolian:
        return QByteArrayLiteral("windows-1251");
    case QLocale::Greek:
        return QByteArrayLiteral("windows-1253");
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return QByteArrayLiteral("windows-1254");
    case QLocale::Hebrew:
    case QLocale::Yiddish:
        return QByteArrayLiteral("windows-1255");
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Pashto:
    case QLocale::Uyghur:
    case QLocale::CentralKurdish:
        return QByteArrayLiteral("windows-1256");
    case QLocale::Lithuanian:
    case QLocale::Latvian:
    case QLocale::Estonian:
        return QByteArrayLiteral("windows-1257");
    case QLocale::Vietnamese:
        return QByteArrayLiteral("windows-1258");
    case QLocale::Thai:
        return QByteArrayLiteral("windows-874");
    case QLocale::Japanese:
        return QByteArrayLiteral("windows-31j");
    case QLocale::Korean:
        return QByteArrayLiteral("windows-949");
    case QLocale::Chinese:
        // Traditional Han script picks windows-950; Simplified Han or any other script picks GBK.
        return locale.script() == QLocale::TraditionalHanScript ? QByteArrayLiteral("windows-950")
                                                                : QByteArrayLiteral("GBK");
    default:
        // Any language not listed lands here, QLocale::C and AnyLanguage among them.
        return QByteArrayLiteral("windows-1252");
    }
}

// Takes the first name for which Qt offers both a decoder and an encoder, because IniFile reads
// lines through the decoder and encodes new lines with the encoder of the same name. An empty
// codePage is skipped, so a name Qt does not know yields windows-1252, and ISO-8859-1 comes back
// only when that one is missing too.
QByteArray usableCodePage(const QByteArray &codePage)
{
    for (const QByteArray &name : { codePage, QByteArrayLiteral("windows-1252") }) {
        if (!name.isEmpty() && QStringDecoder(name.constData()).isValid()
            && QStringEncoder(name.constData()).isValid())
            return name;
    }
    // Returned without the check that the loop makes.
    return QByteArrayLiteral("ISO-8859-1");
}
