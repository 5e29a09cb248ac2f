// lumacue-cli: a translation run, or a load and save, without a window.
#include "cli/clicommand.h"

#include "cli/engineoptions.h"
#include "cli/inputfiles.h"
#include "cli/outputfiles.h"
#include "cli/progress.h"

#include "core/appinfo.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/versioninfo.h"
#include "engines/engineregistry.h"
#include "engines/translationrun.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"
#include "subtitles/subtitlefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString CliName = QStringLiteral("lumacue-cli");

// A message box text for a terminal: its CRs become line ends.
QString forTerminal(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (!text.endsWith(u'\n'))
        text += u'\n';
    return text;
}

int fail(int status, const QString &reason)
{
    writeEscaped(stderr, CliName + QStringLiteral(": ") + reason + u'\n');
    return status;
}

int usageError(const QString &reason)
{
    writeEscaped(stderr,
        CliName + QStringLiteral(": ") + reason + u'\n'
            + QStringLiteral("Try 'lumacue-cli --help' for more information.\n"));
    return ExitUsage;
}

struct ProgramNames
{
    QString company = QStringLiteral("TALVEXA");
    QString product = QStringLiteral("Lumacue");
    QString version = QStringLiteral("2.6");
};

// From the executable's own version record, as the program does.
ProgramNames programNames()
{
    ProgramNames names;
    const QString self = QCoreApplication::applicationFilePath();
    // A stripped copy has no record: the built-in names serve.
    const Result<VersionData> data = readVersionData(self);
    const Result<FileVersionNumber> number = readFileVersionNumber(self);
    if (!data || !number)
        return names;
    if (!data->companyName.isEmpty())
        names.company = data->companyName;
    if (!data->productName.isEmpty())
        names.product = data->productName;
    names.version = number->versionText();
    return names;
}

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.simplified();
}


// Whether path can be written to without touching it.
bool outputWritable(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && (info.isDir() || !info.isWritable())) {
        *reason
            = QStringLiteral("cannot write %1: %2")
                  .arg(path,
                      info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("permission denied"));
        return false;
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        *reason
            = QStringLiteral("cannot write %1: the folder %2 %3")
                  .arg(path, folder.filePath(),
                      folder.isDir() ? QStringLiteral("is not writable") : QStringLiteral("does not exist"));
        return false;
    }
    return true;
}

// The engine's error text of a line, as one line of reasonable length.
QString errorExcerpt(const QString &text)
{
    constexpr qsizetype Shown = 4096;
    QString line = oneLine(text);
    if (line.size() > Shown)
        line = line.first(Shown) + QStringLiteral("...");
    return line;
}

// lumacue-cli convert: the program's Load and Save, and nothing between.
int runConvert(const QString &inputPath, const QString &outputPath)
{
    QString reason;
    if (!outputWritable(outputPath, &reason))
        return fail(ExitFile, reason);
    const Result<SubtitleReadResult> read = readSubtitleFile(inputPath, legacyCodePageFor(QLocale::system()));
    if (!read)
        return fail(ExitFile, read.error());
    if (const Result<void> written = writeSubtitleFile(outputPath, read->lines); !written)
        return fail(ExitFile, written.error());
    return ExitDone;
}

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
        if (s_caught)
            ::_exit(128 + number);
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

int signalExitStatus(int number)
{
#ifndef Q_OS_WIN
    if (number == SIGTERM)
        return ExitTerminated;
#endif
    Q_UNUSED(number);
    return ExitInterrupted;
}

// What every file of one translate command shares.
struct TranslateSetup
{
    const EngineDescriptor *engine = nullptr;
    EngineSettings settings;
    bool showsSentCharacters = false; // the closing line counts the characters sent (a paid service)
    bool wholeCues = false;
    bool keepTags = false;
    bool continuePartial = false;
    bool quickFirstBatch = true; // a job of several files wants throughput, not the first lines soonest
    bool replaceOutput
        = true; // false: an OUTPUT that exists when it is written is kept (-d without --overwrite)
};

// How much a kill -9 or a power loss may cost: a run keeps what it has
// translated in OUTPUT.partial after this many translated lines or this
// long, whichever comes first.
constexpr int PartialSaveLines = 500;
constexpr qint64 PartialSaveMilliseconds = 30'000;

