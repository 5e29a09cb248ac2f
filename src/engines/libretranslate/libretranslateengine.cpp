// The LibreTranslate client: batches of lines in one JSON POST each to a
// server of the user's own.
#include "engines/libretranslate/libretranslateengine.h"

#include "core/text.h"
#include "i18n/textlookup.h"
#include "subtitles/tags.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>

#include <algorithm>

namespace {

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoding happens on conversion
    return !decoder.hasError();
}

// Errors that QNetworkReply derives from the HTTP status itself; any other
// error with a status line means the transfer broke off after it.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Retry-After in whole seconds: a number, or an HTTP date; -1 when absent or unreadable.
qint64 retryAfterSeconds(const QByteArray &value)
{
    QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return -1;
    bool ok = false;
    const qlonglong seconds = trimmed.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : seconds;
    // HTTP dates always end in "GMT", which Qt's RFC 2822 reading does not take.
    if (trimmed.endsWith(" GMT"))
        trimmed.replace(trimmed.size() - 3, 3, "+0000");
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(trimmed), Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    return std::max<qint64>(QDateTime::currentDateTimeUtc().secsTo(at), 0);
}

// Every way a server may write the key back: as sent, in any letter case,
// percent-encoded, or with JSON's escapes, one character at a time.
QRegularExpression keyPattern(const QString &key)
{
    QString pattern;
    for (const char32_t codePoint : key.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        QStringList forms { QRegularExpression::escape(character) };
        QString percent;
        for (const char byte : character.toUtf8())
            percent += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0'));
        forms.append(percent);
        QString unicodeEscape;
        for (const QChar unit : character)
            unicodeEscape += QStringLiteral("\\\\u%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
        forms.append(unicodeEscape);
        if (codePoint == U'\\' || codePoint == U'"' || codePoint == U'/')
            forms.append(QStringLiteral("\\\\") + QRegularExpression::escape(character));
        if (codePoint == U' ')
            forms.append(QStringLiteral("\\+"));
        pattern += QStringLiteral("(?:") + forms.join(u'|') + u')';
    }
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

QString withoutLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// The server's own words in an error answer ({"error":"..."}), if any.
QString serverMessage(const QByteArray &answer)
{
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("error")).toString();
}

} // namespace

LibreTranslateEngine::LibreTranslateEngine(QObject *parent)
    : TranslationEngine(parent)
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_deadlinePassed = true;
        m_reply->abort();
    });
    connect(&m_retryTimer, &QTimer::timeout, this, &LibreTranslateEngine::onRetryTick);
}

LibreTranslateEngine::~LibreTranslateEngine()
{
    release();
}

QString LibreTranslateEngine::baseAddress(const QString &address)
{
    QString base = isBlank(address) ? DefaultAddress : address.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

std::optional<SettingsProblem> LibreTranslateEngine::checkSettings(const EngineSettings &settings) const
{
    const QString address = settings.value(AddressSetting);
    const QUrl url(baseAddress(address), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment()) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(QStringLiteral("The LibreTranslate server address is not valid: %1"))
                .arg(address),
            QStringLiteral("WARNING"), AddressSetting };
    }
    const QString to = settings.toCode.trimmed();
    if (to.isEmpty() || to.compare(DetectCode, Qt::CaseInsensitive) == 0) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(
                QStringLiteral("LibreTranslate needs a language to translate into: choose one under To.")),
            QStringLiteral("WARNING") };
    }
    const QString atOnce = settings.value(RequestsAtOnceSetting).trimmed();
    bool number = false;
    const int requests = atOnce.toInt(&number);
    if (!atOnce.isEmpty() && (!number || requests < 1 || requests > MaxRequestsAtOnce)) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(QStringLiteral("Requests at once must be a whole number from 1 to %1."))
                .arg(MaxRequestsAtOnce),
            QStringLiteral("WARNING"), RequestsAtOnceSetting };
    }
    return std::nullopt;
}

