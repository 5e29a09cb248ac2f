// Ctrl-C and SIGTERM while lumacue-cli works.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class Progress;
class SignalWatch;

// The status a command stopped by signal number ends with: 130 for SIGINT,
// 143 for SIGTERM.
int signalExitStatus(int number);

// Until an Interruption watches them, Ctrl-C and SIGTERM end lumacue-cli at
// once with 130 or 143, and the programs it started with it (they run in
// process groups of their own, which the terminal's Ctrl-C does not reach).
void endAtOnceOnSignal();

// Ctrl-C and SIGTERM over a whole command. The first signal ends the run as
// STOP ends it, the requests on their way given up; a second one, or
// one that comes while no run goes on, stops at once.
class Interruption
{
public:
    explicit Interruption(Progress &progress);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    // The first signal caught; 0 while none came.
    int caughtSignal() const { return m_signal; }
    // Reads a signal that came while no event loop ran, between two files.
    void poll();

    // What a signal stops: stopRuns asks the runs under way to stop as STOP
    // does and answers whether there was one; stopAtOnce ends the command's
    // wait when there was none.
    void follow(std::function<bool()> stopRuns, std::function<void()> stopAtOnce);
    void forget() { follow({}, {}); }

private:
    QObject m_context;
    int m_signal = 0;
    std::function<bool()> m_stopRuns;
    std::function<void()> m_stopAtOnce;
    std::unique_ptr<SignalWatch> m_watch;
};
