// Ctrl-C and SIGTERM while lumacue-cli works.
#include "cli/interruption.h"

#include "cli/clicommand.h"
#include "cli/messages.h"
#include "cli/progress.h"
#include "core/childprocesses.h"

#include <QCoreApplication>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifndef Q_OS_WIN
// Ctrl-C and SIGTERM while a run goes on. The handler only writes the
// signal's number into a pipe; the event loop reads it and the run stops
// as STOP stops it, so nothing but write() happens inside the handler.
class SignalWatch
{
public:
    SignalWatch()
    {
        s_caught = 0;
        if (::pipe(s_pipe) != 0)
            return;
        for (const int fd : s_pipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        struct sigaction action = {};
        action.sa_handler = &SignalWatch::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        m_installed = ::sigaction(SIGINT, &action, &m_oldInt) == 0;
        m_installed = ::sigaction(SIGTERM, &action, &m_oldTerm) == 0 && m_installed;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    }
    ~SignalWatch()
    {
        if (m_installed) {
            ::sigaction(SIGINT, &m_oldInt, nullptr);
            ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        }
        m_notifier.reset();
        for (int &fd : s_pipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

    // Calls onSignal with each signal's number, from the event loop.
    template <typename F> void watch(QObject *context, F onSignal)
    {
        if (!m_notifier)
            return;
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [onSignal] {
            unsigned char number = 0;
            while (::read(s_pipe[0], &number, 1) == 1)
                onSignal(int(number));
        });
    }

private:
    static void onSignal(int number)
    {
        // The second signal ends the process here and now: the event loop
        // that would hear it may be busy for long (a large file read or
        // written). What the last periodic save kept stays in OUTPUT.partial.
        // The programs it started go with it.
        if (s_caught) {
            ChildProcesses::killAll();
            ::_exit(128 + number);
        }
        s_caught = 1;
        const int saved = errno;
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const auto written = ::write(s_pipe[1], &byte, 1);
        errno = saved;
    }

    static inline int s_pipe[2] = { -1, -1 };
    static inline volatile sig_atomic_t s_caught = 0;
    bool m_installed = false;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
#endif
#ifdef Q_OS_WIN
class SignalWatch
{ };
#endif

#ifndef Q_OS_WIN
namespace {

void endWithChildren(int number)
{
    ChildProcesses::killAll();
    ::_exit(128 + number);
}

} // namespace
#endif

void endAtOnceOnSignal()
{
#ifndef Q_OS_WIN
    struct sigaction action = {};
    action.sa_handler = &endWithChildren;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#endif
}

int signalExitStatus(int number)
{
#ifndef Q_OS_WIN
    if (number == SIGTERM)
        return ExitTerminated;
#endif
    Q_UNUSED(number);
    return ExitInterrupted;
}

Interruption::Interruption(Progress &progress)
{
#ifndef Q_OS_WIN
    m_watch = std::make_unique<SignalWatch>();
    m_watch->watch(&m_context, [this, &progress](int number) {
        const bool first = m_signal == 0;
        if (first)
            m_signal = number;
        const bool runs = first && m_stopRuns && m_stopRuns();
        // ffprobe or ffmpeg reading a video, and whatever a run left
        // running: a stop is a stop for them too. The reading then fails,
        // and the command ends with the signal's status.
        ChildProcesses::killAll();
        if (runs) {
            progress.note(CliName
                + QStringLiteral(
                    ": stopping: the lines on their way are given up (Ctrl-C again stops at once)"));
            return;
        }
        if (m_stopAtOnce)
            m_stopAtOnce();
    });
#else
    Q_UNUSED(progress);
#endif
}

Interruption::~Interruption() = default;

void Interruption::poll()
{
    QCoreApplication::processEvents();
}

void Interruption::follow(std::function<bool()> stopRuns, std::function<void()> stopAtOnce)
{
    m_stopRuns = std::move(stopRuns);
    m_stopAtOnce = std::move(stopAtOnce);
}
