// lumacue-cli run as a script runs it, for the command-line tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

// What a run of lumacue-cli gave.
struct CliResult
{
    int exitCode = -1; // -1: it did not end in time; -2: it crashed
    QString out;
    QString err;
};

// The UTF-8 byte-order mark every saved file starts with.
inline const QByteArray Bom = "\xEF\xBB\xBF";

// Starts program with arguments on process, whose environment and folder
// the caller has set, and waits up to timeoutMs for it to end.
CliResult runToEnd(
    QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs = 30000);
