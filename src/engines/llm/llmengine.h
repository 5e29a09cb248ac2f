// The engine for OpenAI-compatible chat servers: a batch of lines goes as one
// JSON object of ids, and only an answer that maps exactly those ids is used.
#pragma once

#include "engines/llm/llmrequest.h"
#include "engines/networkengine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class LlmEngine : public NetworkEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LlmEngine)

public:
    explicit LlmEngine(QObject *parent = nullptr);
    ~LlmEngine() override;

    // The settings.ini keys of the engine's settings.
    static inline const QString AddressSetting = QStringLiteral("LlmAddress");
    static inline const QString ModelSetting = QStringLiteral("LlmModel");
    static inline const QString KeySetting = QStringLiteral("KeyLlm");
    static inline const QString TemperatureSetting = QStringLiteral("LlmTemperature");
    static inline const QString InstructionsSetting = QStringLiteral("LlmInstructions");
    static inline const QString DeadlineSetting = QStringLiteral("LlmRequestDeadline");
    static inline const QString RequestsAtOnceSetting = QStringLiteral("LlmRequestsAtOnce");

    // A local Ollama: free, offline, and the most common server.
    static inline const QString DefaultAddress = QStringLiteral("http://localhost:11434/v1");
    static constexpr double DefaultTemperature = 0.2;
    // Local models on a desktop's processor take minutes for a batch.
    static constexpr int DefaultDeadlineSeconds = 300;
    static constexpr int MaxDeadlineSeconds = 3600;
    // A local server serves one request at a time.
    static constexpr int DefaultRequestsAtOnce = 1;
    static constexpr int MaxRequestsAtOnce = 16;

    // A scene's worth of lines per request gives the model context, while
    // a faulty answer (which costs the batch in halves) stays cheap and the
    // answer stays well inside what small models write without losing the
    // thread. The first request of a window run is small, so lines show at once.
    static constexpr int MaxBatchLines = 40;
    static constexpr qsizetype MaxBatchCharacters = 6000;
    static constexpr int FirstBatchLines = 8;
    // Context around each request, never translated: lines before it (with
    // their translations when done) and lines after it.
    static constexpr int ContextLinesBefore = 10;
    static constexpr int ContextLinesAfter = 3;
    // A single line is asked this often before its faulty answer ends the run.
    static constexpr int TriesPerLine = 2;

    // Rate limits and server errors as the shared RetryWait does; a server
    // still loading its model is waited for within the request deadline.
    static constexpr int MaxRetries = RetryWait::MaxRetries;
    static constexpr int RetryBudgetSeconds = RetryWait::BudgetSeconds;
    // An answer is never read past this; the failure box shows no more of one.
    static constexpr qint64 MaxAnswerBytes = ServiceRequest::MaxAnswerBytes;
    static constexpr qsizetype ShownAnswerBytes = ServiceRequest::ShownAnswerBytes;

    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    Result<void> setUp(const EngineSettings &settings) override;
    BatchLimits batchLimits() const override;
    void translateBatch(const QStringList &lines) override;
    void translate(const QString &from) override;
    void release() override;
    // Counted: the characters of the lines to translate, each time they go.
    qint64 sentCharacters() const override { return m_sentCharacters; }
    RunStyle runStyle() const override;

    // The lines that follow the next batch in the list (up to
    // ContextLinesAfter are used), sent as context with it; the caller sets
    // them before each translateBatch. Without them only the batch's own
    // later lines follow a half of it.
    void setLinesAfter(const QStringList &lines) { m_linesAfter = lines; }
    // The lines just before the next batch in the list, newest last (up to
    // ContextLinesBefore are used), for a caller that hands batches to
    // several engines at once: an engine's own last batch is then not what
    // comes before its next one. Without them the engine sends the lines it
    // translated last.
    void setLinesBefore(const QList<LlmContextLine> &lines) { m_linesBefore = lines; }
    // With several requests in flight a line before a batch may not be
    // translated yet: context then carries the source lines only, so every
    // request reads the same.
    void setContextTranslations(bool on) { m_contextTranslations = on; }
    // Several engines share the run: the source lines stand in for the
    // lines before, whose translations this engine has not seen.
    void setPrecedingLines(const QStringList &lines) override;

    // The usage the server reported, summed over the run's answers.
    qint64 promptTokens() const { return m_promptTokens; }
    TokenUsage tokenUsage() const override { return { m_promptTokens, m_completionTokens }; }
    qint64 completionTokens() const { return m_completionTokens; }
    // The characters of context lines sent (sources and translations), to
    // set against sentCharacters().
    qint64 contextCharacters() const { return m_contextCharacters; }
    // False once the server refused response_format, for the rest of the run.
    bool asksForJsonObject() const { return m_responseFormat; }

    // How the failure texts name the server.
    static ServiceWording serviceWording();

    // At most ShownAnswerBytes of text as UTF-8, cut at a character
    // boundary, with a note of what was left out.
    static QString shownAnswer(const QByteArray &answer);

signals:
    // The summed usage after each answer that reported some.
    void tokensChanged(qint64 promptTokens, qint64 completionTokens);

private:
    // A stretch [first, end) of the batch's lines that goes as one request.
    using Part = std::pair<qsizetype, qsizetype>;

    void sendPart();
    void post() override;
    void onAnswer(QNetworkReply &reply, int status) override;
    QString failedLine() const override;
    void onChatAnswer(const LlmChatAnswer &answer);
    void acceptPart(const QStringList &translations);
    // The part on the wire becomes its two halves.
    void splitPart();
    // content was refused for reason: the part goes again in halves, a
    // single line again up to TriesPerLine times, then it fails.
    void retryFaultyPart(const QString &content, const QString &reason);
    // A 503 "Loading model": asked again while the part's deadline allows.
    void waitForModel(const QString &details);
    void continueOrCancel();
    LlmRequestLines requestLines() const;

    QUrl m_url;
    QString m_address; // as the user wrote it, for messages
    QString m_model;
    QByteArray m_apiKey;
    double m_temperature = DefaultTemperature;
    QString m_systemMessage;
    QString m_fromLanguage;
    QString m_toLanguage;
    bool m_responseFormat = true;
    bool m_contextTranslations = true;

    qint64 m_sentCharacters = 0;
    qint64 m_contextCharacters = 0;
    qint64 m_promptTokens = 0;
    qint64 m_completionTokens = 0;

    // The lines translated before this batch, newest last, for context.
    QList<LlmContextLine> m_history;
    QStringList m_linesAfter;
    std::optional<QList<LlmContextLine>> m_linesBefore;
    QList<LlmContextLine> m_batchBefore; // the lines before the batch with the engine

    // The batch with the engine.
    QStringList m_batch;
    QStringList m_batchAfter;
    QStringList m_translations; // filled as its parts are answered
    qint64 m_firstId = 1; // the id of the batch's first line
    qint64 m_nextId = 1;
    // Parts still to answer, in line order; the first is the one on the
    // wire. A faulty answer puts the part's two halves in its place.
    QList<Part> m_parts;
    int m_triesOfLine = 0; // for a part of a single line

    // The waits for a loading model, and the time since the part was
    // first sent, which they stay within.
    int m_loadingWaits = 0;
    QElapsedTimer m_partClock;
};
