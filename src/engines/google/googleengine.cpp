// The Google Cloud Translation (Basic, v2) client: batches of lines in one
// JSON POST each, cut so no request breaks the service's limits.
#include "engines/google/googleengine.h"

#include "core/text.h"
#include "engines/answertext.h"
#include "i18n/textlookup.h"
#include "subtitles/tags.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

ServiceWording GoogleEngine::serviceWording()
{
    return {
        .name = QStringLiteral("Google Cloud Translation"),
        .reachedName = QStringLiteral("Google Cloud Translation"),
        .invalidAddress
        = TextLookup::key(QStringLiteral("The Google Cloud Translation address is not valid: %1")),
    };
}

namespace {

// The characters one text takes inside the body's array, quotes included.
qsizetype encodedCharacters(const QString &text)
{
    return GoogleEngine::bodyCharacters(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact))
        - 2;
}

// The service says which quota a 403 is about only in its message.
bool mentions(const QString &message, QStringView words)
{
    return message.contains(words, Qt::CaseInsensitive);
}

} // namespace

GoogleEngine::GoogleEngine(QObject *parent)
    : NetworkEngine(serviceWording(), DefaultTransferTimeout, DefaultRequestDeadline, parent)
{ }

GoogleEngine::~GoogleEngine()
{
    release();
}

QString GoogleEngine::baseAddress(const QString &endpoint)
{
    return trimmedServiceAddress(isBlank(endpoint) ? DefaultEndpoint : endpoint);
}

QUrl GoogleEngine::keyedUrl(const QString &base, const QString &path, const QString &key,
    const QList<std::pair<QString, QString>> &query)
{
    QUrl url(base + path, QUrl::StrictMode);
    // Every value fully encoded, so a key's + or & stays part of the key.
    QStringList items;
    for (const auto &[name, value] : query)
        items.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    items.append(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}

QString GoogleEngine::languageCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(DetectCode, Qt::CaseInsensitive) == 0)
        return QString();
    return trimmed;
}

