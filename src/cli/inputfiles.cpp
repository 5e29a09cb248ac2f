// Which files a lumacue-cli translate with -d OUTDIR works on, and the name
// each translation gets in OUTDIR.
#include "cli/inputfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

// "pt-pt" -> {"pt", "-pt"}; "eng_US" -> {"eng", "_US"}; "es" -> {"es", ""}.
std::pair<QString, QString> splitLanguagePart(const QString &code)
{
    const auto separator
        = std::find_if(code.begin(), code.end(), [](QChar c) { return c == u'-' || c == u'_'; });
    const qsizetype at = separator - code.begin();
    return { code.first(at), code.sliced(at) };
}

// The part of a file name between its last two dots ("movie.en.srt" -> "en"); empty when none.
QString nameLanguagePart(const QString &fileName)
{
    const qsizetype suffixDot = fileName.lastIndexOf(u'.');
    if (suffixDot <= 0)
        return QString();
    const qsizetype languageDot = fileName.lastIndexOf(u'.', suffixDot - 1);
    if (languageDot <= 0)
        return QString();
    return fileName.sliced(languageDot + 1, suffixDot - languageDot - 1);
}

bool isFolderSubtitle(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return folderSubtitleSuffixes().contains(suffix, Qt::CaseInsensitive);
}

// Whether a comes before b as a person sorts names: runs of digits by their
// value ("ep2" before "ep10"), letters without regard to case. QCollator's
// numeric mode would do, but not under the C locale that scripts often run in.
bool naturalLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Compare values without converting: leading zeros off, then length, then digits.
            QStringView numberA = a.sliced(startA, i - startA);
            QStringView numberB = b.sliced(startB, j - startB);
            while (numberA.size() > 1 && numberA.front() == u'0')
                numberA = numberA.sliced(1);
            while (numberB.size() > 1 && numberB.front() == u'0')
                numberB = numberB.sliced(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB); order != 0)
                return order < 0;
            continue;
        }
        const QChar charA = a[i].toCaseFolded();
        const QChar charB = b[j].toCaseFolded();
        if (charA != charB)
            return charA < charB;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a.compare(b) < 0; // the same but for case or leading zeros: a fixed order all the same
}

// The subtitle files below folder, as paths relative to it, in the order a
// person sorts them: "ep2" before "ep10".
QStringList subtitleFilesIn(const QString &folder, bool recursive)
{
    const QDir root(QFileInfo(folder).absoluteFilePath());
    QStringList found;
    QDirIterator it(root.path(), QDir::Files | QDir::NoDotAndDotDot,
        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isFolderSubtitle(it.fileName()))
            found.append(root.relativeFilePath(path));
    }
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        // A folder's own files before those of its subfolders.
        const bool aNested = a.contains(u'/');
        const bool bNested = b.contains(u'/');
        if (aNested != bNested)
            return bNested;
        return naturalLess(a, b);
    });
    return found;
}

} // namespace

const QStringList &folderSubtitleSuffixes()
{
    static const QStringList suffixes { QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("txt") };
    return suffixes;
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
    return rest.isEmpty() ? twoLetters : twoLetters + u'-' + rest.sliced(1);
}

QStringList fileNameLanguageCodes(const QString &code)
{
    QStringList codes { code };
    const QString language = splitLanguagePart(code).first;
    codes.append(language);
    const QLocale::Language known = QLocale::codeToLanguage(language, QLocale::ISO639);
    if (known != QLocale::AnyLanguage && known != QLocale::C) {
        for (const QLocale::LanguageCodeType type :
            { QLocale::ISO639Part1, QLocale::ISO639Part2B, QLocale::ISO639Part2T, QLocale::ISO639Part3 })
            codes.append(QLocale::languageToCode(known, type));
    }
    codes.removeAll(QString());
    codes.removeDuplicates();
    return codes;
}

QString translatedFileName(const QString &fileName, const QStringList &sourceCodes, const QString &targetCode)
{
    qsizetype suffixDot = fileName.lastIndexOf(u'.');
    if (suffixDot <= 0)
        suffixDot = fileName.size();
    QString stem = fileName.first(suffixDot);
    const QString language = nameLanguagePart(fileName);
    if (!language.isEmpty() && sourceCodes.contains(language, Qt::CaseInsensitive))
        stem.chop(language.size() + 1);
    return stem + u'.' + targetCode + fileName.sliced(suffixDot);
}

CollectedInputs collectInputFiles(
    const QStringList &arguments, bool recursive, const QString &fromCode, const QString &toCode)
{
    const QStringList sourceCodes = fileNameLanguageCodes(fromCode);
    const QStringList targetCodes = fileNameLanguageCodes(toCode);
    const QString targetCode = fileNameLanguageCode(toCode);
    CollectedInputs collected;
    QSet<QString> taken; // canonical paths: a file named twice is translated once
    const auto take = [&](const QString &path, const QString &outputName) {
        const QFileInfo info(path);
        const QString canonical = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        if (taken.contains(canonical))
            return;
        taken.insert(canonical);
        collected.files.append({ path, outputName, QString() });
    };

    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (!info.exists()) {
            collected.files.append({ argument, QString(),
                QStringLiteral("cannot read %1: no such file or folder").arg(argument) });
            continue;
        }
        if (!info.isDir()) {
            take(argument, translatedFileName(info.fileName(), sourceCodes, targetCode));
            continue;
        }
        bool tookAny = false;
        for (const QString &relative : subtitleFilesIn(argument, recursive)) {
            const QFileInfo file(relative);
            // "movie.es.srt" beside "movie.en.srt" is a translation already,
            // most likely this command's own from an earlier run.
            if (targetCodes.contains(nameLanguagePart(file.fileName()), Qt::CaseInsensitive))
                continue;
            const QString outputName = translatedFileName(file.fileName(), sourceCodes, targetCode);
            const QString subfolder = file.path() == u"." ? QString() : file.path() + u'/';
            take(QDir::cleanPath(argument + u'/' + relative), subfolder + outputName);
            tookAny = true;
        }
        if (!tookAny)
            collected.foldersWithoutSubtitles.append(argument);
    }
    return collected;
}