RunStyle LibreTranslateEngine::runStyle() const
{
    RunStyle style;
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("LibreTranslate Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits LibreTranslateEngine::batchLimits() const
{
    return { MaxRequestTexts, MaxBatchCharacters, FirstBatchLines };
}

QByteArray LibreTranslateEngine::requestBody(const QStringList &texts, const RequestFields &fields)
{
    QJsonObject body;
    body.insert(QStringLiteral("q"), QJsonArray::fromStringList(texts));
    body.insert(QStringLiteral("source"), fields.source);
    body.insert(QStringLiteral("target"), fields.target);
    body.insert(QStringLiteral("format"), fields.html ? QStringLiteral("html") : QStringLiteral("text"));
    if (!fields.apiKey.isEmpty())
        body.insert(QStringLiteral("api_key"), fields.apiKey);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

LibreTranslateEngine::Answer LibreTranslateEngine::readAnswer(const QByteArray &answer, qsizetype lineCount)
{
    Answer result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonValue translated = document.object().value(QStringLiteral("translatedText"));
    if (!translated.isArray())
        return result;
    QStringList texts;
    const QJsonArray elements = translated.toArray();
    for (const QJsonValue &element : elements) {
        if (!element.isString())
            return result;
        texts.append(withoutLineBreaks(element.toString()));
    }
    if (texts.size() != lineCount) {
        result.kind = Answer::Kind::CountMismatch;
        result.elements = texts.size();
        return result;
    }
    result.kind = Answer::Kind::Translations;
    result.texts = std::move(texts);
    return result;
}

QString LibreTranslateEngine::shownAnswer(const QByteArray &answer)
{
    if (answer.size() <= ShownAnswerBytes)
        return QString::fromUtf8(answer);
    qsizetype cut = ShownAnswerBytes;
    while (cut > 0 && (uchar(answer[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(answer.first(cut)) + u'\n'
        + TextLookup::text(QStringLiteral("[answer cut after %1 of %2 bytes]")).arg(cut).arg(answer.size());
}

Result<void> LibreTranslateEngine::setUp(const EngineSettings &settings)
{
    release();
    m_translateUrl
        = QUrl(baseAddress(settings.value(AddressSetting)) + QStringLiteral("/translate"), QUrl::StrictMode);
    m_fields = {};
    const QString from = settings.fromCode.trimmed();
    m_fields.source = from.isEmpty() ? DetectCode : from;
    m_fields.target = settings.toCode.trimmed();
    m_fields.apiKey = settings.value(KeySetting).trimmed();
    m_keyPattern = m_fields.apiKey.isEmpty() ? QRegularExpression() : keyPattern(m_fields.apiKey);
    m_sentCharacters = 0;
    m_network = std::make_unique<QNetworkAccessManager>();
    // A redirect would carry the key to whatever host it names.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return Result<void>::success();
}

void LibreTranslateEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void LibreTranslateEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(m_network && !m_reply && !lines.isEmpty() && lines.size() <= MaxRequestTexts);
    startNewGeneration();
    m_lines = lines;
    m_stopRequested = false;
    // With tags kept, a line may still hold tags inside its text: the server
    // keeps them in place only when told the request is HTML, and then reads
    // & and < in plain text as markup, so those go as entities.
    m_fields.html = m_keepsTags
        && std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return hasTags(l); });
    m_retries = 0;
    m_waitedSeconds = 0;
    for (const QString &text : requestTexts())
        m_sentCharacters += text.size();
    post();
}

QStringList LibreTranslateEngine::requestTexts() const
{
    QStringList texts = m_lines;
    if (m_fields.html) {
        for (QString &text : texts)
            text = escapeMarkupText(text);
    }
    return texts;
}

void LibreTranslateEngine::post()
{
    const QStringList texts = requestTexts();
    qint64 characters = 0;
    for (const QString &text : texts)
        characters += text.size();
    m_answerLimit = std::min(MaxAnswerBytes, AnswerBytesPerCharacter * characters + AnswerBytesAllowance);
    m_answerTooLarge = false;
    m_deadlinePassed = false;

    QNetworkRequest request(m_translateUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(m_timeout.count()));
#if QT_CONFIG(ssl)
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
#endif
    m_reply = m_network->post(request, requestBody(texts, m_fields));
    connect(m_reply, &QNetworkReply::downloadProgress, this, &LibreTranslateEngine::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &LibreTranslateEngine::onReplyFinished);
    m_deadlineTimer.start(m_deadline);
}

void LibreTranslateEngine::onDownloadProgress(qint64 received, qint64 total)
{
    if (!m_reply || m_answerTooLarge || (received <= m_answerLimit && total <= m_answerLimit))
        return;
    m_answerTooLarge = true;
    m_reply->abort();
}

QString LibreTranslateEngine::masked(QString text) const
{
    if (!m_keyPattern.pattern().isEmpty())
        text.replace(m_keyPattern, QStringLiteral("********"));
    return text;
}

QString LibreTranslateEngine::shownMaskedAnswer(const QByteArray &answer) const
{
    // Masked before the cut, so no key shows in part at its end.
    return shownAnswer(masked(QString::fromUtf8(answer)).toUtf8());
}

LineResult LibreTranslateEngine::errorResult(const QString &text) const
{
    LineResult result;
    result.status = LineResult::Status::Error;
    // Reason phrases, addresses and answers in it come from the server.
    result.text = masked(text);
    if (!m_lines.isEmpty())
        result.sentText = requestTexts().constFirst();
    return result;
}

void LibreTranslateEngine::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || reply != sender())
        return;
    m_reply = nullptr;
    m_deadlineTimer.stop();
    reply->deleteLater();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString statusText = QStringLiteral("LibreTranslate answered with HTTP status %1%2")
                                   .arg(status)
                                   .arg(reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
    const QNetworkReply::NetworkError error = reply->error();

    if (m_answerTooLarge) {
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("LibreTranslate sent an answer larger than %1 bytes. It was not read."))
                                          .arg(m_answerLimit)));
        return;
    }
    if (m_deadlinePassed) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("LibreTranslate did not finish its answer within %1 seconds."))
                .arg(double(m_deadline.count()) / 1000.0)));
        return;
    }
    if (error == QNetworkReply::OperationCanceledError) {
        emit lineFinished(errorResult(QStringLiteral("LibreTranslate did not answer within %1 seconds")
                                          .arg(double(m_timeout.count()) / 1000.0)));
        return;
    }
    if (status == 0) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("Cannot reach the LibreTranslate server "
                                            "at %1: %2"))
                .arg(m_translateUrl.adjusted(QUrl::RemovePath).toString(), reply->errorString())));
        return;
    }
    if (status >= 300 && status < 400) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("LibreTranslate redirected the request (HTTP %1) to \"%2\". "
                                            "Redirects are not followed: check the server address."))
                .arg(status)
                .arg(QString::fromUtf8(
                    reply->rawHeader(QByteArrayLiteral("Location")).left(ShownAnswerBytes)))));
        return;
    }
    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("LibreTranslate's answer broke off: %1"))
                            .arg(reply->errorString())));
        return;
    }

    const QByteArray body = reply->readAll();
    if (status == 429) {
        const qint64 askedWait = retryAfterSeconds(reply->rawHeader(QByteArrayLiteral("Retry-After")));
        const qint64 wait = std::max<qint64>(askedWait < 0 ? qint64(1) << m_retries : askedWait, 1);
        if (m_stopRequested) {
            emit lineFinished({ LineResult::Status::Cancelled, QString(), QString() });
            return;
        }
        const bool withinBudget = wait <= RetryBudgetSeconds - m_waitedSeconds;
        if (m_retries < MaxRetries && withinBudget) {
            ++m_retries;
            waitToRetry(int(wait));
            return;
        }
        if (askedWait >= 0 && !withinBudget) {
            const qint64 minutes = wait / 60 + (wait % 60 != 0 ? 1 : 0);
            emit lineFinished(errorResult(statusText + QStringLiteral(": ")
                + (minutes == 1 ? TextLookup::text(QStringLiteral("the service asked to wait 1 minute"))
                                : TextLookup::text(QStringLiteral("the service asked to wait %1 minutes"))
                                      .arg(minutes))));
            return;
        }
        emit lineFinished(errorResult(statusText));
        return;
    }
    if (status >= 400) {
        // 400 (a language the server lacks), 403 (a key missing or refused)
        // and the rest: the server's own words say what is wrong.
        const QString message = serverMessage(body);
        QString text = statusText;
        if (!message.isEmpty())
            text += QStringLiteral(": ") + message.left(ShownAnswerBytes);
        else if (!body.isEmpty() && isValidUtf8(body))
            text += QStringLiteral("\r\rLibreTranslate Response:\r") + shownMaskedAnswer(body);
        emit lineFinished(errorResult(text));
        return;
    }
    if (!isValidUtf8(body)) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("LibreTranslate sent an answer that is not valid UTF-8."))));
        return;
    }

    const QStringList texts = requestTexts();
    const Answer answer = readAnswer(body, texts.size());
    switch (answer.kind) {
    case Answer::Kind::CountMismatch:
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("LibreTranslate answered %1 translations for %2 lines."))
                .arg(answer.elements)
                .arg(texts.size())));
        return;
    case Answer::Kind::NoTranslations:
        emit lineFinished({ LineResult::Status::Failed, shownMaskedAnswer(body), texts.constFirst() });
        return;
    case Answer::Kind::Translations:
        break;
    }
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < answer.texts.size(); ++i) {
        const QString text = m_fields.html ? unescapeMarkupText(answer.texts[i]) : answer.texts[i];
        emit lineFinished({ LineResult::Status::Translated, text, texts[i] });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
}

