// Talking to the maker's web service: a form POST tried over https, then http.
#include "services/servicerequest.h"

#include "core/appinfo.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

// Joins the fields as a form body, each name and value percent-encoded. For example "a=b=c"
// becomes "a=b%3Dc", and a line with no "=" becomes "name=" with an empty value.
QByteArray encodeServiceForm(const QStringList &fields)
{
    QByteArray body;
    for (const QString &line : fields) {
        // Only the first "=" separates: values may hold "=" and line breaks.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name);
        body += '=';
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

namespace {

// A response arrived (whatever its status), as opposed to a failure of the
// connection, the TLS handshake or the wait.
bool responseArrived(const QNetworkReply *reply)
{
    // Without a status code no response came back at all, whatever error() says.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Qt reports HTTP error statuses as content or server errors, so replies with those errors
    // still count as arrived; transport, TLS and timeout errors do not.
    const QNetworkReply::NetworkError error = reply->error();
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Uses the charset named in the Content-Type, such as "text/html; charset=ISO-8859-1". When none
// is named, or Qt has no decoder for it, the body is read as UTF-8.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegularExpression charsetPattern(
        QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charsetPattern.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace

ServiceCall::ServiceCall(
    QString endpoint, QStringList fields, int timeoutMs, QObject *parent, ServiceTransport transport)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_fields(std::move(fields))
    , m_timeoutMs(timeoutMs)
    , m_transport(transport)
{ }

ServiceCall::~ServiceCall()
{
    // A reply still pending must not call attemptDone on an object being destroyed.
    if (m_reply)
        m_reply->disconnect(this);
}

void ServiceCall::start()
{
    // Resets all state, so the same call can be started again; the first attempt is always over
    // https.
    m_finished = false;
    m_answer = {};
    m_https = true;
    post(QStringLiteral("https://") + m_endpoint);
}

void ServiceCall::abort()
{
    // Once finished, a second abort would emit finished() again.
    if (m_finished)
        return;
    if (m_reply) {
        // Disconnecting first keeps the aborted reply's finished signal from reaching attemptDone
        // and starting the http attempt.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_manager)
        m_manager->deleteLater();
    // Emits finished(), which is what lets the event loop in callService return.
    finish(false, QString());
}

void ServiceCall::post(const QString &url)
{
    const QUrl target(url);
    QNetworkRequest request(target);
    // The timeout applies to each attempt on its own, so https followed by http may take up to
    // twice timeoutMs.
    request.setTransferTimeout(m_timeoutMs);
    request.setRawHeader("Connection", "close");
    // HTTP/2 has no "Connection: close"; the service speaks HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The scheme test is made on a lower-cased copy, so "HTTPS://" counts.
    const bool https = url.toLower().startsWith(QStringLiteral("https://"));
    if (https) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
            QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        request.setSslConfiguration(tls);
    } else {
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    }
    m_https = https;

    // Each attempt gets a fresh manager owned by this call; attemptDone and abort release it with
    // deleteLater.
    m_manager = new QNetworkAccessManager(this);
    m_reply = m_manager->post(request, encodeServiceForm(m_fields));
    connect(m_reply, &QNetworkReply::finished, this, &ServiceCall::attemptDone);
}

void ServiceCall::attemptDone()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    const bool arrived = responseArrived(reply);
    // Over https, any response that arrived is accepted, even an error status. Over http only a
    // clean NoError reply is. For example, a 500 over https finishes as ok with its body, while
    // the same over http fails.
    const bool ok = m_https ? arrived : arrived && reply->error() == QNetworkReply::NoError;
    const QString text = ok
        ? decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())
        : QString();
    // Disconnects before releasing, so a late signal cannot re-enter with cleared pointers.
    reply->disconnect(this);
    m_manager->deleteLater(); // frees the reply with it
    m_reply.clear();
    m_manager.clear();

    if (ok) {
        m_answer.overPlainHttp = !m_https;
        finish(true, text);
    } else if (m_https) {
        m_answer.httpsFailed = true;
        if (m_transport == ServiceTransport::HttpsThenHttp)
            post(QStringLiteral("http://") + m_endpoint);
        else
            finish(false, QString());
    } else {
        finish(false, QString());
    }
}

void ServiceCall::finish(bool ok, const QString &text)
{
    // On failure text is always empty.
    m_answer.ok = ok;
    m_answer.text = text;
    m_finished = true;
    emit finished();
}

ServiceAnswer callService(const QString &endpoint, const QStringList &fields, int timeoutMs)
{
    ServiceCall call(endpoint, fields, timeoutMs);
    QEventLoop loop;
    QObject::connect(&call, &ServiceCall::finished, &loop, &QEventLoop::quit);
    // Lets the program end while a call waits for a slow service.
    QTimer stopWatch;
    stopWatch.setInterval(50);
    QObject::connect(&stopWatch, &QTimer::timeout, &call, [&call] {
        if (QThread::currentThread()->isInterruptionRequested())
            call.abort();
    });
    stopWatch.start();
    call.start();
    // If start() had already finished the call, the quit signal would have come before the loop
    // ran, and exec() would then wait for nothing.
    if (!call.isFinished())
        loop.exec();
    return call.answer();
}

QString TagValue(const QString &line, const QString &name)
{
    if (line.isEmpty() || name.isEmpty())
        return {};
    // Only the tag names are lowered, not the line, so the line must carry lower-case tags. For
    // example, with name "Id", "<id>7</id>" yields "7".
    const QString open = QLatin1Char('<') + name.toLower() + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name.toLower() + QLatin1Char('>');
    // The length test keeps "<id>" alone from counting as both its opening and its closing tag.
    if (line.size() < open.size() + close.size() || !line.startsWith(open) || !line.endsWith(close))
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

QStringList answerLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // Splits on CRLF, CR or LF alike.
    QStringList lines = text.split(breaks);
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Builds language and territory codes joined by "-", for example German in Germany gives "de-DE".
// The C locale, or any locale lacking a language or territory code, gives "xx".
QString localeName2(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    const QLocale::Territory territory = locale.territory();
    if (language == QLocale::C || language == QLocale::AnyLanguage || territory == QLocale::AnyTerritory)
        return QStringLiteral("xx");
    const QString languageCode
        = QLocale::languageToCode(language, QLocale::ISO639Part1 | QLocale::ISO639Part2);
    const QString territoryCode = QLocale::territoryToCode(territory);
    if (languageCode.isEmpty() || territoryCode.isEmpty())
        return QStringLiteral("xx");
    return languageCode + QLatin1Char('-') + territoryCode;
}

QString localeName()
{
    return localeName2(QLocale::system());
}

// For example ("Windows 10", 10, 0, 19045, 0, true) gives "Windows 10 (Version 10.0, Build 19045,
// 64-bit Edition)". A service pack of 2 inserts " Service Pack 2" after the name.
QString formatOsDescription(
    const QString &name, int major, int minor, int build, int servicePack, bool is64Bit)
{
    const QString edition = is64Bit ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition");
    const QString numbers
        = QStringLiteral("(Version %1.%2, Build %3, %4)").arg(major).arg(minor).arg(build).arg(edition);
    if (servicePack > 0)
        return QStringLiteral("%1 Service Pack %2 %3").arg(name).arg(servicePack).arg(numbers);
    return name + QLatin1Char(' ') + numbers;
}

QString osDescription()
{
    const bool is64Bit = QSysInfo::currentCpuArchitecture().contains(QLatin1StringView("64"));
    const QString name = QSysInfo::prettyProductName();
#ifdef Q_OS_WIN
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // Qt does not report service packs; releases that Qt 6 supports have none.
    return formatOsDescription(
        name, os.majorVersion(), os.minorVersion(), qMax(0, os.microVersion()), 0, is64Bit);
#else
    // "6.1.0-13-amd64": the kernel's major, minor and patch level.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    // Groups that are absent capture empty strings, which toInt() turns into 0, so "5.15" gives 5,
    // 15 and 0.
    const QRegularExpressionMatch m = numbers.match(QSysInfo::kernelVersion());
    return formatOsDescription(
        name, m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 0, is64Bit);
#endif
}

// Returns the HMAC-SHA256 of the machine id, keyed by the product name, as 64 lower-case hex
// characters. The same machine gets different ids under different product names, and an empty
// machine id gives an empty result.
QString installationIdFor(const QByteArray &machineId, const QString &productName)
{
    if (machineId.isEmpty())
        return {};
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(machineId, productName.toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

QString installationId()
{
    return installationIdFor(QSysInfo::machineUniqueId(), appInfo().productName);
}

// Strips code units at or below 32, meaning space and the ASCII control characters, from both ends
// only, so "\t ab \r\n" gives "ab". Other Unicode spaces stay, and text made only of such units
// gives an empty string.
QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
