// Any bytes as an interface language file: the load never crashes or fails
// for a readable file, and the lookup answers every key exactly as walking
// the file's lines from the top does.
#include "fuzzsupport.h"
#include "i18n/textlookup.h"

#include <QSet>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>

namespace {

// The file's lines the plain way: UTF-8, lines ended by CR LF, LF or CR.
QStringList linesOf(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// The lookup as it is described: the first line that begins with "{key}",
// what follows its first "}", or the key when that is empty or no line has it.
QString walk(const QStringList &lines, const QString &key)
{
    const QString pattern = u'{' + key + u'}';
    for (const QString &line : lines) {
        if (line.startsWith(pattern)) {
            const QString rest = line.mid(line.indexOf(u'}') + 1);
            return rest.isEmpty() ? key : rest;
        }
    }
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = [] {
        const QString f = scratchFolder() + QStringLiteral("Languages/");
        QDir().mkpath(f);
        writeFile(
            f + QStringLiteral("LanguageCodes.csv"), "1033,English.lang.txt\r\n 1031 , Fuzz.lang.txt \r\n");
        return f;
    }();
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    writeFile(folder + QStringLiteral("Fuzz.lang.txt"), bytes);

    const Result<void> loaded = TextLookup::load(folder, 1031);
    fuzzCheck(loaded.ok(), "a readable language file loads", loaded.error());
    fuzzCheck(TextLookup::currentLanguageFile() == folder + QStringLiteral("Fuzz.lang.txt"),
        "the index picks the file", TextLookup::currentLanguageFile());

    // Every key the file could serve, those holding "}" too, and a few it cannot.
    const QStringList lines = linesOf(bytes);
    QSet<QString> keys { QString(), QStringLiteral("OK"), QStringLiteral("}"), QStringLiteral("{") };
    for (const QString &line : lines) {
        if (!line.startsWith(u'{'))
            continue;
        const qsizetype first = line.indexOf(u'}');
        const qsizetype last = line.lastIndexOf(u'}');
        if (first > 0) {
            keys.insert(line.mid(1, first - 1));
            keys.insert(line.mid(1, last - 1));
            keys.insert(line.mid(1, first - 1) + u'x');
        }
        if (keys.size() > 256)
            break;
    }
    for (const QString &key : std::as_const(keys)) {
        const QString expected = walk(lines, key);
        const QString answer = TextLookup::text(key);
        fuzzCheck(answer == expected, "the lookup answers as the file's first line for the key",
            QStringLiteral("key %1\nexpected %2\nanswer %3")
                .arg(unitsOf(key), unitsOf(expected), unitsOf(answer)));
    }
    return 0;
}
