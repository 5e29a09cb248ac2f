// translate's file work: one INPUT to one OUTPUT with its OUTPUT.partial,
// and the folder job of -d.
#include "cli/filetranslation.h"

#include "cli/clicommand.h"
#include "cli/engineoptions.h"
#include "cli/inputfiles.h"
#include "cli/interruption.h"
#include "cli/memorycommand.h"
#include "cli/messages.h"
#include "cli/outputfiles.h"
#include "cli/progress.h"
#include "engines/enginedescriptor.h"
#include "engines/translationrun.h"
#include "subtitles/filenaming.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/passthrough.h"
#include "subtitles/rowtexts.h"
#include "subtitles/subtitlefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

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
            if (!passesThrough(m_model.pair(row)))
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
    int memoryLines = 0; // lines filled from the translation memory
    TokenUsage tokens = {};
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
    QStringList inputLines;
    if (const Result<SubtitleReadResult> read
        = readSubtitleFile(inputPath, legacyCodePageFor(QLocale::system()))) {
        inputLines = read->lines;
        model.setLines(inputLines);
    } else {
        return fail(ExitFile, read.error());
    }

    RunRequest request;
    request.model = &model;
    request.settings = setup.settings;
    request.wholeCues = setup.wholeCues;
    request.keepTags = setup.keepTags;
    request.quickFirstBatch = setup.quickFirstBatch;
    request.memory = setup.memory;
    if (setup.continuePartial) {
        if (QFileInfo::exists(partialPath)) {
            const Result<SubtitleReadResult> partial
                = readSubtitleFile(partialPath, legacyCodePageFor(QLocale::system()));
            if (!partial)
                return fail(ExitFile, partial.error());
            const QStringList done = partial->lines;
            // Line by line as the files hold them: a script's Dialogue line
            // with its fields, of which the row shows the Text alone.
            QString mismatch = partialMismatch(inputLines, done);
            QStringList translations;
            for (int row = 0; mismatch.isEmpty() && row < model.count(); ++row) {
                if (const std::optional<QString> to = toOfSavedLine(model.pair(row), done[row]))
                    translations.append(*to);
                else
                    mismatch = QStringLiteral("line %1 is \"%2\" where INPUT has \"%3\"")
                                   .arg(row + 1)
                                   .arg(errorExcerpt(done[row]), errorExcerpt(inputLines[row]));
            }
            if (!mismatch.isEmpty())
                return fail(ExitUsage,
                    QStringLiteral("cannot continue from %1: %2; remove it to start afresh")
                        .arg(partialPath, mismatch));
            model.setToRange(0, translations);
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
            return fail(
                ExitUsage, EngineOptions::problemReason(*setup.engine, *started.problem, setup.settings));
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
        const FileOutcome kept { ExitFile, run.sentCharacters(), QString(), outcome.memoryLineCount };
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
    FileOutcome done { ExitDone, run.sentCharacters(), QString(), outcome.memoryLineCount, outcome.tokens };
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

} // namespace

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
    QStringList closing;
    if (setup.showsSentCharacters)
        closing.append(TranslationRun::sentCharactersText(outcome.sentCharacters));
    if (outcome.memoryLines > 0)
        closing.append(memoryLinesText(outcome.memoryLines));
    if (const QString tokens = TranslationRun::tokensText(outcome.tokens, QLocale::system()); !tokens.isEmpty())
        closing.append(tokens);
    if (!closing.isEmpty())
        writeEscaped(stderr, closing.join(QStringLiteral("; ")) + u'\n');
    if (outcome.status == ExitLineErrors)
        return fail(ExitLineErrors, outcome.lineErrors);
    return ExitDone;
}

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
    qint64 memoryLines = 0;
    TokenUsage tokens;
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
        memoryLines += outcome.memoryLines;
        tokens.sent += outcome.tokens.sent;
        tokens.received += outcome.tokens.received;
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
    if (memoryLines > 0)
        summary += QStringLiteral("; ") + memoryLinesText(memoryLines);
    if (const QString text = TranslationRun::tokensText(tokens, QLocale::system()); !text.isEmpty())
        summary += QStringLiteral("; ") + text;
    writeEscaped(stderr, CliName + QStringLiteral(": ") + summary + u'\n');
    return worst;
}
