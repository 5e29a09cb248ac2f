// The DeepL API client: batches of lines in one JSON POST each, split so no
// request breaks the service's limits.
#include "engines/deepl/deeplengine.h"

#include "core/text.h"
#include "engines/answertext.h"
#include "engines/deepl/deepllanguages.h"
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

// The names failure texts use for this service; invalidAddress is a lookup key whose %1 takes the
// address that was refused.
ServiceWording DeepLEngine::serviceWording()
{
    return {
        .name = QStringLiteral("DeepL"),
        .reachedName = QStringLiteral("DeepL"),
        .invalidAddress = TextLookup::key(QStringLiteral("The DeepL address is not valid: %1")),
    };
}

namespace {

// The bytes one text takes inside the body's array, quotes included.
qsizetype encodedSize(const QString &text)
{
    // Serializing a one-element array puts the text between brackets, so taking 2 leaves the
    // quoted, escaped UTF-8 bytes: "hi" becomes ["hi"], 6 bytes, and counts as 4.
    return QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact).size() - 2;
}

} // namespace

DeepLEngine::DeepLEngine(QObject *parent)
    : NetworkEngine(serviceWording(), DefaultTransferTimeout, DefaultRequestDeadline, parent)
{ }

DeepLEngine::~DeepLEngine()
{
    release();
}

QString DeepLEngine::baseAddress(const QString &endpoint, const QString &key)
{
    // A non-blank endpoint wins; otherwise the trimmed key picks the host, so "abc:fx" goes to
    // FreeEndpoint and any other key, an empty one included, to ProEndpoint.
    return trimmedServiceAddress(!isBlank(endpoint) ? endpoint
            : key.trimmed().endsWith(u":fx")        ? FreeEndpoint
                                                    : ProEndpoint);
}

QString DeepLEngine::sourceLanguage(const QString &fromCode)
{
    const QString code = fromCode.trimmed();
    // Blank or Detect, in any letter case ("AUTO" too), yields an empty code, which requestBody
    // then leaves out.
    if (code.isEmpty() || code.compare(DetectCode, Qt::CaseInsensitive) == 0)
        return QString();
    // Keeps what comes before the first hyphen, upper-cased: "en-gb" gives "EN", "de" stays "DE".
    return code.section(u'-', 0, 0).toUpper();
}

// Checks run in order and the first problem found is returned, so the endpoint is judged before
// the target, the formality and the request count.
std::optional<SettingsProblem> DeepLEngine::checkSettings(const EngineSettings &settings) const
{
    const QString endpoint = settings.value(EndpointSetting);
    if (!isBlank(endpoint)) {
        if (std::optional<SettingsProblem> problem = addressProblem(endpoint, EndpointSetting))
            return problem;
    }
    // The To code goes through the same trimming as a source code, so an empty To or the Detect
    // code counts as no target.
    if (sourceLanguage(settings.toCode).isEmpty()) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(
                QStringLiteral("DeepL needs a language to translate into: choose one under To.")),
            QStringLiteral("WARNING") };
    }
    const QString formality = settings.value(FormalitySetting).trimmed();
    // The match is exact and case-sensitive: "more" passes, "More" is refused, and an empty value
    // means no formality is sent.
    if (!formality.isEmpty() && !deeplFormalityChoices().contains(formality)) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(QStringLiteral("The DeepL formality must be default, more or less, not %1."))
                .arg(formality),
            QStringLiteral("WARNING"), FormalitySetting };
    }
    const QString atOnce = settings.value(RequestsAtOnceSetting).trimmed();
    bool number = false;
    const int requests = atOnce.toInt(&number);
    // An empty value is allowed and leaves the default; "0", "17" and "two" are refused, "1"
    // through "16" pass.
    if (!atOnce.isEmpty() && (!number || requests < 1 || requests > MaxRequestsAtOnce)) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(QStringLiteral("Requests at once must be a whole number from 1 to %1."))
                .arg(MaxRequestsAtOnce),
            QStringLiteral("WARNING"), RequestsAtOnceSetting };
    }
    return std::nullopt;
}

