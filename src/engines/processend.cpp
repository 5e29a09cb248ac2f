// Ending a program that Lumacue started and no longer wants to hear from.
#include "engines/processend.h"

#include "core/childprocesses.h"

#include <QProcess>

void discardProcess(QPointer<QProcess> &process, QObject *receiver, std::chrono::milliseconds reapWait)
{
    QProcess *ending = process;
    if (!ending)
        return;
    process = nullptr;
    ending->disconnect(receiver);
    if (ending->state() != QProcess::NotRunning) {
        ChildProcesses::killGroup(*ending);
        ending->kill();
        ending->waitForFinished(int(reapWait.count()));
    }
    ending->deleteLater();
}
