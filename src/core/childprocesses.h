// The programs Lumacue starts (ffprobe, ffmpeg, Apertium's pipeline, the
// Python of Argos Translate), each leading a process group of its own: ending
// one ends whatever it started, and a stopped lumacue-cli leaves none behind.
#pragma once

#include <QString>
#include <QStringList>

class QProcess;

namespace ChildProcesses {

// process->start(program, arguments), the program leading a new process
// group, which is known here from then until the QProcess sees it end.
void startInOwnGroup(QProcess *process, const QString &program, const QStringList &arguments);
// SIGKILL to the group of process while it runs.
void killGroup(const QProcess &process);
// SIGKILL to every group started through startInOwnGroup that has not ended.
// Only async-signal-safe calls: a signal handler may call it.
void killAll() noexcept;

} // namespace ChildProcesses