RunStyle DeepLEngine::runStyle() const
{
    RunStyle style;
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("DeepL Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits DeepLEngine::batchLimits() const
{
    return { MaxBatchLines, MaxBatchCharacters, FirstBatchLines };
}

// Empty fields are omitted rather than sent empty. The compact form matters: splitIntoRequests
// measures sizes against exactly this output.
QByteArray DeepLEngine::requestBody(const QStringList &texts, const RequestFields &fields)
{
    QJsonObject body;
    body.insert(QStringLiteral("text"), QJsonArray::fromStringList(texts));
    body.insert(QStringLiteral("target_lang"), fields.targetLang);
    if (!fields.sourceLang.isEmpty())
        body.insert(QStringLiteral("source_lang"), fields.sourceLang);
    if (!fields.formality.isEmpty())
        body.insert(QStringLiteral("formality"), fields.formality);
    if (fields.html)
        body.insert(QStringLiteral("tag_handling"), QStringLiteral("html"));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

DeepLEngine::Split DeepLEngine::splitIntoRequests(const QStringList &texts, const RequestFields &fields)
{
    Split split;
    // The body around the texts, with "[]" standing for the array.
    const qsizetype frame = requestBody({}, fields).size();
    qsizetype count = 0;
    // bytes starts at the frame, and each text adds its encoded size plus one for the comma before
    // every text but the first.
    qsizetype bytes = frame;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const qsizetype size = encodedSize(texts[i]);
        // A text that would overflow even alone: the texts gathered so far still form a request,
        // but the split ends here and every later text is left unsent.
        if (frame + size > MaxRequestBodyBytes) {
            if (count > 0)
                split.sizes.append(count);
            split.tooLarge = i;
            return split;
        }
        const qsizetype withText = bytes + size + (count > 0 ? 1 : 0);
        // Closes the request at 50 texts or when the next text would pass the limit. With a
        // 40-byte frame and texts of 60000 bytes: 60040, then 60040+60000+1=120041 fits, a third
        // would reach 180042, so the sizes are [2, 1].
        if (count == MaxRequestTexts || withText > MaxRequestBodyBytes) {
            split.sizes.append(count);
            count = 0;
            bytes = frame;
        }
        bytes += size + (count > 0 ? 1 : 0);
        ++count;
    }
    if (count > 0)
        split.sizes.append(count);
    return split;
}

DeepLEngine::Answer DeepLEngine::readAnswer(const QByteArray &answer, qsizetype lineCount)
{
    Answer result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    // Anything that is not a JSON object, lacks a translations array or has an element without a
    // string text leaves the default NoTranslations kind.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonValue translations = document.object().value(QStringLiteral("translations"));
    if (!translations.isArray())
        return result;
    QStringList texts;
    const QJsonArray elements = translations.toArray();
    for (const QJsonValue &element : elements) {
        const QJsonValue text = element.toObject().value(QStringLiteral("text"));
        if (!text.isString())
            return result;
        texts.append(text.toString());
    }
    // A differing count keeps how many came back, so the failure can name both numbers.
    if (texts.size() != lineCount) {
        result.kind = Answer::Kind::CountMismatch;
        result.elements = texts.size();
        return result;
    }
    result.kind = Answer::Kind::Translations;
    result.texts = std::move(texts);
    return result;
}

QString DeepLEngine::shownAnswer(const QByteArray &answer)
{
    return ServiceRequest::shownAnswer(answer);
}

Result<void> DeepLEngine::setUp(const EngineSettings &settings)
{
    release();
    QByteArray key = ServiceRequest::headerValue(settings.value(KeySetting).trimmed());
    // The key feeds baseAddress so that a ":fx" key selects the free host when no endpoint is set.
    const QString base = baseAddress(settings.value(EndpointSetting), QString::fromUtf8(key));
    m_translateUrl = QUrl(base + QStringLiteral("/v2/translate"), QUrl::StrictMode);
    m_authorization = QByteArrayLiteral("DeepL-Auth-Key ") + key;
    openNetwork(QString::fromUtf8(key), base);
    // Overwrites this local copy of the key's bytes once the header and the network have what they
    // need.
    key.fill('\0');

    m_fields = {};
    m_fields.sourceLang = sourceLanguage(settings.fromCode);
    m_fields.targetLang = targetLanguage(settings.toCode);
    const QString formality = settings.value(FormalitySetting).trimmed();
    // The service refuses a formality for a language that has none.
    if (!formality.isEmpty() && formality != u"default" && deeplTargetHasFormality(m_fields.targetLang))
        m_fields.formality = formality;

    m_sentCharacters = 0;
    return Result<void>::success();
}

void DeepLEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void DeepLEngine::translateBatch(const QStringList &lines)
{
    // Callers must have set up the engine, have no request active and pass at least one line.
    Q_ASSERT(isOpen() && !isRequestActive() && !lines.isEmpty());
    startBatch();
    m_lines = lines;
    // Cut as if every line went as HTML: escaping only lengthens a line,
    // so whichever way a request goes, it stays within the limits.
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
    // With at least one line, no sizes at all means the very first line is too large even alone,
    // so it is reported as an error and no request goes out.
    if (m_requestSizes.isEmpty()) {
        LineResult result = errorResult(TextLookup::text(
            QStringLiteral("This line is too long for one DeepL request (at most %1 bytes)."))
                                            .arg(MaxRequestBodyBytes));
        result.sentText = lines.constFirst();
        answerLater(result);
        return;
    }
    sendRequest();
}

QStringList DeepLEngine::requestTexts() const
{
    // The current request's slice of the batch, escaped as markup when this request goes as HTML;
    // sendRequest must set m_fields.html before this is called.
    QStringList texts = m_lines.mid(m_requestStart, m_requestSizes.at(m_requestIndex));
    if (m_fields.html) {
        for (QString &text : texts)
            text = escapeMarkupText(text);
    }
    return texts;
}

void DeepLEngine::sendRequest()
{
    startRequest();
    // With tags kept, a line may still hold tags inside its text: the
    // service keeps them in place only when told the request is HTML, and
    // then reads & and < in plain text as markup, so those go as entities.
    const QStringList plain = m_lines.mid(m_requestStart, m_requestSizes.at(m_requestIndex));
    // A request whose lines hold no tags goes as plain text even with tags kept, so its lines are
    // not escaped.
    m_fields.html = m_keepsTags
        && std::any_of(plain.cbegin(), plain.cend(), [](const QString &l) { return hasTags(l); });
    // Counted as the request goes out: one that fails has still been sent.
    for (const QString &text : requestTexts())
        m_sentCharacters += text.size();
    post();
}

void DeepLEngine::post()
{
    const QStringList texts = requestTexts();
    const QByteArray body = requestBody(texts, m_fields);
    // Holds because the split was measured with every line escaped and the HTML field in, the
    // largest form a request can take.
    Q_ASSERT(body.size() <= MaxRequestBodyBytes && texts.size() <= MaxRequestTexts);
    qint64 characters = 0;
    for (const QString &text : texts)
        characters += text.size();

    QNetworkRequest request(m_translateUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), m_authorization);
    // The answer's size cap comes from answerLimitFor, fed with the characters of this request
    // alone.
    send(request, body, ServiceRequest::answerLimitFor(characters));
}

QString DeepLEngine::failedLine() const
{
    // Only while a request is current: after the last one (a line no
    // request can carry) there is none to name.
    if (m_requestIndex < m_requestSizes.size() && m_requestStart < m_lines.size()
        && m_requestSizes.at(m_requestIndex) > 0)
        return requestTexts().constFirst();
    return QString();
}

void DeepLEngine::onAnswer(QNetworkReply &reply, int status)
{
    const QString statusText = this->statusText(reply);
    const QByteArray body = reply.readAll();
    // When waitOutTrouble takes the status on as trouble to wait out it returns true, and this
    // answer goes no further here.
    if (waitOutTrouble(RetryWait::troubleOf(status), reply, statusText, statusText))
        return;
    // 403 means the key was refused; the text points the user at the key setting instead of
    // showing the body.
    if (status == 403) {
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral("DeepL refused the key"))
            + QStringLiteral(" (HTTP 403). ")
            + TextLookup::text(QStringLiteral("Check the DeepL API key in the settings."))));
        return;
    }
    if (status == 456) {
        // The run ends here; what is translated so far stays.
        emit lineFinished(errorResult(QStringLiteral("DeepL (HTTP 456): ")
            + TextLookup::text(QStringLiteral("the DeepL quota for this billing period is used up"))));
        return;
    }
    // Any other status of 400 or more reports the status with the service's message cut to
    // ShownAnswerBytes characters, or, lacking one, the UTF-8 body shown through keyMask().
    if (status >= 400) {
        // The service's own words ({"message":"..."}) say what is wrong.
        const QString message = ServiceRequest::errorMember(body, QStringLiteral("message"));
        QString text = statusText;
        if (!message.isEmpty())
            text += QStringLiteral(": ") + message.left(ShownAnswerBytes);
        else if (!body.isEmpty() && ServiceRequest::isValidUtf8(body))
            text += QStringLiteral("\r\rDeepL Response:\r") + keyMask().shownAnswer(body);
        emit lineFinished(errorResult(text));
        return;
    }
    if (!ServiceRequest::isValidUtf8(body)) {
        emit lineFinished(errorResult(ServiceFailure::notUtf8(wording())));
        return;
    }

    const QStringList texts = requestTexts();
    // The answer must hold exactly one translation per text of this request, not of the whole
    // batch.
    const Answer answer = readAnswer(body, texts.size());
    switch (answer.kind) {
    case Answer::Kind::CountMismatch:
        emit lineFinished(
            errorResult(ServiceFailure::countMismatch(wording(), answer.elements, texts.size())));
        return;
    case Answer::Kind::NoTranslations:
        // The unreadable answer, shown through keyMask(), becomes the failed line's text, with the
        // request's first text as the one sent.
        emit lineFinished({ LineResult::Status::Failed, keyMask().shownAnswer(body), texts.constFirst() });
        return;
    case Answer::Kind::Translations:
        break;
    }
    finishRequest(answer.texts);
}

