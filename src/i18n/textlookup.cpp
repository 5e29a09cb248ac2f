// Interface texts: the English key in, the loaded language's text out.
#include "i18n/textlookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

// Written only by load() and reset(), which run before any worker thread
// starts; afterwards every access is a read, so no lock is needed.
struct LanguageState
{
    QStringList files;
    QString currentFile;
    QStringList lines;
    // Key -> text after the key's first "}", from the FIRST line carrying the
    // key. A line "{key}rest" always yields key, since the first "}" of such a
    // line is the one closing the key, so this answers exactly what walking
    // the lines would, for every key without a "}".
    QHash<QString, QString> firstText;
};

LanguageState &state()
{
    static LanguageState s;
    return s;
}

// Lines ended by CR LF, LF or CR; a last line end does not start another line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Blanks and control characters, the way the index has always been trimmed.
QString trimBlanksAndControls(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b).toString();
}

// UTF-8 unless a byte-order mark says otherwise. Unreadable counts as empty.
QStringList readIndexLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    const auto bomEncoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(bomEncoding.value_or(QStringConverter::Utf8));
    return splitLines(decoder(bytes));
}

// The file name the index gives for idText, or an empty string. The first
// line with that identifier decides, whether or not its file exists.
QString indexedFileName(const QStringList &indexLines, const QString &idText)
{
    for (const QString &line : indexLines) {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0)
            continue;
        if (trimBlanksAndControls(QStringView(line).left(comma)) == idText)
            return trimBlanksAndControls(QStringView(line).mid(comma + 1));
    }
    return {};
}

// Only A-Z fold, as the index has always been matched against the folder.
bool equalsIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - (u'a' - u'A'));
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

QHash<QString, QString> firstTexts(const QStringList &lines)
{
    QHash<QString, QString> texts;
    for (const QString &line : lines) {
        if (!line.startsWith(u'{'))
            continue;
        const qsizetype close = line.indexOf(u'}');
        if (close < 0)
            continue;
        const QString key = line.mid(1, close - 1);
        if (!texts.contains(key))
            texts.insert(key, line.mid(close + 1));
    }
    return texts;
}

// The lines of the chosen language file.
Result<QStringList> readLanguageFile(const QString &path)
{
    const auto fail = [&path](const QString &reason) {
        return Failure(QStringLiteral("Cannot read the language file \"%1\": %2")
                           .arg(QDir::toNativeSeparators(path), reason));
    };
    // A pipe or device would block or never end; it is no language file.
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("It is not a regular file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    // The decoder skips a leading byte-order mark and turns invalid
    // sequences into replacement characters.
    QStringDecoder decoder(QStringConverter::Utf8);
    return Result<QStringList>::success(splitLines(decoder(bytes)));
}

} // namespace

namespace TextLookup {

Result<void> load(const QString &languageFolder, int uiLanguageId)
{
    reset();
    LanguageState &s = state();

    const QDir folder(languageFolder);
    if (languageFolder.isEmpty() || !folder.exists())
        return Result<void>::success();

    // Hidden and system entries count too; only folders are left out. The
    // pattern matches without regard to case, as it always did on Windows.
    // Sorted by name, so the choice never depends on the file system's order.
    s.files = folder.entryList(
        { QStringLiteral("*lang.txt") }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);

    QString name;
    const QString indexPath = folder.filePath(QStringLiteral("LanguageCodes.csv"));
    if (QFileInfo::exists(indexPath)) {
        const QString wanted = indexedFileName(readIndexLines(indexPath), QString::number(uiLanguageId));
        if (!wanted.isEmpty()) {
            for (const QString &file : std::as_const(s.files)) {
                if (equalsIgnoringAsciiCase(file, wanted)) {
                    name = file;
                    break;
                }
            }
        }
    }
    if (name.isEmpty())
        return Result<void>::success();

    const QString path = folder.filePath(name);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return Result<void>::success();

    // A file that fails to read still counts as loaded, with no lines, so
    // every key answers with itself.
    s.currentFile = path;
    Result<QStringList> lines = readLanguageFile(path);
    if (!lines)
        return Failure(lines.error());
    s.lines = std::move(lines).value();
    s.firstText = firstTexts(s.lines);
    return Result<void>::success();
}

QString text(const QString &key)
{
    const LanguageState &s = state();
    if (s.currentFile.isEmpty())
        return key;

    if (!key.contains(u'}')) {
        const auto it = s.firstText.constFind(key);
        if (it == s.firstText.cend() || it->isEmpty())
            return key;
        return *it;
    }

    // A key holding "}" can only be found by walking the lines.
    const QString pattern = u'{' + key + u'}';
    for (const QString &line : s.lines) {
        if (line.startsWith(pattern)) {
            const QString rest = line.mid(line.indexOf(u'}') + 1);
            return rest.isEmpty() ? key : rest;
        }
    }
    return key;
}

void reset()
{
    state() = LanguageState();
}

QStringList languageFiles()
{
    return state().files;
}

QString currentLanguageFile()
{
    return state().currentFile;
}

} // namespace TextLookup

