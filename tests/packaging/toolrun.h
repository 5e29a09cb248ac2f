// Runs the command-line tools that desktops and Debian use on Lumacue's files.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs program with arguments to its end (at most two minutes). A program
// that is not installed gives started == false.
inline ToolRun runTool(
    const QString &program, const QStringList &arguments, const QString &workingFolder = {})
{
    ToolRun run;
    if (QStandardPaths::findExecutable(program).isEmpty() && !program.contains(u'/'))
        return run;
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    run.started = process.waitForStarted();
    if (!run.started)
        return run;
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        process.kill();
    process.waitForFinished();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The message for a tool that is missing: the test command installs them all.
inline QString missingToolText(const QString &program, const QString &package)
{
    return QStringLiteral("%1 is not installed (apt install %2; ./dev.sh test installs it)")
        .arg(program, package);
}