void DeepLEngine::finishRequest(const QStringList &translations)
{
    const QStringList sent = requestTexts();
    // A listener of lineFinished can end the run or start another batch; comparing with the
    // generation taken here tells whether that happened.
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < translations.size(); ++i) {
        // Entities first: an escaped line break is a line break all the same.
        const QString text
            = oneLineAnswer(m_fields.html ? unescapeMarkupText(translations[i]) : translations[i]);
        emit lineFinished({ LineResult::Status::Translated, text, sent[i] });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
    m_requestStart += m_requestSizes.at(m_requestIndex);
    ++m_requestIndex;
    if (m_requestIndex < m_requestSizes.size()) {
        // A stop asked for between requests ends the batch as cancelled before the next request
        // goes.
        if (stopRequested()) {
            answerLater(cancelled());
            return;
        }
        sendRequest();
        return;
    }
    // After the last request, a line the split could not place is reported; the lines after it
    // were never sent.
    if (m_unsendableLine >= 0) {
        LineResult result = errorResult(TextLookup::text(
            QStringLiteral("This line is too long for one DeepL request (at most %1 bytes)."))
                                            .arg(MaxRequestBodyBytes));
        result.sentText = m_lines.at(m_unsendableLine);
        answerLater(result);
    }
}

void DeepLEngine::release()
{
    // Closes the network, overwrites the authorization header's bytes before clearing it, and
    // forgets the batch.
    closeNetwork();
    m_authorization.fill('\0');
    m_authorization.clear();
    m_lines.clear();
    m_requestSizes.clear();
}
