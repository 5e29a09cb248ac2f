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

// A blank value means the default. Otherwise the text must parse whole and lie within 0 to 2:
// "0.2" gives 0.2, while "2.5", "0,2" and "warm" give nothing. checkSettings refuses nothing, and
// setUp replaces it with the default.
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

// Works like temperatureOf for whole seconds from 1 to MaxDeadlineSeconds. "90" gives 90, while
// "0" and "1.5" give nothing, since toInt does not accept a fraction.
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

// Every problem here uses the MissingSetting kind and the WARNING caption. fieldKey carries which
// setting is at fault.
SettingsProblem settingProblem(const QString &message, const QString &fieldKey)
{
    SettingsProblem problem;
    problem.kind = SettingsProblem::Kind::MissingSetting;
    problem.message = message;
    problem.captionKey = TextLookup::key(QStringLiteral("WARNING"));
    problem.fieldKey = fieldKey;
    return problem;
}

} // namespace

ServiceWording LlmEngine::serviceWording()
{
    return {
        .name = TextLookup::key(QStringLiteral("The server")),
        .reachedName = TextLookup::key(QStringLiteral("the server")),
        .invalidAddress = TextLookup::key(QStringLiteral("The server address is not valid: %1")),
        .nobodyAnswers = TextLookup::key(QStringLiteral("no server answers at %1: start your local server "
                                                        "(for example `ollama serve`) or set the address")),
    };
}

// A model thinks for minutes before the first byte: only the deadline ends
// a quiet request, so there is no transfer timeout.
LlmEngine::LlmEngine(QObject *parent)
    : NetworkEngine(
        serviceWording(), std::chrono::milliseconds(0), std::chrono::seconds(DefaultDeadlineSeconds), parent)
{ }

LlmEngine::~LlmEngine()
{
    release();
}

std::optional<SettingsProblem> LlmEngine::checkSettings(const EngineSettings &settings) const
{
    // A blank address is not checked, because setUp then uses DefaultAddress. The checks run in
    // order, and the first problem found is returned.
    const QString address = settings.value(AddressSetting);
    if (!isBlank(address)) {
        if (std::optional<SettingsProblem> problem = addressProblem(address, AddressSetting))
            return problem;
    }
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
    // An empty value is allowed and means the default. "0", "-1", "two" and anything above
    // MaxRequestsAtOnce are refused.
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
    // An empty errorTextPrefix keeps the default style from turning a failure into a line's text.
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
    // Releasing first wipes the key and the context of an earlier setUp, so nothing of the earlier
    // settings carries over.
    release();
    const QString address = settings.value(AddressSetting);
    m_address = isBlank(address) ? DefaultAddress : address.trimmed();
    m_url = llmChatUrl(m_address);
    // An address that yields no valid chat URL fails setUp, and the message quotes the address as
    // it was typed.
    if (!m_url.isValid())
        return Failure(TextLookup::text(wording().invalidAddress).arg(address));
    m_model = settings.value(ModelSetting).trimmed();
    m_apiKey = ServiceRequest::headerValue(settings.value(KeySetting).trimmed());
    // Invalid values fall back to the defaults here; checkSettings is where they are refused.
    m_temperature = temperatureOf(settings.value(TemperatureSetting)).value_or(DefaultTemperature);
    setRequestDeadline(std::chrono::seconds(
        deadlineSecondsOf(settings.value(DeadlineSetting)).value_or(DefaultDeadlineSeconds)));
    m_fromLanguage = llmLanguageName(settings.fromCode);
    m_toLanguage = llmLanguageName(settings.toCode);
    m_systemMessage = llmSystemMessage(m_fromLanguage, m_toLanguage, settings.value(InstructionsSetting));
    // response_format is tried again after each setUp, even if a server refused it in an earlier
    // run.
    m_responseFormat = true;
    m_sentCharacters = 0;
    m_contextCharacters = 0;
    m_promptTokens = 0;
    m_completionTokens = 0;
    // Ids restart at 1 only here, so they keep counting up across every batch of one run.
    m_nextId = 1;
    openNetwork(QString::fromUtf8(m_apiKey), m_address);
    return Result<void>::success();
}

void LlmEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void LlmEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(isOpen() && !isRequestActive() && !lines.isEmpty());
    startBatch();
    m_batch = lines;
    // Lines set aside for after this batch serve only this batch, at most ContextLinesAfter of
    // them. They are cleared so the next batch cannot reuse them.
    m_batchAfter = m_linesAfter.mid(0, ContextLinesAfter);
    m_linesAfter.clear();
    // Preceding lines given explicitly take the place of the run's own history, for this batch
    // only.
    m_batchBefore = m_linesBefore ? *m_linesBefore : m_history;
    m_linesBefore.reset();
    m_translations = QStringList(lines.size(), QString());
    // Ids count on over the run, so the model never sees the same id mean
    // two lines, and they read as the lines' order.
    m_firstId = m_nextId;
    // With m_nextId at 1, a batch of 5 lines gets ids 1 to 5, and the next batch starts at 6.
    m_nextId += lines.size();
    // The whole batch starts as a single part. Context overflow and faulty answers may later split
    // it into halves, which are sent one after another.
    m_parts = { Part { 0, lines.size() } };
    m_triesOfLine = 0;
    sendPart();
}

void LlmEngine::sendPart()
{
    startRequest();
    // The loading-wait count and the clock restart for each part, so every part gets its own full
    // deadline to wait for a loading model.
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
        // With context translations off, only the source text of a context line is sent.
        if (!m_contextTranslations)
            line.translation.clear();
        request.before.append(line);
    }
    // The lines after the part come first from the rest of the batch, then from the lines after
    // it, up to ContextLinesAfter in all.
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
    // The counters grow on every send, so a retried or split line counts each time it is sent.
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
    send(request,
        llmRequestBody(m_model, m_temperature, m_systemMessage, llmUserMessage(lines), m_responseFormat,
            llmAnswerTokenLimit(lines.texts)),
        MaxAnswerBytes);
}

QString LlmEngine::failedLine() const
{
    // The first line of the part being asked for, or an empty text when no part is open.
    return m_parts.isEmpty() ? QString() : m_batch.value(m_parts.constFirst().first);
}

void LlmEngine::onAnswer(QNetworkReply &reply, int status)
{
    const QByteArray body = reply.readAll();
    if (!ServiceRequest::isValidUtf8(body)) {
        emit lineFinished(errorResult(ServiceFailure::notUtf8(wording())));
        return;
    }
    const QString serverMessage = llmServerMessage(body);
    const QString statusText = this->statusText(reply);
    // The server's own words say most; its whole answer when it gave none.
    const QString details = QStringLiteral("\r\r")
        + (serverMessage.isEmpty() ? keyMask().shownAnswer(body)
                                   : keyMask().shownAnswer(serverMessage.toUtf8()));

    // A loading model gets its own waits, measured against the part's deadline. This is checked
    // before the general retry handling further down, which also sees the status.
    if (status == 503 && llmLoadingModel(body)) {
        waitForModel(details);
        return;
    }
    if (llmContextExceeded(status, body)) {
        // Fewer lines make a shorter prompt and a shorter answer.
        const auto [first, end] = m_parts.constFirst();
        // A part of several lines is halved and the first half resent. Only a single line that
        // still overflows fails the batch.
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
    if (waitOutTrouble(RetryWait::troubleOf(status), reply, statusText, statusText + details))
        return;
    // response_format is dropped once only: m_responseFormat stays false, so a second such 400
    // falls through to the general status error. The same part is resent through post, without
    // starting a new request.
    if (status == 400 && m_responseFormat && llmRefusesResponseFormat(body)) {
        // Some local servers know no response_format; the rules ask for
        // JSON anyway and the answer is checked all the same.
        m_responseFormat = false;
        if (stopRequested())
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
    // A 404 is reported as the configured model being missing on this server.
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

    // A successful status with no readable chat message fails the batch and shows the raw answer.
    const std::optional<LlmChatAnswer> answer = readLlmChatAnswer(body);
    if (!answer) {
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("The server's answer holds no chat message."))
                + QStringLiteral("\r\r") + keyMask().shownAnswer(body)));
        return;
    }
    onChatAnswer(*answer);
}