// OUTPUT.partial written while a run goes on, through the writer's temporary
// file, so that a save cut short leaves the one before it whole.
class PeriodicPartialSave
{
public:
    PeriodicPartialSave(const LineListModel &model, QString path, std::function<void(const QString &)> say)
        : m_model(model)
        , m_path(std::move(path))
        , m_say(std::move(say))
    {
        m_sinceSave.start();
    }

    // Rows firstRow to lastRow got their To text.
    void linesWritten(int firstRow, int lastRow)
    {
        for (int row = firstRow; row <= lastRow && row < m_model.count(); ++row) {
            if (!isPassThroughLine(m_model.from(row)))
                ++m_unsavedLines;
        }
        // A file of a million lines takes long to write: saves never take
        // more than about a tenth of the run.
        const bool due = m_unsavedLines >= PartialSaveLines
            || (m_unsavedLines > 0 && m_sinceSave.elapsed() >= PartialSaveMilliseconds);
        if (!due || m_scheduled || m_sinceSave.elapsed() < 9 * m_lastSaveCost)
            return;
        // After the rest of the batch that came back with these lines.
        m_scheduled = true;
        QTimer::singleShot(0, &m_context, [this] { save(); });
    }

private:
    void save()
    {
        m_scheduled = false;
        QElapsedTimer cost;
        cost.start();
        const Result<void> saved = writeSubtitleFile(m_path, m_model.toTexts());
        m_lastSaveCost = cost.elapsed();
        m_sinceSave.restart();
        m_unsavedLines = 0;
        if (!saved && !m_failureSaid) {
            m_failureSaid = true; // once: the run goes on, and the end tries again
            m_say(QStringLiteral("could not keep what was done so far: ") + saved.error());
        }
    }

    const LineListModel &m_model;
    QString m_path;
    std::function<void(const QString &)> m_say;
    QObject m_context; // a save still scheduled goes with it
    QElapsedTimer m_sinceSave;
    qint64 m_lastSaveCost = 0;
    int m_unsavedLines = 0;
    bool m_scheduled = false;
    bool m_failureSaid = false;
};

struct FileOutcome
{
    int status = ExitDone;
    qint64 sentCharacters = 0;
    QString lineErrors; // ExitLineErrors: how many lines hold the engine's error text, and the first
};

// Ctrl-C and SIGTERM over a whole command. The first signal lets the lines
// already sent come back and ends the run as STOP ends it; a second one, or
// one that comes while no run goes on, stops at once.
class Interruption
{
public:
    explicit Interruption(Progress &progress)
    {
#ifndef Q_OS_WIN
        m_watch.watch(&m_context, [this, &progress](int number) {
            if (m_signal != 0 || !m_run || !m_run->isRunning()) {
                if (m_signal == 0)
                    m_signal = number;
                if (m_stopAtOnce)
                    m_stopAtOnce();
                return;
            }
            m_signal = number;
            progress.note(CliName
                + QStringLiteral(
                    ": stopping once the lines already sent are back (Ctrl-C again stops at once)"));
            m_run->stop();
        });
#else
        Q_UNUSED(progress);
#endif
    }

    // The first signal caught; 0 while none came.
    int caughtSignal() const
    {
        return m_signal;
    }
    // Reads a signal that came while no event loop ran, between two files.
    void poll()
    {
        QCoreApplication::processEvents();
    }

    // The run a signal stops, and what stopping it at once does.
    void follow(TranslationRun *run, std::function<void()> stopAtOnce)
    {
        m_run = run;
        m_stopAtOnce = std::move(stopAtOnce);
    }
    void forget()
    {
        follow(nullptr, {});
    }

private:
    QObject m_context;
    int m_signal = 0;
    TranslationRun *m_run = nullptr;
    std::function<void()> m_stopAtOnce;
#ifndef Q_OS_WIN
    SignalWatch m_watch;
#endif
};

// The status a job of several files ends with: the worst any file met.
int severity(int status)
{
    switch (status) {
    case ExitInterrupted:
    case ExitTerminated:
        return 6;
    case ExitUsage:
        return 5;
    case ExitFile:
        return 4;
    case ExitRunFailed:
        return 3;
    case ExitLineErrors:
        return 2;
    default:
        return 0;
    }
}

int worseStatus(int a, int b)
{
    return severity(b) > severity(a) ? b : a;
}

