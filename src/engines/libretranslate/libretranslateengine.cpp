// The LibreTranslate client: batches of lines in one JSON POST each to a
// server of the user's own.
#include "engines/libretranslate/libretranslateengine.h"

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

// The invalidAddress text carries %1 for the address. The constructor passes this wording to
// NetworkEngine.
ServiceWording LibreTranslateEngine::serviceWording()
{
    return {
        .name = QStringLiteral("LibreTranslate"),
        .reachedName = TextLookup::key(QStringLiteral("the LibreTranslate server")),
        .invalidAddress
        = TextLookup::key(QStringLiteral("The LibreTranslate server address is not valid: %1")),
    };
}

LibreTranslateEngine::LibreTranslateEngine(QObject *parent)
    : NetworkEngine(serviceWording(), DefaultTransferTimeout, DefaultRequestDeadline, parent)
{ }

// The destructor calls release, so the key is overwritten and cleared even if no one released the
// engine first.
LibreTranslateEngine::~LibreTranslateEngine()
{
    release();
}

QString LibreTranslateEngine::baseAddress(const QString &address)
{
    // A blank address, for example "", becomes DefaultAddress before trimmedServiceAddress
    // normalizes it.
    return trimmedServiceAddress(isBlank(address) ? DefaultAddress : address);
}

std::optional<SettingsProblem> LibreTranslateEngine::checkSettings(const EngineSettings &settings) const
{
    const QString address = settings.value(AddressSetting);
    // A blank address skips the check because baseAddress substitutes the default.
    if (!isBlank(address)) {
        if (std::optional<SettingsProblem> problem = addressProblem(address, AddressSetting))
            return problem;
    }
    const QString to = settings.toCode.trimmed();
    // The comparison ignores case, so "AUTO" is refused as well. The server needs a concrete
    // target language.
    if (to.isEmpty() || to.compare(DetectCode, Qt::CaseInsensitive) == 0) {
        return SettingsProblem { SettingsProblem::Kind::MissingSetting,
            TextLookup::text(
                QStringLiteral("LibreTranslate needs a language to translate into: choose one under To.")),
            QStringLiteral("WARNING") };
    }
    const QString atOnce = settings.value(RequestsAtOnceSetting).trimmed();
    bool number = false;
    const int requests = atOnce.toInt(&number);
    // An empty value is allowed, and the default applies. Otherwise the value must parse as an
    // integer from 1 to MaxRequestsAtOnce: "abc" and "0" fail, and " 4 " passes after trimming as
    // long as 4 is within the limit.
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
    // Blank lines are sent to the server like any other line.
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("LibreTranslate Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits LibreTranslateEngine::batchLimits() const
{
    // MaxRequestTexts serves as the batch's line cap, so every batch fits one request, as
    // translateBatch asserts.
    return { MaxRequestTexts, MaxBatchCharacters, FirstBatchLines };
}

QByteArray LibreTranslateEngine::requestBody(const QStringList &texts, const RequestFields &fields)
{
    // For example, one line gives {"q":["Hi"],"source":"en","target":"de","format":"text"}. The
    // source is always present because setUp fills in DetectCode when From is empty.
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
    // The default kind, NoTranslations, covers a parse error, a non-object answer, a missing array
    // and any element that is not a string.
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
        texts.append(element.toString());
    }
    // For example, three lines answered with two strings give CountMismatch with elements set to
    // 2.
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
    return ServiceRequest::shownAnswer(answer);
}

Result<void> LibreTranslateEngine::setUp(const EngineSettings &settings)
{
    // Releasing first means a second setUp starts from a closed network and a cleared key.
    release();
    const QString base = baseAddress(settings.value(AddressSetting));
    // setUp always succeeds. Address problems are expected to have been caught by checkSettings.
    m_translateUrl = QUrl(base + QStringLiteral("/translate"), QUrl::StrictMode);
    m_fields = {};
    const QString from = settings.fromCode.trimmed();
    m_fields.source = from.isEmpty() ? DetectCode : from;
    m_fields.target = settings.toCode.trimmed();
    m_fields.apiKey = settings.value(KeySetting).trimmed();
    m_sentCharacters = 0;
    openNetwork(m_fields.apiKey, base);
    return Result<void>::success();
}

void LibreTranslateEngine::translate(const QString &from)
{
    // A single line is sent as a batch of one.
    translateBatch({ from });
}

void LibreTranslateEngine::translateBatch(const QStringList &lines)
{
    // The engine must be opened by setUp, have no request pending, and receive between 1 and
    // MaxRequestTexts lines.
    Q_ASSERT(isOpen() && !isRequestActive() && !lines.isEmpty() && lines.size() <= MaxRequestTexts);
    startBatch();
    m_lines = lines;
    // With tags kept, a line may still hold tags inside its text: the server
    // keeps them in place only when told the request is HTML, and then reads
    // & and < in plain text as markup, so those go as entities.
    m_fields.html = m_keepsTags
        && std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return hasTags(l); });
    startRequest();
    // The characters are counted once per batch, on the texts as sent after any escaping. If post
    // runs again for the same batch, nothing more is added.
    for (const QString &text : requestTexts())
        m_sentCharacters += text.size();
    post();
}

