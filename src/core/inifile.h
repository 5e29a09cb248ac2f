// A small INI file reader and writer in the manner of Windows private profiles.
#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Section and key names match without regard to case. A write updates the file
// on disk at once and keeps every other line as it was, byte for byte; the
// file is read afresh for each call, so what another copy of the program wrote
// is never lost.
//
// A file that is valid UTF-8 (with or without a byte-order mark) is read as
// UTF-8; any other file was written by an older version in the legacy code
// page and is read in it.
class IniFile
{
public:
    // legacyCodePage: the code page of files that are not UTF-8; empty for
    // the one that goes with the system's language.
    explicit IniFile(QString path, QByteArray legacyCodePage = {});

    const QString &path() const { return m_path; }

    // The value of key in section, or nothing when the key is missing or the
    // file cannot be read. Values are returned as stored, untrimmed, cut to
    // 2047 characters.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Line breaks in value are dropped: the file holds one key per line, and a
    // pasted "westeurope\r\nKeyAzure=..." must not add a key. Fails with
    // "Unable to write to <path>", followed by the reason when checkCanSave()
    // refuses or the system names one ("No space left on device"). A file
    // that is there but cannot be read is not replaced.
    Result<void> setValue(const QString &section, const QString &key, const QString &value);
    // Removes every line of key in section; a missing key or file is no error.
    Result<void> remove(const QString &section, const QString &key);

    // Whether a write can replace the file safely: through a new file in its
    // folder that takes the old one's place only when complete. Writing into
    // the file itself could leave half a file behind, so there is no such
    // fallback; a folder that allows no new files fails here, and so does a
    // file that checkReadable() refuses: what it holds was never read.
    Result<void> checkCanSave() const;

    // Whether the file can be read: like a subtitle file, only a regular file
    // of at most MaxFileSize is. A pipe would block the program and a device
    // or a huge file take its memory; such a file reads as empty, so every
    // key has its default, and checkCanSave() refuses to replace it. A
    // missing file is readable.
    Result<void> checkReadable() const;

    static constexpr int MaxValueLength = 2047;
    static constexpr qint64 MaxFileSize = 1024 * 1024;

private:
    struct Line
    {
        QByteArray bytes; // as read, without the line end
        QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without one
        QString text;
    };
    struct Content
    {
        QByteArray mark; // a UTF-8 byte-order mark, kept as found
        QList<Line> lines;
        bool utf8 = true;
    };

    std::optional<QString> readRefusal() const;
    Result<void> refusedWrite(const QString &readRefusal) const;
    Result<void> failedWriteOfUnreadFile() const;
    Result<Content> read() const;
    Result<void> write(Content content) const;
    Result<void> failedWrite(const QString &reason = {}) const;

    QString m_path;
    QByteArray m_legacyCodePage;
};
