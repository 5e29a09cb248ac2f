// The Microsoft Azure Translator client: batches of lines in one POST each.
#include "engines/azure/azureengine.h"

#include "core/text.h"
#include "engines/answertext.h"
#include "i18n/textlookup.h"
#include "subtitles/passthrough.h"
#include "subtitles/tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// The service's codes for "too many requests" and "busy": worth a wait.
bool isRateLimitCode(int code)
{
    // onAnswer checks these codes in the error body of any answer with status 400 or above, so a
    // plain HTTP 400 whose body carries one of them is still waited out as a rate limit instead of
    // failing the run.
    return code == 429000 || code == 429001 || code == 429002 || code == 503000;
}

// What a header may carry of a region: Azure's region names are ASCII
// letters, digits and hyphens; anything else could end the header early.
bool isRegionName(QStringView region)
{
    // Each UTF-16 unit is tested against ASCII ranges only, so "westeurope" passes while "west
    // europe" or an accented letter fails. An empty view passes, because all_of over no elements
    // is true.
    return std::all_of(region.begin(), region.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

} // namespace

ServiceWording AzureEngine::serviceWording()
{
    // The invalid-address text is kept as a lookup key with a %1 placeholder; setUp looks it up
    // and fills in the endpoint as typed.
    return {
        .name = QStringLiteral("Microsoft Azure Translator"),
        .reachedName = QStringLiteral("Microsoft Azure Translator"),
        .invalidAddress = TextLookup::key(QStringLiteral("The Azure Translator address is not valid: %1")),
    };
}

AzureEngine::AzureEngine(QObject *parent)
    : NetworkEngine(serviceWording(), DefaultTransferTimeout, DefaultRequestDeadline, parent)
{ }

AzureEngine::~AzureEngine()
{
    release();
}

std::optional<SettingsProblem> AzureEngine::checkSettings(const EngineSettings &settings) const
{
    const QString endpoint = settings.value(EndpointSetting);
    // A blank endpoint is not checked here, because requestUrl and setUp put DefaultEndpoint in
    // its place.
    if (!isBlank(endpoint)) {
        if (std::optional<SettingsProblem> problem = addressProblem(endpoint, EndpointSetting))
            return problem;
    }
    // An empty region is for the missing-settings check to name.
    if (!isRegionName(settings.value(RegionSetting).trimmed())) {
        // The region is trimmed just as setUp trims it, so " westeurope " passes; fieldKey tells
        // the caller which field the message is about.
        SettingsProblem problem;
        problem.kind = SettingsProblem::Kind::MissingSetting;
        problem.message = TextLookup::text(QStringLiteral(
            "The API region may hold only the letters A to Z, digits and hyphens, such as \"westeurope\"."));
        problem.captionKey = QStringLiteral("WARNING");
        problem.fieldKey = RegionSetting;
        return problem;
    }
    return std::nullopt;
}

RunStyle AzureEngine::runStyle() const
{
    RunStyle style;
    // Blank lines are sent as well, so the answer keeps exactly one element per line, in the same
    // order.
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("Azure Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits AzureEngine::batchLimits() const
{
    // Per the header's constants: at most 100 lines or 10000 characters a batch, and 8 lines for
    // the first batch of a run.
    return { MaxBatchLines, MaxBatchCharacters, FirstBatchLines };
}

QUrl AzureEngine::requestUrl(const QString &endpoint, const QString &fromCode, const QString &toCode)
{
    // When serviceBaseAddress finds no service address, an empty QUrl comes back and setUp reports
    // invalidAddress. The codes are appended as given; StrictMode makes a parse error yield an
    // invalid URL rather than a repaired one.
    const std::optional<QString> base = serviceBaseAddress(isBlank(endpoint) ? DefaultEndpoint : endpoint);
    if (!base)
        return QUrl();
    return QUrl(*base + QStringLiteral("/translate?api-version=3.0&from=") + fromCode + QStringLiteral("&to=")
            + toCode,
        QUrl::StrictMode);
}

QString AzureEngine::escapeText(const QString &text)
{
    QString escaped = text;
    // Backslashes go first so the ones added for quotes are not doubled again: a"b becomes a\"b,
    // not a\\"b.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return escaped;
}

QByteArray AzureEngine::requestBody(const QStringList &lines)
{
    QJsonArray elements;
    for (const QString &line : lines)
        elements.append(QJsonObject { { QStringLiteral("Text"), line } });
    return QJsonDocument(elements).toJson(QJsonDocument::Compact);
}

AzureEngine::Answer AzureEngine::readAnswer(const QByteArray &answer, qsizetype lineCount)
{
    Answer result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    // A parse error, or an object such as {"error":...}, leaves kind at its NoTranslations
    // default.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return result;
    const QJsonArray elements = document.array();
    QStringList texts;
    texts.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        // A missing key, a non-array, or an empty translations array gives an undefined value at
        // some step. The text is then not a string, and the whole answer counts as NoTranslations
        // even when other elements were fine.
        const QJsonValue text = element.toObject()
                                    .value(QStringLiteral("translations"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("text"));
        if (!text.isString())
            return result;
        texts.append(text.toString());
    }
    // Example: 8 lines are sent and 7 elements come back; kind becomes CountMismatch, elements is
    // 7 and the texts are dropped.
    if (texts.size() != lineCount) {
        result.kind = Answer::Kind::CountMismatch;
        result.elements = texts.size();
        return result;
    }
    result.kind = Answer::Kind::Translations;
    result.texts = std::move(texts);
    return result;
}

int AzureEngine::errorCode(const QByteArray &answer)
{
    // Parse errors are ignored: a bad or non-object document yields an empty object, code is
    // undefined, and 0 comes back. JSON numbers arrive as doubles, so int() turns 429001.0 back
    // into 429001.
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    const QJsonValue code
        = document.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code"));
    return code.isDouble() ? int(code.toDouble()) : 0;
}

QString AzureEngine::shownAnswer(const QByteArray &answer)
{
    // No Azure-specific handling: this is the same cut the shared ServiceRequest helper makes.
    return ServiceRequest::shownAnswer(answer);
}

Result<void> AzureEngine::setUp(const EngineSettings &settings)
{
    // release runs first, so a repeated setUp closes the earlier network and zeroes the earlier
    // key. On an invalid address the method returns before any new key is read.
    release();
    const QString endpoint = settings.value(EndpointSetting);
    m_url = requestUrl(endpoint, settings.fromCode, settings.toCode);
    if (!m_url.isValid())
        return Failure(TextLookup::text(wording().invalidAddress).arg(endpoint));
    m_apiKey = ServiceRequest::headerValue(settings.value(KeySetting));
    m_region = ServiceRequest::headerValue(settings.value(RegionSetting).trimmed());
    // The sent-characters count starts again with each setUp.
    m_sentCharacters = 0;
    openNetwork(QString::fromUtf8(m_apiKey),
        serviceBaseAddress(isBlank(endpoint) ? DefaultEndpoint : endpoint).value_or(QString()));
    return Result<void>::success();
}

void AzureEngine::translate(const QString &from)
{
    // A single line goes as a batch of one, so both paths share post and onAnswer.
    translateBatch({ from });
}

void AzureEngine::translateBatch(const QStringList &lines)
{
    // Callers must have opened the network, have no request running, and pass at least one line.
    Q_ASSERT(isOpen() && !isRequestActive() && !lines.isEmpty());
    startBatch();
    // With tags kept, a line may still hold tags inside its text: the
    // service keeps markup in place only when told the batch is HTML, and
    // then reads & and < in plain text as markup, so those go as entities
    // and come back decoded. HTML is harmless for the batch's plain lines.
    m_markup = m_keepsTags
        && std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return hasTags(l); });
    // m_batch holds the lines as sent, entity-escaped in markup mode; the character count below
    // uses the lines as given.
    m_batch = lines;
    if (m_markup) {
        for (QString &line : m_batch)
            line = escapeMarkupText(line);
    }
    // Reset so each new batch starts whole, even when the previous one ended line by line.
    m_lineByLine = false;
    m_nextLine = 0;
    // Counted as the batch goes out: a request that fails has still been sent.
    for (const QString &line : lines)
        m_sentCharacters += escapeText(line).size();
    sendNext();
}

QStringList AzureEngine::linesInFlight() const
{
    // In line-by-line mode only the line at m_nextLine is in flight; after a failed batch of 3
    // lines, m_nextLine steps through 0, 1 and 2.
    return m_lineByLine ? QStringList { m_batch.at(m_nextLine) } : m_batch;
}

void AzureEngine::sendNext()
{
    startRequest();
    post();
}

void AzureEngine::post()
{
    const QStringList lines = linesInFlight();
    // The answer limit comes from the characters of the lines as sent, so a longer batch may take
    // a larger answer.
    qint64 characters = 0;
    for (const QString &line : lines)
        characters += line.size();

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("UTF-8"));
    request.setRawHeader(QByteArrayLiteral("Ocp-Apim-Subscription-Key"), m_apiKey);
    request.setRawHeader(QByteArrayLiteral("Ocp-Apim-Subscription-Region"), m_region);
    // textType is added to a copy, so m_url stays without it for later plain batches. requestUrl
    // always builds a query, so "&" joins it correctly.
    if (m_markup) {
        QUrl url = m_url;
        url.setQuery(url.query() + QStringLiteral("&textType=html"));
        request.setUrl(url);
    }
    send(request, requestBody(lines), ServiceRequest::answerLimitFor(characters));
}

