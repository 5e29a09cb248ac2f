// Lists the subtitle tracks of a video with ffprobe and takes one out with
// ffmpeg, both as separate programs whose signals report back: the window
// never waits on them, and lumacue-cli waits in an event loop of its own.
#pragma once

#include "core/result.h"
#include "media/subtitletrack.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class ProgramRun;

// A text track read out of a video: its rows, as if read from a file.
struct ExtractedTrack
{
    QStringList lines;
    QString suffix; // of the format ffmpeg wrote it in: "srt", "ass" or "vtt"
};

class MediaTrackReader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaTrackReader)

public:
    explicit MediaTrackReader(QObject *parent = nullptr);
    ~MediaTrackReader() override;

    // How long one program may take before it is stopped and the job fails;
    // ffmpeg reads a whole film to find every cue of a track. A listing
    // takes at most 30 s whatever this says.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // Whether a listing reads the first track meanwhile, for an extraction
    // of it that follows on the same reader.
    enum class ReadAhead { FirstTrack, None };
    // Starts ffprobe on path; tracksListed reports the subtitle tracks, which
    // may be none. A job still running is cancelled first.
    void listTracks(const QString &path, ReadAhead readAhead = ReadAhead::FirstTrack);
    // Starts ffmpeg on track of path; trackExtracted reports its rows. An
    // image track, or one of a codec that is not text, fails at once (still
    // through the signal, after this returns).
    void extractTrack(const QString &path, const SubtitleTrack &track);
    // Stops the running job without a report.
    void cancel();
    bool isBusy() const;

signals:
    void tracksListed(const Result<QList<SubtitleTrack>> &tracks);
    void trackExtracted(const Result<ExtractedTrack> &track);

private:
    using Finish = std::function<void(Result<QByteArray> output)>;
    // Starts program (looked up in PATH) with arguments; finish gets its
    // standard output once it ends with status 0, or why it failed. Null
    // when the program is not installed (finish is told so, queued).
    ProgramRun *start(const QString &program, const QStringList &arguments, qint64 outputLimit,
        std::chrono::milliseconds timeLimit, Finish finish);
    // The job's report, which is its last word.
    void endJob(Result<QByteArray> output, const Finish &finish);
    // Reads the first track as SubRip while ffprobe lists (most videos have
    // their text in it), so taking that track needs no second wait.
    void startGuess(const QString &path);
    void dropGuess();
    void reportExtraction(Result<QByteArray> output, const QString &suffix);

    QPointer<ProgramRun> m_job; // the program whose end the signals report
    QPointer<ProgramRun> m_guess;
    QString m_guessPath;
    std::optional<Result<QByteArray>> m_guessOutput; // once the guess ended
    bool m_guessTaken = false; // extractTrack waits for the guess
    std::chrono::milliseconds m_timeLimit { std::chrono::minutes(10) };
    QString m_path; // the file the job reads, for messages
    // Counts jobs, so a report queued for one that was cancelled is dropped.
    quint64 m_jobNumber = 0;
};

// The message for a missing ffmpeg or ffprobe (program), naming the package.
QString mediaToolMissingText(const QString &program);
// The refusal of an image track.
QString imageTrackText();
// What a video without subtitle tracks says, the file named.
QString noSubtitleTrackText(const QString &path);
