// The Microsoft Azure Translator client: batches of lines in one POST each.
#include "engines/azure/azureengine.h"

#include "i18n/textlookup.h"
#include "subtitles/passthrough.h"
#include "subtitles/tags.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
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

// The service's codes for "too many requests" and "busy": worth a wait.
bool isRateLimitCode(int code)
{
    return code == 429000 || code == 429001 || code == 429002 || code == 503000;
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

// What a header may carry of a region: Azure's region names are ASCII
// letters, digits and hyphens; anything else could end the header early.
bool isRegionName(QStringView region)
{
    return std::all_of(region.begin(), region.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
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

QString withoutLineBreaks(QString text)
{
    // A line break inside a line would shift every later line of the saved
    // file; a CR LF pair is one break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

AzureEngine::AzureEngine(QObject *parent)
    : TranslationEngine(parent)
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_deadlinePassed = true;
        m_reply->abort();
    });
    connect(&m_retryTimer, &QTimer::timeout, this, &AzureEngine::onRetryTick);
}

AzureEngine::~AzureEngine()
{
    release();
}

std::optional<SettingsProblem> AzureEngine::checkSettings(const EngineSettings &settings) const
{
    const QString endpoint = settings.value(EndpointSetting);
    const QUrl url = requestUrl(endpoint, settings.fromCode, settings.toCode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http"))
        || url.host().isEmpty()) {
        SettingsProblem problem;
        problem.kind = SettingsProblem::Kind::MissingSetting;
        problem.message = QStringLiteral("The Azure Translator address is not valid: %1").arg(endpoint);
        problem.captionKey = QStringLiteral("WARNING");
        return problem;
    }
    // An empty region is for the missing-settings check to name.
    if (!isRegionName(settings.value(RegionSetting).trimmed())) {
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
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("Azure Response:");
    style.errorTextPrefix.clear(); // a failure ends the run; it never becomes a line's text
    return style;
}

BatchLimits AzureEngine::batchLimits() const
{
    return { MaxBatchLines, MaxBatchCharacters, FirstBatchLines };
}

QUrl AzureEngine::requestUrl(const QString &endpoint, const QString &fromCode, const QString &toCode)
{
    QString base = isBlank(endpoint) ? DefaultEndpoint : endpoint.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/translate?api-version=3.0&from=") + fromCode + QStringLiteral("&to=")
            + toCode,
        QUrl::StrictMode);
}

QString AzureEngine::escapeText(const QString &text)
{
    QString escaped = text;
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
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return result;
    const QJsonArray elements = document.array();
    QStringList texts;
    texts.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        const QJsonValue text = element.toObject()
                                    .value(QStringLiteral("translations"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("text"));
        if (!text.isString())
            return result;
        texts.append(withoutLineBreaks(text.toString()));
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

int AzureEngine::errorCode(const QByteArray &answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    const QJsonValue code
        = document.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code"));
    return code.isDouble() ? int(code.toDouble()) : 0;
}

QString AzureEngine::shownAnswer(const QByteArray &answer)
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

Result<void> AzureEngine::setUp(const EngineSettings &settings)
{
    release();
    m_url = requestUrl(settings.value(EndpointSetting), settings.fromCode, settings.toCode);
    // Header values cannot carry line breaks; everything else goes as typed.
    m_apiKey = settings.value(KeySetting).toUtf8();
    m_region = settings.value(RegionSetting).trimmed().toUtf8();
    m_apiKey.replace('\r', QByteArray()).replace('\n', QByteArray());
    m_region.replace('\r', QByteArray()).replace('\n', QByteArray());
    m_keyPattern = m_apiKey.isEmpty() ? QRegularExpression() : keyPattern(QString::fromUtf8(m_apiKey));
    m_sentCharacters = 0;
    m_network = std::make_unique<QNetworkAccessManager>();
    // A redirect would carry the key to whatever host it names.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return Result<void>::success();
}

void AzureEngine::translate(const QString &from)
{
    translateBatch({ from });
}

void AzureEngine::translateBatch(const QStringList &lines)
{
    Q_ASSERT(m_network && !m_reply && !lines.isEmpty());
    startNewGeneration();
    // With tags kept, a line may still hold tags inside its text: the
    // service keeps markup in place only when told the batch is HTML, and
    // then reads & and < in plain text as markup, so those go as entities
    // and come back decoded. HTML is harmless for the batch's plain lines.
    m_markup = m_keepsTags
        && std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return hasTags(l); });
    m_batch = lines;
    if (m_markup) {
        for (QString &line : m_batch)
            line = escapeMarkupText(line);
    }
    m_lineByLine = false;
    m_nextLine = 0;
    m_stopRequested = false;
    // Counted as the batch goes out: a request that fails has still been sent.
    for (const QString &line : lines)
        m_sentCharacters += escapeText(line).size();
    sendNext();
}

QStringList AzureEngine::linesInFlight() const
{
    return m_lineByLine ? QStringList { m_batch.at(m_nextLine) } : m_batch;
}

void AzureEngine::sendNext()
{
    m_retries = 0;
    m_waitedSeconds = 0;
    post();
}

void AzureEngine::post()
{
    const QStringList lines = linesInFlight();
    qint64 characters = 0;
    for (const QString &line : lines)
        characters += line.size();
    m_answerLimit = std::min(MaxAnswerBytes, AnswerBytesPerCharacter * characters + AnswerBytesAllowance);
    m_answerTooLarge = false;
    m_deadlinePassed = false;

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("UTF-8"));
    request.setRawHeader(QByteArrayLiteral("Ocp-Apim-Subscription-Key"), m_apiKey);
    request.setRawHeader(QByteArrayLiteral("Ocp-Apim-Subscription-Region"), m_region);
    request.setTransferTimeout(int(m_timeout.count()));
#if QT_CONFIG(ssl)
    // SSL 3.0 and TLS 1.0/1.1 are broken; never offer them.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
#endif

    if (m_markup) {
        QUrl url = m_url;
        url.setQuery(url.query() + QStringLiteral("&textType=html"));
        request.setUrl(url);
    }
    m_reply = m_network->post(request, requestBody(lines));
    connect(m_reply, &QNetworkReply::downloadProgress, this, &AzureEngine::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &AzureEngine::onReplyFinished);
    m_deadlineTimer.start(m_deadline);
}

