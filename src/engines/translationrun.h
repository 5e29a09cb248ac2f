// The walk over one line list that the window and the command line share.
#pragma once

#include "engines/languagetables.h"
#include "engines/runmemory.h"
#include "engines/servicerequest.h"
#include "engines/translationengine.h"
#include "subtitles/linepair.h"
#include "subtitles/stylechoice.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class LineListModel;
struct EngineDescriptor;
class QLocale;

// What the caller hands over to start a run.
struct RunRequest
{
    LineListModel *model = nullptr;
    EngineSettings settings;
    // Translate only the rows for which isSelected answers true; asked afresh
    // before each line, since the selection may change during a run.
    bool selectedOnly = false;
    std::function<bool(int row)> isSelected;
    // The pickers' codes at this moment (From, To): the failure box and
    // engines that take the codes per line read them. Without it the codes
    // of the settings are used.
    std::function<std::pair<QString, QString>()> currentCodes;
    // A row whose To the run empties once it has really started (the list
    // pop-up menu's Translate, see prepareSelectedRun); -1: none. A run that
    // does not start leaves it as it was.
    int emptyToRowOnStart = -1;
    // Only the rows whose To is empty ("Translate Empty Lines", and the
    // command line's --continue): every other row is left as it is.
    bool emptyOnly = false;
    // The first batch small (BatchLimits::firstBatchLines), so that a window
    // shows the first translations at once. A job of whole files wants every
    // file done soonest instead, and each batch costs a request or a start
    // of the engine's program.
    bool quickFirstBatch = true;
    // The text lines of one cue (those between two pass-through lines) go
    // as one text and the answer is split back over the same rows. A line
    // starting with a dialogue dash stays a text of its own; in a
    // selected-only run only neighbouring selected lines are joined. A run
    // of text lines longer than MaxCueLines or MaxCueCharacters is no cue:
    // its lines go one by one. So does a cue whose answer cannot give each
    // of its lines with text some text: it is sent again line by line.
    bool wholeCues = false;
    // Tags at both ends of a line (<i>, <font ...>, {\an8}, ...) and a
    // leading dialogue dash are taken off before sending and put back
    // around the translation; tags the engine lost or broke are repaired.
    // With it or without, an answer's tags the line did not have go.
    bool keepTags = false;
    // The styles of a script whose Dialogue lines are sent; the others are
    // copied as they are.
    StyleChoice styles = {};
    // Asked for the units of each batch before they are sent, and told each
    // translation as it arrives. Without one, identical units in the run
    // still go to the engine once.
    std::shared_ptr<RunMemory> memory = {};
};

// How a run ended.
struct RunOutcome
{
    enum class Kind {
        Completed, // every line was walked
        Stopped, // the stop flag was seen, or the list was reloaded or cleared
        Failed, // a line got no translation (or an empty one): message is the failure box text
        Error, // the engine or the network failed: message is the error text
    };
    Kind kind = Kind::Completed;
    QString message;
    int row = -1; // Failed/Error: the row of the line at fault, when known
    // Lines written with the engine's error text instead of a translation
    // (RunStyle::errorTextPrefix), and the first of them.
    int errorLineCount = 0;
    QString firstErrorText = {};
    int firstErrorRow = -1;
    // Lines whose To came from the memory instead of the engine.
    int memoryLineCount = 0;
    // What a language model server counted.
    TokenUsage tokens = {};
};

class TranslationRun : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationRun)

