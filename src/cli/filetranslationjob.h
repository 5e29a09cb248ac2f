// One INPUT to one OUTPUT with its OUTPUT.partial, as an object that tells
// its end through a signal, so that one event loop can carry several files.
#pragma once

#include "cli/filetranslation.h"
#include "cli/partialsource.h"
#include "core/result.h"
#include "engines/translationengine.h"
#include "engines/translationrun.h"
#include "subtitles/linelistmodel.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Interruption;
class PeriodicPartialSave;

// How one file ended.
struct FileOutcome
{
    int status = 0; // a CliExit
    qint64 sentCharacters = 0;
    QString lineErrors; // ExitLineErrors: how many lines hold the engine's error text, and the first
    int memoryLines = 0; // lines filled from the translation memory
    TokenUsage tokens = {};
    int translatedLines = 0; // text lines this run gave a translation, from the engine or the memory
    qint64 milliseconds = 0; // from start() to the end
    // How OUTPUT's cues stand against the reading profile (readingSummary);
    // empty for a file without cues.
    QString readingText;
};

class FileTranslationJob : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTranslationJob)

public:
    // Messages go out through note as "lumacue-cli: " + prefix + the message.
    FileTranslationJob(const TranslateSetup &setup, QString inputPath, QString outputPath, QString prefix,
        std::function<void(const QString &)> note, const Interruption &interruption,
        QObject *parent = nullptr);
    ~FileTranslationJob() override;

    // The run reached row of count; text is its progress text.
    std::function<void(int row, int count, const QString &text)> onReached;
    // The run is over, every line walked (completed) or not, before any
    // message about its end; count is the file's lines.
    std::function<void(bool completed, int count)> onRunEnded;

    // Checks OUTPUT, reads INPUT (and OUTPUT.partial with --continue) and
    // starts the run. The outcome when the file ended before its run began;
    // otherwise finished tells it later.
    std::optional<FileOutcome> start();
    bool isRunning() const { return m_run.isRunning(); }
    // The lines in flight come back and are kept; nothing more is sent.
    void stop() { m_run.stop(); }

signals:
    void finished(const FileOutcome &outcome);

private:
    FileOutcome failure(int status, const QString &reason);
    // OUTPUT.partial with lines, and its record of INPUT.
    Result<void> savePartial(const QStringList &lines) const;
    void say(const QString &message);
    void onLinesWritten(int firstRow, int lastRow);
    void onRunFinished(const RunOutcome &outcome);
    FileOutcome conclude(RunOutcome outcome);

    TranslateSetup m_setup;
    QString m_inputPath;
    QString m_outputPath;
    QString m_partialPath;
    QString m_partialSourcePath;
    PartialSource m_source; // INPUT as read, for OUTPUT.partial's record
    QString m_prefix;
    std::function<void(const QString &)> m_note;
    const Interruption &m_interruption;
    QElapsedTimer m_clock;
    LineListModel m_model;
    QList<bool> m_translatedRows; // rows counted in translatedLines
    int m_translatedLines = 0;
    QString m_progressText;
    std::unique_ptr<PeriodicPartialSave> m_periodicSave;
    TranslationRun m_run;
};
