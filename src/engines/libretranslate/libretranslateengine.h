// The LibreTranslate client: batches of lines in one JSON POST each to a
// server of the user's own (one machine, or several behind one address).
#pragma once

#include "engines/networkengine.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>

class LibreTranslateEngine : public NetworkEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibreTranslateEngine)

public:
    explicit LibreTranslateEngine(QObject *parent = nullptr);
    ~LibreTranslateEngine() override;

    // The settings.ini keys of the server's address and of its key, which
    // only a server that asks for one needs.
    static inline const QString AddressSetting = QStringLiteral("LibreTranslateAddress");
    static inline const QString KeySetting = QStringLiteral("KeyLibreTranslate");
    static inline const QString DefaultAddress = QStringLiteral("http://localhost:5000");
    // How many batches of one run the run may have in flight at once (the
    // run reads it; each batch goes on an engine of its own).
    static inline const QString RequestsAtOnceSetting = QStringLiteral("LibreTranslateRequestsAtOnce");
    static constexpr int DefaultRequestsAtOnce = 1;
    static constexpr int MaxRequestsAtOnce = 16;

    // What the From picker offers for "let the server tell"; the server's own code.
    static inline const QString DetectCode = QStringLiteral("auto");

    // Lines per request and the run's batches: a request's worth of lines,
    // and a small first one so the first translations show at once.
    static constexpr int MaxRequestTexts = 50;
    static constexpr qsizetype MaxBatchCharacters = 10000;
    static constexpr int FirstBatchLines = 8;

    // Rate limits and server errors as the shared RetryWait does.
    static constexpr int MaxRetries = RetryWait::MaxRetries;
    static constexpr int RetryBudgetSeconds = RetryWait::BudgetSeconds;

    // What a misbehaving server may cost (see ServiceRequest). A server of
    // one's own may be slow on a small machine: a longer deadline.
    static constexpr qint64 MaxAnswerBytes = ServiceRequest::MaxAnswerBytes;
    static constexpr std::chrono::milliseconds DefaultTransferTimeout { 60000 };
    static constexpr std::chrono::milliseconds DefaultRequestDeadline { 180000 };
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

    // How the failure texts name the server.
    static ServiceWording serviceWording();

    // The server's address without a trailing slash: the default when blank.
    static QString baseAddress(const QString &address);

    struct RequestFields
    {
        QString source; // a code, or "auto"
        QString target;
        QString apiKey; // empty: not sent
        bool html = false;
    };
    static QByteArray requestBody(const QStringList &texts, const RequestFields &fields);

    struct Answer
    {
        enum class Kind {
            Translations,
            CountMismatch,
            NoTranslations, // not the server's object, or an element not a text
        };
        Kind kind = Kind::NoTranslations;
        QStringList texts;
        qsizetype elements = 0;
    };
    // {"translatedText":["...",...]} for lineCount lines, as the server
    // wrote them: entities are decoded, and each put on one line, after.
    static Answer readAnswer(const QByteArray &answer, qsizetype lineCount);
    static QString shownAnswer(const QByteArray &answer);

private:
    void post() override;
    void onAnswer(QNetworkReply &reply, int status) override;
    QString failedLine() const override;
    QStringList requestTexts() const;

    QUrl m_translateUrl;
    RequestFields m_fields;
    qint64 m_sentCharacters = 0;
    bool m_keepsTags = false;

    // The batch as the run handed it; it goes as HTML when m_fields.html.
    QStringList m_lines;
};
