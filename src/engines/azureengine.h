// The Microsoft Azure Translator client: one POST per line.
#pragma once

#include "engines/translationengine.h"

#include <QPointer>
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

    static inline const QString DefaultEndpoint
        = QStringLiteral("https://api.cognitive.microsofttranslator.com");
    static constexpr std::chrono::milliseconds DefaultTransferTimeout { 30000 };

    std::optional<SettingsProblem> checkSettings(const EngineSettings &settings) const override;
    void setUp(const EngineSettings &settings) override;
    void translate(const QString &from) override;
    void release() override;
    qint64 sentCharacters() const override { return m_sentCharacters; }
    RunStyle runStyle() const override;

    // Tests shorten the wait for a silent server.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The request address for an endpoint (empty: the global one) and two codes.
    static QUrl requestUrl(const QString &endpoint, const QString &fromCode, const QString &toCode);
    // Backslash, double quote and apostrophe escaped, in that order.
    static QString escapeText(const QString &text);
    static QByteArray requestBody(const QString &escapedText);
    // The translation cut out of an answer by its markers and decoded, or
    // nothing when no line of the answer holds one.
    static std::optional<QString> translationFromAnswer(const QString &answer);
    // A JSON string's contents decoded; a line break becomes a blank, and an
    // escape that is not valid stays as it came.
    static QString decodeJsonString(QStringView text);

private:
    void onReplyFinished();

    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QByteArray m_apiKey;
    QByteArray m_region;
    QString m_sentText;
    qint64 m_sentCharacters = 0;
    std::chrono::milliseconds m_timeout = DefaultTransferTimeout;
};
