// Reads the version record that the build embeds in every Lumacue executable.
#pragma once

#include "core/result.h"

#include <QString>

// The string fields of the record, in record order. A field that the record
// does not hold stays empty.
struct VersionData
{
    QString companyName;
    QString fileDescription;
    QString fileVersion;
    QString internalName;
    QString legalCopyright;
    QString legalTrademarks;
    QString originalFileName;
    QString productName;
    QString productVersion;
    QString comments;
    QString privateBuild;
    QString specialBuild;
};

struct FileVersionNumber
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;

    // "%d.%d" of the major and minor numbers: 2.6.0.0 gives "2.6".
    QString versionText() const;
};

// These fail with a message naming the file when it cannot be read or holds
// no version record.
Result<VersionData> readVersionData(const QString &path);
Result<FileVersionNumber> readFileVersionNumber(const QString &path);

// The name of the record's string table ("040904E4": US English, code page 1252).
Result<QString> versionTableName(const QString &path);

// The bytes that open the record in an executable (tests build files with it).
QByteArray versionRecordMarker();