public:
    enum class StartStatus {
        Started,
        AlreadyRunning,
        SettingsProblem, // problem says why; nothing changed
        NoList, // the request names no line list
    };
    struct StartResult
    {
        StartStatus status = StartStatus::Started;
        std::optional<::SettingsProblem> problem;
        bool started() const { return status == StartStatus::Started; }
    };

    explicit TranslationRun(QObject *parent = nullptr);
    ~TranslationRun() override;

    // The settings check of an engine (empty fields first, then the engine's
    // own checks), without starting anything.
    static std::optional<::SettingsProblem> checkSettings(
        const EngineDescriptor &descriptor, const TranslationEngine &engine, const EngineSettings &settings);

    // The most requests of one engine a run keeps in flight.
    static constexpr int MaxRequestsAtOnce = 16;
    // The engine a run of descriptor's engine uses: several behind a
    // ParallelEngine when its requests-at-once setting asks for more than one.
    static std::unique_ptr<TranslationEngine> createEngine(
        const EngineDescriptor &descriptor, const EngineSettings &settings);

    // Checks the settings and, when they pass, starts walking the list. The
    // first lines are handled once control returns to the event loop.
    // engine may be given (tests inject one); otherwise the descriptor makes
    // one. The run owns it until it ends.
    StartResult start(const EngineDescriptor &descriptor, const RunRequest &request,
        std::unique_ptr<TranslationEngine> engine = {});

    bool isRunning() const { return m_running; }
    // The engine of the current (or last) run; nullptr before the first.
    const EngineDescriptor *engineDescriptor() const { return m_descriptor; }

    // The STOP button: a network engine gives up the request in flight and
    // a wait to send again (a rate limit) at once; what was written stays,
    // nothing more is sent.
    void stop();
    bool stopRequested() const { return m_stopFlag; }

    // Characters sent in the current (or last) run.
    qint64 sentCharacters() const { return m_sentCharacters; }
    // Lines of the current (or last) run filled from the memory.
    int memoryLineCount() const { return m_memoryLines; }

    // The list pop-up menu's "Translate", set on request before start():
    // with no row selected the whole list is translated (false); otherwise
    // only the selected rows, and the To of the first selected row is emptied
    // once the run has started (true). A failed settings check loses nothing.
    // The caller still gives request.isSelected.
    static bool prepareSelectedRun(RunRequest &request, const QList<int> &selectedRows);

    // "Sent Characters: 1,234" in the user's locale: status bar panel 0.
    static QString sentCharactersText(qint64 count);
    // "Tokens: 1,234 sent, 567 received"; empty when none were counted.
    static QString tokensText(const TokenUsage &tokens, const QLocale &locale);
    static QString sentCharactersText(qint64 count, const QLocale &locale);
    // The failure box text for a line the engine could not translate, with
    // the reason its answer was refused when there is one.
    static QString failureBoxText(const QString &sentText, const QString &fromCode, const QString &toCode,
        const QString &responseHeading, const QString &response, const QString &reason = {});

signals:
    // After the start steps, before the first line.
    void started();
    // Status bar panel 0 (the sent characters) and panel 1 (progress).
    // Progress names the first text of each batch as it goes to the engine
    // ("Translating \"Hello\"..."), never a line copied unchanged; it is
    // empty until the first batch.
    void sentCharactersTextChanged(const QString &text);
    void progressTextChanged(const QString &text);
    // The run reached row, of rowCount rows: a batch of lines starting there
    // is about to be handed over, or a stretch of lines starting there was
    // copied unchanged. Once per batch or stretch, not per line.
    void lineStarted(int row, int rowCount);
    // The To texts of rows firstRow to lastRow were written.
    void linesWritten(int firstRow, int lastRow);
    // A line got no translation. Emitted before the closing steps; the run
    // ends once the receivers return (a window shows its warning box here).
    void lineFailed(const QString &boxText);
    // After the closing steps (engine released, panel 1 emptied). The window
    // restores its buttons, beeps, and shows message for an Error.
    void finished(const RunOutcome &outcome);