void LibreTranslateEngine::waitToRetry(int seconds)
{
    m_waitedSeconds += seconds;
    m_secondsLeft = seconds;
    m_retryTimer.start(m_retrySecond); // before the text: a receiver may press STOP
    emit statusTextChanged(
        TextLookup::text(QStringLiteral("Rate limited, retrying in %1 s...")).arg(m_secondsLeft));
}

void LibreTranslateEngine::onRetryTick()
{
    if (--m_secondsLeft > 0) {
        emit statusTextChanged(
            TextLookup::text(QStringLiteral("Rate limited, retrying in %1 s...")).arg(m_secondsLeft));
        return;
    }
    m_retryTimer.stop();
    emit statusTextChanged(QString());
    post();
}

void LibreTranslateEngine::stop()
{
    m_stopRequested = true;
    if (!m_retryTimer.isActive())
        return; // a request on the wire is completed
    m_retryTimer.stop();
    emit statusTextChanged(QString());
    answerLater({ LineResult::Status::Cancelled, QString(), QString() });
}

void LibreTranslateEngine::release()
{
    startNewGeneration();
    m_deadlineTimer.stop();
    m_retryTimer.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_network.reset();
    m_fields.apiKey.fill(u'\0');
    m_fields.apiKey.clear();
    m_keyPattern = QRegularExpression();
    m_lines.clear();
}
