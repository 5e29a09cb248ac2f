// translate's file work: one INPUT to one OUTPUT with its OUTPUT.partial,
// and the folder job of -d.
#include "cli/filetranslation.h"

#include "cli/clicommand.h"
#include "cli/filetranslationjob.h"
#include "cli/inputfiles.h"
#include "cli/interruption.h"
#include "cli/memorycommand.h"
#include "cli/messages.h"
#include "cli/outputfiles.h"
#include "cli/progress.h"
#include "engines/translationrun.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The status a job of several files ends with: the worst any file met.
int severity(int status)
{
    // A higher rank is worse: a caught signal, then a usage error, then a file error, then a
    // failed run, then line errors. ExitDone and any status not listed rank 0.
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
    // On a tie a is kept. worseStatus(ExitLineErrors, ExitFile) gives ExitFile, and an
    // interruption followed by a termination keeps the interruption.
    return severity(b) > severity(a) ? b : a;
}

} // namespace

// An existing folder, or an existing file that is not writable, fails at once. A path that does
// not exist yet passes that check and is judged by its parent folder, which must exist and be
// writable. reason is set only when false is returned.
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

int translateOneFile(const TranslateSetup &setup, const QString &inputPath, const QString &outputPath)
{
    // These checks come before any engine work, in order: INPUT is a folder; INPUT does not exist
    // and its name holds U+FFFD; OUTPUT is INPUT. Only the last is a usage error rather than a
    // file error.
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
    // interruption is built on progress, and declaring it second means it is destroyed first.
    Progress progress(Progress::Mode::OneFile);
    Interruption interruption(progress);
    FileTranslationJob job(
        setup, inputPath, outputPath, QString(), [&](const QString &text) { progress.note(text); },
        interruption);
    job.onReached = [&](int row, int count, const QString &text) { progress.reached(row, count, text); };
    job.onRunEnded = [&](bool completed, int count) {
        if (completed)
            progress.completed(count);
        progress.end();
    };
    // ended stays empty until the job reports, either through finished or through an outcome that
    // start returns.
    std::optional<FileOutcome> ended;
    QEventLoop wait;
    QObject::connect(&job, &FileTranslationJob::finished, &wait, [&](const FileOutcome &outcome) {
        ended = outcome;
        wait.quit();
    });
    // On a signal, the first callback stops the job if one is running and reports whether it did.
    // The second callback quits the wait.
    interruption.follow(
        [&] {
            if (!job.isRunning())
                return false;
            job.stop();
            return true;
        },
        [&] { wait.quit(); });
    // start returns an outcome when the job ends without waiting. Only when it does not does the
    // loop run, until finished or the interruption quits it.
    if (!ended)
        ended = job.start();
    if (!ended)
        wait.exec();
    interruption.forget();
    if (!ended) // stopped at once, with no run under way
        return signalExitStatus(interruption.caughtSignal());
    const FileOutcome &outcome = *ended;
    // A failed or stopped run returns its own status here, and no done line is written for it.
    if (outcome.status != ExitDone && outcome.status != ExitLineErrors) {
        // A failed run was paid for too.
        if (const QString tokens = TranslationRun::tokensText(outcome.tokens, QLocale::system());
            !tokens.isEmpty())
            writeEscaped(stderr, tokens + u'\n');
        return outcome.status;
    }
    // Only the parts present are joined with "; ": sent characters when the setup shows them,
    // memory lines when any were used, and tokens when there is any text for them.
    QStringList closing;
    if (setup.showsSentCharacters)
        closing.append(TranslationRun::sentCharactersText(outcome.sentCharacters));
    if (outcome.memoryLines > 0)
        closing.append(memoryLinesText(outcome.memoryLines));
    if (const QString tokens = TranslationRun::tokensText(outcome.tokens, QLocale::system());
        !tokens.isEmpty())
        closing.append(tokens);
    if (!closing.isEmpty())
        writeEscaped(stderr, closing.join(QStringLiteral("; ")) + u'\n');
    writeEscaped(stderr,
        CliName + QStringLiteral(": ")
            + doneText(outcome.translatedLines, outcome.milliseconds, QFileInfo(outputPath).fileName(),
                QLocale::system())
            + (outcome.readingText.isEmpty() ? QString() : QStringLiteral("; ") + outcome.readingText)
            + u'\n');
    // With line errors, OUTPUT was still written: the done line goes out first, then fail reports
    // the errors and returns ExitLineErrors.
    if (outcome.status == ExitLineErrors)
        return fail(ExitLineErrors, outcome.lineErrors);
    return ExitDone;
}

