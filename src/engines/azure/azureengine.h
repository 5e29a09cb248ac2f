// The Microsoft Azure Translator client: batches of lines in one POST each.
#pragma once

#include "engines/networkengine.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkReply;

class AzureEngine : public NetworkEngine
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
    void release() override;
    void setKeepsTags(bool on) override { m_keepsTags = on; }
    qint64 sentCharacters() const override { return m_sentCharacters; }
    RunStyle runStyle() const override;

    // How the failure texts name the service.
    static ServiceWording serviceWording();

    // The request address for an endpoint (empty: the global one) and two
    // codes; invalid when the endpoint is no service address.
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
    void post() override;
    void onAnswer(QNetworkReply &reply, int status) override;
    QString failedLine() const override;
    QStringList linesInFlight() const;

    QUrl m_url;
    QByteArray m_apiKey;
    QByteArray m_region;
    qint64 m_sentCharacters = 0;

    QStringList m_batch; // as sent (escaped for markup)
    bool m_keepsTags = false;
    bool m_markup = false; // the batch in flight goes as textType=html
    // After an answer without translations the batch goes again one line at
    // a time, so the failure names the exact line: the next line to send.
    bool m_lineByLine = false;
    qsizetype m_nextLine = 0;
};
