// Lists and takes out the subtitle tracks of a video through ffprobe and ffmpeg.
#include "media/mediatrackreader.h"

#include "core/childprocesses.h"
#include "core/legacycodepage.h"
#include "i18n/textlookup.h"
#include "subtitles/subtitlefile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

// ffprobe's answer for a few tracks is a few kilobytes; a track's text is
// bounded as a subtitle file is.
constexpr qint64 listingOutputLimit = 4 * 1024 * 1024;
constexpr qint64 errorOutputLimit = 16 * 1024;
// ffprobe reads only the head of a file to list its tracks: one that takes
// longer hangs (a file on a stalled network mount, a pipe), and nothing
// else can go on meanwhile.
constexpr std::chrono::milliseconds listingTimeLimit = std::chrono::seconds(30);

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// ffmpeg reads "pipe:", "http:", "concat:" and other protocols from a name;
// "file:" before the absolute path makes the name a file whatever it holds,
// a leading "-" too.
QString fileArgument(const QString &path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

// The last line ffmpeg wrote to its error output, as the reason it gives.
QString lastErrorLine(const QByteArray &errorOutput)
{
    const QList<QByteArray> lines = errorOutput.trimmed().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = QString::fromUtf8(line->trimmed());
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace

QString mediaToolMissingText(const QString &program)
{
    return TextLookup::text(
        QStringLiteral("Reading the subtitles of a video needs %1, which is not installed. Install the "
                       "ffmpeg package: apt install ffmpeg"))
        .arg(program);
}

QString imageTrackText()
{
    return TextLookup::text(
        QStringLiteral("image subtitles need text recognition, which Lumacue does not do"));
}

QString noSubtitleTrackText(const QString &path)
{
    return TextLookup::text(QStringLiteral("Cannot read the subtitles of \"%1\". %2"))
        .arg(shownPath(path), TextLookup::text(QStringLiteral("It has no subtitle track.")));
}

// One program run: its standard output gathered up to a limit, within a
// time limit, and one report when it ends, after which it does nothing.
class ProgramRun : public QObject
{
public:
    using Finish = std::function<void(Result<QByteArray> output)>;

    ProgramRun(
        const QString &program, const QString &path, qint64 outputLimit, Finish finish, QObject *parent)
        : QObject(parent)
        , m_program(program)
        , m_path(path)
        , m_outputLimit(outputLimit)
        , m_finish(std::move(finish))
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            fail(TextLookup::text(QStringLiteral("%1 took longer than %2 seconds and was stopped."))
                     .arg(m_program)
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit).count()));
        });
    }
    ~ProgramRun() override { stop(); }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    void start(const QString &executable, const QStringList &arguments, std::chrono::milliseconds timeLimit)
    {
        m_timeLimit = timeLimit;
        m_process = new QProcess(this);
        m_process->setStandardInputFile(QProcess::nullDevice());
        connect(m_process, &QProcess::readyReadStandardOutput, this, &ProgramRun::readOutput);
        connect(m_process, &QProcess::readyReadStandardError, this, [this] {
            m_errorOutput += m_process->readAllStandardError();
            if (m_errorOutput.size() > errorOutputLimit)
                m_errorOutput = m_errorOutput.right(errorOutputLimit);
        });
        connect(m_process, &QProcess::finished, this, &ProgramRun::processEnded);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A program that ran and failed ends through processEnded.
            if (error == QProcess::FailedToStart)
                fail(m_process->errorString());
        });
        m_deadline.start(m_timeLimit);
        // Whatever the program starts ends with it.
        ChildProcesses::startInOwnGroup(m_process, executable, arguments);
    }

    // Ends the program without a report; it is reaped here, so no finished
    // program is left behind as a zombie.
    void stop()
    {
        m_deadline.stop();
        m_finish = nullptr;
        QProcess *process = m_process;
        m_process = nullptr;
        if (!process)
            return;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            ChildProcesses::killGroup(*process);
            process->kill();
            process->waitForFinished(1000);
        }
        // The process may be the sender of the signal being handled: it
        // goes once control is back in the event loop.
        process->deleteLater();
    }