// INPUT to OUTPUT, as a translate command does it for one file. Messages go
// out as "lumacue-cli: " + prefix + the message, above the progress bar.
FileOutcome translateFile(const TranslateSetup &setup, const QString &inputPath, const QString &outputPath,
    const QString &prefix, Progress &progress, Interruption &interruption)
{
    const auto say
        = [&](const QString &message) { progress.note(CliName + QStringLiteral(": ") + prefix + message); };
    const auto fail = [&](int status, const QString &reason) {
        say(reason);
        return FileOutcome { status, 0, QString() };
    };
    QString reason;
    if (!outputWritable(outputPath, &reason))
        return fail(ExitFile, reason);
    const QString partialPath = partialPathFor(outputPath);
    // Before the first request: a name too long is found now, not after the
    // whole file was translated and paid for.
    if (const Result<void> probed = probeOutputFolder(outputPath); !probed)
        return fail(ExitFile,
            QStringLiteral("cannot write %1 or %2: %3").arg(outputPath, partialPath, probed.error()));
    LineListModel model;
    if (const Result<SubtitleReadResult> read
        = readSubtitleFile(inputPath, legacyCodePageFor(QLocale::system())))
        model.setLines(read->lines);
    else
        return fail(ExitFile, read.error());

    RunRequest request;
    request.model = &model;
    request.settings = setup.settings;
    request.wholeCues = setup.wholeCues;
    request.keepTags = setup.keepTags;
    request.quickFirstBatch = setup.quickFirstBatch;
    if (setup.continuePartial) {
        if (QFileInfo::exists(partialPath)) {
            const Result<SubtitleReadResult> partial
                = readSubtitleFile(partialPath, legacyCodePageFor(QLocale::system()));
            if (!partial)
                return fail(ExitFile, partial.error());
            const QStringList done = partial->lines;
            QStringList input;
            for (int row = 0; row < model.count(); ++row)
                input.append(model.from(row));
            const QString mismatch = partialMismatch(input, done);
            if (!mismatch.isEmpty())
                return fail(ExitUsage,
                    QStringLiteral("cannot continue from %1: %2; remove it to start afresh")
                        .arg(partialPath, mismatch));
            model.setToRange(0, done);
            request.emptyOnly = true;
        } else {
            say(QStringLiteral("%1 not found: translating every line").arg(partialPath));
        }
    }

    TranslationRun run;
    QString progressText;
    QObject::connect(
        &run, &TranslationRun::progressTextChanged, &run, [&](const QString &text) { progressText = text; });
    QObject::connect(&run, &TranslationRun::lineStarted, &run,
        [&](int row, int count) { progress.reached(row, count, progressText); });
    PeriodicPartialSave periodicSave(model, partialPath, say);
    QObject::connect(&run, &TranslationRun::linesWritten, &run,
        [&](int firstRow, int lastRow) { periodicSave.linesWritten(firstRow, lastRow); });
    RunOutcome outcome;
    QEventLoop wait;
    QObject::connect(&run, &TranslationRun::finished, &wait, [&](const RunOutcome &o) {
        outcome = o;
        wait.quit();
    });
    interruption.follow(&run, [&] {
        // Asked twice: the lines in flight are given up.
        outcome = { RunOutcome::Kind::Stopped, QString(), -1 };
        wait.quit();
    });
    const TranslationRun::StartResult started = run.start(*setup.engine, request);
    if (!started.started()) {
        interruption.forget();
        if (started.problem)
            return fail(ExitUsage, EngineOptions::problemReason(*setup.engine, *started.problem, setup.settings));
        return fail(ExitUsage, QStringLiteral("the run could not start"));
    }
    if (run.isRunning())
        wait.exec();
    interruption.forget();
    progress.end();

    // A signal stops the program whether the lines in flight were the last
    // or not: the caller asked to stop, and hears so from the exit status.
    if (interruption.caughtSignal() != 0 && outcome.kind == RunOutcome::Kind::Completed)
        outcome = { RunOutcome::Kind::Stopped, QString(), -1 };
    if (outcome.kind != RunOutcome::Kind::Completed) {
        // OUTPUT only ever holds a whole translation; what was done waits
        // beside it for --continue.
        int status = ExitRunFailed;
        QString reason;
        switch (outcome.kind) {
        case RunOutcome::Kind::Completed:
            break;
        case RunOutcome::Kind::Failed:
            progress.note(forTerminal(outcome.message));
            break;
        case RunOutcome::Kind::Error:
            reason = oneLine(outcome.message);
            break;
        case RunOutcome::Kind::Stopped:
            reason = QStringLiteral("the run was stopped");
            break;
        }
        if (interruption.caughtSignal() != 0)
            status = signalExitStatus(interruption.caughtSignal());
        if (!reason.isEmpty())
            fail(status, reason);
        if (const Result<void> saved = writeSubtitleFile(partialPath, model.toTexts()); !saved)
            return fail(status, QStringLiteral("what was done could not be saved either: ") + saved.error());
        return fail(status,
            QStringLiteral("what was done is saved to %1; run the same command with --continue to "
                           "translate the rest")
                .arg(partialPath));
    }

    const QStringList translation = model.toTexts();
    QString notWritten;
    if (setup.replaceOutput) {
        if (const Result<void> written = writeSubtitleFile(outputPath, translation); !written)
            notWritten = written.error();
    } else if (const Result<NewFileWrite> written = writeNewSubtitleFile(outputPath, translation); !written) {
        notWritten = written.error();
    } else if (*written == NewFileWrite::TargetExists) {
        notWritten = QStringLiteral("%1 was made meanwhile by someone else and is kept").arg(outputPath);
    }
    if (!notWritten.isEmpty()) {
        // The translation is paid for: it waits beside OUTPUT where it can.
        say(notWritten);
        const FileOutcome kept { ExitFile, run.sentCharacters(), QString() };
        if (const Result<void> saved = writeSubtitleFile(partialPath, translation); !saved) {
            say(QStringLiteral("the translation could not be kept either: ") + saved.error());
            return kept;
        }
        say(QStringLiteral("the translation is saved to %1; run the same command with --continue%2 to write "
                           "OUTPUT from it")
                .arg(partialPath, setup.replaceOutput ? QString() : QStringLiteral(" --overwrite")));
        return kept;
    }
    // Every line is done: an earlier run's leftovers only mislead.
    if (QFileInfo::exists(partialPath) && !QFile::remove(partialPath))
        say(QStringLiteral("could not remove %1").arg(partialPath));
    FileOutcome done { ExitDone, run.sentCharacters(), QString() };
    if (outcome.errorLineCount > 0) {
        // Save would have written these lines too; a script must still hear of them.
        done.status = ExitLineErrors;
        done.lineErrors = QStringLiteral(
            "%1 of the lines got the engine's error text instead of a translation; the first, line %2: %3")
                              .arg(outcome.errorLineCount)
                              .arg(outcome.firstErrorRow + 1)
                              .arg(errorExcerpt(outcome.firstErrorText));
    }
    return done;
}

