// The Google Cloud Translation (Basic, v2) client: batches of lines in one
// JSON POST each, cut so no request breaks the service's limits.
#pragma once

#include "engines/networkengine.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>

class GoogleEngine : public NetworkEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleEngine)

public:
    explicit GoogleEngine(QObject *parent = nullptr);
    ~GoogleEngine() override;

    // The settings.ini keys of the key and of the service's address.
    static inline const QString KeySetting = QStringLiteral("KeyGoogle");
    static inline const QString EndpointSetting = QStringLiteral("GoogleEndpoint");
    static inline const QString DefaultEndpoint = QStringLiteral("https://translation.googleapis.com");
    // How many batches of one run the run may have in flight at once.
    static inline const QString RequestsAtOnceSetting = QStringLiteral("GoogleRequestsAtOnce");
    static constexpr int DefaultRequestsAtOnce = 1;
    static constexpr int MaxRequestsAtOnce = 16;

    // What the From picker offers for "let the service tell".
    static inline const QString DetectCode = QStringLiteral("auto");

    // The service's limits for one request: at most 128 texts and 30,000
    // characters, which it counts over the whole body it is sent.
    static constexpr int MaxRequestTexts = 128;
    static constexpr qsizetype MaxRequestCharacters = 30000;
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

    // The service's address without a trailing slash: the default when blank.
    static QString baseAddress(const QString &endpoint);
    // The address of path under the service with the key as its query.
    static QUrl keyedUrl(const QString &base, const QString &path, const QString &key,
        const QList<std::pair<QString, QString>> &query = {});
    // The service's code for a From or To code: none for Detect.
    static QString languageCode(const QString &code);

    struct RequestFields
    {
        QString source; // empty: omitted, the service detects
        QString target;
        bool html = false;
    };
    static QByteArray requestBody(const QStringList &texts, const RequestFields &fields);
    // How many of texts, from the first, go in each request so that none
    // holds more than MaxRequestTexts or a body over MaxRequestCharacters.
    // A text too large for a request of its own makes the rest unsendable:
    // the sizes then end before it and tooLarge is its index.
    struct Split
    {
        QList<qsizetype> sizes;
        qsizetype tooLarge = -1;
    };
    static Split splitIntoRequests(const QStringList &texts, const RequestFields &fields);
    // The characters the service counts in a body.
    static qsizetype bodyCharacters(const QByteArray &body);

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
    // {"data":{"translations":[{"translatedText":"..."},...]}} for lineCount
    // lines, as the service wrote them: entities are decoded, and each put
    // on one line, after.
    static Answer readAnswer(const QByteArray &answer, qsizetype lineCount);
    // error.message of {"error":{"code":400,"message":"..."}}; empty when none.
    static QString errorMessage(const QByteArray &answer);

private:
    void sendRequest();
    void post() override;
    void onAnswer(QNetworkReply &reply, int status) override;
    QString failedLine() const override;
    QStringList requestTexts() const;
    void finishRequest(const QStringList &translations);
    LineResult tooLongResult(qsizetype line) const;

    QUrl m_translateUrl;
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
