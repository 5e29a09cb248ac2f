// Where lumacue-cli's translations go: the checks made before anything is
// sent, and a write that keeps a file that appeared meanwhile.
#include "cli/outputfiles.h"

#include "subtitles/subtitlefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What QSaveFile adds to a name for the temporary file it writes through.
constexpr qsizetype SaveFileSuffixLength = 7; // ".XXXXXX"

QByteArray randomLetters(qsizetype count)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray letters(count, Qt::Uninitialized);
    for (char &letter : letters)
        letter = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    return letters;
}

// The canonical form of a path that may not exist yet: its folder's.
QString canonicalPathOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// A free name beside path for the file its text is first written to: "." +
// name + ".abcdef", as long as OUTPUT.partial, which the probe covered.
QString temporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    QString temporaryPath;
    do {
        temporaryPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.'
            + QString::fromLatin1(randomLetters(6));
    } while (QFileInfo::exists(temporaryPath));
    return temporaryPath;
}

} // namespace

bool isSameFile(const QString &a, const QString &b)
{
#ifndef Q_OS_WIN
    struct stat statA = {};
    struct stat statB = {};
    if (::stat(QFile::encodeName(a).constData(), &statA) == 0
        && ::stat(QFile::encodeName(b).constData(), &statB) == 0)
        return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
#endif
    return canonicalPathOf(a) == canonicalPathOf(b);
}

Result<void> probeOutputFolder(const QString &outputPath)
{
    const QFileInfo info(outputPath);
    // OUTPUT.partial's temporary file, the longest name a run writes there,
    // with its start replaced by letters of the probe's own (in bytes, as
    // the file system counts; cut at a character's start).
    const QByteArray longest
        = QFile::encodeName(info.fileName()) + ".partial" + QByteArray(SaveFileSuffixLength, 'X');
    qsizetype replaced = std::min<qsizetype>(12, longest.size());
    while (replaced < longest.size() && (uchar(longest.at(replaced)) & 0xC0) == 0x80)
        ++replaced;
    QString reason;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QByteArray name = '.' + randomLetters(replaced - 1) + longest.sliced(replaced);
        QFile probe(info.absolutePath() + u'/' + QFile::decodeName(name));
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            probe.close();
            probe.remove();
            return Result<void>::success();
        }
        reason = probe.errorString();
        if (!probe.exists())
            break; // not a name taken by chance
    }
    return Failure(reason);
}

Result<void> replaceSubtitleFile(const QString &path, const QStringList &lines)
{
    if (!QFileInfo(path).isSymLink())
        return writeSubtitleFile(path, lines);
    const QString temporaryPath = temporaryPathBeside(path);
    if (const Result<void> written = writeSubtitleFile(temporaryPath, lines); !written) {
        QFile::remove(temporaryPath);
        return Failure(written.error());
    }
    // A rename replaces the link itself, in one step.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        QFile::remove(temporaryPath);
        return Failure(QStringLiteral("Cannot write file \"%1\". %2")
                           .arg(QDir::toNativeSeparators(path), qt_error_string(error)));
    }
    return Result<void>::success();
}

Result<NewFileWrite> writeNewSubtitleFile(const QString &path, const QStringList &lines)
{
    const QString temporaryPath = temporaryPathBeside(path);
    if (const Result<void> written = writeSubtitleFile(temporaryPath, lines); !written) {
        QFile::remove(temporaryPath);
        return Failure(written.error());
    }
#ifndef Q_OS_WIN
    const QByteArray from = QFile::encodeName(temporaryPath);
    const QByteArray to = QFile::encodeName(path);
    int error = 0;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Result<NewFileWrite>::success(NewFileWrite::Written);
    error = errno;
#endif
    // Some file systems know no such rename; a hard link refuses an existing
    // name as well.
    if (error == 0 || error == EINVAL || error == ENOSYS) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return Result<NewFileWrite>::success(NewFileWrite::Written);
        }
        error = errno;
    }
    QFile::remove(temporaryPath);
    if (error == EEXIST)
        return Result<NewFileWrite>::success(NewFileWrite::TargetExists);
    return Failure(QStringLiteral("Cannot write file \"%1\". %2")
                       .arg(QDir::toNativeSeparators(path), qt_error_string(error)));
#else
    // Windows' rename (MoveFileEx without MOVEFILE_REPLACE_EXISTING) refuses an existing target.
    if (QFileInfo::exists(path)) {
        QFile::remove(temporaryPath);
        return Result<NewFileWrite>::success(NewFileWrite::TargetExists);
    }
    QFile temporary(temporaryPath);
    if (temporary.rename(path))
        return Result<NewFileWrite>::success(NewFileWrite::Written);
    QFile::remove(temporaryPath);
    return Failure(QStringLiteral("Cannot write file \"%1\". %2")
                       .arg(QDir::toNativeSeparators(path), temporary.errorString()));
#endif
}
