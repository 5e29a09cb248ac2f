// The engine for OpenAI-compatible chat servers.
#include "engines/llm/llmengine.h"

#include "core/text.h"
#include "engines/llm/llmanswer.h"
#include "engines/llm/llmlanguages.h"
#include "i18n/textlookup.h"

#include <QDateTime>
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
// percent-encoded, or with JSON's escapes, one character at a time, so a
// partly encoded key is caught too.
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

std::optional<double> temperatureOf(const QString &text)
{
    if (isBlank(text))
        return LlmEngine::DefaultTemperature;
    bool ok = false;
    // settings.ini and the command line write a dot, whatever the locale.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || value < 0 || value > 2)
        return std::nullopt;
    return value;
}

std::optional<int> deadlineSecondsOf(const QString &text)
{
    if (isBlank(text))
        return LlmEngine::DefaultDeadlineSeconds;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > LlmEngine::MaxDeadlineSeconds)
        return std::nullopt;
    return value;
}

SettingsProblem settingProblem(const QString &message, const QString &fieldKey)
{
    SettingsProblem problem;
    problem.kind = SettingsProblem::Kind::MissingSetting;
    problem.message = message;
    problem.captionKey = TextLookup::key(QStringLiteral("WARNING"));
    problem.fieldKey = fieldKey;
    return problem;
}

LineResult cancelled()
{
    return { LineResult::Status::Cancelled, QString(), QString() };
}

} // namespace

LlmEngine::LlmEngine(QObject *parent)
    : TranslationEngine(parent)
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_deadlinePassed = true;
        m_reply->abort();
    });
    connect(&m_retryTimer, &QTimer::timeout, this, &LlmEngine::onRetryTick);
}

LlmEngine::~LlmEngine()
{
    release();
}

std::optional<SettingsProblem> LlmEngine::checkSettings(const EngineSettings &settings) const
{
    const QString address = settings.value(AddressSetting);
    if (!llmChatUrl(isBlank(address) ? DefaultAddress : address).isValid())
        return settingProblem(
            TextLookup::text(QStringLiteral("The server address is not valid: %1")).arg(address),
            AddressSetting);
    if (!temperatureOf(settings.value(TemperatureSetting)))
        return settingProblem(
            TextLookup::text(QStringLiteral("The temperature must be a number from 0 to 2, such as 0.2.")),
            TemperatureSetting);
    if (!deadlineSecondsOf(settings.value(DeadlineSetting)))
        return settingProblem(
            TextLookup::text(
                QStringLiteral("The request deadline must be a whole number of seconds from 1 to %1."))
                .arg(MaxDeadlineSeconds),
            DeadlineSetting);
    bool ok = false;
    const QString atOnce = settings.value(RequestsAtOnceSetting).trimmed();
    const int requests = atOnce.toInt(&ok);
    if (!atOnce.isEmpty() && (!ok || requests < 1 || requests > MaxRequestsAtOnce))
        return settingProblem(
            TextLookup::text(QStringLiteral("Requests at once must be a whole number from 1 to %1."))
                .arg(MaxRequestsAtOnce),
            RequestsAtOnceSetting);
    return std::nullopt;
}

