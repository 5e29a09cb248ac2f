// Files the program reads whole and replaces whole: the rules that subtitle
// files and settings.ini share.
#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QFileDevice;

// Why path must not be read whole, as a sentence that follows the file's
// name: a pipe would block the reader and a device never end, and a file
// larger than maxBytes would take the memory. kind names what the file should
// be ("a subtitle file"). Nothing when it may be read; a missing file or a
// folder gets nothing either, since opening it fails with the system's own
// reason.
std::optional<QString> readRefusal(const QString &path, qint64 maxBytes, const QString &kind);

// The bytes of path when readRefusal() has nothing against it. Fails with
// "Cannot read file "<path>". <reason>", or "Cannot open file ..." when the
// system refuses to open it.
Result<QByteArray> readWholeFile(const QString &path, qint64 maxBytes, const QString &kind);

// The system's reason why a write to file stopped short or its commit
// failed. errorNumber is errno read right after the failing call, and set to
// 0 before it. Qt names the reason only when nothing at all could be written;
// a write that stores part of its block before the disk fills up leaves it
// with "Unknown error", and errno then says what happened.
QString writeFailureReason(const QFileDevice &file, int errorNumber);
