// Lists and takes out the subtitle tracks of a video through ffprobe and ffmpeg.
#include "media/mediatrackreader.h"

#include "core/legacycodepage.h"
#include "i18n/textlookup.h"
#include "subtitles/subtitlefile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {

// ffprobe's answer for a few tracks is a few kilobytes; a track's text is
// bounded as a subtitle file is.
constexpr qint64 listingOutputLimit = 4 * 1024 * 1024;
constexpr qint64 errorOutputLimit = 16 * 1024;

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

MediaTrackReader::MediaTrackReader(QObject *parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(TextLookup::text(QStringLiteral("%1 took longer than %2 seconds and was stopped."))
                 .arg(m_program)
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit).count()));
    });
}

MediaTrackReader::~MediaTrackReader()
{
    cancel();
}

void MediaTrackReader::listTracks(const QString &path)
{
    cancel();
    m_path = path;
    run(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
            QStringLiteral("-select_streams"), QStringLiteral("s"), QStringLiteral("-of"),
            QStringLiteral("json"), QStringLiteral("-i"), fileArgument(path) },
        listingOutputLimit, [this](Result<QByteArray> output) {
            if (!output) {
                emit tracksListed(Failure(output.error()));
                return;
            }
            Result<QList<SubtitleTrack>> tracks = parseTrackListing(output.value());
            if (!tracks)
                emit tracksListed(Failure(
                    QStringLiteral("Cannot read file \"%1\". %2").arg(shownPath(m_path), tracks.error())));
            else
                emit tracksListed(tracks);
        });
}

void MediaTrackReader::extractTrack(const QString &path, const SubtitleTrack &track)
{
    cancel();
    m_path = path;
    const std::optional<TrackTextFormat> format = textFormatFor(track.codec);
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
        QTimer::singleShot(0, this, [this, message, job = m_job] {
            if (job == m_job)
                emit trackExtracted(Failure(message));
        });
        return;
    }
    run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
            fileArgument(path), QStringLiteral("-map"), QStringLiteral("0:s:%1").arg(track.number - 1),
            QStringLiteral("-f"), format->muxer, QStringLiteral("pipe:1") },
        subtitleFileSizeLimit, [this, suffix = format->suffix](Result<QByteArray> output) {
            if (!output) {
                emit trackExtracted(Failure(output.error()));
                return;
            }
            // ffmpeg writes UTF-8 whatever the track held; the code page is
            // only there for a byte it could not convert.
            const Result<SubtitleReadResult> read
                = readSubtitleBytes(output.value(), m_path, legacyCodePageFor(QLocale::system()));
            if (!read) {
                emit trackExtracted(Failure(read.error()));
                return;
            }
            emit trackExtracted(Result<ExtractedTrack>::success(ExtractedTrack { read->lines, suffix }));
        });
}

void MediaTrackReader::cancel()
{
    ++m_job;
    m_deadline.stop();
    m_finish = nullptr;
    QProcess *process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Reaped here, so no finished program is left behind as a zombie.
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

void MediaTrackReader::run(
    const QString &program, const QStringList &arguments, qint64 outputLimit, Finish finish)
{
    m_program = program;
    m_output.clear();
    m_errorOutput.clear();
    m_outputLimit = outputLimit;
    m_finish = std::move(finish);
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        const QString message = mediaToolMissingText(program);
        QTimer::singleShot(0, this, [this, message, job = m_job] {
            if (job == m_job)
                end(Failure(message));
        });
        return;
    }
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &MediaTrackReader::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_errorOutput += m_process->readAllStandardError();
        if (m_errorOutput.size() > errorOutputLimit)
            m_errorOutput = m_errorOutput.right(errorOutputLimit);
    });
    connect(m_process, &QProcess::finished, this, &MediaTrackReader::processEnded);
    connect(m_process, &QProcess::errorOccurred, this, &MediaTrackReader::processError);
    m_deadline.start(m_timeLimit);
    m_process->start(executable, arguments);
}

void MediaTrackReader::readOutput()
{
    m_output += m_process->readAllStandardOutput();
    if (m_output.size() > m_outputLimit)
        fail(TextLookup::text(QStringLiteral("%1 gave more than %2 MB, too much for subtitles."))
                 .arg(m_program)
                 .arg(m_outputLimit / (1024 * 1024)));
}

void MediaTrackReader::processEnded(int exitCode, QProcess::ExitStatus status)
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

void MediaTrackReader::processError(QProcess::ProcessError error)
{
    // A program that ran and failed ends through processEnded.
    if (error == QProcess::FailedToStart)
        fail(m_process->errorString());
}

void MediaTrackReader::fail(const QString &reason)
{
    end(Failure(TextLookup::text(QStringLiteral("Cannot read the subtitles of \"%1\". %2"))
                    .arg(shownPath(m_path), reason)));
}

void MediaTrackReader::end(Result<QByteArray> output)
{
    Finish finish = std::move(m_finish);
    m_finish = nullptr;
    m_output.clear();
    // The process may be the sender of the signal being handled: it goes
    // once control is back in the event loop.
    cancel();
    if (finish)
        finish(std::move(output));
}
