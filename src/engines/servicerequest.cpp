// What every request to a translation service shares.
#include "engines/servicerequest.h"

#include "i18n/textlookup.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace ServiceRequest {

// With 1000 characters sent the limit is 20 × 1000 + 65536 = 85536 bytes; past 835584 characters
// the product exceeds MaxAnswerBytes and the 16 MiB cap applies instead.
qint64 answerLimitFor(qint64 sentCharacters)
{
    return std::min(MaxAnswerBytes, AnswerBytesPerCharacter * sentCharacters + AnswerBytesAllowance);
}

// A null pointer is ignored; anything else is deleted only once control returns to the event loop.
void DeleteLater::operator()(QObject *object) const
{
    if (object)
        object->deleteLater();
}

// The manager has no parent and is owned by the returned pointer alone; with redirects handled
// manually, a 3xx answer finishes with its own status, which ServiceReply::failureOf reports as
// Redirected.
Network newNetwork()
{
    Network network(new QNetworkAccessManager);
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

// Starting from the default configuration keeps its other settings, such as the CA certificates,
// and only raises the lowest protocol offered; without SSL support in Qt the request is left
// untouched.
void requireModernTls([[maybe_unused]] QNetworkRequest &request)
{
#if QT_CONFIG(ssl)
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
#endif
}

// The threshold belongs to this request, so it has to be set before the request is sent.
void limitUnpacking(QNetworkRequest &request, qint64 limit)
{
    request.setDecompressedSafetyCheckThreshold(limit);
}

// Only CR and LF are removed, so the text cannot start a further header line: "ab\r\ncd" becomes
// "abcd".
QByteArray headerValue(const QString &text)
{
    QByteArray value = text.toUtf8();
    value.replace('\r', QByteArray()).replace('\n', QByteArray());
    return value;
}

// The reply is the connection's context, so the check goes away with it; an unknown total arrives
// as -1 and never passes the limit, leaving received bytes to decide.
void limitAnswer(QNetworkReply *reply, qint64 limit)
{
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
            if (received > limit || total > limit)
                reply->abort();
        });
}

// Disconnecting comes before the abort because an abort emits finished at once, which receiver
// must not see; deleteLater allows this to run inside one of the reply's own signals.
void dropReply(QNetworkReply *reply, QObject *receiver)
{
    if (!reply)
        return;
    reply->disconnect(receiver);
    reply->abort();
    reply->deleteLater();
}

int httpStatus(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

// A reason of "Too Many Requests" gives " (Too Many Requests)".
QString reasonSuffix(const QNetworkReply &reply)
{
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')';
}

QString redirectTarget(const QNetworkReply &reply)
{
    return QString::fromUtf8(reply.rawHeader(QByteArrayLiteral("Location")).left(ShownAnswerBytes));
}

// The ranges rest on the order of QNetworkReply's enum: the content errors, the server errors, and
// ProtocolInvalidOperationError, which is what Qt reports for a 400.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Stateless makes a sequence left incomplete at the end count as an error rather than being held
// for a later call.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoding happens on conversion
    return !decoder.hasError();
}

// "120" gives 120 and "-5" gives -1; a date already past gives 0, and text that is neither a
// number nor a date gives -1.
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

// UTF-8 continuation bytes have the top bits 10; if the first byte left out is one, cut steps back
// to the lead byte, so with 5000 bytes and a two-byte character at 4095 the text shows 4095 bytes
// and says "cut after 4095 of 5000 bytes".
QString shownAnswer(const QByteArray &answer)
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

// Text that is not JSON, not an object, or whose member is missing or not a string all give an
// empty string.
QString errorMember(const QByteArray &answer, const QString &name)
{
    return QJsonDocument::fromJson(answer).object().value(name).toString();
}

// Minutes round up: 60 s gives the singular text, 61 s gives 2 minutes, and 0 s gives "0 minutes".
QString askedWaitText(qint64 seconds)
{
    const qint64 minutes = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
    return minutes == 1
        ? TextLookup::text(QStringLiteral("the service asked to wait 1 minute"))
        : TextLookup::text(QStringLiteral("the service asked to wait %1 minutes")).arg(minutes);
}

} // namespace ServiceRequest