QString AzureEngine::failedLine() const
{
    // After release m_batch is empty and no line is named. Otherwise the first line in flight is
    // named, which in line-by-line mode is the single line being tried.
    return m_batch.isEmpty() ? QString() : escapeText(linesInFlight().constFirst());
}

void AzureEngine::onAnswer(QNetworkReply &reply, int status)
{
    const QString statusText = this->statusText(reply);
    const QByteArray body = reply.readAll();
    // The service's own code can turn any 4xx or 5xx status into RateLimit; HTTP 400 with code
    // 429001 is one example.
    RetryWait::Trouble trouble = RetryWait::troubleOf(status);
    if (status >= 400 && isRateLimitCode(errorCode(body)))
        trouble = RetryWait::Trouble::RateLimit;
    // When waitOutTrouble handles the answer, nothing more is emitted for it here.
    if (waitOutTrouble(trouble, reply, statusText, statusText))
        return;
    // Server errors that were not waited out end as an error result carrying the status text.
    if (status >= 500) {
        emit lineFinished(errorResult(statusText));
        return;
    }
    if (status == 401 || status == 403) {
        QString text = status == 401
            ? TextLookup::text(QStringLiteral("Microsoft Azure Translator did not accept the API key (HTTP "
                                              "401). Check the API key, and the API region: it must be the "
                                              "region of your Translator resource."))
            : TextLookup::text(QStringLiteral("Microsoft Azure Translator refused the request (HTTP 403). "
                                              "Check the API region, and whether the free quota of your "
                                              "subscription is used up."));
        // The body is added only when it is non-empty and valid UTF-8, passed through keyMask's
        // shownAnswer; "\r" is the line break of these texts.
        if (!body.isEmpty() && ServiceRequest::isValidUtf8(body))
            text += QStringLiteral("\r\rAzure Response:\r") + keyMask().shownAnswer(body);
        emit lineFinished(errorResult(text));
        return;
    }
    // Checked before any parsing, so readAnswer only ever sees valid UTF-8.
    if (!ServiceRequest::isValidUtf8(body)) {
        emit lineFinished(errorResult(ServiceFailure::notUtf8(wording())));
        return;
    }

    const QStringList lines = linesInFlight();
    const Answer answer = readAnswer(body, lines.size());
    switch (answer.kind) {
    case Answer::Kind::CountMismatch:
        emit lineFinished(
            errorResult(ServiceFailure::countMismatch(wording(), answer.elements, lines.size())));
        return;
    case Answer::Kind::NoTranslations:
        // With more than one line, it is unclear which line failed, so the batch is sent again one
        // line at a time. A stop request seen here cancels instead of sending.
        if (lines.size() > 1) {
            // Which line is to blame? Ask again one line at a time.
            m_lineByLine = true;
            m_nextLine = 0;
            if (stopRequested()) {
                answerLater(cancelled());
                return;
            }
            sendNext();
            return;
        }
        // A single line without a translation becomes a line-level Failed result showing the
        // answer, not an errorResult.
        emit lineFinished(
            { LineResult::Status::Failed, keyMask().shownAnswer(body), escapeText(lines.constFirst()) });
        return;
    case Answer::Kind::Translations:
        break;
    }

    // Handlers of lineFinished may end or restart the run. The generation check stops emitting
    // results that belong to a run that is gone.
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < answer.texts.size(); ++i) {
        // Entities first: an escaped line break is a line break all the same.
        const QString text = oneLineAnswer(m_markup ? unescapeMarkupText(answer.texts[i]) : answer.texts[i]);
        emit lineFinished({ LineResult::Status::Translated, text, escapeText(lines[i]) });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
    // In batch mode one answer finishes the batch. In line-by-line mode the index advances: with 3
    // lines and m_nextLine at 2, it becomes 3, which is not below 3, so the batch ends.
    if (!m_lineByLine || ++m_nextLine >= m_batch.size())
        return;
    if (stopRequested()) {
        answerLater(cancelled());
        return;
    }
    sendNext();
}

void AzureEngine::release()
{
    closeNetwork();
    // The stored key bytes are overwritten with zeros before the array is emptied.
    m_apiKey.fill('\0');
    m_apiKey.clear();
    m_batch.clear();
    m_lineByLine = false;
}