private:
    void readOutput()
    {
        m_output += m_process->readAllStandardOutput();
        if (m_output.size() > m_outputLimit)
            fail(TextLookup::text(QStringLiteral("%1 gave more than %2 MB, too much for subtitles."))
                     .arg(m_program)
                     .arg(m_outputLimit / (1024 * 1024)));
    }

    void processEnded(int exitCode, QProcess::ExitStatus status)
    {
        m_output += m_process->readAllStandardOutput();
        m_errorOutput += m_process->readAllStandardError();
        if (m_output.size() > m_outputLimit) {
            readOutput();
            return;
        }
        if (status != QProcess::NormalExit || exitCode != 0) {
            // ffmpeg names the file as it was given; the user knows it without "file:".
            const QString reason
                = lastErrorLine(m_errorOutput)
                      .replace(fileArgument(m_path), shownPath(QFileInfo(m_path).absoluteFilePath()));
            fail(reason.isEmpty()
                    ? TextLookup::text(QStringLiteral("%1 ended with code %2.")).arg(m_program).arg(exitCode)
                    : m_program + QStringLiteral(": ") + reason);
            return;
        }
        end(Result<QByteArray>::success(m_output));
    }

    void fail(const QString &reason)
    {
        end(Failure(TextLookup::text(QStringLiteral("Cannot read the subtitles of \"%1\". %2"))
                        .arg(shownPath(m_path), reason)));
    }

    void end(Result<QByteArray> output)
    {
        Finish finish = std::move(m_finish);
        m_output.clear();
        stop();
        // Its owner has let go of it by the time control is back in the event loop.
        deleteLater();
        if (finish)
            finish(std::move(output));
    }

    QString m_program;
    QString m_path;
    qint64 m_outputLimit;
    Finish m_finish;
    QPointer<QProcess> m_process;
    QTimer m_deadline;
    std::chrono::milliseconds m_timeLimit {};
    QByteArray m_output;
    QByteArray m_errorOutput;
};

MediaTrackReader::MediaTrackReader(QObject *parent)
    : QObject(parent)
{ }

MediaTrackReader::~MediaTrackReader()
{
    cancel();
}

void MediaTrackReader::listTracks(const QString &path, ReadAhead readAhead)
{
    cancel();
    m_path = path;
    m_job = start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
            QStringLiteral("-select_streams"), QStringLiteral("s"), QStringLiteral("-of"),
            QStringLiteral("json"), QStringLiteral("-i"), fileArgument(path) },
        listingOutputLimit, std::min(m_timeLimit, listingTimeLimit), [this](Result<QByteArray> output) {
            m_job = nullptr;
            if (!output) {
                dropGuess();
                emit tracksListed(Failure(output.error()));
                return;
            }
            Result<QList<SubtitleTrack>> tracks = parseTrackListing(output.value());
            // The guess read the first track as SubRip: of use only where
            // that is the first track's own format.
            const std::optional<TrackTextFormat> first
                = tracks && !tracks->isEmpty() ? textFormatFor(tracks->constFirst().codec) : std::nullopt;
            if (!first || first->suffix != u"srt")
                dropGuess();
            if (!tracks)
                emit tracksListed(Failure(
                    QStringLiteral("Cannot read file \"%1\". %2").arg(shownPath(m_path), tracks.error())));
            else
                emit tracksListed(tracks);
        });
    // ffprobe starts slowly (it loads every library of ffmpeg); ffmpeg reads
    // the film meanwhile.
    if (m_job && readAhead == ReadAhead::FirstTrack)
        startGuess(path);
}

void MediaTrackReader::startGuess(const QString &path)
{
    m_guessPath = path;
    m_guessOutput.reset();
    m_guessTaken = false;
    m_guess = start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
            fileArgument(path), QStringLiteral("-map"), QStringLiteral("0:s:0"), QStringLiteral("-f"),
            QStringLiteral("srt"), QStringLiteral("pipe:1") },
        subtitleFileSizeLimit, m_timeLimit, [this](Result<QByteArray> output) {
            m_guess = nullptr;
            if (m_guessTaken) {
                m_guessTaken = false;
                reportExtraction(std::move(output), QStringLiteral("srt"));
            } else {
                m_guessOutput = std::move(output);
            }
        });
}

