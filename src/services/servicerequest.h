// Talking to the maker's web service: a form POST tried over https, then http.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What one service call brought back.
struct ServiceAnswer
{
    bool ok = false; // one of the attempts delivered an answer
    bool httpsFailed = false; // the https attempt failed (an http one may have followed)
    bool overPlainHttp = false; // the answer came over plain http: anyone on the way could have written it
    QString text; // the answer text of the attempt that succeeded
};

// Whether a call may fall back to plain http when https fails. Whatever is
// private (feedback, an e-mail address) goes over https only.
enum class ServiceTransport { HttpsThenHttp, HttpsOnly };

// Time-outs of the two callers; one value bounds every wait of one attempt.
inline constexpr int CheckTimeoutMs = 10000;
inline constexpr int FeedbackTimeoutMs = 3000;

// The request fields as a form body: every line split at its first "=",
// name and value percent-encoded from UTF-8, pairs joined by "&".
QByteArray encodeServiceForm(const QStringList &fields);

// One service call, asynchronous: POSTs the fields to "https://" + endpoint
// and, if that fails in any way and the transport allows it, to
// "http://" + endpoint. Over https the
// status code is not examined (whatever body arrives is the answer); over
// http an error status fails the attempt. Only TLS 1.2 and later is spoken.
class ServiceCall : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceCall)

public:
    // endpoint: host[:port]/path without a scheme.
    ServiceCall(QString endpoint, QStringList fields, int timeoutMs, QObject *parent = nullptr,
        ServiceTransport transport = ServiceTransport::HttpsThenHttp);
    ~ServiceCall() override;

    void start();
    // Ends a running call as failed; finished() follows at once.
    void abort();

    bool isFinished() const { return m_finished; }
    const ServiceAnswer &answer() const { return m_answer; }

signals:
    void finished();

private:
    void post(const QString &url);
    void attemptDone();
    void finish(bool ok, const QString &text);

    QString m_endpoint;
    QStringList m_fields;
    int m_timeoutMs;
    ServiceTransport m_transport;
    bool m_https = true;
    bool m_finished = false;
    ServiceAnswer m_answer;
    // Each attempt has a client of its own; nothing is reused between them.
    QPointer<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
};

// The same call, blocking the calling thread with a local event loop (the
// update check runs it on its own worker thread). Returns early, as a
// failure, when the thread is asked to stop (QThread::requestInterruption).
ServiceAnswer callService(const QString &endpoint, const QStringList &fields, int timeoutMs);

// The text between <name> and </name> when the line begins with the one and
// ends with the other, compared exactly; otherwise an empty text.
QString TagValue(const QString &line, const QString &name);

// An answer text as lines, split at CR, LF or CR LF.
QStringList answerLines(const QString &text);

// "language-country" of the user's locale as ISO 639 and ISO 3166 codes,
// or "xx" when the locale does not resolve to both.
QString localeName();
QString localeName2(const QLocale &locale);

// The running system for the "os=" field, in one of two formats:
//   "<name> (Version <major>.<minor>, Build <build>, <edition>)" or, only
//   when a service pack is installed (Windows),
//   "<name> Service Pack <sp> (Version <major>.<minor>, Build <build>, <edition>)".
// On Linux the name is the distribution's pretty name and the numbers are the
// kernel's major, minor and patch level; Linux has no service packs.
QString osDescription();
QString formatOsDescription(
    const QString &name, int major, int minor, int build, int servicePack, bool is64Bit);

// A stable identifier of this installation that does not reveal the machine
// id: an HMAC-SHA-256 (hex) of the machine id keyed with the product name.
// Empty when the system has no machine id.
QString installationId();
QString installationIdFor(const QByteArray &machineId, const QString &productName);

// Characters of code 32 or below removed from both ends.
QString trimControls(const QString &text);
