// One INPUT to one OUTPUT with its OUTPUT.partial, ending through a signal.
#include "cli/filetranslationjob.h"

#include "cli/clicommand.h"
#include "cli/engineoptions.h"
#include "cli/interruption.h"
#include "cli/messages.h"
#include "cli/outputfiles.h"
#include "cli/partialsource.h"
#include "engines/enginedescriptor.h"
#include "subtitles/cuefitting.h"
#include "subtitles/filenaming.h"
#include "subtitles/passthrough.h"
#include "subtitles/rowtexts.h"
#include "subtitles/subtitlefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>

namespace {

// How much a kill -9 or a power loss may cost: a run keeps what it has
// translated in OUTPUT.partial after this many translated lines or this
// long, whichever comes first.
constexpr int PartialSaveLines = 500;
constexpr qint64 PartialSaveMilliseconds = 30'000;

Result<void> writeReadingReport(const QString &path, const QString &csv)
{
    QSaveFile file(path);
    const QByteArray bytes = csv.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Failure(QStringLiteral("cannot write the report %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    return Result<void>::success();
}

} // namespace

// OUTPUT.partial written while a run goes on (by write, through the writer's
// temporary file, so that a save cut short leaves the one before it whole).
class PeriodicPartialSave
{
public:
    PeriodicPartialSave(const LineListModel &model, std::function<Result<void>()> write,
        std::function<void(const QString &)> say)
        : m_model(model)
        , m_write(std::move(write))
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
        const Result<void> saved = m_write();
        m_lastSaveCost = cost.elapsed();
        m_sinceSave.restart();
        m_unsavedLines = 0;
        if (!saved && !m_failureSaid) {
            m_failureSaid = true; // once: the run goes on, and the end tries again
            m_say(QStringLiteral("could not keep what was done so far: ") + saved.error());
        }
    }

    const LineListModel &m_model;
    std::function<Result<void>()> m_write;
    std::function<void(const QString &)> m_say;
    QObject m_context; // a save still scheduled goes with it
    QElapsedTimer m_sinceSave;
    qint64 m_lastSaveCost = 0;
    int m_unsavedLines = 0;
    bool m_scheduled = false;
    bool m_failureSaid = false;
};

FileTranslationJob::FileTranslationJob(const TranslateSetup &setup, QString inputPath, QString outputPath,
    QString prefix, std::function<void(const QString &)> note, const Interruption &interruption,
    QObject *parent)
    : QObject(parent)
    , m_setup(setup)
    , m_inputPath(std::move(inputPath))
    , m_outputPath(std::move(outputPath))
    , m_partialPath(partialPathFor(m_outputPath))
    , m_partialSourcePath(partialSourcePathFor(m_partialPath))
    , m_prefix(std::move(prefix))
    , m_note(std::move(note))
    , m_interruption(interruption)
{
    connect(&m_run, &TranslationRun::progressTextChanged, this,
        [this](const QString &text) { m_progressText = text; });
    connect(&m_run, &TranslationRun::lineStarted, this, [this](int row, int count) {
        if (onReached)
            onReached(row, count, m_progressText);
    });
    connect(&m_run, &TranslationRun::linesWritten, this, &FileTranslationJob::onLinesWritten);
    connect(&m_run, &TranslationRun::finished, this, &FileTranslationJob::onRunFinished);
}

FileTranslationJob::~FileTranslationJob() = default;

void FileTranslationJob::say(const QString &message)
{
    m_note(CliName + QStringLiteral(": ") + m_prefix + message);
}

Result<void> FileTranslationJob::savePartial(const QStringList &lines) const
{
    // The record after the file: one cut short between them leaves the
    // record of an earlier file, which refuses, rather than accepts.
    if (const Result<void> saved = writeSubtitleFile(m_partialPath, lines); !saved)
        return saved;
    return writePartialSource(m_partialSourcePath, m_source);
}

FileOutcome FileTranslationJob::failure(int status, const QString &reason)
{
    say(reason);
    FileOutcome outcome;
    outcome.status = status;
    outcome.milliseconds = m_clock.isValid() ? m_clock.elapsed() : 0;
    return outcome;
}

std::optional<FileOutcome> FileTranslationJob::start()
{
    m_clock.start();
    QString reason;
    if (!outputWritable(m_outputPath, &reason))
        return failure(ExitFile, reason);
    // Before the first request: a name too long is found now, not after the
    // whole file was translated and paid for.
    if (const Result<void> probed = probeOutputFolder(m_outputPath); !probed)
        return failure(ExitFile,
            QStringLiteral("cannot write %1 or %2: %3").arg(m_outputPath, m_partialPath, probed.error()));
    QStringList inputLines;
    // A video gives its chosen track's lines, after saying which track.
    if (const Result<InputLines> read
        = readInputLines(m_inputPath, m_setup.video, [this](const QString &note) {
              // The note names the file, as a job's prefix does already.
              say(!m_prefix.isEmpty() && note.startsWith(m_prefix) ? note.sliced(m_prefix.size()) : note);
          })) {
        if (const std::optional<QString> mismatch = trackOutputMismatch(*read, m_outputPath))
            return failure(ExitUsage, *mismatch);
        inputLines = read->lines;
        m_model.setLines(inputLines);
        m_source = partialSourceOf(m_inputPath, m_model);
    } else {
        // A signal ends the programs reading a video: the stop is the reason.
        if (const int signal = m_interruption.caughtSignal())
            return failure(signalExitStatus(signal), QStringLiteral("stopped while reading %1").arg(m_inputPath));
        return failure(ExitFile, read.error());
    }

    RunRequest request;
    request.model = &m_model;
    request.settings = m_setup.settings;
    request.wholeCues = m_setup.wholeCues;
    request.keepTags = m_setup.keepTags;
    request.styles = m_setup.styles;
    request.quickFirstBatch = m_setup.quickFirstBatch;
    request.memory = m_setup.memory;
    if (m_setup.continuePartial) {
        if (QFileInfo::exists(m_partialPath)) {
            const Result<SubtitleReadResult> partial
                = readSubtitleFile(m_partialPath, legacyCodePageFor(QLocale::system()));
            if (!partial)
                return failure(ExitFile, partial.error());
            // A .partial without its record comes from an older version: the
            // line checks below are all there is to go on.
            if (QFileInfo::exists(m_partialSourcePath)) {
                const Result<PartialSource> recorded = readPartialSource(m_partialSourcePath);
                if (!recorded)
                    return failure(ExitUsage,
                        QStringLiteral("cannot continue from %1: %2; remove both to start afresh")
                            .arg(m_partialPath, recorded.error()));
                if (const QString mismatch = partialSourceMismatch(*recorded, m_source); !mismatch.isEmpty())
                    return failure(ExitUsage,
                        QStringLiteral("cannot continue from %1: %2; remove it to start afresh")
                            .arg(m_partialPath, mismatch));
            }
            const QStringList done = partial->lines;
            // Line by line as the files hold them: a script's Dialogue line
            // with its fields, of which the row shows the Text alone.
            QString mismatch = partialMismatch(inputLines, done);
            QStringList translations;
            for (int row = 0; mismatch.isEmpty() && row < m_model.count(); ++row) {
                if (const std::optional<QString> to = toOfSavedLine(m_model.pair(row), done[row]))
                    translations.append(*to);
                else
                    mismatch = QStringLiteral("line %1 is \"%2\" where INPUT has \"%3\"")
                                   .arg(row + 1)
                                   .arg(errorExcerpt(done[row]), errorExcerpt(inputLines[row]));
            }
            if (!mismatch.isEmpty())
                return failure(ExitUsage,
                    QStringLiteral("cannot continue from %1: %2; remove it to start afresh")
                        .arg(m_partialPath, mismatch));
            m_model.setToRange(0, translations);
            request.emptyOnly = true;
        } else {
            say(QStringLiteral("%1 not found: translating every line").arg(m_partialPath));
        }
    }

    m_translatedRows = QList<bool>(m_model.count(), false);
    m_periodicSave = std::make_unique<PeriodicPartialSave>(
        m_model, [this] { return savePartial(m_model.partialTexts()); },
        [this](const QString &message) { say(message); });
    const TranslationRun::StartResult started = m_run.start(*m_setup.engine, request);
    if (!started.started()) {
        if (started.problem)
            return failure(
                ExitUsage, EngineOptions::problemReason(*m_setup.engine, *started.problem, m_setup.settings));
        return failure(ExitUsage, QStringLiteral("the run could not start"));
    }
    return std::nullopt;
}

void FileTranslationJob::onLinesWritten(int firstRow, int lastRow)
{
    for (int row = std::max(firstRow, 0); row <= lastRow && row < m_model.count(); ++row) {
        if (!m_translatedRows[row] && !passesThrough(m_model.pair(row))) {
            m_translatedRows[row] = true;
            ++m_translatedLines;
        }
    }
    m_periodicSave->linesWritten(firstRow, lastRow);
}

void FileTranslationJob::onRunFinished(const RunOutcome &outcome)
{
    if (onRunEnded)
        onRunEnded(outcome.kind == RunOutcome::Kind::Completed, m_model.count());
    const FileOutcome ended = conclude(outcome);
    emit finished(ended);
}

FileOutcome FileTranslationJob::conclude(RunOutcome outcome)
{
    // A signal stops the program whether the lines in flight were the last
    // or not: the caller asked to stop, and hears so from the exit status.
    const int signal = m_interruption.caughtSignal();
    const TokenUsage tokens = outcome.tokens;
    if (signal != 0 && outcome.kind == RunOutcome::Kind::Completed)
        outcome = { RunOutcome::Kind::Stopped, QString(), -1 };
    if (outcome.kind != RunOutcome::Kind::Completed) {
        // OUTPUT only ever holds a whole translation; what was done waits
        // beside it for --continue. What the run cost is counted all the same.
        const auto failed = [this, tokens](int exitStatus, const QString &why) {
            FileOutcome ended = failure(exitStatus, why);
            ended.tokens = tokens;
            return ended;
        };
        const int status = signal != 0 ? signalExitStatus(signal) : int(ExitRunFailed);
        QString reason;
        switch (outcome.kind) {
        case RunOutcome::Kind::Completed:
            break;
        case RunOutcome::Kind::Failed:
            m_note(forTerminal(outcome.message));
            break;
        case RunOutcome::Kind::Error:
            reason = oneLine(outcome.message);
            break;
        case RunOutcome::Kind::Stopped:
            reason = QStringLiteral("the run was stopped");
            break;
        }
        if (!reason.isEmpty())
            say(reason);
        if (m_translatedLines == 0) {
            // An empty OUTPUT.partial would only be something to clear away,
            // and an older one of --continue holds more than this run did.
            if (m_setup.continuePartial && QFileInfo::exists(m_partialPath))
                return failed(status,
                    QStringLiteral("nothing more was translated: %1 is kept as it was").arg(m_partialPath));
            return failed(
                status, QStringLiteral("nothing was translated: no %1 written").arg(m_partialPath));
        }
        if (const Result<void> saved = savePartial(m_model.partialTexts()); !saved)
            return failed(
                status, QStringLiteral("what was done could not be saved either: ") + saved.error());
        return failed(status,
            QStringLiteral("what was done is saved to %1; run the same command with --continue to "
                           "translate the rest")
                .arg(m_partialPath));
    }

    // OUTPUT gets each cue fitted to the reading profile; OUTPUT.partial
    // stays line for line with INPUT, for --continue.
    const QStringList translation = m_model.toTexts();
    const SavedCues saved = savedCueLines(m_model.pairs(),
        LineBreaker(m_setup.reading, m_setup.settings.toCode), m_setup.fitCues && fitsOnSave(m_outputPath),
        fitsOnSave(m_outputPath) ? m_setup.languages : SavedLanguages::Translation);
    if (m_setup.languages == SavedLanguages::Both && !fitsOnSave(m_outputPath))
        say(QStringLiteral(
            "%1 holds the translation only: --bilingual writes .srt, .vtt, .ass and .ssa files")
                .arg(m_outputPath));
    QString notWritten;
    if (!m_setup.memoryPath.isEmpty() && isSameFile(m_outputPath, m_setup.memoryPath)) {
        notWritten
            = QStringLiteral("%1 is the translation memory in use; it is left as it is").arg(m_outputPath);
    } else if (m_setup.replaceOutput && m_setup.replaceLinkedOutput) {
        if (const Result<void> written = replaceSubtitleFile(m_outputPath, saved.lines); !written)
            notWritten = written.error();
    } else if (m_setup.replaceOutput) {
        if (const Result<void> written = writeSubtitleFile(m_outputPath, saved.lines); !written)
            notWritten = written.error();
    } else if (const Result<NewFileWrite> written = writeNewSubtitleFile(m_outputPath, saved.lines);
               !written) {
        notWritten = written.error();
    } else if (*written == NewFileWrite::TargetExists) {
        notWritten = QStringLiteral("%1 was made meanwhile by someone else and is kept").arg(m_outputPath);
    }
    FileOutcome done;
    done.sentCharacters = m_run.sentCharacters();
    done.memoryLines = outcome.memoryLineCount;
    done.tokens = outcome.tokens;
    done.translatedLines = std::max(0, m_translatedLines - outcome.errorLineCount);
    done.milliseconds = m_clock.elapsed();
    if (!saved.cues.isEmpty())
        done.readingText = readingSummary(saved, m_setup.reading);
    if (!notWritten.isEmpty()) {
        // The translation is paid for: it waits beside OUTPUT where it can.
        say(notWritten);
        done.status = ExitFile;
        if (const Result<void> saved = savePartial(translation); !saved) {
            say(QStringLiteral("the translation could not be kept either: ") + saved.error());
            return done;
        }
        say(QStringLiteral("the translation is saved to %1; run the same command with --continue%2 to write "
                           "OUTPUT from it")
                .arg(m_partialPath, m_setup.replaceOutput ? QString() : QStringLiteral(" --overwrite")));
        return done;
    }
    // Every line is done: an earlier run's leftovers only mislead.
    for (const QString &leftover : { m_partialPath, m_partialSourcePath }) {
        if (QFileInfo::exists(leftover) && !QFile::remove(leftover))
            say(QStringLiteral("could not remove %1").arg(leftover));
    }
    done.status = ExitDone;
    if (!m_setup.reportPath.isEmpty()) {
        if (const Result<void> reported = writeReadingReport(m_setup.reportPath, readingReport(saved));
            !reported) {
            say(reported.error());
            done.status = ExitFile;
            return done;
        }
    }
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