// In an English locale, 12 lines in 3456 ms give "done: 12 lines translated in 3.5 s, saved
// out.srt". The locale also supplies digit grouping and the decimal sign.
QString doneText(int lines, qint64 milliseconds, const QString &outputName, const QLocale &locale)
{
    // Tenths of a second, rounded as the one decimal shows them.
    return QStringLiteral("done: %1 lines translated in %2 s, saved %3")
        .arg(locale.toString(lines), locale.toString(double(milliseconds) / 1000.0, 'f', 1), outputName);
}

namespace {

// The files of a -d job, up to jobsAtOnce of them under way at once in one
// event loop, each with its own engine (and so, for an engine that runs a
// program, its own process). What they share, the memory among it, is only
// touched from this thread.
class FolderJob
{
public:
    // Members are built in declaration order, so m_progress comes before the m_interruption that
    // takes it. setup and files are held by reference and must outlive the job; translateFiles
    // keeps both alive while run executes.
    FolderJob(const TranslateSetup &setup, const QList<InputFile> &files, const QString &outputFolder,
        bool overwrite, int jobsAtOnce)
        : m_setup(setup)
        , m_files(files)
        , m_outputDir(outputFolder)
        , m_overwrite(overwrite)
        , m_jobsAtOnce(jobsAtOnce)
        , m_progress(Progress::Mode::Job)
        , m_interruption(m_progress)
    { }

    int run()
    {
        // The second callback quits only when nothing is under way. Otherwise the last fileEnded
        // and startMore bring m_inFlight to zero and quit the wait.
        m_interruption.follow([this] { return stopRunning(); },
            [this] {
                if (m_inFlight == 0)
                    m_wait.quit();
            });
        // The poll comes before the first start, so a signal already caught makes startMore start
        // nothing.
        m_interruption.poll();
        startMore();
        if (m_inFlight > 0)
            m_wait.exec();
        m_interruption.forget();
        m_progress.end();
        return summary();
    }

private:
    // Stops each job still running and reports whether any was stopped. A job that has ended but
    // is not yet deleted is skipped.
    bool stopRunning()
    {
        bool any = false;
        for (FileTranslationJob *job : std::as_const(m_running)) {
            if (job->isRunning()) {
                job->stop();
                any = true;
            }
        }
        return any;
    }

    void startMore()
    {
        // Free slots are filled up to m_jobsAtOnce. A file refused or skipped in startNext returns
        // without raising m_inFlight, so the loop goes straight on to the next file. A caught
        // signal stops any further starts.
        while (m_inFlight < m_jobsAtOnce && m_started < m_files.size() && m_interruption.caughtSignal() == 0)
            startNext();
        showCounts();
        // With nothing under way, whether because all files are done or none could start, the wait
        // is quit and run goes on to its summary.
        if (m_inFlight == 0)
            m_wait.quit();
    }

    void showCounts()
    {
        // With one file at a time its bar counts the files already.
        if (m_jobsAtOnce > 1)
            m_progress.setJobLine(countsText() + QStringLiteral(", %1 under way").arg(m_inFlight));
    }

