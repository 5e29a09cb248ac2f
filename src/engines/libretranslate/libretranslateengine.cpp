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

LibreTranslateEngine::LibreTranslateEngine(QObject *parent)
    : TranslationEngine(parent)
{
    connect(&m_request, &ServiceReply::finished, this, &LibreTranslateEngine::onReplyFinished);
    connect(&m_wait, &RetryWait::statusTextChanged, this, &LibreTranslateEngine::statusTextChanged);
    connect(&m_wait, &RetryWait::due, this, &LibreTranslateEngine::post);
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
        texts.append(element.toString());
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
    return ServiceRequest::shownAnswer(answer);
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
    m_keyMask.setKey(m_fields.apiKey);
    m_sentCharacters = 0;
    m_network = ServiceRequest::newNetwork();
    return Result<void>::success();
}

void LibreTranslateEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void LibreTranslateEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(m_network && !m_request.isActive() && !lines.isEmpty() && lines.size() <= MaxRequestTexts);
    startNewGeneration();
    m_lines = lines;
    m_stopRequested = false;
    // With tags kept, a line may still hold tags inside its text: the server
    // keeps them in place only when told the request is HTML, and then reads
    // & and < in plain text as markup, so those go as entities.
    m_fields.html = m_keepsTags
        && std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return hasTags(l); });
    m_wait.reset();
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

    QNetworkRequest request(m_translateUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(m_timeout.count()));
    ServiceRequest::requireModernTls(request);
    ServiceRequest::limitUnpacking(request, ServiceRequest::answerLimitFor(characters));
    m_request.watch(m_network->post(request, requestBody(texts, m_fields)),
        ServiceRequest::answerLimitFor(characters), m_deadline);
}

LineResult LibreTranslateEngine::errorResult(const QString &text) const
{
    LineResult result;
    result.status = LineResult::Status::Error;
    // Reason phrases, addresses and answers in it come from the server.
    result.text = m_keyMask.masked(text);
    if (!m_lines.isEmpty())
        result.sentText = requestTexts().constFirst();
    return result;
}

void LibreTranslateEngine::onReplyFinished(QNetworkReply *reply)
{
    const int status = ServiceRequest::httpStatus(*reply);
    const QString statusText = QStringLiteral("LibreTranslate answered with HTTP status %1%2")
                                   .arg(status)
                                   .arg(ServiceRequest::reasonSuffix(*reply));

    switch (m_request.failureOf(*reply)) {
    case ServiceReply::Failure::AnswerTooLarge:
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("LibreTranslate sent an answer larger than %1 bytes. It was not read."))
                                          .arg(m_request.answerLimit())));
        return;
    case ServiceReply::Failure::NotUnpacked:
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral(
            "LibreTranslate sent a compressed answer that does not unpack within %1 bytes. It was not read."))
                                          .arg(m_request.answerLimit())));
        return;
    case ServiceReply::Failure::DeadlinePassed:
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("LibreTranslate did not finish its answer within %1 seconds."))
                .arg(double(m_deadline.count()) / 1000.0)));
        return;
    case ServiceReply::Failure::TimedOut:
        emit lineFinished(errorResult(TextLookup::text(QStringLiteral("LibreTranslate did not answer within %1 seconds"))
                                          .arg(double(m_timeout.count()) / 1000.0)));
        return;
    case ServiceReply::Failure::NoAnswer:
        if (reply->error() == QNetworkReply::RemoteHostClosedError && sendAgainAfterCut())
            return;
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("Cannot reach the LibreTranslate server "
                                            "at %1: %2"))
                .arg(m_translateUrl.adjusted(QUrl::RemovePath).toString(), reply->errorString())));
        return;
    case ServiceReply::Failure::Redirected:
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("LibreTranslate redirected the request (HTTP %1) to \"%2\". "
                                            "Redirects are not followed: check the server address."))
                .arg(status)
                .arg(ServiceRequest::redirectTarget(*reply))));
        return;
    case ServiceReply::Failure::BrokeOff:
        if (sendAgainAfterCut())
            return;
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("LibreTranslate's answer broke off: %1"))
                            .arg(reply->errorString())));
        return;
    case ServiceReply::Failure::None:
        break;
    }

    const QByteArray body = reply->readAll();
    // 400 (a language the server lacks), 403 (a key missing or refused)
    // and the rest: the server's own words say what is wrong.
    QString failureText = statusText;
    if (const QString message = ServiceRequest::errorMember(body, QStringLiteral("error")); !message.isEmpty())
        failureText += QStringLiteral(": ") + message.left(ShownAnswerBytes);
    else if (!body.isEmpty() && ServiceRequest::isValidUtf8(body))
        failureText += QStringLiteral("\r\rLibreTranslate Response:\r") + m_keyMask.shownAnswer(body);
    if (const RetryWait::Trouble trouble = RetryWait::troubleOf(status); trouble != RetryWait::Trouble::None) {
        if (m_stopRequested) {
            emit lineFinished({ LineResult::Status::Cancelled, QString(), QString() });
            return;
        }
        if (const std::optional<QString> failure = m_wait.waitOut(
                trouble, reply->rawHeader(QByteArrayLiteral("Retry-After")), statusText, failureText))
            emit lineFinished(errorResult(*failure));
        return;
    }
    if (status >= 400) {
        emit lineFinished(errorResult(failureText));
        return;
    }
    if (!ServiceRequest::isValidUtf8(body)) {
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
        emit lineFinished({ LineResult::Status::Failed, m_keyMask.shownAnswer(body), texts.constFirst() });
        return;
    case Answer::Kind::Translations:
        break;
    }
    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < answer.texts.size(); ++i) {
        // Entities first: an escaped line break is a line break all the same.
        const QString text
            = oneLineAnswer(m_fields.html ? unescapeMarkupText(answer.texts[i]) : answer.texts[i]);
        emit lineFinished({ LineResult::Status::Translated, text, texts[i] });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
}

bool LibreTranslateEngine::sendAgainAfterCut()
{
    if (!m_wait.retriesCutConnection())
        return false;
    if (m_stopRequested)
        emit lineFinished({ LineResult::Status::Cancelled, QString(), QString() });
    else
        post();
    return true;
}

void LibreTranslateEngine::stop()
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
    answerLater({ LineResult::Status::Cancelled, QString(), QString() });
}

void LibreTranslateEngine::release()
{
    startNewGeneration();
    m_wait.cancel();
    m_request.drop();
    m_network.reset();
    m_fields.apiKey.fill(u'\0');
    m_fields.apiKey.clear();
    m_keyMask.clear();
    m_lines.clear();
}