RunStyle LlmEngine::runStyle() const
{
    RunStyle style;
    style.initializingFirstLine = false;
    style.responseHeading = QStringLiteral("Model's answer:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits LlmEngine::batchLimits() const
{
    return { MaxBatchLines, MaxBatchCharacters, FirstBatchLines };
}

QString LlmEngine::shownAnswer(const QByteArray &answer)
{
    if (answer.size() <= ShownAnswerBytes)
        return QString::fromUtf8(answer);
    qsizetype cut = ShownAnswerBytes;
    // Back to the start of a character, so nothing shows half of one.
    while (cut > 0 && (uchar(answer[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(answer.first(cut)) + u'\n'
        + TextLookup::text(QStringLiteral("[answer cut after %1 of %2 bytes]")).arg(cut).arg(answer.size());
}

Result<void> LlmEngine::setUp(const EngineSettings &settings)
{
    release();
    const QString address = settings.value(AddressSetting);
    m_address = isBlank(address) ? DefaultAddress : address.trimmed();
    m_url = llmChatUrl(m_address);
    if (!m_url.isValid())
        return Failure(TextLookup::text(QStringLiteral("The server address is not valid: %1")).arg(address));
    m_model = settings.value(ModelSetting).trimmed();
    // Header values cannot carry line breaks; everything else goes as typed.
    m_apiKey = settings.value(KeySetting).trimmed().toUtf8();
    m_apiKey.replace('\r', QByteArray()).replace('\n', QByteArray());
    m_keyPattern = m_apiKey.isEmpty() ? QRegularExpression() : keyPattern(QString::fromUtf8(m_apiKey));
    m_temperature = temperatureOf(settings.value(TemperatureSetting)).value_or(DefaultTemperature);
    m_deadline = std::chrono::seconds(
        deadlineSecondsOf(settings.value(DeadlineSetting)).value_or(DefaultDeadlineSeconds));
    m_fromLanguage = llmLanguageName(settings.fromCode);
    m_toLanguage = llmLanguageName(settings.toCode);
    m_systemMessage = llmSystemMessage(m_fromLanguage, m_toLanguage, settings.value(InstructionsSetting));
    m_responseFormat = true;
    m_sentCharacters = 0;
    m_contextCharacters = 0;
    m_promptTokens = 0;
    m_completionTokens = 0;
    m_nextId = 1;
    m_network = std::make_unique<QNetworkAccessManager>();
    // A redirect would carry the key to whatever host it names.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return Result<void>::success();
}

void LlmEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void LlmEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(m_network && !m_reply && !lines.isEmpty());
    startNewGeneration();
    m_batch = lines;
    m_batchAfter = m_linesAfter.mid(0, ContextLinesAfter);
    m_linesAfter.clear();
    m_batchBefore = m_linesBefore ? *m_linesBefore : m_history;
    m_linesBefore.reset();
    m_translations = QStringList(lines.size(), QString());
    // Ids count on over the run, so the model never sees the same id mean
    // two lines, and they read as the lines' order.
    m_firstId = m_nextId;
    m_nextId += lines.size();
    m_parts = { Part { 0, lines.size() } };
    m_triesOfLine = 0;
    m_stopRequested = false;
    sendPart();
}

void LlmEngine::sendPart()
{
    m_retries = 0;
    m_waitedSeconds = 0;
    m_serverErrorRetried = false;
    post();
}

LlmRequestLines LlmEngine::requestLines() const
{
    const auto [first, end] = m_parts.constFirst();
    LlmRequestLines request;
    request.fromLanguage = m_fromLanguage;
    request.toLanguage = m_toLanguage;
    // Lines of the batch before the part are answered, since parts go in order.
    for (qsizetype i = first - ContextLinesBefore; i < first; ++i) {
        LlmContextLine line;
        if (i >= 0) {
            line = { m_batch[i], m_translations[i] };
        } else {
            const qsizetype fromBefore = m_batchBefore.size() + i;
            if (fromBefore < 0)
                continue;
            line = m_batchBefore[fromBefore];
        }
        if (!m_contextTranslations)
            line.translation.clear();
        request.before.append(line);
    }
    for (qsizetype i = end; i < m_batch.size() && request.after.size() < ContextLinesAfter; ++i)
        request.after.append(m_batch[i]);
    for (qsizetype i = 0; i < m_batchAfter.size() && request.after.size() < ContextLinesAfter; ++i)
        request.after.append(m_batchAfter[i]);
    for (qsizetype i = first; i < end; ++i) {
        request.ids.append(QString::number(m_firstId + i));
        request.texts.append(m_batch[i]);
    }
    return request;
}

void LlmEngine::post()
{
    const LlmRequestLines lines = requestLines();
    for (const QString &text : lines.texts)
        m_sentCharacters += text.size();
    for (const LlmContextLine &line : lines.before)
        m_contextCharacters += line.source.size() + line.translation.size();
    for (const QString &text : lines.after)
        m_contextCharacters += text.size();
    m_answerTooLarge = false;
    m_deadlinePassed = false;

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Local servers take no key; a hosted service is told it only when set.
    if (!m_apiKey.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_apiKey);
    // A model thinks for minutes before the first byte: only the deadline
    // ends a quiet request.
    request.setTransferTimeout(0);
#if QT_CONFIG(ssl)
    // SSL 3.0 and TLS 1.0/1.1 are broken; never offer them.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
#endif
    m_reply = m_network->post(request,
        llmRequestBody(m_model, m_temperature, m_systemMessage, llmUserMessage(lines), m_responseFormat));
    connect(m_reply, &QNetworkReply::downloadProgress, this, &LlmEngine::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &LlmEngine::onReplyFinished);
    m_deadlineTimer.start(m_deadline);
}

void LlmEngine::onDownloadProgress(qint64 received, qint64 total)
{
    // Stop as soon as the answer is known to be too large, before it is all
    // in memory.
    if (!m_reply || m_answerTooLarge || (received <= MaxAnswerBytes && total <= MaxAnswerBytes))
        return;
    m_answerTooLarge = true;
    m_reply->abort();
}

QString LlmEngine::masked(QString text) const
{
    // Nothing says a server must not write the key back in an error.
    if (!m_keyPattern.pattern().isEmpty())
        text.replace(m_keyPattern, QStringLiteral("********"));
    return text;
}

QString LlmEngine::shownMaskedAnswer(const QByteArray &answer) const
{
    // Masked before the cut, so no key shows in part at its end.
    return shownAnswer(masked(QString::fromUtf8(answer)).toUtf8());
}

LineResult LlmEngine::errorResult(const QString &text) const
{
    LineResult result;
    result.status = LineResult::Status::Error;
    // Reason phrases, addresses and answers in it come from the server.
    result.text = masked(text);
    result.sentText = m_parts.isEmpty() ? QString() : m_batch.value(m_parts.constFirst().first);
    return result;
}

void LlmEngine::onReplyFinished()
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
    const QNetworkReply::NetworkError error = reply->error();

    if (m_answerTooLarge) {
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("The server sent an answer larger than %1 bytes. It was not read."))
                                          .arg(MaxAnswerBytes)));
        return;
    }
    if (m_deadlinePassed) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server did not finish its answer within %1 seconds."))
                .arg(double(m_deadline.count()) / 1000.0)));
        return;
    }
    if (status == 0) {
        // No HTTP answer at all: refused, unreachable, TLS, dropped.
        if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError) {
            emit lineFinished(errorResult(TextLookup::text(
                QStringLiteral("no server answers at %1: start your local server (for example "
                               "`ollama serve`) or set the address"))
                                              .arg(m_address)));
            return;
        }
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral("Cannot reach the server at %1: %2"))
                                          .arg(m_address, reply->errorString())));
        return;
    }
    if (status >= 300 && status < 400) {
        emit lineFinished(
            errorResult(TextLookup::text(
                QStringLiteral("The server redirected the request (HTTP %1) to \"%2\". Redirects "
                               "are not followed: check the server's address."))
                            .arg(status)
                            .arg(QString::fromUtf8(
                                reply->rawHeader(QByteArrayLiteral("Location")).left(ShownAnswerBytes)))));
        return;
    }
    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        // The status line came, then the transfer broke: a truncated body or a
        // reset connection would otherwise look like an empty answer.
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server's answer broke off: %1")).arg(reply->errorString())));
        return;
    }
    const QByteArray body = reply->readAll();
    if (!isValidUtf8(body)) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server sent an answer that is not valid UTF-8."))));
        return;
    }
    const QString serverMessage = llmServerMessage(body);
    QString statusText
        = TextLookup::text(QStringLiteral("The server answered with HTTP status %1")).arg(status)
        + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
    // The server's own words say most; its whole answer when it gave none.
    const QString details = QStringLiteral("\r\r")
        + (serverMessage.isEmpty() ? shownMaskedAnswer(body) : shownMaskedAnswer(serverMessage.toUtf8()));

    if (status == 429 || status == 503) {
        const qint64 askedWait = retryAfterSeconds(reply->rawHeader(QByteArrayLiteral("Retry-After")));
        const qint64 wait = std::max<qint64>(askedWait < 0 ? qint64(1) << m_retries : askedWait, 1);
        if (m_stopRequested) {
            // STOP came while the request was on the wire: no wait begins.
            emit lineFinished(cancelled());
            return;
        }
        // Any number of seconds may come: the sum is not formed.
        const bool withinBudget = wait <= RetryBudgetSeconds - m_waitedSeconds;
        if (m_retries < MaxRetries && withinBudget) {
            waitToRetry(int(wait));
            return;
        }
        if (askedWait >= 0 && !withinBudget) {
            // Ending now says more than a bare status, and spares a wait
            // that would only end in the same place.
            const qint64 minutes = wait / 60 + (wait % 60 != 0 ? 1 : 0);
            emit lineFinished(errorResult(statusText + QStringLiteral(": ")
                + (minutes == 1 ? TextLookup::text(QStringLiteral("the service asked to wait 1 minute"))
                                : TextLookup::text(QStringLiteral("the service asked to wait %1 minutes"))
                                      .arg(minutes))));
            return;
        }
        emit lineFinished(errorResult(statusText + details));
        return;
    }
    if (status >= 500) {
        // A local server that stumbled (out of memory, a model reloading)
        // often serves the same request a moment later.
        if (!m_serverErrorRetried) {
            m_serverErrorRetried = true;
            if (m_stopRequested)
                emit lineFinished(cancelled());
            else
                post();
            return;
        }
        emit lineFinished(errorResult(statusText + details));
        return;
    }
    if (status == 400 && m_responseFormat) {
        // Some local servers know no response_format; the rules ask for
        // JSON anyway and the answer is checked all the same.
        m_responseFormat = false;
        if (m_stopRequested)
            emit lineFinished(cancelled());
        else
            post();
        return;
    }
    if (status == 401 || status == 403) {
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral("the server refused the API key"))
            + QStringLiteral(" (HTTP %1)").arg(status) + details));
        return;
    }
    if (status == 404) {
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("the server has no model %1")).arg(m_model)
                + QStringLiteral(" (HTTP 404)") + details));
        return;
    }
    if (status >= 400) {
        emit lineFinished(errorResult(statusText + details));
        return;
    }

    const std::optional<LlmChatAnswer> answer = readLlmChatAnswer(body);
    if (!answer) {
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("The server's answer holds no chat message."))
                + QStringLiteral("\r\r") + shownMaskedAnswer(body)));
        return;
    }
    onAnswer(*answer);
}