void MediaTrackReader::dropGuess()
{
    if (ProgramRun *guess = m_guess) {
        guess->stop();
        guess->deleteLater();
    }
    m_guess = nullptr;
    m_guessOutput.reset();
    m_guessTaken = false;
    m_guessPath.clear();
}

void MediaTrackReader::extractTrack(const QString &path, const SubtitleTrack &track)
{
    // What the guess read is the first track as a SubRip file.
    const std::optional<TrackTextFormat> format = textFormatFor(track.codec);
    const bool guessed = format && format->suffix == u"srt" && track.number == 1 && path == m_guessPath
        && (m_guess || m_guessOutput);
    if (guessed) {
        // As cancel() does, without the guess.
        ++m_jobNumber;
        if (ProgramRun *job = m_job) {
            job->stop();
            job->deleteLater();
        }
        m_job = nullptr;
        m_path = path;
        if (m_guessOutput) {
            // Reported once the caller is back in the event loop, as a job
            // that ran would be.
            Result<QByteArray> output = std::move(*m_guessOutput);
            dropGuess();
            QTimer::singleShot(0, this, [this, output = std::move(output), job = m_jobNumber]() mutable {
                if (job == m_jobNumber)
                    reportExtraction(std::move(output), QStringLiteral("srt"));
            });
        } else {
            m_guessTaken = true;
            m_job = m_guess;
        }
        return;
    }
    cancel();
    m_path = path;
    if (!format) {
        // Reported once the caller is back in the event loop, as a job that
        // ran would be.
        const QString reason = isImageCodec(track.codec)
            ? imageTrackText()
            : TextLookup::text(QStringLiteral("Track %1 is of a kind Lumacue cannot read (%2)."))
                  .arg(track.number)
                  .arg(track.codec);
        const QString message = TextLookup::text(QStringLiteral("Cannot read track %1 of \"%2\": %3"))
                                    .arg(QString::number(track.number), shownPath(path), reason);
        QTimer::singleShot(0, this, [this, message, job = m_jobNumber] {
            if (job == m_jobNumber)
                emit trackExtracted(Failure(message));
        });
        return;
    }
    m_job = start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
            fileArgument(path), QStringLiteral("-map"), QStringLiteral("0:s:%1").arg(track.number - 1),
            QStringLiteral("-f"), format->muxer, QStringLiteral("pipe:1") },
        subtitleFileSizeLimit, m_timeLimit, [this, suffix = format->suffix](Result<QByteArray> output) {
            reportExtraction(std::move(output), suffix);
        });
}

void MediaTrackReader::reportExtraction(Result<QByteArray> output, const QString &suffix)
{
    m_job = nullptr;
    if (!output) {
        emit trackExtracted(Failure(output.error()));
        return;
    }
    // ffmpeg writes UTF-8 whatever the track held; the code page is only
    // there for a byte it could not convert.
    const Result<SubtitleReadResult> read
        = readSubtitleBytes(output.value(), m_path, legacyCodePageFor(QLocale::system()));
    if (!read) {
        emit trackExtracted(Failure(read.error()));
        return;
    }
    emit trackExtracted(Result<ExtractedTrack>::success(ExtractedTrack { read->lines, suffix }));
}

bool MediaTrackReader::isBusy() const
{
    return m_job || m_guess;
}

void MediaTrackReader::cancel()
{
    ++m_jobNumber;
    if (ProgramRun *job = m_job) {
        job->stop();
        job->deleteLater();
    }
    m_job = nullptr;
    dropGuess();
}

ProgramRun *MediaTrackReader::start(const QString &program, const QStringList &arguments, qint64 outputLimit,
    std::chrono::milliseconds timeLimit, Finish finish)
{
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        const QString message = mediaToolMissingText(program);
        QTimer::singleShot(0, this, [this, message, finish = std::move(finish), job = m_jobNumber] {
            if (job == m_jobNumber)
                finish(Failure(message));
        });
        return nullptr;
    }
    auto *run = new ProgramRun(program, m_path, outputLimit, std::move(finish), this);
    run->start(executable, arguments, timeLimit);
    return run;
}
