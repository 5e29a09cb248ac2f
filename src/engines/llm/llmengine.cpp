// The engine for OpenAI-compatible chat servers.
#include "engines/llm/llmengine.h"

#include "core/text.h"
#include "engines/answertext.h"
#include "engines/llm/llmanswer.h"
#include "engines/llm/llmlanguages.h"
#include "i18n/textlookup.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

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
    connect(&m_request, &ServiceReply::finished, this, &LlmEngine::onReplyFinished);
    connect(&m_wait, &RetryWait::statusTextChanged, this, &LlmEngine::statusTextChanged);
    connect(&m_wait, &RetryWait::due, this, &LlmEngine::post);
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
    return ServiceRequest::shownAnswer(answer);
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
    m_apiKey = ServiceRequest::headerValue(settings.value(KeySetting).trimmed());
    m_keyMask.setKey(QString::fromUtf8(m_apiKey));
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
    m_network = ServiceRequest::newNetwork();
    return Result<void>::success();
}

void LlmEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void LlmEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(m_network && !m_request.isActive() && !lines.isEmpty());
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
    m_wait.reset();
    m_loadingWaits = 0;
    m_partClock.start();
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

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Local servers take no key; a hosted service is told it only when set.
    if (!m_apiKey.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_apiKey);
    // A model thinks for minutes before the first byte: only the deadline
    // ends a quiet request.
    request.setTransferTimeout(0);
    ServiceRequest::requireModernTls(request);
    ServiceRequest::limitUnpacking(request, MaxAnswerBytes);
    m_request.watch(
        m_network->post(request,
            llmRequestBody(m_model, m_temperature, m_systemMessage, llmUserMessage(lines), m_responseFormat,
                llmAnswerTokenLimit(lines.texts))),
        MaxAnswerBytes, m_deadline);
}

LineResult LlmEngine::errorResult(const QString &text) const
{
    LineResult result;
    result.status = LineResult::Status::Error;
    // Reason phrases, addresses and answers in it come from the server.
    result.text = m_keyMask.masked(text);
    result.sentText = m_parts.isEmpty() ? QString() : m_batch.value(m_parts.constFirst().first);
    return result;
}

void LlmEngine::onReplyFinished(QNetworkReply *reply)
{
    const int status = ServiceRequest::httpStatus(*reply);
    const QNetworkReply::NetworkError error = reply->error();

    switch (m_request.failureOf(*reply)) {
    case ServiceReply::Failure::AnswerTooLarge:
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("The server sent an answer larger than %1 bytes. It was not read."))
                                          .arg(MaxAnswerBytes)));
        return;
    case ServiceReply::Failure::NotUnpacked:
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral(
            "The server sent a compressed answer that does not unpack within %1 bytes. It was not read."))
                                          .arg(MaxAnswerBytes)));
        return;
    case ServiceReply::Failure::DeadlinePassed:
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server did not finish its answer within %1 seconds."))
                .arg(double(m_deadline.count()) / 1000.0)));
        return;
    case ServiceReply::Failure::TimedOut: // no transfer timeout here: only a dropped connection
    case ServiceReply::Failure::NoAnswer:
        if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError) {
            emit lineFinished(errorResult(TextLookup::text(
                QStringLiteral("no server answers at %1: start your local server (for example "
                               "`ollama serve`) or set the address"))
                                              .arg(m_address)));
            return;
        }
        if (error == QNetworkReply::RemoteHostClosedError && sendAgainAfterCut())
            return;
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral("Cannot reach the server at %1: %2"))
                                          .arg(m_address, reply->errorString())));
        return;
    case ServiceReply::Failure::Redirected:
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("The server redirected the request (HTTP %1) to \"%2\". Redirects "
                           "are not followed: check the server's address."))
                                          .arg(status)
                                          .arg(ServiceRequest::redirectTarget(*reply))));
        return;
    case ServiceReply::Failure::BrokeOff:
        if (sendAgainAfterCut())
            return;
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server's answer broke off: %1")).arg(reply->errorString())));
        return;
    case ServiceReply::Failure::None:
        break;
    }

    const QByteArray body = reply->readAll();
    if (!ServiceRequest::isValidUtf8(body)) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server sent an answer that is not valid UTF-8."))));
        return;
    }
    const QString serverMessage = llmServerMessage(body);
    QString statusText
        = TextLookup::text(QStringLiteral("The server answered with HTTP status %1")).arg(status)
        + ServiceRequest::reasonSuffix(*reply);
    // The server's own words say most; its whole answer when it gave none.
    const QString details = QStringLiteral("\r\r")
        + (serverMessage.isEmpty() ? m_keyMask.shownAnswer(body)
                                   : m_keyMask.shownAnswer(serverMessage.toUtf8()));

    if (status == 503 && llmLoadingModel(body)) {
        waitForModel(details);
        return;
    }
    if (llmContextExceeded(status, body)) {
        // Fewer lines make a shorter prompt and a shorter answer.
        const auto [first, end] = m_parts.constFirst();
        if (end - first > 1) {
            splitPart();
            continueOrCancel();
            return;
        }
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The model's context is too small even for one line."))
            + QStringLiteral("\r\r") + statusText + details));
        return;
    }
    if (const RetryWait::Trouble trouble = RetryWait::troubleOf(status); trouble != RetryWait::Trouble::None) {
        if (m_stopRequested) {
            // STOP came while the request was on the wire: no wait begins.
            emit lineFinished(cancelled());
            return;
        }
        if (const std::optional<QString> failure = m_wait.waitOut(
                trouble, reply->rawHeader(QByteArrayLiteral("Retry-After")), statusText, statusText + details))
            emit lineFinished(errorResult(*failure));
        return;
    }
    if (status == 400 && m_responseFormat && llmRefusesResponseFormat(body)) {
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
                + QStringLiteral("\r\r") + m_keyMask.shownAnswer(body)));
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
    const auto [first, end] = m_parts.constFirst();
    QStringList ids;
    for (qsizetype i = first; i < end; ++i)
        ids.append(QString::number(m_firstId + i));
    // An answer cut at the token limit is used when its object came whole
    // all the same, mapping every id.
    const Result<LlmTranslations> read = readLlmAnswer(answer.content, ids);
    if (!read) {
        retryFaultyPart(answer.content,
            answer.finishReason == u"length"
                ? TextLookup::text(QStringLiteral("The answer was cut off at the token limit."))
                : read.error());
        return;
    }
    QStringList translations;
    for (qsizetype i = first; i < end; ++i) {
        const QString &id = ids[i - first];
        const QString text = read->value(id);
        // A line merged into the one before it shows as an empty one here.
        if (const std::optional<QString> fault = answerFault(text, m_batch[i])) {
            retryFaultyPart(answer.content, TextLookup::text(QStringLiteral("Id %1: %2")).arg(id, *fault));
            return;
        }
        translations.append(text);
    }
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

