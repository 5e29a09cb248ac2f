// The name a translation of a subtitle file gets.
#include "subtitles/filenaming.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

// Finds the first '-' or '_'; with neither, the separator is the end, so the language is the whole
// code and the rest is empty. The rest keeps its separator.
std::pair<QString, QString> splitLanguagePart(const QString &code)
{
    const auto separator
        = std::find_if(code.begin(), code.end(), [](QChar c) { return c == u'-' || c == u'_'; });
    const qsizetype at = separator - code.begin();
    return { code.first(at), code.sliced(at) };
}

QString nameLanguagePart(const QString &fileName)
{
    const qsizetype suffixDot = fileName.lastIndexOf(u'.');
    // A result of 0 or less means there is no dot, or only a leading one as in ".srt"; either way
    // there is no suffix to stand before.
    if (suffixDot <= 0)
        return QString();
    const qsizetype languageDot = fileName.lastIndexOf(u'.', suffixDot - 1);
    // "en.srt" has no second dot and ".en.srt" has it at 0, so neither carries a language part.
    // For "movie.en.srt" the dots are at 5 and 8, which gives "en".
    if (languageDot <= 0)
        return QString();
    return fileName.sliced(languageDot + 1, suffixDot - languageDot - 1);
}

QString fileNameLanguageCode(const QString &code)
{
    const auto [language, rest] = splitLanguagePart(code);
    if (language.size() != 3)
        return code;
    const QLocale::Language known = QLocale::codeToLanguage(language, QLocale::ISO639Alpha3);
    if (known == QLocale::AnyLanguage)
        return code;
    const QString twoLetters = QLocale::languageToCode(known, QLocale::ISO639Part1);
    if (twoLetters.isEmpty())
        return code;
    // The separator is always written as '-', so "eng_US" gives "en" plus "-US".
    return rest.isEmpty() ? twoLetters : twoLetters + u'-' + rest.sliced(1);
}

QStringList fileNameLanguageCodes(const QString &code)
{
    QStringList codes { code };
    const QString language = splitLanguagePart(code).first;
    codes.append(language);
    const QLocale::Language known = QLocale::codeToLanguage(language, QLocale::ISO639);
    // ISO639 accepts any of the code forms. C and AnyLanguage name no real language, so they add
    // no forms.
    if (known != QLocale::AnyLanguage && known != QLocale::C) {
        for (const QLocale::LanguageCodeType type :
            { QLocale::ISO639Part1, QLocale::ISO639Part2B, QLocale::ISO639Part2T, QLocale::ISO639Part3 })
            codes.append(QLocale::languageToCode(known, type));
    }
    // Removes the empty codes from forms a language lacks. Removing duplicates keeps the first of
    // each, so the code itself stays first.
    codes.removeAll(QString());
    codes.removeDuplicates();
    return codes;
}

QString translatedFileName(const QString &fileName, const QStringList &sourceCodes, const QString &targetCode)
{
    qsizetype suffixDot = fileName.lastIndexOf(u'.');
    // With no suffix, the whole name is the stem and nothing follows the target code.
    if (suffixDot <= 0)
        suffixDot = fileName.size();
    QString stem = fileName.first(suffixDot);
    const QString language = nameLanguagePart(fileName);
    // Drops the dot too: with "movie.en.srt" and codes "en" and "eng", the stem "movie.en" becomes
    // "movie".
    if (!language.isEmpty() && sourceCodes.contains(language, Qt::CaseInsensitive))
        stem.chop(language.size() + 1);
    return stem + u'.' + targetCode + fileName.sliced(suffixDot);
}

const QStringList &mediaFileSuffixes()
{
    static const QStringList suffixes { QStringLiteral("mkv"), QStringLiteral("mks"), QStringLiteral("mka"),
        QStringLiteral("webm"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov") };
    return suffixes;
}

bool isMediaFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A '/' after the last dot means that dot is in a folder name, not a suffix.
    if (dot < 0 || name.indexOf(u'/', dot) >= 0)
        return false;
    return mediaFileSuffixes().contains(name.sliced(dot + 1), Qt::CaseInsensitive);
}

QString sidecarSourceName(const QString &fileName, const QString &suffix)
{
    if (!isMediaFileName(fileName))
        return fileName;
    return fileName.first(fileName.lastIndexOf(u'.') + 1) + suffix;
}

QString translatedFilePath(const QString &sourcePath, const QString &sourceCode, const QString &targetCode,
    const QString &defaultSuffix)
{
    const QFileInfo source(sourcePath);
    QString fileName = source.fileName();
    if (source.suffix().isEmpty() && !defaultSuffix.isEmpty())
        fileName += u'.' + defaultSuffix;
    else if (!defaultSuffix.isEmpty())
        fileName = sidecarSourceName(fileName, defaultSuffix);
    // With no source code, no language part is replaced; the target code is only added.
    const QStringList sourceCodes = sourceCode.isEmpty() ? QStringList() : fileNameLanguageCodes(sourceCode);
    const QString name = targetCode.isEmpty()
        ? fileName
        : translatedFileName(fileName, sourceCodes, fileNameLanguageCode(targetCode));
    return source.dir().filePath(name);
}