namespace {

struct LanguageId
{
    const char *tag; // language, optional script, optional region
    int id;
};

// Windows UI language identifiers. A bare language names the identifier
// Windows uses for it when no region is given; a bare "language-Script" the
// one for that script.
// clang-format off
constexpr LanguageId languageIds[] = {
    // The languages the program ships texts for, with every regional variant.
    {"de", 1031}, {"de-DE", 1031}, {"de-CH", 2055}, {"de-AT", 3079},
    {"de-LU", 4103}, {"de-LI", 5127},
    {"tr", 1055}, {"tr-TR", 1055},
    // English.
    {"en", 1033}, {"en-US", 1033}, {"en-GB", 2057}, {"en-AU", 3081}, {"en-CA", 4105},
    {"en-NZ", 5129}, {"en-IE", 6153}, {"en-ZA", 7177}, {"en-JM", 8201}, {"en-029", 9225},
    {"en-BZ", 10249}, {"en-TT", 11273}, {"en-ZW", 12297}, {"en-PH", 13321},
    {"en-IN", 16393}, {"en-MY", 17417}, {"en-SG", 18441},
    // French, Spanish, Italian, Portuguese, Dutch.
    {"fr", 1036}, {"fr-FR", 1036}, {"fr-BE", 2060}, {"fr-CA", 3084}, {"fr-CH", 4108},
    {"fr-LU", 5132}, {"fr-MC", 6156},
    {"es", 3082}, {"es-ES", 3082}, {"es-MX", 2058}, {"es-GT", 4106}, {"es-CR", 5130},
    {"es-PA", 6154}, {"es-DO", 7178}, {"es-VE", 8202}, {"es-CO", 9226}, {"es-PE", 10250},
    {"es-AR", 11274}, {"es-EC", 12298}, {"es-CL", 13322}, {"es-UY", 14346},
    {"es-PY", 15370}, {"es-BO", 16394}, {"es-SV", 17418}, {"es-HN", 18442},
    {"es-NI", 19466}, {"es-PR", 20490}, {"es-US", 21514}, {"es-419", 22538},
    {"it", 1040}, {"it-IT", 1040}, {"it-CH", 2064},
    {"pt", 1046}, {"pt-BR", 1046}, {"pt-PT", 2070},
    {"nl", 1043}, {"nl-NL", 1043}, {"nl-BE", 2067},
    // Chinese: the script decides where the region does not.
    {"zh", 2052}, {"zh-CN", 2052}, {"zh-SG", 4100}, {"zh-TW", 1028}, {"zh-HK", 3076},
    {"zh-MO", 5124}, {"zh-Hans", 2052}, {"zh-Hant", 1028}, {"zh-Hans-CN", 2052},
    {"zh-Hans-SG", 4100}, {"zh-Hant-TW", 1028}, {"zh-Hant-HK", 3076}, {"zh-Hant-MO", 5124},
    // Serbian and Bosnian share their primary language with Croatian.
    {"hr", 1050}, {"hr-HR", 1050}, {"hr-BA", 4122},
    {"sr", 10266}, {"sr-RS", 10266}, {"sr-ME", 12314}, {"sr-BA", 7194},
    {"sr-Cyrl", 10266}, {"sr-Latn", 9242}, {"sr-Cyrl-RS", 10266}, {"sr-Latn-RS", 9242},
    {"sr-Cyrl-ME", 12314}, {"sr-Latn-ME", 11290}, {"sr-Cyrl-BA", 7194},
    {"sr-Latn-BA", 6170}, {"sr-Cyrl-CS", 3098}, {"sr-Latn-CS", 2074},
    {"bs", 5146}, {"bs-BA", 5146}, {"bs-Latn", 5146}, {"bs-Cyrl", 8218},
    {"bs-Latn-BA", 5146}, {"bs-Cyrl-BA", 8218},
    // Arabic.
    {"ar", 1025}, {"ar-SA", 1025}, {"ar-IQ", 2049}, {"ar-EG", 3073}, {"ar-LY", 4097},
    {"ar-DZ", 5121}, {"ar-MA", 6145}, {"ar-TN", 7169}, {"ar-OM", 8193}, {"ar-YE", 9217},
    {"ar-SY", 10241}, {"ar-JO", 11265}, {"ar-LB", 12289}, {"ar-KW", 13313},
    {"ar-AE", 14337}, {"ar-BH", 15361}, {"ar-QA", 16385},
    // Languages with more than one region or script.
    {"sv", 1053}, {"sv-SE", 1053}, {"sv-FI", 2077},
    {"nb", 1044}, {"nb-NO", 1044}, {"no", 1044}, {"no-NO", 1044}, {"nn", 2068}, {"nn-NO", 2068},
    {"ms", 1086}, {"ms-MY", 1086}, {"ms-BN", 2110},
    {"bn", 2117}, {"bn-BD", 2117}, {"bn-IN", 1093},
    {"az", 1068}, {"az-AZ", 1068}, {"az-Latn", 1068}, {"az-Cyrl", 2092},
    {"az-Latn-AZ", 1068}, {"az-Cyrl-AZ", 2092},
    {"uz", 1091}, {"uz-UZ", 1091}, {"uz-Latn", 1091}, {"uz-Cyrl", 2115},
    {"uz-Latn-UZ", 1091}, {"uz-Cyrl-UZ", 2115},
    {"ga", 2108}, {"ga-IE", 2108},
    {"ca", 1027}, {"ca-ES", 1027},
    // One region each.
    {"ru", 1049}, {"ru-RU", 1049}, {"pl", 1045}, {"pl-PL", 1045},
    {"ja", 1041}, {"ja-JP", 1041}, {"ko", 1042}, {"ko-KR", 1042},
    {"bg", 1026}, {"bg-BG", 1026}, {"cs", 1029}, {"cs-CZ", 1029},
    {"da", 1030}, {"da-DK", 1030}, {"el", 1032}, {"el-GR", 1032},
    {"fi", 1035}, {"fi-FI", 1035}, {"he", 1037}, {"he-IL", 1037}, {"iw", 1037},
    {"hu", 1038}, {"hu-HU", 1038}, {"is", 1039}, {"is-IS", 1039},
    {"rm", 1047}, {"rm-CH", 1047}, {"ro", 1048}, {"ro-RO", 1048},
    {"sk", 1051}, {"sk-SK", 1051}, {"sq", 1052}, {"sq-AL", 1052},
    {"th", 1054}, {"th-TH", 1054}, {"ur", 1056}, {"ur-PK", 1056},
    {"id", 1057}, {"id-ID", 1057}, {"in", 1057}, {"uk", 1058}, {"uk-UA", 1058},
    {"be", 1059}, {"be-BY", 1059}, {"sl", 1060}, {"sl-SI", 1060},
    {"et", 1061}, {"et-EE", 1061}, {"lv", 1062}, {"lv-LV", 1062},
    {"lt", 1063}, {"lt-LT", 1063}, {"tg", 1064}, {"tg-TJ", 1064}, {"tg-Cyrl-TJ", 1064},
    {"fa", 1065}, {"fa-IR", 1065}, {"vi", 1066}, {"vi-VN", 1066},
    {"hy", 1067}, {"hy-AM", 1067}, {"eu", 1069}, {"eu-ES", 1069},
    {"mk", 1071}, {"mk-MK", 1071}, {"xh", 1076}, {"xh-ZA", 1076},
    {"zu", 1077}, {"zu-ZA", 1077}, {"af", 1078}, {"af-ZA", 1078},
    {"ka", 1079}, {"ka-GE", 1079}, {"fo", 1080}, {"fo-FO", 1080},
    {"hi", 1081}, {"hi-IN", 1081}, {"mt", 1082}, {"mt-MT", 1082},
    {"kk", 1087}, {"kk-KZ", 1087}, {"ky", 1088}, {"ky-KG", 1088},
    {"sw", 1089}, {"sw-KE", 1089}, {"tk", 1090}, {"tk-TM", 1090},
    {"tt", 1092}, {"tt-RU", 1092}, {"pa", 1094}, {"pa-IN", 1094}, {"pa-Guru-IN", 1094},
    {"gu", 1095}, {"gu-IN", 1095}, {"or", 1096}, {"or-IN", 1096},
    {"ta", 1097}, {"ta-IN", 1097}, {"te", 1098}, {"te-IN", 1098},
    {"kn", 1099}, {"kn-IN", 1099}, {"ml", 1100}, {"ml-IN", 1100},
    {"as", 1101}, {"as-IN", 1101}, {"mr", 1102}, {"mr-IN", 1102},
    {"mn", 1104}, {"mn-MN", 1104}, {"mn-Cyrl-MN", 1104}, {"cy", 1106}, {"cy-GB", 1106},
    {"km", 1107}, {"km-KH", 1107}, {"lo", 1108}, {"lo-LA", 1108},
    {"my", 1109}, {"my-MM", 1109}, {"gl", 1110}, {"gl-ES", 1110},
    {"si", 1115}, {"si-LK", 1115}, {"am", 1118}, {"am-ET", 1118},
    {"ne", 1121}, {"ne-NP", 1121}, {"fy", 1122}, {"fy-NL", 1122},
    {"ps", 1123}, {"ps-AF", 1123}, {"fil", 1124}, {"fil-PH", 1124},
    {"ha", 1128}, {"ha-NG", 1128}, {"ha-Latn-NG", 1128}, {"yo", 1130}, {"yo-NG", 1130},
    {"lb", 1134}, {"lb-LU", 1134}, {"ig", 1136}, {"ig-NG", 1136},
    {"br", 1150}, {"br-FR", 1150}, {"mi", 1153}, {"mi-NZ", 1153},
    {"oc", 1154}, {"oc-FR", 1154}, {"co", 1155}, {"co-FR", 1155},
    {"rw", 1159}, {"rw-RW", 1159}, {"wo", 1160}, {"wo-SN", 1160},
    {"gd", 1169}, {"gd-GB", 1169},
};
// clang-format on

int findLanguageId(const QString &tag)
{
    for (const LanguageId &entry : languageIds) {
        if (QLatin1StringView(entry.tag) == tag)
            return entry.id;
    }
    return 0;
}

} // namespace

