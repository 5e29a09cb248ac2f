// What an OUTPUT.partial was translated from.
#include "cli/partialsource.h"

#include "cli/outputfiles.h"
#include "core/wholefile.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/rowtexts.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>

namespace {

// A record is three short fields; anything much larger is no record.
constexpr qint64 MaxRecordBytes = 64 * 1024;

// The keys of the JSON record. readPartialSource looks up these same keys, so renaming one makes
// every record already written fail to read.
const QString PathKey = QStringLiteral("source");
const QString SizeKey = QStringLiteral("size");
const QString HashKey = QStringLiteral("textSha256");

} // namespace

// For example, "out.srt.partial" gives "out.srt.partial.source".
QString partialSourcePathFor(const QString &partialPath)
{
    return partialPath + QStringLiteral(".source");
}

PartialSource partialSourceOf(const QString &inputPath, const LineListModel &model)
{
    // The rows that get translated: what the saved translations belong to.
    // The cue numbers and timings are checked line by line as well.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Rows that passesThrough accepts are left out of the hash. Each other row adds its row
    // number, a colon, its From as UTF-8 and a newline, so row 3 holding "Hi" adds "3:Hi\n". The
    // same text moved to other rows therefore hashes differently.
    for (int row = 0; row < model.count(); ++row) {
        const LinePair &pair = model.pair(row);
        if (passesThrough(pair))
            continue;
        hash.addData(QByteArray::number(row) + ':');
        hash.addData(pair.from.toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    // The size comes from the file on disk, not from the model; for a video it is the video's
    // bytes.
    const QFileInfo info(inputPath);
    return { info.absoluteFilePath(), info.size(), hash.result().toHex() };
}

Result<void> writePartialSource(const QString &path, const PartialSource &source)
{
    // JSON escapes whatever a file name holds, line breaks included.
    const QJsonObject record {
        { PathKey, source.path },
        { SizeKey, source.size },
        { HashKey, QString::fromLatin1(source.textHash) },
    };
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier record at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // errno is cleared first so that writeFailureReason sees only what this write and commit set.
    errno = 0;
    if (file.write(QJsonDocument(record).toJson()) < 0 || !file.commit())
        return Failure(QStringLiteral("cannot write %1: %2").arg(path, writeFailureReason(file, errno)));
    return Result<void>::success();
}

Result<PartialSource> readPartialSource(const QString &path)
{
    const Result<QByteArray> bytes = readWholeFile(path, MaxRecordBytes, QStringLiteral("a record of a .partial"));
    if (!bytes)
        return Failure(bytes.error());
    // Bytes that are not a JSON object give an empty object here, which then fails the checks
    // below.
    const QJsonObject record = QJsonDocument::fromJson(*bytes).object();
    const QString hash = record.value(HashKey).toString();
    // A missing or non-integer size becomes -1, which the check below rejects.
    const qint64 size = record.value(SizeKey).toInteger(-1);
    // SHA-256 in hex is 64 characters long. Only the length is checked, not the characters.
    if (!record.value(PathKey).isString() || size < 0 || hash.size() != 64)
        return Failure(QStringLiteral("%1 is no record of what the .partial was made from").arg(path));
    return Result<PartialSource>::success(
        PartialSource { record.value(PathKey).toString(), size, hash.toLatin1() });
}

QString partialSourceMismatch(const PartialSource &recorded, const PartialSource &current)
{
    // The path is not compared, so a renamed or moved input with the same size and text rows still
    // matches.
    if (recorded.size == current.size && recorded.textHash == current.textHash)
        return QString();
    // isSameFile only chooses the wording: one file that changed, or two different files.
    if (isSameFile(recorded.path, current.path))
        return QStringLiteral("it was made from %1, which has changed since").arg(current.path);
    return QStringLiteral("it was made from %1, not from %2").arg(recorded.path, current.path);
}
