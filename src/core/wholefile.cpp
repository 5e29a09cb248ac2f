// Files the program reads whole and replaces whole: the rules that subtitle
// files and settings.ini share.
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

constexpr qint64 Megabyte = 1024 * 1024;

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Whole megabytes hide the difference between a file just over a small
// limit and the limit itself, so sizes under ten show a tenth.
QString megabytes(qint64 bytes)
{
    const QLocale english(QLocale::English);
    if (bytes >= 10 * Megabyte || bytes % Megabyte == 0)
        return english.toString(bytes / Megabyte);
    return english.toString(double(bytes) / Megabyte, 'f', 1);
}

} // namespace

std::optional<QString> readRefusal(const QString &path, qint64 maxBytes, const QString &kind)
{
    // Follows links: a link to /dev/zero is the device it names.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return std::nullopt;
    if (!info.isFile())
        return QStringLiteral("It is not a regular file.");
    if (info.size() > maxBytes)
        return QStringLiteral("At %1 MB it is too large for %2 (the limit is %3 MB).")
            .arg(megabytes(info.size()), kind, megabytes(maxBytes));
    return std::nullopt;
}

Result<QByteArray> readWholeFile(const QString &path, qint64 maxBytes, const QString &kind)
{
    if (const std::optional<QString> refusal = readRefusal(path, maxBytes, kind))
        return Failure(QStringLiteral("Cannot read file \"%1\". %2").arg(shownPath(path), *refusal));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(
            QStringLiteral("Cannot open file \"%1\". %2").arg(shownPath(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure(
            QStringLiteral("Cannot read file \"%1\". %2").arg(shownPath(path), file.errorString()));
    return Result<QByteArray>::success(std::move(bytes));
}

QString writeFailureReason(const QFileDevice &file, int errorNumber)
{
    if (file.error() == QFileDevice::NoError && errorNumber != 0)
        return qt_error_string(errorNumber);
    return file.errorString();
}