// translate INPUT -o OUTPUT.
int translateOneFile(const TranslateSetup &setup, const QString &inputPath, const QString &outputPath)
{
    if (QFileInfo(inputPath).isDir())
        return fail(
            ExitFile, QStringLiteral("%1 is a folder: -d OUTDIR translates the files in it").arg(inputPath));
    if (!QFileInfo::exists(inputPath) && inputPath.contains(QChar::ReplacementCharacter))
        return fail(ExitFile,
            QStringLiteral("cannot read %1: the file name is not valid UTF-8; rename it").arg(inputPath));
    if (isSameFile(inputPath, outputPath))
        return fail(ExitUsage,
            QStringLiteral(
                "OUTPUT %1 is INPUT: its translation would be written over it; name another OUTPUT")
                .arg(outputPath));
    Progress progress(Progress::Mode::OneFile);
    Interruption interruption(progress);
    const FileOutcome outcome
        = translateFile(setup, inputPath, outputPath, QString(), progress, interruption);
    if (outcome.status != ExitDone && outcome.status != ExitLineErrors)
        return outcome.status;
    if (setup.showsSentCharacters)
        writeEscaped(stderr, TranslationRun::sentCharactersText(outcome.sentCharacters) + u'\n');
    if (outcome.status == ExitLineErrors)
        return fail(ExitLineErrors, outcome.lineErrors);
    return ExitDone;
}