void KeyMask::setKey(const QString &key)
{
    if (key.isEmpty()) {
        clear();
        return;
    }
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
        // A space may also come back as "+", as form encoding writes it.
        if (codePoint == U' ')
            forms.append(QStringLiteral("\\+"));
        pattern += QStringLiteral("(?:") + forms.join(u'|') + u')';
    }
    m_pattern = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// text arrives by value, so the replacement works on the caller's copy.
QString KeyMask::masked(QString text) const
{
    // Services never repeat the key, but nothing says a server must not.
    if (!m_pattern.pattern().isEmpty())
        text.replace(m_pattern, QStringLiteral("********"));
    return text;
}

// Decoding and encoding again turns invalid bytes into replacement characters before the byte cut,
// and a key that crosses the cut is already replaced whole.
QString KeyMask::shownAnswer(const QByteArray &answer) const
{
    return ServiceRequest::shownAnswer(masked(QString::fromUtf8(answer)).toUtf8());
}

// The flag is set before the abort because the abort emits finished at once, and failureOf reads
// the flag from the handler of that signal.
ServiceReply::ServiceReply(QObject *parent)
    : QObject(parent)
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_deadlinePassed = true;
        m_reply->abort();
    });
}

// Dropping the reply here ends the transfer and cuts its signals before this object is gone.
ServiceReply::~ServiceReply()
{
    drop();
}

// A reply still being watched is ended first, so its late signals never reach this object and the
// flags start fresh for the new one.
void ServiceReply::watch(QNetworkReply *reply, qint64 answerLimit, std::chrono::milliseconds deadline)
{
    drop();
    m_reply = reply;
    m_answerLimit = answerLimit;
    m_answerTooLarge = false;
    m_deadlinePassed = false;
    // Stopped as soon as the answer is known to be too large, before it is
    // all in memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The flag makes the abort happen only once; it is set first because the abort runs
        // onFinished at once.
        if (!m_reply || m_answerTooLarge || (received <= m_answerLimit && total <= m_answerLimit))
            return;
        m_answerTooLarge = true;
        m_reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &ServiceReply::onFinished);
    m_deadlineTimer.start(deadline);
}

void ServiceReply::drop()
{
    m_deadlineTimer.stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    ServiceRequest::dropReply(reply, this);
}

// A finished from a reply other than the one watched is ignored; deleteLater lets receivers read
// the reply during the signal.
void ServiceReply::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || reply != sender())
        return;
    m_reply = nullptr;
    m_deadlineTimer.stop();
    reply->deleteLater();
    emit finished(reply);
}

// The two flags come first because both end in an abort, whose OperationCanceledError would
// otherwise read as TimedOut.
ServiceReply::Failure ServiceReply::failureOf(const QNetworkReply &reply) const
{
    if (m_answerTooLarge)
        return Failure::AnswerTooLarge;
    if (m_deadlinePassed)
        return Failure::DeadlinePassed;
    const QNetworkReply::NetworkError error = reply.error();
    // Only the transfer timeout cancels a request besides the two above.
    if (error == QNetworkReply::OperationCanceledError)
        return Failure::TimedOut;
    const int status = ServiceRequest::httpStatus(reply);
    // Qt derives no error of its own from a status below 400: this one is
    // its refusal to unpack the answer, which would otherwise read as empty.
    if (error == QNetworkReply::UnknownContentError && status > 0 && status < 400
        && !reply.rawHeader(QByteArrayLiteral("Content-Encoding")).isEmpty())
        return Failure::NotUnpacked;
    if (status == 0)
        return Failure::NoAnswer;
    // A 3xx arrives here only because the manager follows no redirect.
    if (status >= 300 && status < 400)
        return Failure::Redirected;
    // A truncated body or a reset connection would otherwise look like an
    // empty answer.
    if (error != QNetworkReply::NoError && !ServiceRequest::isStatusError(error))
        return Failure::BrokeOff;
    return Failure::None;
}

// The timer repeats: each timeout is one second of the countdown.
RetryWait::RetryWait(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &RetryWait::onTick);
}

RetryWait::~RetryWait() = default;