void AzureEngine::onDownloadProgress(qint64 received, qint64 total)
{
    // Stop as soon as the answer is known to be too large, before it is all
    // in memory.
    if (!m_reply || m_answerTooLarge || (received <= m_answerLimit && total <= m_answerLimit))
        return;
    m_answerTooLarge = true;
    m_reply->abort();
}

QString AzureEngine::masked(QString text) const
{
    // The service never repeats the key, but nothing says a server must not.
    if (!m_keyPattern.pattern().isEmpty())
        text.replace(m_keyPattern, QStringLiteral("********"));
    return text;
}

QString AzureEngine::shownMaskedAnswer(const QByteArray &answer) const
{
    // Masked before the cut, so no key shows in part at its end.
    return shownAnswer(masked(QString::fromUtf8(answer)).toUtf8());
}

LineResult AzureEngine::errorResult(const QString &text) const
{
    LineResult result;
    result.status = LineResult::Status::Error;
    // Reason phrases, addresses and answers in it come from the server.
    result.text = masked(text);
    result.sentText = escapeText(linesInFlight().constFirst());
    return result;
}

void AzureEngine::onReplyFinished()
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
    const QString statusText = QStringLiteral("Microsoft Azure Translator answered with HTTP status %1%2")
                                   .arg(status)
                                   .arg(reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
    const QNetworkReply::NetworkError error = reply->error();

    if (m_answerTooLarge) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("Microsoft Azure Translator sent an answer larger than %1 bytes. "
                                            "It was not read."))
                .arg(m_answerLimit)));
        return;
    }
    if (m_deadlinePassed) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("Microsoft Azure Translator did not finish its answer within %1 "
                                            "seconds."))
                .arg(double(m_deadline.count()) / 1000.0)));
        return;
    }
    if (error == QNetworkReply::OperationCanceledError) {
        // Only the transfer timeout cancels a request besides the two above.
        emit lineFinished(
            errorResult(QStringLiteral("Microsoft Azure Translator did not answer within %1 seconds")
                            .arg(double(m_timeout.count()) / 1000.0)));
        return;
    }
    if (status == 0) {
        // No HTTP answer at all: refused, unreachable, TLS, dropped.
        emit lineFinished(errorResult(
            QStringLiteral("Cannot reach Microsoft Azure Translator: %1").arg(reply->errorString())));
        return;
    }
    if (status >= 300 && status < 400) {
        emit lineFinished(errorResult(
            TextLookup::text(QStringLiteral("Microsoft Azure Translator redirected the request (HTTP %1) to "
                                            "\"%2\". Redirects are not followed: check the Azure Translator "
                                            "address."))
                .arg(status)
                .arg(QString::fromUtf8(
                    reply->rawHeader(QByteArrayLiteral("Location")).left(ShownAnswerBytes)))));
        return;
    }

    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        // The status line came, then the transfer broke: a truncated body or a
        // reset connection would otherwise look like an empty answer.
        emit lineFinished(
            errorResult(TextLookup::text(QStringLiteral("Microsoft Azure Translator's answer broke off: %1"))
                            .arg(reply->errorString())));
        return;
    }
    const QByteArray body = reply->readAll();
    if (status == 429 || status == 503 || (status >= 400 && isRateLimitCode(errorCode(body)))) {
        const qint64 askedWait = retryAfterSeconds(reply->rawHeader(QByteArrayLiteral("Retry-After")));
        const qint64 wait = std::max<qint64>(askedWait < 0 ? qint64(1) << m_retries : askedWait, 1);
        if (m_stopRequested) {
            // STOP came while the request was on the wire: no wait begins.
            emit lineFinished({ LineResult::Status::Cancelled, QString(), QString() });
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
        emit lineFinished(errorResult(statusText));
        return;
    }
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
        if (!body.isEmpty() && isValidUtf8(body))
            text += QStringLiteral("\r\rAzure Response:\r") + shownMaskedAnswer(body);
        emit lineFinished(errorResult(text));
        return;
    }
    if (!isValidUtf8(body)) {
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("Microsoft Azure Translator sent an answer that is not valid UTF-8."))));
        return;
    }

    const QStringList lines = linesInFlight();
    const Answer answer = readAnswer(body, lines.size());
    switch (answer.kind) {
    case Answer::Kind::CountMismatch:
        emit lineFinished(errorResult(TextLookup::text(
            QStringLiteral("Microsoft Azure Translator answered %1 translations for %2 lines."))
                                          .arg(answer.elements)
                                          .arg(lines.size())));
        return;
    case Answer::Kind::NoTranslations:
        if (lines.size() > 1) {
            // Which line is to blame? Ask again one line at a time.
            m_lineByLine = true;
            m_nextLine = 0;
            if (m_stopRequested) {
                answerLater({ LineResult::Status::Cancelled, QString(), QString() });
                return;
            }
            sendNext();
            return;
        }
        emit lineFinished(
            { LineResult::Status::Failed, shownMaskedAnswer(body), escapeText(lines.constFirst()) });
        return;
    case Answer::Kind::Translations:
        break;
    }

    const quint64 batchGeneration = generation();
    for (qsizetype i = 0; i < answer.texts.size(); ++i) {
        const QString text = m_markup ? unescapeMarkupText(answer.texts[i]) : answer.texts[i];
        emit lineFinished({ LineResult::Status::Translated, text, escapeText(lines[i]) });
        if (batchGeneration != generation())
            return; // the run ended or moved on inside the answer
    }
    if (!m_lineByLine || ++m_nextLine >= m_batch.size())
        return;
    if (m_stopRequested) {
        answerLater({ LineResult::Status::Cancelled, QString(), QString() });
        return;
    }
    sendNext();
}

void AzureEngine::waitToRetry(int seconds)
{
    m_waitedSeconds += seconds;
    m_secondsLeft = seconds;
    m_retryTimer.start(m_retrySecond); // before the text: a receiver may press STOP
    emit statusTextChanged(
        TextLookup::text(QStringLiteral("Rate limited, retrying in %1 s...")).arg(m_secondsLeft));
}

void AzureEngine::onRetryTick()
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

void AzureEngine::stop()
{
    m_stopRequested = true;
    if (!m_retryTimer.isActive())
        return; // a request on the wire is completed
    m_retryTimer.stop();
    emit statusTextChanged(QString());
    answerLater({ LineResult::Status::Cancelled, QString(), QString() });
}

void AzureEngine::release()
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
    m_lineByLine = false;
}