// translate INPUT... -d OUTDIR: each file to OUTDIR under its own name with
// the target code in it. A file that fails does not stop the others.
int translateFiles(TranslateSetup setup, const QStringList &inputs, const QString &outputFolder,
    bool recursive, bool overwrite)
{
    const CollectedInputs collected
        = collectInputFiles(inputs, recursive, setup.settings.fromCode, setup.settings.toCode, outputFolder);
    const QString suffixes = QStringLiteral(".srt, .vtt or .txt");
    for (const QString &folder : collected.foldersWithoutSubtitles) {
        writeEscaped(stderr,
            CliName
                + QStringLiteral(": %1 holds no %2 file to translate%3\n")
                      .arg(folder, suffixes,
                          recursive ? QString() : QStringLiteral(" (-r looks into its subfolders too)")));
    }
    if (collected.files.isEmpty())
        return fail(ExitFile, QStringLiteral("nothing to translate"));
    const QFileInfo outputInfo(outputFolder);
    if (outputInfo.exists() && !outputInfo.isDir())
        return fail(
            ExitFile, QStringLiteral("cannot write to %1: it is a file, not a folder").arg(outputFolder));
    if (!QDir().mkpath(outputFolder))
        return fail(ExitFile, QStringLiteral("cannot create the folder %1").arg(outputFolder));

    setup.quickFirstBatch = false;
    setup.replaceOutput = overwrite;
    Progress progress(Progress::Mode::Job);
    Interruption interruption(progress);
    const QDir outputDir(outputFolder);
    const int count = int(collected.files.size());
    int started = 0;
    int done = 0;
    int skipped = 0;
    int failed = 0;
    int worst = ExitDone;
    qint64 sentCharacters = 0;
    QHash<QString, QString> inputOfOutput; // two inputs must not write one output
    for (const InputFile &file : collected.files) {
        interruption.poll();
        if (interruption.caughtSignal() != 0)
            break;
        ++started;
        const QString item = QStringLiteral("[%1/%2] %3").arg(started).arg(count).arg(file.path);
        const auto fileFailed = [&](int status, const QString &reason) {
            progress.note(reason.isEmpty() ? item + QStringLiteral(": failed")
                                           : item + QStringLiteral(": failed: ") + reason);
            worst = worseStatus(worst, status);
            ++failed;
        };
        if (!file.problem.isEmpty()) {
            fileFailed(ExitFile, file.problem);
            continue;
        }
        const QString outputPath = QDir::cleanPath(outputDir.filePath(file.outputName));
        const QString outputKey = QFileInfo(outputPath).absoluteFilePath();
        if (const auto earlier = inputOfOutput.constFind(outputKey); earlier != inputOfOutput.cend()) {
            fileFailed(ExitFile,
                QStringLiteral("its translation would go to %1 as that of %2 does; translate it with -o")
                    .arg(outputPath, *earlier));
            continue;
        }
        inputOfOutput.insert(outputKey, file.path);
        if (isSameFile(file.path, outputPath)) {
            fileFailed(ExitFile, QStringLiteral("its translation would be written over it"));
            continue;
        }
        if (QFileInfo::exists(outputPath) && !overwrite) {
            progress.note(
                item + QStringLiteral(": skipped: %1 exists (--overwrite replaces it)").arg(outputPath));
            ++skipped;
            continue;
        }
        QDir().mkpath(QFileInfo(outputPath).absolutePath()); // a subfolder of a recursive walk
        progress.startFile(started, count, file.path);
        const FileOutcome outcome = translateFile(
            setup, file.path, outputPath, file.path + QStringLiteral(": "), progress, interruption);
        sentCharacters += outcome.sentCharacters;
        if (outcome.status == ExitDone || outcome.status == ExitLineErrors) {
            progress.note(item + QStringLiteral(" -> %1: done").arg(outputPath)
                + (outcome.lineErrors.isEmpty() ? QString() : QStringLiteral(", but ") + outcome.lineErrors));
            worst = worseStatus(worst, outcome.status);
            ++done;
        } else {
            fileFailed(outcome.status, QString());
        }
    }
    progress.end();

    QString summary = QStringLiteral("%1 files: %2 done, %3 skipped, %4 failed")
                          .arg(count)
                          .arg(done)
                          .arg(skipped)
                          .arg(failed);
    if (started < count)
        summary += QStringLiteral(", %1 not started").arg(count - started);
    if (interruption.caughtSignal() != 0)
        worst = worseStatus(worst, signalExitStatus(interruption.caughtSignal()));
    if (setup.showsSentCharacters && sentCharacters > 0)
        summary += QStringLiteral("; ") + TranslationRun::sentCharactersText(sentCharacters);
    writeEscaped(stderr, CliName + QStringLiteral(": ") + summary + u'\n');
    return worst;
}

} // namespace

QString partialPathFor(const QString &outputPath)
{
    return outputPath + QStringLiteral(".partial");
}