    QString countsText() const
    {
        // The counts read, for example, "5 files: 2 done, 1 skipped, 0 failed".
        return QStringLiteral("%1 files: %2 done, %3 skipped, %4 failed")
            .arg(m_files.size())
            .arg(m_done)
            .arg(m_skipped)
            .arg(m_failed);
    }

    void fileFailed(const QString &item, int status, const QString &reason)
    {
        m_progress.note(reason.isEmpty() ? item + QStringLiteral(": failed")
                                         : item + QStringLiteral(": failed: ") + reason);
        m_worst = worseStatus(m_worst, status);
        ++m_failed;
    }

    void startNext()
    {
        // m_started counts every file taken from the list, refused ones included. number is
        // therefore 1-based, and the file is m_files[number - 1].
        const int number = int(++m_started);
        const InputFile &file = m_files[number - 1];
        const QString item = QStringLiteral("[%1/%2] %3").arg(number).arg(m_files.size()).arg(file.path);
        if (!file.problem.isEmpty()) {
            fileFailed(item, ExitFile, file.problem);
            return;
        }
        const QString outputPath = QDir::cleanPath(m_outputDir.filePath(file.outputName));
        // The absolute path is the key, so two spellings of the same output collide. The first
        // input to claim an output keeps it, and a later one fails with ExitFile, naming the
        // first. The claim is recorded before the same-file and exists checks, so a skipped file
        // still holds its output.
        const QString outputKey = QFileInfo(outputPath).absoluteFilePath();
        if (const auto earlier = m_inputOfOutput.constFind(outputKey); earlier != m_inputOfOutput.cend()) {
            fileFailed(item, ExitFile,
                QStringLiteral("its translation would go to %1 as that of %2 does; translate it with -o")
                    .arg(outputPath, *earlier));
            return;
        }
        m_inputOfOutput.insert(outputKey, file.path);
        if (isSameFile(file.path, outputPath)) {
            fileFailed(item, ExitFile, QStringLiteral("its translation would be written over it"));
            return;
        }
        // Without --overwrite, an existing output counts as skipped rather than failed and leaves
        // m_worst as it was.
        if (QFileInfo::exists(outputPath) && !m_overwrite) {
            m_progress.note(
                item + QStringLiteral(": skipped: %1 exists (--overwrite replaces it)").arg(outputPath));
            ++m_skipped;
            return;
        }
        QDir().mkpath(QFileInfo(outputPath).absolutePath()); // a subfolder of a recursive walk
        // The job is a child of m_jobs, so a job still undeleted when FolderJob goes is deleted
        // along with it.
        auto *job = new FileTranslationJob(
            m_setup, file.path, outputPath, file.path + QStringLiteral(": "),
            [this](const QString &text) { m_progress.note(text); }, m_interruption, &m_jobs);
        job->onReached = [this, number](int row, int count, const QString &) {
            m_progress.fileReached(number, row, count);
        };
        job->onRunEnded = [this, number](bool, int) { m_progress.endFile(number); };
        // After fileEnded, startMore refills the freed slot from inside the event loop.
        QObject::connect(job, &FileTranslationJob::finished, &m_jobs, [=, this](const FileOutcome &outcome) {
            fileEnded(job, number, item, outputPath, outcome);
            startMore();
        });
        m_progress.startFile(number, int(m_files.size()), file.path);
        m_running.append(job);
        ++m_inFlight;
        // When start returns an outcome at once, fileEnded runs here without startMore, and the
        // while loop in the caller's startMore takes the next file.
        if (const std::optional<FileOutcome> outcome = job->start())
            fileEnded(job, number, item, outputPath, *outcome);
    }