void LlmEngine::onAnswer(const LlmChatAnswer &answer)
{
    if (answer.promptTokens > 0 || answer.completionTokens > 0) {
        m_promptTokens += answer.promptTokens;
        m_completionTokens += answer.completionTokens;
        emit tokensChanged(m_promptTokens, m_completionTokens);
    }
    // A cut answer may still parse when the cut fell between members.
    if (answer.finishReason == u"length") {
        retryFaultyPart(answer.content);
        return;
    }
    const auto [first, end] = m_parts.constFirst();
    QStringList ids;
    for (qsizetype i = first; i < end; ++i)
        ids.append(QString::number(m_firstId + i));
    const Result<LlmTranslations> read = readLlmAnswer(answer.content, ids);
    if (!read) {
        retryFaultyPart(answer.content);
        return;
    }
    QStringList translations;
    for (const QString &id : std::as_const(ids))
        translations.append(read->value(id));
    acceptPart(translations);
}

void LlmEngine::acceptPart(const QStringList &translations)
{
    const auto [first, end] = m_parts.takeFirst();
    m_triesOfLine = 0;
    QList<LineResult> results;
    for (qsizetype i = first; i < end; ++i) {
        m_translations[i] = translations[i - first];
        results.append({ LineResult::Status::Translated, m_translations[i], m_batch[i] });
    }
    if (m_parts.isEmpty()) {
        // Kept before the answers go: the run hands over the next batch
        // from inside the last of them.
        for (qsizetype i = 0; i < m_batch.size(); ++i)
            m_history.append({ m_batch[i], m_translations[i] });
        if (m_history.size() > ContextLinesBefore)
            m_history.remove(0, m_history.size() - ContextLinesBefore);
    }
    const quint64 batchGeneration = generation();
    for (const LineResult &result : std::as_const(results)) {
        emit lineFinished(result);
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
    if (!m_parts.isEmpty())
        continueOrCancel();
}

void LlmEngine::retryFaultyPart(const QString &content)
{
    const auto [first, end] = m_parts.constFirst();
    if (end - first > 1) {
        // Nothing of a faulty answer is kept: a merge shows as one long line
        // beside a missing id, so any line of it may be wrong. Halves narrow
        // it down to the line the model cannot answer alone.
        const qsizetype middle = first + (end - first) / 2;
        m_parts.replace(0, Part { first, middle });
        m_parts.insert(1, Part { middle, end });
        m_triesOfLine = 0;
        continueOrCancel();
        return;
    }
    if (++m_triesOfLine < TriesPerLine) {
        continueOrCancel();
        return;
    }
    emit lineFinished({ LineResult::Status::Failed, shownMaskedAnswer(content.toUtf8()), m_batch[first] });
}

void LlmEngine::continueOrCancel()
{
    if (m_stopRequested) {
        answerLater(cancelled());
        return;
    }
    sendPart();
}

void LlmEngine::waitToRetry(int seconds)
{
    m_waitedSeconds += seconds;
    m_secondsLeft = seconds;
    m_retryTimer.start(m_retrySecond); // before the text: a receiver may press STOP
    emit statusTextChanged(
        TextLookup::text(QStringLiteral("Rate limited, retrying in %1 s...")).arg(m_secondsLeft));
}

void LlmEngine::onRetryTick()
{
    if (--m_secondsLeft > 0) {
        emit statusTextChanged(
            TextLookup::text(QStringLiteral("Rate limited, retrying in %1 s...")).arg(m_secondsLeft));
        return;
    }
    m_retryTimer.stop();
    emit statusTextChanged(QString());
    ++m_retries;
    post();
}

void LlmEngine::stop()
{
    m_stopRequested = true;
    if (!m_retryTimer.isActive())
        return; // a request on the wire is completed
    m_retryTimer.stop();
    emit statusTextChanged(QString());
    answerLater(cancelled());
}

void LlmEngine::release()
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
    m_apiKey.fill('\0');
    m_apiKey.clear();
    m_keyPattern = QRegularExpression();
    m_batch.clear();
    m_parts.clear();
    m_history.clear();
    m_linesAfter.clear();
    m_linesBefore.reset();
    m_batchBefore.clear();
}

void LlmEngine::setPrecedingLines(const QStringList &lines)
{
    setContextTranslations(false);
    QList<LlmContextLine> before;
    before.reserve(lines.size());
    for (const QString &line : lines)
        before.append({ line, QString() });
    setLinesBefore(before);
}