QString partialMismatch(const QStringList &input, const QStringList &partial)
{
    if (input.size() != partial.size())
        return QStringLiteral("it has %1 lines where INPUT has %2").arg(partial.size()).arg(input.size());
    const auto isCueFrame = [](const QString &line) {
        return line.contains(QStringLiteral(" --> ")) || line.startsWith(QStringLiteral("WEBVTT"));
    };
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QString &in = input[i];
        const QString &done = partial[i];
        // A line the run had not reached yet is empty; one it copied is as in INPUT.
        const bool bad
            = isPassThroughLine(in) ? (!done.isEmpty() && done != in) : (isCueFrame(done) && done != in);
        if (bad)
            return QStringLiteral("line %1 is \"%2\" where INPUT has \"%3\"")
                .arg(i + 1)
                .arg(errorExcerpt(done), errorExcerpt(in));
    }
    return QString();
}

QString cliHelpText()
{
    return QStringLiteral(
        "Usage: lumacue-cli translate INPUT -o OUTPUT --engine ENGINE [options]\n"
        "       lumacue-cli translate INPUT... -d OUTDIR --engine ENGINE [options]\n"
        "       lumacue-cli convert INPUT -o OUTPUT\n"
        "\n"
        "translate: translates a subtitle file line by line, as Lumacue's Translate\n"
        "command does: INPUT is read as Load reads it (UTF-8, else the system's legacy\n"
        "code page), cue numbers, timing lines, \"WEBVTT\" and blank lines pass through\n"
        "unchanged, and OUTPUT is written as Save writes it (UTF-8 with a byte-order\n"
        "mark, CR LF).\n"
        "\n"
        "With -d, INPUT may be several files and folders, and each translation goes\n"
        "to OUTDIR under its own name with the target code before the suffix:\n"
        "movie.srt -> OUTDIR/movie.es.srt. A name that ends in the source code has\n"
        "it replaced (movie.en.srt -> movie.es.srt); a three-letter code that has a\n"
        "two-letter form takes that form (--to spa -> movie.es.srt). A folder gives\n"
        "its .srt, .vtt and .txt files, its subfolders' too with -r (their\n"
        "translations go to the same subfolders of OUTDIR), leaving out those whose\n"
        "names already end in the target code, and never entering OUTDIR. A file\n"
        "that fails does not stop the others; a summary line at the end counts the\n"
        "files done, skipped and failed.\n"
        "\n"
        "convert: reads INPUT as Load does and writes it as Save does, translating\n"
        "nothing: a file in a legacy code page or UTF-16 comes out as UTF-8 with a\n"
        "byte-order mark and CR LF.\n"
        "\n"
        "Options:\n"
        "  -o, --output OUTPUT    the file to write (one INPUT)\n"
        "  -d, --output-dir OUTDIR\n"
        "                         the folder to write to (several INPUTs, or folders);\n"
        "                         made if it does not exist\n"
        "  -r, --recursive        with -d: take the files of a folder's subfolders too\n"
        "  --overwrite            with -d: replace translations that exist in OUTDIR\n"
        "                         (without it they are skipped with a note, and one\n"
        "                         made meanwhile is kept: the translation goes to its\n"
        "                         .partial)\n"
        )
        + EngineOptions::engineHelpText()
        + QStringLiteral(
        "  --from CODE            source language code, e.g. en, pt-pt, zh-Hans;\n"
        "                         with apertium the direction's first half, e.g. eng\n"
        "  --to CODE              target language code; with apertium the direction's\n"
        "                         second half, e.g. spa (eng-spa; default --from eng --to spa)\n"
        )
        + EngineOptions::optionsHelpText()
        + QStringLiteral(
        "  --whole-cues           send the text lines of each cue as one sentence and\n"
        "                         split the translation back over the same lines;\n"
        "                         a line starting with a dialogue dash stays alone\n"
        "  --keep-tags            take formatting tags (<i>, <font ...>, {\\an8}, ...)\n"
        "                         and a leading dialogue dash off each line before\n"
        "                         sending, put them back after; tags the engine\n"
        "                         loses are repaired\n"
        "  --continue             go on from OUTPUT.partial: translate only its empty\n"
        "                         lines (it must match INPUT line for line); with -d,\n"
        "                         for each file that has one\n"
        "  -h, --help             show this help\n"
        "  -v, --version          show the version\n"
        "\n"
        "Language codes must name an entry of the engine's language table; with\n"
        "apertium, --from and --to must name a direction that is installed. Without\n"
        "--from/--to, --region or --python the choices stored by Lumacue are used,\n"
        "then the program's defaults.\n"
        "\n"
        )
        + EngineOptions::secretsHelpText()
        + QStringLiteral(
        "Progress goes to standard error: a bar on a terminal, else a line every\n"
        "1,000 lines or every second. With -d the bar names the file and counts the\n"
        "files too, and a line for each file says how it ended. Control characters\n"
        "of subtitle lines, file names and server answers are shown escaped there\n"
        "(\\x1b).\n"
        "\n"
        "A run that ends early (a failure, Ctrl-C, SIGTERM) never writes OUTPUT: what\n"
        "was done is saved to OUTPUT.partial in the same format, the lines not done\n"
        "left empty. Run the same command again with --continue to translate the\n"
        "rest; OUTPUT is written and OUTPUT.partial removed once every line is done.\n"
        "During the run OUTPUT.partial is saved as well, every 500 translated lines\n"
        "or 30 seconds, so that a killed run or a power loss keeps it too. When\n"
        "OUTPUT cannot be written at the end, the translation is saved there.\n"
        "Ctrl-C lets the lines already sent come back first; a second Ctrl-C or\n"
        "SIGTERM stops at once (OUTPUT.partial stays as last saved).\n"
        "\n"
        "Exit status:\n"
        "  0  every line was done\n"
        "  1  the run ended on a failure (reason on standard error; OUTPUT not\n"
        "     written, what was done is in OUTPUT.partial)\n"
        "  2  usage error or failed settings check (unknown option or language code,\n"
        "     missing key, unusable Python folder), OUTPUT that is INPUT, or an\n"
        "     OUTPUT.partial that does not match INPUT with --continue\n"
        "  3  INPUT cannot be read or OUTPUT cannot be written (checked before the\n"
        "     first request; at the end, the translation goes to OUTPUT.partial)\n"
        "  4  OUTPUT was written, but the engine could not translate some lines and\n"
        "     put its \"ERROR ...\" text there instead (how many, and the first, on\n"
        "     standard error)\n"
        "  130  stopped by Ctrl-C (SIGINT); what was done is in OUTPUT.partial\n"
        "  143  stopped by SIGTERM; what was done is in OUTPUT.partial\n"
        "With -d the status is the worst that any file met, in this order: 130 or\n"
        "143, 2, 3, 1, 4, 0 (a file skipped because its translation exists: 0).\n");
}