    void fileEnded(FileTranslationJob *job, int number, const QString &item, const QString &outputPath,
        const FileOutcome &outcome)
    {
        // The totals below are added whatever the status, so the tokens of a failed run count too.
        m_running.removeOne(job);
        --m_inFlight;
        m_progress.endFile(number);
        job->deleteLater(); // from inside its own signal
        m_sentCharacters += outcome.sentCharacters;
        m_memoryLines += outcome.memoryLines;
        m_tokens.sent += outcome.tokens.sent;
        m_tokens.received += outcome.tokens.received;
        // Line errors count as done but raise the job's status to ExitLineErrors.
        if (outcome.status == ExitDone || outcome.status == ExitLineErrors) {
            m_progress.note(item + QStringLiteral(" -> %1: done").arg(outputPath)
                + (outcome.readingText.isEmpty() ? QString() : QStringLiteral("; ") + outcome.readingText)
                + (outcome.lineErrors.isEmpty() ? QString() : QStringLiteral(", but ") + outcome.lineErrors));
            m_worst = worseStatus(m_worst, outcome.status);
            ++m_done;
        } else {
            fileFailed(item, outcome.status, QString());
        }
    }

    int summary()
    {
        QString summary = countsText();
        // Files never taken because a signal stopped the starting are named: 10 files with 6
        // started add ", 4 not started".
        if (m_started < m_files.size())
            summary += QStringLiteral(", %1 not started").arg(m_files.size() - m_started);
        // A caught signal outranks every file's status, so the job ends with 130 or 143.
        if (m_interruption.caughtSignal() != 0)
            m_worst = worseStatus(m_worst, signalExitStatus(m_interruption.caughtSignal()));
        if (m_setup.showsSentCharacters && m_sentCharacters > 0)
            summary += QStringLiteral("; ") + TranslationRun::sentCharactersText(m_sentCharacters);
        if (m_memoryLines > 0)
            summary += QStringLiteral("; ") + memoryLinesText(m_memoryLines);
        if (const QString text = TranslationRun::tokensText(m_tokens, QLocale::system()); !text.isEmpty())
            summary += QStringLiteral("; ") + text;
        writeEscaped(stderr, CliName + QStringLiteral(": ") + summary + u'\n');
        return m_worst;
    }

    const TranslateSetup &m_setup;
    const QList<InputFile> &m_files;
    const QDir m_outputDir;
    const bool m_overwrite;
    const int m_jobsAtOnce;
    Progress m_progress;
    Interruption m_interruption;
    QEventLoop m_wait;
    QObject m_jobs; // the jobs under way, and those ended but not yet deleted
    QList<FileTranslationJob *> m_running;
    // m_started counts files taken from m_files, m_inFlight counts jobs started and not yet ended,
    // and m_worst holds the worst status met so far.
    qsizetype m_started = 0;
    int m_inFlight = 0;
    int m_done = 0;
    int m_skipped = 0;
    int m_failed = 0;
    int m_worst = ExitDone;
    qint64 m_sentCharacters = 0;
    qint64 m_memoryLines = 0;
    TokenUsage m_tokens;
    QHash<QString, QString> m_inputOfOutput; // two inputs must not write one output
};

} // namespace

int translateFiles(TranslateSetup setup, const QStringList &inputs, const QString &outputFolder,
    bool recursive, bool overwrite, int jobsAtOnce)
{
    // Folders without subtitle files are only reported. The job fails only when no file at all was
    // collected.
    const CollectedInputs collected = collectInputFiles(inputs, recursive, setup.settings.fromCode,
        setup.settings.toCode, outputFolder, setup.takeVideos, setup.video);
    const QString suffixes = QStringLiteral(".srt, .vtt, .ass, .ssa or .txt");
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

    // setup is a copy, so these changes hold for this job's files only.
    setup.quickFirstBatch = false;
    setup.replaceOutput = overwrite;
    setup.replaceLinkedOutput = overwrite;
    // jobsAtOnce is clamped to between 1 and MaxJobsAtOnce, so 0 or a negative count runs one file
    // at a time.
    FolderJob job(setup, collected.files, outputFolder, overwrite, std::clamp(jobsAtOnce, 1, MaxJobsAtOnce));
    return job.run();
}
