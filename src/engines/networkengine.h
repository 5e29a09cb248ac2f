// What every engine that talks to a web service shares: one rule for its
// address, the request on the wire with its deadline, waits and retries, the
// key kept out of every message, and one table from a failed request to the
// text the user reads.
#pragma once

#include "engines/servicerequest.h"
#include "engines/translationengine.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

// The address of a service as the user wrote it, ready for a path after it:
// blanks around it and slashes at its end go.
QString trimmedServiceAddress(const QString &address);
// The same, checked: nothing when it is no http or https address with a
// host, or when it holds a query or a fragment, which would swallow the
// path put after it.
std::optional<QString> serviceBaseAddress(const QString &address);

// How the failure texts name a service. Each text is an English key of the
// text lookup (TextLookup::key), looked up when a failure is told.
struct ServiceWording
{
    // The service as the subject at a sentence's start: "DeepL", "The server".
    QString name;
    // The service where the user is told it cannot be reached at an address:
    // "DeepL", "the server".
    QString reachedName;
    // The settings problem of an address that is none: %1 the address.
    QString invalidAddress;
    // A connection refused or a host not found, where that deserves advice
    // of its own (a local server not started): %1 the address. Empty: the
    // text of any other request that reached no server.
    QString nobodyAnswers = {};
};

// The texts of a request that failed, each through the text lookup, so a
// German window says it in German whichever engine asked.
namespace ServiceFailure {

// What a request that brought no HTTP answer to read says. The timeout 0
// means the request had none, so a cancelled transfer reads as no answer.
struct Figures
{
    QString address; // where the request went, for "Cannot reach"
    qint64 answerLimit = 0;
    std::chrono::milliseconds timeout { 0 };
    std::chrono::milliseconds deadline { 0 };
};
QString text(ServiceReply::Failure failure, const QNetworkReply &reply, const ServiceWording &wording,
    const Figures &figures);
// A request that reached no server at address.
QString unreachable(const ServiceWording &wording, const QString &address, const QNetworkReply &reply);
// "DeepL answered with HTTP status 500 (Internal Server Error)".
QString statusText(const ServiceWording &wording, int status, const QString &reasonSuffix = {});
QString notUtf8(const ServiceWording &wording);
// An answer of another number of translations than lines were sent.
QString countMismatch(const ServiceWording &wording, qsizetype translations, qsizetype lines);

} // namespace ServiceFailure

// An engine that sends its lines to a web service. The engine builds each
// request and reads each HTTP answer; what every such engine does alike (a
// request that brought no answer, a connection cut, a rate limit, STOP, the
// key in a message) is done here, once.
class NetworkEngine : public TranslationEngine
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkEngine)

public:
    ~NetworkEngine() override;

    void stop() override;

    // Tests shorten the waits: a silent server, a server that never ends
    // its answer, and one second of a wait before sending again (its text
    // still counts whole seconds).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    void setRetrySecond(std::chrono::milliseconds second) { m_wait.setSecond(second); }

    const ServiceWording &wording() const { return m_wording; }

protected:
    NetworkEngine(ServiceWording wording, std::chrono::milliseconds transferTimeout,
        std::chrono::milliseconds deadline, QObject *parent);

    // The settings problem of an address the base address rule refuses,
    // naming the field of fieldKey; nothing for a good one.
    std::optional<SettingsProblem> addressProblem(const QString &address, const QString &fieldKey) const;

    // A run's start: a new network, the key to mask and the address that
    // messages name.
    void openNetwork(const QString &key, const QString &address);
    // A run's end: the request and any wait given up, the network and the key gone.
    void closeNetwork();
    // A new batch: STOP from before is forgotten.
    void startBatch();
    // A new request: its retries and waits start from nothing.
    void startRequest();

    // POSTs body: modern TLS, the transfer timeout, and an answer read up to
    // answerLimit within the deadline. The answer comes to onAnswer.
    void send(QNetworkRequest &request, const QByteArray &body, qint64 answerLimit);
    // Sends the request in flight (again, after a wait or a cut connection).
    virtual void post() = 0;
    // An HTTP answer came whole; its status is for the engine to read.
    virtual void onAnswer(QNetworkReply &reply, int status) = 0;
    // The line a failure names: the first of the request in flight, as sent.
    virtual QString failedLine() const = 0;

    // An answer of a status RetryWait::troubleOf names (or trouble given
    // otherwise): a wait begins, or the run ends with giveUpText (or
    // Cancelled after STOP). False when there is no trouble to wait out.
    bool waitOutTrouble(RetryWait::Trouble trouble, const QNetworkReply &reply, const QString &statusText,
        const QString &giveUpText);
    // The status line of an answer, in the engine's words.
    QString statusText(const QNetworkReply &reply) const;
    // The failure that ends the run, masked: the server may have written
    // the key back into it.
    LineResult errorResult(const QString &text) const;
    static LineResult cancelled() { return { LineResult::Status::Cancelled, QString(), QString() }; }

    bool stopRequested() const { return m_stopRequested; }
    const KeyMask &keyMask() const { return m_keyMask; }
    RetryWait &retryWait() { return m_wait; }
    std::chrono::milliseconds requestDeadline() const { return m_deadline; }
    bool isOpen() const { return m_network != nullptr; }
    bool isRequestActive() const { return m_request.isActive(); }

private:
    void onReplyFinished(QNetworkReply *reply);
    // A connection cut before the answer was whole: true when the request
    // goes again (or STOP answered it).
    bool sendAgainAfterCut();

    ServiceWording m_wording;
    ServiceRequest::Network m_network;
    ServiceReply m_request;
    RetryWait m_wait;
    KeyMask m_keyMask;
    QString m_address;
    bool m_stopRequested = false;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_deadline;
};
