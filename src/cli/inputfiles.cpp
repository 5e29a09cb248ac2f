// Which files a lumacue-cli translate with -d OUTDIR works on, and the name
// each translation gets in OUTDIR.
#include "cli/inputfiles.h"

#include "media/mediafile.h"
#include "subtitles/filenaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <functional>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

bool isFolderSubtitle(const QString &fileName, bool takeVideos)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return folderSubtitleSuffixes().contains(suffix, Qt::CaseInsensitive)
        || (takeVideos && isMediaFileName(fileName));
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

// A folder as the file system knows it, whatever path leads there.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool isValid() const { return inode != 0; }
    bool operator==(const FileIdentity &) const = default;
};

FileIdentity fileIdentity(const QString &path)
{
#ifndef Q_OS_WIN
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return { quint64(status.st_dev), quint64(status.st_ino) };
#endif
    Q_UNUSED(path);
    return {};
}

// A file or folder of a listing: its name as the file system has it, so
// that a name that is not valid UTF-8 is seen rather than lost.
struct FolderEntry
{
    QByteArray name;
    bool isFile = false; // a plain file, or a link to one
    bool isFolder = false; // a folder itself, not a link to one: a walk never loops
    FileIdentity identity;
};

#ifndef Q_OS_WIN
QList<FolderEntry> folderEntries(const QByteArray &folder)
{
    QList<FolderEntry> entries;
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return entries;
    while (const dirent *found = ::readdir(listing)) {
        FolderEntry entry;
        entry.name = found->d_name;
        if (entry.name == "." || entry.name == "..")
            continue;
        const QByteArray path = folder + '/' + entry.name;
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0)
            continue;
        entry.isFolder = S_ISDIR(status.st_mode);
        if (S_ISLNK(status.st_mode) && ::stat(path.constData(), &status) != 0)
            continue;
        entry.isFile = S_ISREG(status.st_mode);
        entry.identity = { quint64(status.st_dev), quint64(status.st_ino) };
        entries.append(entry);
    }
    ::closedir(listing);
    return entries;
}
#else
QList<FolderEntry> folderEntries(const QByteArray &folder)
{
    QList<FolderEntry> entries;
    const QDir dir(QFile::decodeName(folder));
    for (const QFileInfo &info :
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        entries.append({ QFile::encodeName(info.fileName()), info.isFile(), info.isDir() && !info.isSymLink(),
            fileIdentity(info.absoluteFilePath()) });
    }
    return entries;
}
#endif

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

struct FoundFile
{
    QString relative; // as shown; a name that is not valid UTF-8 has U+FFFD in it
    bool validName = true;
};

// The subtitle files below folder, as paths relative to it, in the order a
// person sorts them: "ep2" before "ep10". A walk never enters skipped (OUTDIR).
QList<FoundFile> subtitleFilesIn(
    const QString &folder, bool recursive, const FileIdentity &skipped, bool takeVideos)
{
    QList<FoundFile> found;
    // Hidden files and folders are left out, as a file manager leaves them.
    const std::function<void(const QByteArray &, const QByteArray &)> walk
        = [&](const QByteArray &absolute, const QByteArray &relative) {
              for (const FolderEntry &entry : folderEntries(absolute)) {
                  if (entry.name.startsWith('.'))
                      continue;
                  const QByteArray path = relative.isEmpty() ? entry.name : relative + '/' + entry.name;
                  if (entry.isFolder) {
                      if (recursive && !(skipped.isValid() && entry.identity == skipped))
                          walk(absolute + '/' + entry.name, path);
                  } else if (entry.isFile && isFolderSubtitle(QString::fromUtf8(entry.name), takeVideos)) {
                      found.append({ QString::fromUtf8(path), isValidUtf8(path) });
                  }
              }
          };
    walk(QFile::encodeName(QFileInfo(folder).absoluteFilePath()), QByteArray());
    std::sort(found.begin(), found.end(), [](const FoundFile &a, const FoundFile &b) {
        // A folder's own files before those of its subfolders.
        const bool aNested = a.relative.contains(u'/');
        const bool bNested = b.relative.contains(u'/');
        if (aNested != bNested)
            return bNested;
        return naturalLess(a.relative, b.relative);
    });
    return found;
}

} // namespace

const QStringList &folderSubtitleSuffixes()
{
    static const QStringList suffixes { QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("ass"),
        QStringLiteral("ssa"), QStringLiteral("txt") };
    return suffixes;
}

CollectedInputs collectInputFiles(const QStringList &arguments, bool recursive, const QString &fromCode,
    const QString &toCode, const QString &outputFolder, bool takeVideos, const VideoTrackOptions &videoTracks)
{
    const QStringList sourceCodes = fileNameLanguageCodes(fromCode);
    const QStringList targetCodes = fileNameLanguageCodes(toCode);
    const QString targetCode = fileNameLanguageCode(toCode);
    // "movie.es-ES.srt" is in the target language of --to es; with --to
    // pt-pt, "movie.pt-BR.srt" is not.
    const bool anyVariant = splitLanguagePart(toCode).second.isEmpty();
    const auto inTargetLanguage = [&](const QString &fileName) {
        const QString code = nameLanguagePart(fileName);
        return targetCodes.contains(code, Qt::CaseInsensitive)
            || (anyVariant && targetCodes.contains(splitLanguagePart(code).first, Qt::CaseInsensitive));
    };
    const FileIdentity outputIdentity = fileIdentity(outputFolder);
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
    const QString invalidName = QStringLiteral("the file name is not valid UTF-8; rename it");
    // A video's translation is a sidecar in its track's format: movie.es.srt.
    const auto outputNameOf = [&](const QString &path, const QString &fileName) {
        const QString name = isMediaFile(path)
            ? sidecarSourceName(fileName, videoOutputSuffix(path, videoTracks))
            : fileName;
        return translatedFileName(name, sourceCodes, targetCode);
    };

    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (!info.exists()) {
            // The argument list reaches the program decoded: a byte that is
            // not UTF-8 became U+FFFD, and that name is not on the disk.
            collected.files.append({ argument, QString(),
                argument.contains(QChar::ReplacementCharacter)
                    ? invalidName
                    : QStringLiteral("cannot read %1: no such file or folder").arg(argument) });
            continue;
        }
        if (!info.isDir()) {
            take(argument, outputNameOf(argument, info.fileName()));
            continue;
        }
        bool tookAny = false;
        for (const FoundFile &found : subtitleFilesIn(argument, recursive, outputIdentity, takeVideos)) {
            const QFileInfo file(found.relative);
            // "movie.es.srt" beside "movie.en.srt" is a translation already,
            // most likely this command's own from an earlier run.
            if (inTargetLanguage(file.fileName()))
                continue;
            tookAny = true;
            const QString path = QDir::cleanPath(argument + u'/' + found.relative);
            if (!found.validName) {
                collected.files.append({ path, QString(), invalidName });
                continue;
            }
            const QString outputName = outputNameOf(path, file.fileName());
            const QString subfolder = file.path() == u"." ? QString() : file.path() + u'/';
            take(path, subfolder + outputName);
        }
        if (!tookAny)
            collected.foldersWithoutSubtitles.append(argument);
    }
    return collected;
}