// The timer is not stopped here; cancel does that.
void RetryWait::reset()
{
    m_retries = 0;
    m_serverErrors = 0;
    m_connectionRetried = false;
    m_waitedSeconds = 0;
}

// Any status not listed, including other 4xx answers, leaves the answer as it stands.
RetryWait::Trouble RetryWait::troubleOf(int status)
{
    switch (status) {
    case 429:
    case 503:
        return Trouble::RateLimit;
    case 408: // the server gave up waiting for the request
    case 500:
    case 502:
    case 504:
    case 529: // overloaded
        return Trouble::ServerError;
    default:
        return Trouble::None;
    }
}

// Server errors ignore Retry-After and wait 1 << n seconds: 1, 2 and 4 s for n = 0, 1, 2, then
// giveUpText on the fourth.
std::optional<QString> RetryWait::waitOut(
    Trouble trouble, const QByteArray &retryAfter, const QString &statusText, const QString &giveUpText)
{
    switch (trouble) {
    case Trouble::RateLimit:
        return waitOutRateLimit(retryAfter, statusText, giveUpText);
    case Trouble::ServerError:
        if (m_serverErrors < ServerErrorRetries) {
            start(1 << m_serverErrors++, TextLookup::text(QStringLiteral("Server error, retrying in %1 s...")));
            return std::nullopt;
        }
        return giveUpText;
    case Trouble::None:
        break;
    }
    return giveUpText;
}

// Only one resend per request, until reset.
bool RetryWait::retriesCutConnection()
{
    if (m_connectionRetried)
        return false;
    m_connectionRetried = true;
    return true;
}

// Without Retry-After, five waits of 1, 2, 4, 8 and 16 s (31 s in all) fit the budget, and the
// sixth call gives up; Retry-After 30 waits twice (60 s) and then gives AskedTooLong; Retry-After
// 0 still waits 1 s.
RetryWait::Decision RetryWait::decide(const QByteArray &retryAfter)
{
    const qint64 asked = ServiceRequest::retryAfterSeconds(retryAfter);
    const qint64 wait = std::max<qint64>(asked < 0 ? qint64(1) << m_retries : asked, 1);
    // Any number of seconds may come: the sum is not formed.
    const bool withinBudget = wait <= BudgetSeconds - m_waitedSeconds;
    if (m_retries < MaxRetries && withinBudget) {
        ++m_retries;
        return { Decision::Kind::Wait, wait };
    }
    // Ending at once says more than a bare status, and spares a wait that
    // would only end in the same place.
    if (asked >= 0 && !withinBudget)
        return { Decision::Kind::AskedTooLong, wait };
    return { Decision::Kind::GiveUp, wait };
}

// The waited seconds add up over the whole request; decide only reads them.
void RetryWait::start(int seconds, const QString &statusText)
{
    m_waitedSeconds += seconds;
    m_secondsLeft = seconds;
    m_statusText = statusText;
    m_timer.start(m_second); // before the text: a receiver may press STOP
    emit statusTextChanged(m_statusText.arg(m_secondsLeft));
}

void RetryWait::startRateLimitWait(int seconds)
{
    start(seconds, TextLookup::text(QStringLiteral("Rate limited, retrying in %1 s...")));
}

std::optional<QString> RetryWait::waitOutRateLimit(
    const QByteArray &retryAfter, const QString &statusText, const QString &giveUpText)
{
    const Decision decision = decide(retryAfter);
    switch (decision.kind) {
    case Decision::Kind::Wait:
        // The wait fits in an int, since it fits within the budget of 60 s.
        startRateLimitWait(int(decision.seconds));
        return std::nullopt;
    case Decision::Kind::AskedTooLong:
        return statusText + QStringLiteral(": ") + ServiceRequest::askedWaitText(decision.seconds);
    case Decision::Kind::GiveUp:
        break;
    }
    return giveUpText;
}

// A 3-second wait shows 3 when it starts, then 2 and 1 on the first two ticks; the third tick
// reaches 0, clears the text and emits due.
void RetryWait::onTick()
{
    if (--m_secondsLeft > 0) {
        emit statusTextChanged(m_statusText.arg(m_secondsLeft));
        return;
    }
    m_timer.stop();
    emit statusTextChanged(QString());
    emit due();
}
