// A small INI file reader and writer in the manner of Windows private profiles.
#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <optional>

// Section and key names match without regard to case. A write updates the file
// on disk at once and keeps every other line as it was; the file is read afresh
// for each call, so what another copy of the program wrote is never lost.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The value of key in section, or nothing when the key is missing. Values
    // are returned as stored, untrimmed, cut to 2047 characters.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Fails with "Unable to write to <path>" when the file cannot be written.
    Result<void> setValue(const QString &section, const QString &key, const QString &value);
    // Removes every line of key in section; a missing key or file is no error.
    Result<void> remove(const QString &section, const QString &key);

    static constexpr int MaxValueLength = 2047;

private:
    QStringList readLines() const;
    Result<void> writeLines(const QStringList &lines);

    QString m_path;
};
