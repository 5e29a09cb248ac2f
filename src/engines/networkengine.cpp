// What every engine that talks to a web service shares.
#include "engines/networkengine.h"

#include "i18n/textlookup.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

QString trimmedServiceAddress(const QString &address)
{
    QString base = address.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

std::optional<QString> serviceBaseAddress(const QString &address)
{
    const QString base = trimmedServiceAddress(address);
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return base;
}

namespace ServiceFailure {

namespace {

// The milliseconds are turned into seconds as a double in Qt's default number format. For example,
// 1500 ms gives "1.5" and 30000 ms gives "30".
QString seconds(std::chrono::milliseconds time)
{
    return QString::number(double(time.count()) / 1000.0);
}

QString nameOf(const ServiceWording &wording)
{
    return TextLookup::text(wording.name);
}

} // namespace

// The service's own advice for this case is used only when the wording gives some and the
// connection was refused or the host was not found. In every other case the text names the
// service's reached name and the address, followed by Qt's error string.
QString unreachable(const ServiceWording &wording, const QString &address, const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (!wording.nobodyAnswers.isEmpty()
        && (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError))
        return TextLookup::text(wording.nobodyAnswers).arg(address);
    return TextLookup::text(QStringLiteral("Cannot reach %1 at %2: %3"))
        .arg(TextLookup::text(wording.reachedName), address, reply.errorString());
}

// Each failure kind has its own text. Failure::None leaves the switch without returning, because
// an HTTP answer did come, and so it reads as the status line of that answer.
QString text(ServiceReply::Failure failure, const QNetworkReply &reply, const ServiceWording &wording,
    const Figures &figures)
{
    switch (failure) {
    case ServiceReply::Failure::AnswerTooLarge:
        return TextLookup::text(QStringLiteral("%1 sent an answer larger than %2 bytes. It was not read."))
            .arg(nameOf(wording))
            .arg(figures.answerLimit);
    case ServiceReply::Failure::NotUnpacked:
        return TextLookup::text(
            QStringLiteral(
                "%1 sent a compressed answer that does not unpack within %2 bytes. It was not read."))
            .arg(nameOf(wording))
            .arg(figures.answerLimit);
    case ServiceReply::Failure::DeadlinePassed:
        return TextLookup::text(QStringLiteral("%1 did not finish its answer within %2 seconds."))
            .arg(nameOf(wording), seconds(figures.deadline));
    case ServiceReply::Failure::TimedOut:
        // Without a transfer timeout only a dropped connection cancels.
        if (figures.timeout.count() > 0)
            return TextLookup::text(QStringLiteral("%1 did not answer within %2 seconds"))
                .arg(nameOf(wording), seconds(figures.timeout));
        // A TimedOut failure with a zero timeout came from a transfer that was cut, so it is told
        // as a server that was not reached, using the same text as NoAnswer.
        return unreachable(wording, figures.address, reply);
    case ServiceReply::Failure::NoAnswer:
        return unreachable(wording, figures.address, reply);
    case ServiceReply::Failure::Redirected:
        return TextLookup::text(QStringLiteral("%1 redirected the request (HTTP %2) to \"%3\". Redirects are "
                                               "not followed: check the address."))
            .arg(nameOf(wording), QString::number(ServiceRequest::httpStatus(reply)),
                ServiceRequest::redirectTarget(reply));
    case ServiceReply::Failure::BrokeOff:
        return TextLookup::text(QStringLiteral("%1's answer broke off: %2"))
            .arg(nameOf(wording), reply.errorString());
    case ServiceReply::Failure::None:
        break;
    }
    return statusText(wording, ServiceRequest::httpStatus(reply), ServiceRequest::reasonSuffix(reply));
}

QString statusText(const ServiceWording &wording, int status, const QString &reasonSuffix)
{
    return TextLookup::text(QStringLiteral("%1 answered with HTTP status %2"))
               .arg(nameOf(wording), QString::number(status))
        + reasonSuffix;
}

QString notUtf8(const ServiceWording &wording)
{
    return TextLookup::text(QStringLiteral("%1 sent an answer that is not valid UTF-8."))
        .arg(nameOf(wording));
}

QString countMismatch(const ServiceWording &wording, qsizetype translations, qsizetype lines)
{
    return TextLookup::text(QStringLiteral("%1 answered %2 translations for %3 lines."))
        .arg(nameOf(wording), QString::number(translations), QString::number(lines));
}

} // namespace ServiceFailure

// The signals are wired here. A finished reply goes to onReplyFinished. The wait's countdown text
// is passed on as the engine's own status text. A wait that comes due calls post, which sends the
// request in flight again.
NetworkEngine::NetworkEngine(ServiceWording wording, std::chrono::milliseconds transferTimeout,
    std::chrono::milliseconds deadline, QObject *parent)
    : TranslationEngine(parent)
    , m_wording(std::move(wording))
    , m_timeout(transferTimeout)
    , m_deadline(deadline)
{
    connect(&m_request, &ServiceReply::finished, this, &NetworkEngine::onReplyFinished);
    connect(&m_wait, &RetryWait::statusTextChanged, this, &NetworkEngine::statusTextChanged);
    connect(&m_wait, &RetryWait::due, this, [this] { post(); });
}

NetworkEngine::~NetworkEngine() = default;

std::optional<SettingsProblem> NetworkEngine::addressProblem(
    const QString &address, const QString &fieldKey) const
{
    if (serviceBaseAddress(address))
        return std::nullopt;
    return SettingsProblem { SettingsProblem::Kind::MissingSetting,
        TextLookup::text(m_wording.invalidAddress).arg(address), QStringLiteral("WARNING"), fieldKey };
}

// The STOP flag is cleared here so that a STOP from an earlier run does not cancel this one. Each
// run gets a network of its own.
void NetworkEngine::openNetwork(const QString &key, const QString &address)
{
    m_keyMask.setKey(key);
    m_address = address;
    m_stopRequested = false;
    m_network = ServiceRequest::newNetwork();
}

// The wait is cancelled and the request dropped before the network is reset. Otherwise a wait
// coming due would call post, and post's send uses m_network after it is gone.
void NetworkEngine::closeNetwork()
{
    startNewGeneration();
    m_wait.cancel();
    m_request.drop();
    m_network.reset();
    m_keyMask.clear();
}

void NetworkEngine::startBatch()
{
    startNewGeneration();
    m_stopRequested = false;
}

void NetworkEngine::startRequest()
{
    m_wait.reset();
}

void NetworkEngine::send(QNetworkRequest &request, const QByteArray &body, qint64 answerLimit)
{
    // Qt counts this timeout in whole milliseconds as an int, and 0 means the transfer has no
    // timeout at all. The same value is handed to Figures later, where it chooses the TimedOut
    // text.
    request.setTransferTimeout(int(m_timeout.count()));
    ServiceRequest::requireModernTls(request);
    ServiceRequest::limitUnpacking(request, answerLimit);
    // m_request keeps answerLimit with the reply, and onReplyFinished reads it back through
    // answerLimit() for the failure texts.
    m_request.watch(m_network->post(request, body), answerLimit, m_deadline);
}

QString NetworkEngine::statusText(const QNetworkReply &reply) const
{
    return ServiceFailure::statusText(
        m_wording, ServiceRequest::httpStatus(reply), ServiceRequest::reasonSuffix(reply));
}

LineResult NetworkEngine::errorResult(const QString &text) const
{
    LineResult result;
    result.status = LineResult::Status::Error;
    // Reason phrases, addresses and answers in it come from the server.
    result.text = m_keyMask.masked(text);
    result.sentText = failedLine();
    return result;
}

// A failure counts as a cut connection when the answer broke off, or when no answer came because
// the remote host closed the connection. A cut may be sent again while RetryWait still retries cut
// connections. Every other failure, and a cut that is not sent again, ends the line with an error
// result.
void NetworkEngine::onReplyFinished(QNetworkReply *reply)
{
    const ServiceReply::Failure failure = m_request.failureOf(*reply);
    if (failure == ServiceReply::Failure::None) {
        onAnswer(*reply, ServiceRequest::httpStatus(*reply));
        return;
    }
    const bool cut = failure == ServiceReply::Failure::BrokeOff
        || (failure == ServiceReply::Failure::NoAnswer
            && reply->error() == QNetworkReply::RemoteHostClosedError);
    if (cut && sendAgainAfterCut())
        return;
    emit lineFinished(errorResult(ServiceFailure::text(
        failure, *reply, m_wording, { m_address, m_request.answerLimit(), m_timeout, m_deadline })));
}

// When STOP came while the request was on the wire, the retry that RetryWait allowed is spent on
// answering Cancelled instead of posting again.
bool NetworkEngine::sendAgainAfterCut()
{
    if (!m_wait.retriesCutConnection())
        return false;
    if (m_stopRequested)
        emit lineFinished(cancelled());
    else
        post();
    return true;
}

// A true result means the answer has been dealt with in one of three ways: Cancelled was emitted,
// a wait began, or waitOut gave up and its text was emitted as an error line. The Retry-After
// header is handed on raw, as the server wrote it.
bool NetworkEngine::waitOutTrouble(RetryWait::Trouble trouble, const QNetworkReply &reply,
    const QString &statusText, const QString &giveUpText)
{
    if (trouble == RetryWait::Trouble::None)
        return false;
    if (m_stopRequested) {
        // STOP came while the request was on the wire: no wait begins.
        emit lineFinished(cancelled());
        return true;
    }
    if (const std::optional<QString> failure
        = m_wait.waitOut(trouble, reply.rawHeader(QByteArrayLiteral("Retry-After")), statusText, giveUpText))
        emit lineFinished(errorResult(*failure));
    return true;
}

// There are three cases. While a wait runs, the wait is cancelled and its status text cleared.
// While a request is active, only the request is dropped. When neither is true, nothing happens
// and no Cancelled is sent. In the first two cases Cancelled goes through answerLater and is not
// emitted here.
void NetworkEngine::stop()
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
