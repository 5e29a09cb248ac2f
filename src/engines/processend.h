// Ending a program that Lumacue started and no longer wants to hear from.
#pragma once

#include <QPointer>

#include <chrono>

class QObject;
class QProcess;

// Cuts process's signals to receiver, kills the program if it still runs and
// reaps it within reapWait, so no zombie is left for the caller's lifetime,
// and deletes the QProcess later: this may run inside one of its signals.
// process is null afterwards; a null process is left as it is.
void discardProcess(QPointer<QProcess> &process, QObject *receiver, std::chrono::milliseconds reapWait);