void LlmEngine::onChatAnswer(const LlmChatAnswer &answer)
{
    // Token counts accumulate from setUp on. The signal fires only when the server reported some
    // tokens.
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
    // When the model stopped at the token limit, that reason replaces the reader's own, since the
    // limit explains the broken object.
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
    // The part leaves the queue before any line is emitted, so a batch handed over from inside an
    // emit finds a consistent queue.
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
        // Only the last ContextLinesBefore pairs are kept: a history of 2 plus a batch of 5, with
        // ContextLinesBefore at 3, leaves the batch's last 3 lines.
        if (m_history.size() > ContextLinesBefore)
            m_history.remove(0, m_history.size() - ContextLinesBefore);
    }
    const quint64 batchGeneration = generation();
    for (const LineResult &result : std::as_const(results)) {
        emit lineFinished(result);
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
    // Remaining parts are sent only after every line of this part has been reported.
    if (!m_parts.isEmpty())
        continueOrCancel();
}

void LlmEngine::splitPart()
{
    const auto [first, end] = m_parts.constFirst();
    // A part from 0 to 5 splits at 2 into [0, 2) and [2, 5). The first half goes next, and the try
    // count starts over.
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
    // A single-line part is asked again until it has failed TriesPerLine times. With TriesPerLine
    // at 3, the first two faulty answers are resent and the third fails the line, carrying the
    // model's answer and the reason.
    if (++m_triesOfLine < TriesPerLine) {
        continueOrCancel();
        return;
    }
    emit lineFinished({ LineResult::Status::Failed, keyMask().shownAnswer(content.toUtf8()), m_batch[first],
        keyMask().masked(reason) });
}

void LlmEngine::waitForModel(const QString &details)
{
    if (stopRequested()) {
        emit lineFinished(cancelled());
        return;
    }
    // A model takes from seconds to minutes to load: asked every few
    // seconds, for as long as the request's deadline allows.
    constexpr int LongestWait = 4;
    // The waits run 1, 2, 4, 4, ... seconds, since the shift stops growing after the third wait
    // and LongestWait caps it.
    const int seconds = std::min(1 << std::min(m_loadingWaits, 2), LongestWait);
    ++m_loadingWaits;
    const std::chrono::milliseconds deadline = requestDeadline();
    // Gives up as soon as the next wait would reach the deadline. With a 60 s deadline and 58 s
    // gone, a 4 s wait would end at 62 s, so the batch fails instead of waiting.
    if (m_partClock.elapsed() + (retryWait().second() * seconds).count() >= deadline.count()) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("The server was still loading its model after %1 seconds."))
                .arg(double(deadline.count()) / 1000.0)
            + details));
        return;
    }
    retryWait().start(seconds,
        TextLookup::text(QStringLiteral("The server is loading its model; trying again in %1 s...")));
}

void LlmEngine::continueOrCancel()
{
    // A stop requested since the last send ends the batch with a cancelled result through
    // answerLater, instead of sending the next part.
    if (stopRequested()) {
        answerLater(cancelled());
        return;
    }
    sendPart();
}

void LlmEngine::release()
{
    closeNetwork();
    // The key's bytes are overwritten with zeros before the buffer is cleared.
    m_apiKey.fill('\0');
    m_apiKey.clear();
    m_batch.clear();
    m_parts.clear();
    // History and context are cleared too, so the next setUp starts without this run's lines.
    m_history.clear();
    m_linesAfter.clear();
    m_linesBefore.reset();
    m_batchBefore.clear();
}

void LlmEngine::setPrecedingLines(const QStringList &lines)
{
    // Preceding lines are given as source text only, and context translations are switched off.
    // Every line is handed to setLinesBefore with an empty translation.
    setContextTranslations(false);
    QList<LlmContextLine> before;
    before.reserve(lines.size());
    for (const QString &line : lines)
        before.append({ line, QString() });
    setLinesBefore(before);
}
