// lumacue-cli as a script runs it, timed as whole processes:
//
//   bench_cli [rounds]       (default 3; the best round counts)
//
//   translate  a 1,000,000-line file of cue numbers, timings and blanks
//              through `lumacue-cli translate --engine azure` (nothing in it
//              is sent), against a plain python3 read/decode/split/write of
//              the same bytes
//   convert    `lumacue-cli convert` on a 200,000-line SubRip file
//              (50,000 cues)
//
// Wall time, processor time (user + system) and peak resident memory come
// from wait4(); processor time shows the cost on a machine that is busy.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Times lumacue-cli as whole processes, the way a script would run it. main writes the inputs into
// a temporary folder and starts each command through runProcess, which measures wall time itself
// and takes processor time and peak memory from wait4. Over several rounds, best folds each run
// into one Figures. main then compares the outputs byte for byte and prints the figures and
// whether each aim is met. environ is handed to posix_spawnp so that the children inherit the
// variables main sets with qputenv.
extern char **environ;

namespace {

// The times start at the largest double, peakKb at 0 and ok at true, so that the first best() with
// a real run simply takes that run's figures.
struct Figures
{
    double wall = std::numeric_limits<double>::max(); // seconds
    double cpu = std::numeric_limits<double>::max();
    long peakKb = 0;
    bool ok = true;
};

// Runs program with arguments, standard error into errPath; the figures of
// that one process.
Figures runProcess(const QStringList &command, const QByteArray &errPath)
{
    // argv takes its pointers only after bytes has stopped growing, so they stay valid until
    // posix_spawnp has copied the arguments.
    std::vector<QByteArray> bytes;
    for (const QString &part : command)
        bytes.push_back(part.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &part : bytes)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is opened in the child with O_TRUNC, so the file holds only the standard error
    // of the latest run.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Figures f;
    // posix_spawnp searches PATH, which is how "python3" is found; on failure wall and cpu stay at
    // the largest double and only ok carries the failure into best().
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        f.ok = false;
        return f;
    }
    int status = 0;
    rusage usage {};
    // wait4 blocks until this child ends and fills usage with that child's resource use alone, not
    // that of earlier runs.
    wait4(pid, &status, 0, &usage);
    f.wall = double(timer.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    f.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // On Linux ru_maxrss is in kilobytes; printFigures divides by 1024 to get MB.
    f.peakKb = usage.ru_maxrss;
    // A run ends by a signal or with a nonzero exit code counts as failed.
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// Each field is taken on its own, so wall and cpu may come from different rounds, while peak
// memory is the worst seen and one failed round marks the whole.
Figures best(const Figures &a, const Figures &b)
{
    Figures f;
    f.wall = std::min(a.wall, b.wall);
    f.cpu = std::min(a.cpu, b.cpu);
    f.peakKb = std::max(a.peakKb, b.peakKb);
    f.ok = a.ok && b.ok;
    return f;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Worked example: 3723004 ms gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4 ms,
// which prints "01:02:03,004".
QByteArray timing(qint64 ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
        ms / 1000 % 60, ms % 1000);
    return text;
}

// Nothing but what passes through: the work a run does besides the engine.
QByteArray structureOnly(int lineCount)
{
    QByteArray out;
    // Reserves 14 bytes a line as a rough average, so that a million appends don't keep
    // reallocating.
    out.reserve(qsizetype(lineCount) * 14);
    int lines = 0;
    // Lines are counted rather than cues, so the text stops mid-cue when needed: 1,000,000 = 3 ×
    // 333,333 + 1, so cue 333,334 gets only its number line.
    for (int cue = 1; lines < lineCount; ++cue) {
        out += QByteArray::number(cue) + "\r\n";
        if (++lines < lineCount)
            out += timing(cue * 1000LL) + " --> " + timing(cue * 1000LL + 900) + "\r\n";
        if (++lines < lineCount)
            out += "\r\n";
        ++lines;
    }
    return out;
}

// Cues as a film has them: number, timing, a line of text, blank.
QByteArray subRip(int cues)
{
    static const char *const words[] = { "the", "you", "what", "going", "we", "don't", "know", "here",
        "right", "now", "come", "on", "think", "I'm", "just", "really", "Straße", "café", "never", "tonight",
        "back", "everyone", "listen", "okay" };
    // A fixed seed makes the film file the same bytes in every run of the benchmark.
    QRandomGenerator random(42);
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

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

void printFigures(const char *name, const Figures &f)
{
    std::printf("  %-38s %6.3f s wall  %6.3f s cpu  %7.1f MB peak%s\n", name, f.wall, f.cpu,
        f.peakKb / 1024.0, f.ok ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi returns 0 for text that is no number, and the max clamps that to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // A copy of the program in a folder of its own, so that it uses that
    // folder's settings and nothing of the user's.
    const QString cli = dir.filePath(QStringLiteral("lumacue-cli"));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/lumacue-cli"), cli))
        return 1;
    qputenv("LUMACUE_AZURE_KEY", "bench-key");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const QByteArray errPath = dir.filePath(QStringLiteral("stderr.txt")).toLocal8Bit();

    const QString script = dir.filePath(QStringLiteral("plain.py"));
    // The script writes a byte order mark and joins lines with CRLF, so its output can match what
    // lumacue-cli writes byte for byte.
    writeFile(script,
        "import sys\n"
        "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
        "lines = text.splitlines()\n"
        "with open(sys.argv[2], 'wb') as out:\n"
        "    out.write(('\\ufeff' + '\\r\\n'.join(lines) + '\\r\\n').encode('utf-8'))\n");

    const QString big = dir.filePath(QStringLiteral("structure.srt"));
    const QByteArray bigBytes = structureOnly(1000000);
    writeFile(big, bigBytes);
    const QString pyOut = dir.filePath(QStringLiteral("python.srt"));
    const QString cliOut = dir.filePath(QStringLiteral("cli.srt"));
    Figures python;
    Figures translate;
    for (int i = 0; i < rounds; ++i) {
        // The two programs alternate within each round, so a busy spell on the machine falls on
        // both.
        python = best(python, runProcess({ QStringLiteral("python3"), script, big, pyOut }, errPath));
        translate = best(translate,
            runProcess({ cli, QStringLiteral("translate"), big, QStringLiteral("-o"), cliOut,
                           QStringLiteral("--engine"), QStringLiteral("azure"), QStringLiteral("--endpoint"),
                           QStringLiteral("http://127.0.0.1:9") },
                errPath));
    }
    // Only the last round's outputs are compared, because every round writes over pyOut and
    // cliOut.
    const bool same = readFile(pyOut) == readFile(cliOut);
    std::printf("translate: 1,000,000 lines of cue numbers, timings and blanks (%.1f MB), best of %d\n",
        bigBytes.size() / 1048576.0, rounds);
    printFigures("python3 read/decode/split/write:", python);
    printFigures("lumacue-cli translate:", translate);
    // Each ratio uses the best wall or processor time of each program, which may come from
    // different rounds.
    const double ratio = translate.wall / python.wall;
    const double cpuRatio = translate.cpu / python.cpu;
    std::printf("  lumacue-cli / python3: %.2fx wall, %.2fx cpu; outputs %s\n", ratio, cpuRatio,
        same ? "identical" : "DIFFER");
    std::printf("  aim: at most 1.5x and under 600 MB: %s\n",
        verdict(ratio <= 1.5 && translate.peakKb < 600 * 1024 && same && translate.ok));

    const QString film = dir.filePath(QStringLiteral("film.srt"));
    const QByteArray filmBytes = subRip(50000);
    writeFile(film, filmBytes);
    Figures convert;
    // Convert runs at least five rounds, whatever rounds is, since a single run is short.
    for (int i = 0; i < std::max(rounds, 5); ++i)
        convert = best(convert,
            runProcess({ cli, QStringLiteral("convert"), film, QStringLiteral("-o"), cliOut }, errPath));
    // The expected output is the input with a UTF-8 byte order mark in front; cliOut is written
    // over by convert, so nothing from translate is left in it.
    const bool converted = readFile(cliOut) == "\xEF\xBB\xBF" + filmBytes;
    std::printf("convert: 200,000-line SubRip file, 50,000 cues (%.1f MB), best of %d\n",
        filmBytes.size() / 1048576.0, std::max(rounds, 5));
    printFigures("lumacue-cli convert (whole process):", convert);
    std::printf("  output %s\n", converted ? "as expected" : "NOT as expected");
    std::printf("  aim: under 0.15 s and under 100 MB: %s\n",
        verdict(convert.wall < 0.15 && convert.peakKb < 100 * 1024 && converted && convert.ok));
    // The exit code is 0 even when an aim is not met; the verdict lines carry the result.
    return 0;
}
