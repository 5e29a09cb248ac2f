// The DeepL API client: batches of lines in one JSON POST each, split so no
// request breaks the service's limits.
#pragma once

#include "engines/networkengine.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>

class DeepLEngine : public NetworkEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeepLEngine)

public:
    explicit DeepLEngine(QObject *parent = nullptr);
    ~DeepLEngine() override;

    // The settings.ini keys of the key, the formality and the hidden one of
    // the service's address (tests and --endpoint point it elsewhere).
    static inline const QString KeySetting = QStringLiteral("KeyDeepL");
    static inline const QString FormalitySetting = QStringLiteral("DeepLFormality");
    static inline const QString EndpointSetting = QStringLiteral("DeepLEndpoint");
    // How many batches of one run the run may have in flight at once (the
    // run reads it; each batch goes on an engine of its own).
    static inline const QString RequestsAtOnceSetting = QStringLiteral("DeepLRequestsAtOnce");
    static constexpr int DefaultRequestsAtOnce = 1;
    static constexpr int MaxRequestsAtOnce = 16;

    // Keys of the free plan end in ":fx" and work only on the free host.
    static inline const QString FreeEndpoint = QStringLiteral("https://api-free.deepl.com");
    static inline const QString ProEndpoint = QStringLiteral("https://api.deepl.com");

    // What the From picker offers for "let the service tell".
    static inline const QString DetectCode = QStringLiteral("auto");

    // The service's limits for one request: it refuses more texts or a
    // larger body, so a batch of the run may go as several requests.
    static constexpr int MaxRequestTexts = 50;
    static constexpr qsizetype MaxRequestBodyBytes = 128 * 1024;
    // The run's batches: a request's worth of lines, and a small first one
    // so the first translations show at once.
    static constexpr int MaxBatchLines = MaxRequestTexts;
    static constexpr qsizetype MaxBatchCharacters = 30000;
    static constexpr int FirstBatchLines = 8;

    // Rate limits and server errors as the shared RetryWait does.
    static constexpr int MaxRetries = RetryWait::MaxRetries;
    static constexpr int RetryBudgetSeconds = RetryWait::BudgetSeconds;

    // What a misbehaving server may cost (see ServiceRequest).
    static constexpr qint64 MaxAnswerBytes = ServiceRequest::MaxAnswerBytes;
    static constexpr std::chrono::milliseconds DefaultTransferTimeout { 30000 };
    static constexpr std::chrono::milliseconds DefaultRequestDeadline { 60000 };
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

    // The service's base address: the endpoint when one is set, else the
    // host the key belongs to. No trailing slash.
    static QString baseAddress(const QString &endpoint, const QString &key);
    // source_lang for a From code: none for Detect, and the language alone
    // for a variant ("EN-GB" -> "EN"), as the service takes no variant there.
    static QString sourceLanguage(const QString &fromCode);
    static QString targetLanguage(const QString &toCode) { return toCode.trimmed().toUpper(); }

    struct RequestFields
    {
        QString sourceLang; // empty: omitted, the service detects
        QString targetLang;
        QString formality; // empty: omitted
        bool html = false;
    };
    static QByteArray requestBody(const QStringList &texts, const RequestFields &fields);
    // How many of texts, from the first, go in each request so that none
    // holds more than MaxRequestTexts or a body over MaxRequestBodyBytes.
    // A text too large for a request of its own makes the rest unsendable:
    // the sizes then end before it and tooLarge is its index.
    struct Split
    {
        QList<qsizetype> sizes;
        qsizetype tooLarge = -1;
    };
    static Split splitIntoRequests(const QStringList &texts, const RequestFields &fields);

    struct Answer
    {
        enum class Kind {
            Translations,
            CountMismatch,
            NoTranslations, // not the service's object, or an element without text
        };
        Kind kind = Kind::NoTranslations;
        QStringList texts;
        qsizetype elements = 0;
    };
    // {"translations":[{"text":"..."},...]} for lineCount lines, as the
    // service wrote them: entities are decoded, and each put on one line, after.
    static Answer readAnswer(const QByteArray &answer, qsizetype lineCount);
    static QString shownAnswer(const QByteArray &answer);

private:
    void sendRequest();
    void post() override;
    void onAnswer(QNetworkReply &reply, int status) override;
    QString failedLine() const override;
    QStringList requestTexts() const;
    void finishRequest(const QStringList &translations);

    QUrl m_translateUrl;
    QByteArray m_authorization;
    RequestFields m_fields;
    qint64 m_sentCharacters = 0;
    bool m_keepsTags = false;

    // The batch as the run handed it, cut into requests; the request on its
    // way starts at m_requestStart and goes as HTML when m_fields.html.
    QStringList m_lines;
    QList<qsizetype> m_requestSizes;
    qsizetype m_requestIndex = 0;
    qsizetype m_requestStart = 0;
    qsizetype m_unsendableLine = -1;
};