private:
    enum class LineKind {
        Skipped, // not part of this run: not selected, or blank for an engine that skips those
        PassThrough, // copied unchanged
        Text, // handed to the engine
    };

    void scheduleNext();
    void step();
    LineKind kindOf(int row) const;
    void copyStretch(int firstRow, int endRow);
    void copyPassThroughBefore(int endRow);
    // What is written at once: a line, the lines of a cue, or the Text of a
    // Dialogue line of a SubStation script with its pieces.
    struct Unit
    {
        QList<int> rows; // where its lines are now
        QList<LinePair> pairs; // one per row, as it was when the unit was made
        // The texts as they go to the engine, one engine line each: one for
        // a line or a cue, one per piece of a Dialogue Text whose pieces go
        // alone. The unit is written once every one is answered.
        QStringList sources;
        // What the answers are spread over: one per line of a cue, one per
        // piece of a Dialogue Text.
        QStringList texts;
        bool dropped = false; // one of its rows was deleted meanwhile
    };

    Unit unitAt(int row, int count);
    // The row alone; joinPieces: a Dialogue Text's pieces as one cue.
    Unit lineUnit(int row, bool joinPieces = false) const;
    bool joinsCue(int row) const;
    QString answerFor(const Unit &unit, qsizetype source, const QString &answer) const;
    QStringList piecesFor(const Unit &unit, const QStringList &answers) const;
    bool spreads(const Unit &unit, const QStringList &pieces) const;
    bool isErrorText(const QString &text) const;
    bool isKnown(const QString &source) const { return m_known.contains(source); }
    void useCodes(const QString &fromCode, const QString &toCode);
    void lookUp(QStringList sources);
    void lookUpAhead(int row, int count);
    void remember(const Unit &unit, qsizetype source, const LineResult &result);
    void writeReadyUnits();
    void writeUnit(const Unit &unit, const QStringList &pieces, const QStringList &answers);
    void failLine(const LineResult &result, const QString &sentText, int row);
    void sendBatch(int count);
    void showProgress(int row);
    // The engine's answer on one line, or Failed when it would read as
    // structure in the saved file.
    LineResult checkedAnswer(const LineResult &result, qsizetype index, qsizetype source) const;
    void onLineFinished(const LineResult &engineResult);
    void onEngineStatusText(const QString &text);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onListReset();
    void finish(RunOutcome outcome);
    std::pair<QString, QString> codesNow() const;

    std::unique_ptr<TranslationEngine> m_engine;
    // The run's secret settings (an API key), masked in every answer.
    QList<KeyMask> m_secretMasks;
    RunStyle m_style;
    BatchLimits m_limits;
    const EngineDescriptor *m_descriptor = nullptr;
    RunRequest m_request;
    QPointer<LineListModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    // Every row above m_index is done. Rows deleted or added during the run
    // move it, and the rows of the batch in flight, with them.
    int m_index = 0;
    // The units of the batch in flight, in list order: those handed to the
    // engine and those answered without it (from the memory, or a copy of a
    // unit answered before). They are written top down as answers arrive.
    QList<Unit> m_batchUnits;
    // For each line handed over: the index of its unit in m_batchUnits, and
    // which of the unit's sources it is.
    QList<std::pair<qsizetype, qsizetype>> m_sentUnits;
    qsizetype m_written = 0; // units of the batch written (or passed over) so far
    // Every answer of this run by the text that was sent, so that a repeat
    // is never sent again, and what the memory gave. For the codes below:
    // when the pickers change during a run, it starts afresh.
    struct KnownAnswer
    {
        QString text;
        QString sentText;
        bool fromMemory = false;
    };
    QHash<QString, KnownAnswer> m_known;
    QSet<QString> m_askedMemory; // sources the memory was asked about already
    QString m_knownFromCode;
    QString m_knownToCode;
    int m_memoryLines = 0;
    // The lines of cues whose answer could not be spread over them, each to
    // go alone before anything else; their rows move as m_batchUnits' do.
    QList<Unit> m_resendUnits;
    // Rows above this one belong to a run of text lines too long to be one
    // cue, and go one by one; it moves with the rows like m_index.
    int m_aloneBefore = 0;
    qsizetype m_answered = 0; // answers received for the batch in flight
    bool m_firstBatch = true;
    QString m_progressText; // what panel 1 shows when no engine state is
    bool m_running = false;
    bool m_waiting = false; // a batch is with the engine
    bool m_stopFlag = false;
    bool m_listReset = false;
    bool m_stepQueued = false;
    qint64 m_sentCharacters = 0;
    int m_errorLines = 0;
    QString m_firstErrorText;
    int m_firstErrorRow = -1;
};
