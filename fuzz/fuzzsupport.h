// What the fuzz targets share: a scratch folder for the files they write and
// a check that turns a broken property into a finding.
#pragma once

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// Ends the run as a crash, so libFuzzer keeps the input that broke it.
inline void fuzzCheck(bool holds, const char *property, const QString &detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "Property broken: %s\n", property);
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(detail));
    std::abort();
}

// Every input goes through real files, as the program reads them. In memory
// where the system offers it, since a run writes a file per input.
inline const QString &scratchFolder()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/lumacue-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/lumacue-fuzz-XXXXXX"));
    static const QString path = dir.path() + u'/';
    return path;
}

inline void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes.data(), bytes.size()) == bytes.size();
    fuzzCheck(written, "the scratch file can be written", path + QStringLiteral(": ") + file.errorString());
}

// A string for a report: the code units of text in hexadecimal.
inline QString unitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += QString::number(c.unicode(), 16).rightJustified(4, u'0') + u' ';
    return out;
}
