// lumacue-cli run as a script runs it.
#include "clirun.h"

#include <QProcess>
#include <QSignalSpy>

CliResult runToEnd(QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs)
{
    // Waited for on the signal, so the event loop runs meanwhile (stand-in
    // servers in the test process answer).
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    CliResult result;
    if (!process.waitForStarted(10000) || !finished.wait(timeoutMs))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
