// The Microsoft Azure Translator client: batches of lines in one POST each.
#pragma once

#include "engines/servicerequest.h"
#include "engines/translationengine.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class AzureEngine : public TranslationEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AzureEngine)

public:
    explicit AzureEngine(QObject *parent = nullptr);
    ~AzureEngine() override;

    // The settings.ini keys of the key and the region, and the hidden one of
    // the service's address (tests point it at 127.0.0.1).
    static inline const QString KeySetting = QStringLiteral("KeyAzure");
    static inline const QString RegionSetting = QStringLiteral("Region");
    static inline const QString EndpointSetting = QStringLiteral("AzureEndpoint");

    static inline const QString DefaultEndpoint
        = QStringLiteral("https://api.cognitive.microsofttranslator.com");

    // The service takes up to 1,000 lines and 50,000 characters a request;
    // smaller batches keep the list filling steadily and a failed request
    // cheap. The first request of a run is small, so the first translations
    // show at once.
    static constexpr int MaxBatchLines = 100;
    static constexpr qsizetype MaxBatchCharacters = 10000;
    static constexpr int FirstBatchLines = 8;

    // Rate limits (also an error code of the service's own that says so)
    // and server errors as the shared RetryWait does. A Retry-After past
    // the budget ends the run at once, naming the wait asked for.
    static constexpr int MaxRetries = RetryWait::MaxRetries;
    static constexpr int RetryBudgetSeconds = RetryWait::BudgetSeconds;

    // What a misbehaving server may cost: an answer is never read past
    // MaxAnswerBytes, nor past AnswerBytesPerCharacter times the characters
    // sent plus AnswerBytesAllowance; every request ends within its deadline
    // even if bytes keep trickling in.
    static constexpr qint64 MaxAnswerBytes = ServiceRequest::MaxAnswerBytes;
    static constexpr qint64 AnswerBytesPerCharacter = ServiceRequest::AnswerBytesPerCharacter;
    static constexpr qint64 AnswerBytesAllowance = ServiceRequest::AnswerBytesAllowance;
    static constexpr std::chrono::milliseconds DefaultTransferTimeout { 30000 };
    static constexpr std::chrono::milliseconds DefaultRequestDeadline { 60000 };
    // The failure box and standard error show no more of a raw answer.
    static constexpr qsizetype ShownAnswerBytes = ServiceRequest::ShownAnswerBytes;

    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    Result<void> setUp(const EngineSettings &settings) override;
    BatchLimits batchLimits() const override;
    void translateBatch(const QStringList &lines) override;
    void translate(const QString &from) override;
    void stop() override;
    void release() override;
    void setKeepsTags(bool on) override { m_keepsTags = on; }
    qint64 sentCharacters() const override { return m_sentCharacters; }
    RunStyle runStyle() const override;

    // Tests shorten the waits: a silent server, a server that never ends its
    // answer, and one second of a rate-limit wait (its text still counts
    // whole seconds).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    void setRetrySecond(std::chrono::milliseconds second) { m_wait.setSecond(second); }

    // The request address for an endpoint (empty: the global one) and two codes.
    static QUrl requestUrl(const QString &endpoint, const QString &fromCode, const QString &toCode);
    // Backslash, double quote and apostrophe escaped, in that order: the line
    // as the failure box names it, and what the sent-characters counter counts.
    static QString escapeText(const QString &text);
    // [{"Text":"..."},...] as the service expects it.
    static QByteArray requestBody(const QStringList &lines);

    // What an answer holds for the lines sent.
    struct Answer
    {
        enum class Kind {
            Translations, // texts holds one translation per line, in order
            CountMismatch, // a list of translations, but not one per line
            NoTranslations, // an error object, not JSON, or an element without a translation
        };
        Kind kind = Kind::NoTranslations;
        QStringList texts;
        qsizetype elements = 0; // CountMismatch: how many came
    };
    // Element i's translations[0].text for line i, as the service wrote it:
    // entities are decoded, and the answer put on one line, after.
    static Answer readAnswer(const QByteArray &answer, qsizetype lineCount);
    // The service's error code in an error object ({"error":{"code":429001}}), or 0.
    static int errorCode(const QByteArray &answer);
    // At most the first ShownAnswerBytes of a raw answer, cut at a character
    // boundary, with a note of what was left out.
    static QString shownAnswer(const QByteArray &answer);

private:
    void sendNext();
    void post();
    void onReplyFinished(QNetworkReply *reply);
    // A connection cut before the answer was whole: true when the request
    // goes again (or STOP answered it).
    bool sendAgainAfterCut();
    LineResult errorResult(const QString &text) const;
    QStringList linesInFlight() const;

    ServiceRequest::Network m_network;
    ServiceReply m_request;
    QUrl m_url;
    QByteArray m_apiKey;
    QByteArray m_region;
    KeyMask m_keyMask;
    qint64 m_sentCharacters = 0;

    QStringList m_batch; // as sent (escaped for markup)
    bool m_keepsTags = false;
    bool m_markup = false; // the batch in flight goes as textType=html
    // After an answer without translations the batch goes again one line at
    // a time, so the failure names the exact line: the next line to send.
    bool m_lineByLine = false;
    qsizetype m_nextLine = 0;
    bool m_stopRequested = false;

    RetryWait m_wait; // the waits and retries of the current request

    std::chrono::milliseconds m_timeout = DefaultTransferTimeout;
    std::chrono::milliseconds m_deadline = DefaultRequestDeadline;
};