void LlmEngine::splitPart()
{
    const auto [first, end] = m_parts.constFirst();
    const qsizetype middle = first + (end - first) / 2;
    m_parts.replace(0, Part { first, middle });
    m_parts.insert(1, Part { middle, end });
    m_triesOfLine = 0;
}

void LlmEngine::retryFaultyPart(const QString &content, const QString &reason)
{
    const auto [first, end] = m_parts.constFirst();
    if (end - first > 1) {
        // Nothing of a faulty answer is kept: a merge shows as one long line
        // beside a missing id, so any line of it may be wrong. Halves narrow
        // it down to the line the model cannot answer alone.
        splitPart();
        continueOrCancel();
        return;
    }
    if (++m_triesOfLine < TriesPerLine) {
        continueOrCancel();
        return;
    }
    emit lineFinished({ LineResult::Status::Failed, m_keyMask.shownAnswer(content.toUtf8()), m_batch[first],
        m_keyMask.masked(reason) });
}

bool LlmEngine::sendAgainAfterCut()
{
    if (!m_wait.retriesCutConnection())
        return false;
    if (m_stopRequested)
        emit lineFinished(cancelled());
    else
        post();
    return true;
}

void LlmEngine::waitForModel(const QString &details)
{
    if (m_stopRequested) {
        emit lineFinished(cancelled());
        return;
    }
    // A model takes from seconds to minutes to load: asked every few
    // seconds, for as long as the request's deadline allows.
    constexpr int LongestWait = 4;
    const int seconds = std::min(1 << std::min(m_loadingWaits, 2), LongestWait);
    ++m_loadingWaits;
    if (m_partClock.elapsed() + (m_wait.second() * seconds).count() >= m_deadline.count()) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server was still loading its model after %1 seconds."))
                .arg(double(m_deadline.count()) / 1000.0)
            + details));
        return;
    }
    m_wait.start(seconds, TextLookup::text(QStringLiteral("The server is loading its model; trying again in %1 s...")));
}

void LlmEngine::continueOrCancel()
{
    if (m_stopRequested) {
        answerLater(cancelled());
        return;
    }
    sendPart();
}

void LlmEngine::stop()
{
    m_stopRequested = true;
    // A stop is a stop: the request on the wire is given up at once,
    // whatever the server does, and so is a wait to send again.
    if (m_wait.isWaiting()) {
        m_wait.cancel();
        emit statusTextChanged(QString());
    } else if (!m_request.isActive()) {
        return;
    }
    m_request.drop();
    answerLater(cancelled());
}

void LlmEngine::release()
{
    startNewGeneration();
    m_wait.cancel();
    m_request.drop();
    m_network.reset();
    m_apiKey.fill('\0');
    m_apiKey.clear();
    m_keyMask.clear();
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