QString escapeControlCharacters(QStringView text)
{
    const auto isControl = [](char16_t c) { return (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F); };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            out += c;
        else if (u < 0x80)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out;
}

int runCli(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption output(
        { QStringLiteral("o"), QStringLiteral("output") }, QString(), QStringLiteral("OUTPUT"));
    const QCommandLineOption outputDir(
        { QStringLiteral("d"), QStringLiteral("output-dir") }, QString(), QStringLiteral("OUTDIR"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QString(), QStringLiteral("ENGINE"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    parser.addOptions({ output, outputDir, engineOption, from, to, help, version });
    const EngineOptions engineOptions;
    parser.addOptions(engineOptions.options());
    const QCommandLineOption wholeCues(QStringLiteral("whole-cues"), QString());
    const QCommandLineOption keepTags(QStringLiteral("keep-tags"), QString());
    const QCommandLineOption continueOption(QStringLiteral("continue"), QString());
    const QCommandLineOption recursive({ QStringLiteral("r"), QStringLiteral("recursive") }, QString());
    const QCommandLineOption overwrite(QStringLiteral("overwrite"), QString());
    parser.addOptions({ wholeCues, keepTags, continueOption, recursive, overwrite });

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        writeRaw(stdout, cliHelpText());
        return ExitDone;
    }
    if (parser.isSet(version)) {
        const ProgramNames names = programNames();
        writeEscaped(stdout, names.product + u' ' + names.version + u'\n');
        return ExitDone;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("missing command: translate or convert"));
    const QString command = positional.constFirst();
    if (command != u"translate" && command != u"convert")
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    if (positional.size() < 2)
        return usageError(QStringLiteral("missing INPUT"));
    const QStringList inputs = positional.sliced(1);
    QList<const QCommandLineOption *> singles { &output, &outputDir, &engineOption, &from, &to };
    for (const QCommandLineOption &option : engineOptions.options())
        singles.append(&option);
    for (const QCommandLineOption *single : std::as_const(singles)) {
        if (parser.values(*single).size() > 1)
            return usageError(QStringLiteral("--%1 given more than once").arg(single->names().constLast()));
    }
    const bool toFolder = parser.isSet(outputDir);
    if (toFolder && parser.isSet(output))
        return usageError(QStringLiteral("-o OUTPUT and -d OUTDIR do not go together"));
    if (toFolder && parser.value(outputDir).isEmpty())
        return usageError(QStringLiteral("missing OUTDIR after -d"));
    if (!toFolder && inputs.size() > 1)
        return usageError(
            QStringLiteral("unexpected argument \"%1\": -o OUTPUT takes one INPUT; -d OUTDIR takes several")
                .arg(inputs.at(1)));
    if (!toFolder && (!parser.isSet(output) || parser.value(output).isEmpty()))
        return usageError(QStringLiteral("missing -o OUTPUT (or -d OUTDIR)"));
    if (!toFolder) {
        for (const QCommandLineOption *folderOnly : { &recursive, &overwrite }) {
            if (parser.isSet(*folderOnly))
                return usageError(
                    QStringLiteral("--%1 belongs to -d OUTDIR").arg(folderOnly->names().constLast()));
        }
    }
    if (command == u"convert") {
        QList<const QCommandLineOption *> translateOnlyOptions { &outputDir, &engineOption, &from, &to,
            &wholeCues, &keepTags, &continueOption };
        for (const QCommandLineOption &option : engineOptions.options())
            translateOnlyOptions.append(&option);
        for (const QCommandLineOption *translateOnly : std::as_const(translateOnlyOptions)) {
            if (parser.isSet(*translateOnly))
                return usageError(
                    QStringLiteral("--%1 belongs to translate").arg(translateOnly->names().constLast()));
        }
        return runConvert(inputs.constFirst(), parser.value(output));
    }
    const ProgramNames names = programNames();
    if (!parser.isSet(engineOption))
        return usageError(QStringLiteral("missing --engine ") + EngineOptions::engineIds());
    const EngineDescriptor *engine = engineById(parser.value(engineOption));
    if (!engine)
        return usageError(QStringLiteral("unknown engine \"%1\": use %2")
                              .arg(parser.value(engineOption), EngineOptions::engineIds(QStringLiteral(", "))));
    if (const Result<void> belongs = engineOptions.checkBelongTo(parser, *engine); !belongs)
        return usageError(belongs.error());

    // The same data folder, and so the same settings, as the program beside it.
    const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
    AppInfo info;
    info.companyName = names.company;
    info.productName = names.product;
    info.versionText = names.version;
    info.baseCaption = names.company + QStringLiteral(" - ") + names.product;
    info.programFolder = programFolder;
    info.dataFolder = chooseDataFolder(programFolder, names.company, names.product, userConfigRoot());
    setAppInfo(info);
    const Settings settings(info.dataFolder);
    // A settings file that cannot be read is left alone; the job runs on the
    // defaults and the options given, and says so once.
    if (const Result<void> readable = settings.checkReadable(); !readable)
        writeEscaped(stderr,
            CliName + QStringLiteral(": ") + readable.error()
                + QStringLiteral(" The default settings are used.\n"));

    TranslateSetup setup;
    setup.engine = engine;
    setup.wholeCues = parser.isSet(wholeCues);
    setup.keepTags = parser.isSet(keepTags);
    setup.continuePartial = parser.isSet(continueOption);
    EngineSettings &engineSettings = setup.settings;
    engineSettings.dataFolder = info.dataFolder;
    if (const Result<void> filled = EngineOptions::fillLanguages(parser, *engine, settings, engineSettings); !filled)
        return usageError(filled.error());
    if (const Result<void> filled = EngineOptions::fill(parser, *engine, settings, engineSettings); !filled)
        return usageError(filled.error());

    const std::unique_ptr<TranslationEngine> probe = engine->create();
    setup.showsSentCharacters = probe->runStyle().showsSentCharacters;
    if (const auto problem = TranslationRun::checkSettings(*engine, *probe, engineSettings))
        return fail(ExitUsage, EngineOptions::problemReason(*engine, *problem, engineSettings));

    if (toFolder)
        return translateFiles(
            setup, inputs, parser.value(outputDir), parser.isSet(recursive), parser.isSet(overwrite));
    return translateOneFile(setup, inputs.constFirst(), parser.value(output));
}