std::optional<SettingsProblem> GoogleEngine::checkSettings(const EngineSettings &settings) const
{
    const QString endpoint = settings.value(EndpointSetting);
    if (!isBlank(endpoint)) {
        if (std::optional<SettingsProblem> problem = addressProblem(endpoint, EndpointSetting))
            return problem;
    }
    if (languageCode(settings.toCode).isEmpty()) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(QStringLiteral(
                "Google Cloud Translation needs a language to translate into: choose one under To.")),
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

RunStyle GoogleEngine::runStyle() const
{
    RunStyle style;
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("Google Cloud Translation Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits GoogleEngine::batchLimits() const
{
    return { MaxBatchLines, MaxBatchCharacters, FirstBatchLines };
}

QByteArray GoogleEngine::requestBody(const QStringList &texts, const RequestFields &fields)
{
    QJsonObject body;
    body.insert(QStringLiteral("q"), QJsonArray::fromStringList(texts));
    body.insert(QStringLiteral("target"), fields.target);
    if (!fields.source.isEmpty())
        body.insert(QStringLiteral("source"), fields.source);
    body.insert(QStringLiteral("format"), fields.html ? QStringLiteral("html") : QStringLiteral("text"));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

qsizetype GoogleEngine::bodyCharacters(const QByteArray &body)
{
    // UTF-16 units: a character outside the basic plane counts twice, so
    // the count never falls short of the service's.
    return QString::fromUtf8(body).size();
}

GoogleEngine::Split GoogleEngine::splitIntoRequests(const QStringList &texts, const RequestFields &fields)
{
    Split split;
    // The body around the texts, with "[]" standing for the array.
    const qsizetype frame = bodyCharacters(requestBody({}, fields));
    qsizetype count = 0;
    qsizetype characters = frame;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const qsizetype size = encodedCharacters(texts[i]);
        if (frame + size > MaxRequestCharacters) {
            if (count > 0)
                split.sizes.append(count);
            split.tooLarge = i;
            return split;
        }
        const qsizetype withText = characters + size + (count > 0 ? 1 : 0);
        if (count == MaxRequestTexts || withText > MaxRequestCharacters) {
            split.sizes.append(count);
            count = 0;
            characters = frame;
        }
        characters += size + (count > 0 ? 1 : 0);
        ++count;
    }
    if (count > 0)
        split.sizes.append(count);
    return split;
}

GoogleEngine::Answer GoogleEngine::readAnswer(const QByteArray &answer, qsizetype lineCount)
{
    Answer result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonValue translations
        = document.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("translations"));
    if (!translations.isArray())
        return result;
    QStringList texts;
    const QJsonArray elements = translations.toArray();
    for (const QJsonValue &element : elements) {
        const QJsonValue text = element.toObject().value(QStringLiteral("translatedText"));
        if (!text.isString())
            return result;
        texts.append(text.toString());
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

QString GoogleEngine::errorMessage(const QByteArray &answer)
{
    return QJsonDocument::fromJson(answer)
        .object()
        .value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("message"))
        .toString();
}

Result<void> GoogleEngine::setUp(const EngineSettings &settings)
{
    release();
    const QString key = settings.value(KeySetting).trimmed();
    const QString base = baseAddress(settings.value(EndpointSetting));
    m_translateUrl = keyedUrl(base, QStringLiteral("/language/translate/v2"), key);
    // The key travels in the query: any message quoting the address masks it.
    openNetwork(key, base);

    m_fields = {};
    m_fields.source = languageCode(settings.fromCode);
    m_fields.target = languageCode(settings.toCode);
    m_sentCharacters = 0;
    return Result<void>::success();
}

void GoogleEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void GoogleEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(isOpen() && !isRequestActive() && !lines.isEmpty());
    startBatch();
    m_lines = lines;
    // Cut as if every line went as HTML: escaping only lengthens a line and
    // "html" is no shorter than "text", so whichever way a request goes, it
    // stays within the limits.
    RequestFields widest = m_fields;
    widest.html = m_keepsTags;
    QStringList widestTexts = lines;
    if (m_keepsTags) {
        for (QString &line : widestTexts)
            line = escapeMarkupText(line);
    }
    const Split split = splitIntoRequests(widestTexts, widest);
    m_requestSizes = split.sizes;
    m_unsendableLine = split.tooLarge;
    m_requestIndex = 0;
    m_requestStart = 0;
    if (m_requestSizes.isEmpty()) {
        answerLater(tooLongResult(0));
        return;
    }
    sendRequest();
}

LineResult GoogleEngine::tooLongResult(qsizetype line) const
{
    LineResult result = errorResult(TextLookup::text(
        QStringLiteral(
            "This line is too long for one Google Cloud Translation request (at most %1 characters)."))
                                        .arg(MaxRequestCharacters));
    result.sentText = m_lines.at(line);
    return result;
}

QStringList GoogleEngine::requestTexts() const
{
    QStringList texts = m_lines.mid(m_requestStart, m_requestSizes.at(m_requestIndex));
    if (m_fields.html) {
        for (QString &text : texts)
            text = escapeMarkupText(text);
    }
    return texts;
}

void GoogleEngine::sendRequest()
{
    startRequest();
    // With tags kept, a line may still hold tags inside its text: the
    // service keeps them in place only when told the request is HTML, and
    // then reads & and < in plain text as markup, so those go as entities.
    const QStringList plain = m_lines.mid(m_requestStart, m_requestSizes.at(m_requestIndex));
    m_fields.html = m_keepsTags
        && std::any_of(plain.cbegin(), plain.cend(), [](const QString &l) { return hasTags(l); });
    // Counted as the request goes out: one that fails has still been sent.
    for (const QString &text : requestTexts())
        m_sentCharacters += text.size();
    post();
}

void GoogleEngine::post()
{
    const QStringList texts = requestTexts();
    const QByteArray body = requestBody(texts, m_fields);
    Q_ASSERT(bodyCharacters(body) <= MaxRequestCharacters && texts.size() <= MaxRequestTexts);
    qint64 characters = 0;
    for (const QString &text : texts)
        characters += text.size();

    QNetworkRequest request(m_translateUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    send(request, body, ServiceRequest::answerLimitFor(characters));
}

QString GoogleEngine::failedLine() const
{
    // Only while a request is current: after the last one (a line no
    // request can carry) there is none to name.
    if (m_requestIndex < m_requestSizes.size() && m_requestStart < m_lines.size()
        && m_requestSizes.at(m_requestIndex) > 0)
        return requestTexts().constFirst();
    return QString();
}

void GoogleEngine::onAnswer(QNetworkReply &reply, int status)
{
    const QString statusText = this->statusText(reply);
    const QByteArray body = reply.readAll();
    const QString message = errorMessage(body);
    QString failureText = statusText;
    if (!message.isEmpty())
        failureText += QStringLiteral(": ") + message.left(ShownAnswerBytes);
    else if (status >= 400 && !body.isEmpty() && ServiceRequest::isValidUtf8(body))
        failureText
            += QStringLiteral("\r\rGoogle Cloud Translation Response:\r") + keyMask().shownAnswer(body);

    RetryWait::Trouble trouble = RetryWait::troubleOf(status);
    // A per-minute quota comes as 403, and passes as a 429 does.
    if (status == 403 && mentions(message, u"User Rate Limit Exceeded"))
        trouble = RetryWait::Trouble::RateLimit;
    if (waitOutTrouble(trouble, reply, statusText, failureText))
        return;
    if (status == 403 && mentions(message, u"Daily Limit Exceeded")) {
        // The run ends here; what is translated so far stays.
        emit lineFinished(errorResult(QStringLiteral("Google Cloud Translation (HTTP 403): ")
            + TextLookup::text(QStringLiteral("the Google Cloud Translation quota for today is used up"))));
        return;
    }
    // 400 (a language the service lacks, a key it does not know) and the
    // rest: the service's own words say what is wrong.
    if (status >= 400) {
        emit lineFinished(errorResult(failureText));
        return;
    }
    if (!ServiceRequest::isValidUtf8(body)) {
        emit lineFinished(errorResult(ServiceFailure::notUtf8(wording())));
        return;
    }

    const QStringList texts = requestTexts();
    const Answer answer = readAnswer(body, texts.size());
    switch (answer.kind) {
    case Answer::Kind::CountMismatch:
        emit lineFinished(
            errorResult(ServiceFailure::countMismatch(wording(), answer.elements, texts.size())));
        return;
    case Answer::Kind::NoTranslations:
        emit lineFinished({ LineResult::Status::Failed, keyMask().shownAnswer(body), texts.constFirst() });
        return;
    case Answer::Kind::Translations:
        break;
    }
    finishRequest(answer.texts);
}

void GoogleEngine::finishRequest(const QStringList &translations)
{
    const QStringList sent = requestTexts();
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < translations.size(); ++i) {
        // The service answers with entities (&#39;, &quot;) even for plain
        // text; they go first, as an escaped line break is a line break all
        // the same.
        const QString text = oneLineAnswer(unescapeMarkupText(translations[i]));
        emit lineFinished({ LineResult::Status::Translated, text, sent[i] });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
    m_requestStart += m_requestSizes.at(m_requestIndex);
    ++m_requestIndex;
    if (m_requestIndex < m_requestSizes.size()) {
        if (stopRequested()) {
            answerLater(cancelled());
            return;
        }
        sendRequest();
        return;
    }
    if (m_unsendableLine >= 0)
        answerLater(tooLongResult(m_unsendableLine));
}

void GoogleEngine::release()
{
    closeNetwork();
    m_translateUrl.clear();
    m_lines.clear();
    m_requestSizes.clear();
}
