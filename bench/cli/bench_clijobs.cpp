// lumacue-cli translating a whole folder, one file at a time against several
// at once (--jobs), side by side in one run:
//
//   bench_clijobs [rounds]   (default 2; every round runs each pair again)
//
//   server    12 films of 60 lines through a stand-in LibreTranslate server
//             on 127.0.0.1 that answers each request after 500 ms:
//             --jobs 1 against --jobs 4 (aim: at least 3x)
//   apertium  20 films through the real Apertium (eng-spa): --jobs 1 against
//             --jobs 2 (aim: at least 1.6x on two cores)
//
// Whole processes: wall time, and the processor time of the program and the
// programs it started (cpu / wall is how many cores it kept busy); the load
// average before each pair shows how busy the machine was. Each pair's
// outputs are compared byte for byte.
#include "fakelibretranslateserver.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

struct Timed
{
    double seconds = 0;
    double cpuSeconds = 0; // of the program and the programs it ran, Apertium's among them
    bool ok = false;
    QString err;
};

// User and system time of the children waited for so far, and of theirs.
double childrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the program while this process's event loop serves the stand-in.
Timed runCli(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning)
        wait.exec();
    Timed timed;
    timed.seconds = double(timer.nsecsElapsed()) / 1e9;
    timed.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    timed.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    timed.err = QString::fromUtf8(process.readAllStandardError());
    return timed;
}

QByteArray timing(qint64 ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
        ms / 1000 % 60, ms % 1000);
    return text;
}

// Cues as a film has them: number, timing, a sentence, blank.
QByteArray film(int number, int cues)
{
    static const char *const words[] = { "the", "dog", "house", "we", "are", "going", "home", "tonight",
        "where", "is", "my", "friend", "she", "said", "that", "you", "never", "listen", "to", "me", "come",
        "back", "here", "right", "now" };
    QRandomGenerator random { quint32(number) };
    QByteArray out;
    qint64 ms = 1000;
    for (int cue = 1; cue <= cues; ++cue) {
        const qint64 end = ms + 1000 + random.bounded(3000);
        QByteArray text;
        const int n = 3 + int(random.bounded(7));
        for (int i = 0; i < n; ++i)
            text += (i ? " " : "") + QByteArray(words[random.bounded(int(std::size(words)))]);
        out += QByteArray::number(cue) + "\r\n" + timing(ms) + " --> " + timing(end) + "\r\n" + text
            + ".\r\n\r\n";
        ms = end + 200;
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether two folders hold the same files with the same bytes.
bool sameFiles(const QString &a, const QString &b, int expected)
{
    const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
    if (names.size() != expected || QDir(b).entryList(QDir::Files, QDir::Name) != names)
        return false;
    for (const QString &name : names) {
        QFile left(QDir(a).filePath(name));
        QFile right(QDir(b).filePath(name));
        if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly)
            || left.readAll() != right.readAll())
            return false;
    }
    return true;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray("?");
}

void printRun(const char *name, const Timed &timed)
{
    // cpu / wall: how many cores the run kept busy on average.
    std::printf("    %-12s %7.2f s wall  %7.2f s cpu  (%.2f cores)%s\n", name, timed.seconds,
        timed.cpuSeconds, timed.cpuSeconds / timed.seconds, timed.ok ? "" : "  (FAILED)");
    if (!timed.ok)
        std::printf("%s\n", qPrintable(timed.err.right(2000)));
}