int uiLanguageIdFor(const QString &bcp47Name)
{
    // POSIX names carry a code set and a modifier ("de_DE.UTF-8@euro").
    QString name = bcp47Name.trimmed();
    for (const QChar stop : { u'.', u'@' }) {
        const qsizetype cut = name.indexOf(stop);
        if (cut >= 0)
            name.truncate(cut);
    }
    name.replace(u'_', u'-');
    const QStringList parts = name.split(u'-');

    const QString language = parts.value(0).toLower();
    if (language.size() < 2 || language.size() > 3)
        return 0;
    QString script;
    QString region;
    qsizetype i = 1;
    if (i < parts.size() && parts.at(i).size() == 4) {
        script = parts.at(i).left(1).toUpper() + parts.at(i).mid(1).toLower();
        ++i;
    }
    if (i < parts.size() && (parts.at(i).size() == 2 || parts.at(i).size() == 3))
        region = parts.at(i).toUpper();

    const QString dash = QStringLiteral("-");
    QStringList candidates;
    if (!script.isEmpty() && !region.isEmpty())
        candidates << language + dash + script + dash + region;
    if (!region.isEmpty())
        candidates << language + dash + region;
    if (!script.isEmpty())
        candidates << language + dash + script;
    candidates << language;
    for (const QString &candidate : std::as_const(candidates)) {
        if (const int id = findLanguageId(candidate))
            return id;
    }
    return 0;
}

int userUiLanguageId()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? 0 : uiLanguageIdFor(languages.first());
}