QStringList LibreTranslateEngine::requestTexts() const
{
    // The texts are rebuilt from m_lines and the HTML flag on every call. Because of this, post,
    // failedLine and onAnswer all see the same texts.
    QStringList texts = m_lines;
    if (m_fields.html) {
        for (QString &text : texts)
            text = escapeMarkupText(text);
    }
    return texts;
}

void LibreTranslateEngine::post()
{
    // Retries call post again and send the same body, because requestTexts depends only on the
    // batch's state. The answer limit grows with the characters sent.
    const QStringList texts = requestTexts();
    qint64 characters = 0;
    for (const QString &text : texts)
        characters += text.size();

    QNetworkRequest request(m_translateUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    send(request, requestBody(texts, m_fields), ServiceRequest::answerLimitFor(characters));
}

QString LibreTranslateEngine::failedLine() const
{
    // This is the batch's first line as sent. It is empty once release has cleared the batch.
    return m_lines.isEmpty() ? QString() : requestTexts().constFirst();
}

void LibreTranslateEngine::onAnswer(QNetworkReply &reply, int status)
{
    const QString statusText = this->statusText(reply);
    const QByteArray body = reply.readAll();
    // 400 (a language the server lacks), 403 (a key missing or refused)
    // and the rest: the server's own words say what is wrong.
    QString failureText = statusText;
    if (const QString message = ServiceRequest::errorMember(body, QStringLiteral("error")); !message.isEmpty())
        failureText += QStringLiteral(": ") + message.left(ShownAnswerBytes);
    else if (!body.isEmpty() && ServiceRequest::isValidUtf8(body))
        failureText += QStringLiteral("\r\rLibreTranslate Response:\r") + keyMask().shownAnswer(body);
    if (waitOutTrouble(RetryWait::troubleOf(status), reply, statusText, failureText))
        return;
    if (status >= 400) {
        emit lineFinished(errorResult(failureText));
        return;
    }
    // A successful status with a body that is not UTF-8 fails the batch before any JSON is read.
    if (!ServiceRequest::isValidUtf8(body)) {
        emit lineFinished(errorResult(ServiceFailure::notUtf8(wording())));
        return;
    }

    const QStringList texts = requestTexts();
    // texts.size() equals the batch's line count, so readAnswer checks the answer against what was
    // sent.
    const Answer answer = readAnswer(body, texts.size());
    switch (answer.kind) {
    case Answer::Kind::CountMismatch:
        emit lineFinished(
            errorResult(ServiceFailure::countMismatch(wording(), answer.elements, texts.size())));
        return;
    case Answer::Kind::NoTranslations:
        // NoTranslations fails with the masked body as its text and the batch's first line as
        // sent.
        emit lineFinished({ LineResult::Status::Failed, keyMask().shownAnswer(body), texts.constFirst() });
        return;
    case Answer::Kind::Translations:
        break;
    }
    // A lineFinished handler may end the run or start the next batch. Comparing generations stops
    // this loop from emitting lines that belong to a batch that is gone.
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < answer.texts.size(); ++i) {
        // Entities first: an escaped line break is a line break all the same.
        const QString text
            = oneLineAnswer(m_fields.html ? unescapeMarkupText(answer.texts[i]) : answer.texts[i]);
        // texts[i] is the sent line that the answer at index i belongs to.
        emit lineFinished({ LineResult::Status::Translated, text, texts[i] });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
}

void LibreTranslateEngine::release()
{
    closeNetwork();
    // The key's characters are overwritten before the string is cleared. Clearing m_lines makes
    // failedLine return an empty string.
    m_fields.apiKey.fill(u'\0');
    m_fields.apiKey.clear();
    m_lines.clear();
}