// One pair: the same folder with --jobs 1 and with --jobs many; the speed-up.
double runPair(const QString &program, const QProcessEnvironment &env, const QStringList &common,
    const QString &folder, const QString &output, int files, const QString &many)
{
    QDir(output).removeRecursively();
    std::printf("  load average before: %s\n", loadAverage().constData());
    const QString one = output + QStringLiteral("/jobs1");
    const QString several = output + QStringLiteral("/jobs") + many;
    const Timed single = runCli(program,
        QStringList { QStringLiteral("translate"), folder, QStringLiteral("-d"), one } + common
            + QStringList { QStringLiteral("--jobs"), QStringLiteral("1") },
        env);
    const Timed parallel = runCli(program,
        QStringList { QStringLiteral("translate"), folder, QStringLiteral("-d"), several } + common
            + QStringList { QStringLiteral("--jobs"), many },
        env);
    printRun("--jobs 1", single);
    printRun(qPrintable(QStringLiteral("--jobs ") + many), parallel);
    const bool same = sameFiles(one, several, files);
    const double ratio = single.seconds / parallel.seconds;
    std::printf("    speed-up %.2fx; outputs %s\n", ratio, same ? "identical" : "DIFFER");
    return single.ok && parallel.ok && same ? ratio : 0.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // A copy of the program in a folder of its own, so that it uses that
    // folder's settings and nothing of the user's.
    const QString cli = dir.filePath(QStringLiteral("lumacue-cli"));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"), cli))
        return 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bench-bus"));
    env.remove(QStringLiteral("LUMACUE_LIBRETRANSLATE_KEY"));

    // The memory would answer every round after the first: none is used.
    FakeLibreTranslateServer server;
    server.setLatency(std::chrono::milliseconds(500));
    const QString serverFilms = dir.filePath(QStringLiteral("server-films"));
    for (int i = 1; i <= 12; ++i)
        writeFile(serverFilms + QStringLiteral("/film%1.srt").arg(i, 2, 10, QLatin1Char('0')), film(i, 60));
    const QStringList serverOptions { QStringLiteral("--engine"), QStringLiteral("libretranslate"),
        QStringLiteral("--from"), QStringLiteral("en"), QStringLiteral("--to"), QStringLiteral("es"),
        QStringLiteral("--server"), server.address(), QStringLiteral("--no-memory") };
    std::printf("server: 12 films of 60 lines, a stand-in LibreTranslate answering in 500 ms, "
                "--parallel 1\n");
    bool serverMet = true;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("  round %d\n", round);
        const double ratio = runPair(cli, env, serverOptions, serverFilms,
            dir.filePath(QStringLiteral("out")), 12, QStringLiteral("4"));
        serverMet = serverMet && ratio >= 3.0;
    }
    std::printf("    most requests in flight at once: %d (aim: at most 4)\n", server.mostInFlight());
    std::printf("  aim: --jobs 4 at least 3x faster than --jobs 1, never over 4 requests: %s\n",
        serverMet && server.mostInFlight() <= 4 ? "met" : "NOT met");

    QProcess list;
    list.start(QStringLiteral("apertium"), { QStringLiteral("-l") });
    if (!list.waitForFinished(30000) || !list.readAllStandardOutput().contains("eng-spa")) {
        std::printf("apertium: skipped, eng-spa is not installed (apt install apertium apertium-eng-spa)\n");
        return 0;
    }
    const QString apertiumFilms = dir.filePath(QStringLiteral("apertium-films"));
    constexpr int ApertiumCues = 300;
    for (int i = 1; i <= 20; ++i)
        writeFile(apertiumFilms + QStringLiteral("/film%1.srt").arg(i, 2, 10, QLatin1Char('0')),
            film(100 + i, ApertiumCues));
    const QStringList apertiumOptions { QStringLiteral("--engine"), QStringLiteral("apertium"),
        QStringLiteral("--from"), QStringLiteral("eng"), QStringLiteral("--to"), QStringLiteral("spa"),
        QStringLiteral("--no-memory") };
    std::printf("apertium: 20 films of %d cues through apertium eng-spa\n", ApertiumCues);
    bool apertiumMet = true;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("  round %d\n", round);
        const double ratio = runPair(cli, env, apertiumOptions, apertiumFilms,
            dir.filePath(QStringLiteral("out")), 20, QStringLiteral("2"));
        apertiumMet = apertiumMet && ratio >= 1.6;
    }
    std::printf("  aim: --jobs 2 at least 1.6x faster than --jobs 1: %s\n", apertiumMet ? "met" : "NOT met");
    return 0;
}
