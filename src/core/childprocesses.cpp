// The process groups of the programs Lumacue starts.
#include "core/childprocesses.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <array>
#include <atomic>
#include <csignal>
#include <unistd.h>
#endif

namespace ChildProcesses {

#ifdef Q_OS_UNIX
namespace {

// A fixed table a signal handler can read without a lock: a slot holds a
// group's id (its leader's process id) or 0. More programs at once than
// slots only go untracked, still in groups of their own.
std::array<std::atomic<pid_t>, 64> s_groups {};

void remember(pid_t group)
{
    for (std::atomic<pid_t> &slot : s_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void forget(pid_t group)
{
    for (std::atomic<pid_t> &slot : s_groups) {
        pid_t known = group;
        if (slot.compare_exchange_strong(known, 0))
            return;
    }
}

} // namespace
#endif

void startInOwnGroup(QProcess *process, const QString &program, const QStringList &arguments)
{
#ifdef Q_OS_UNIX
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    process->start(program, arguments);
#ifdef Q_OS_UNIX
    // Known from the fork on, not only once the program reports its start:
    // a signal may come in between.
    const auto group = pid_t(process->processId());
    if (group <= 0)
        return;
    remember(group);
    // Once the program is reaped its id may be reused: forgotten then, or
    // when the QProcess goes first.
    QObject::connect(process, &QProcess::finished, process, [group] { forget(group); });
    QObject::connect(process, &QProcess::errorOccurred, process, [group](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            forget(group);
    });
    QObject::connect(process, &QObject::destroyed, [group] { forget(group); });
#endif
}

void killGroup(const QProcess &process)
{
#ifdef Q_OS_UNIX
    if (process.state() == QProcess::NotRunning)
        return;
    if (const auto group = pid_t(process.processId()); group > 0)
        ::kill(-group, SIGKILL);
#else
    Q_UNUSED(process);
#endif
}

void killAll() noexcept
{
#ifdef Q_OS_UNIX
    for (const std::atomic<pid_t> &slot : s_groups) {
        if (const pid_t group = slot.load(); group > 0)
            ::kill(-group, SIGKILL);
    }
#endif
}

} // namespace ChildProcesses
