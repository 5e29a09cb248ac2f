// What the network engines, and the account, language and model questions
// beside them, do alike with a request to a service: no redirect followed,
// modern TLS only, answers read up to a limit and shown only in part, a
// request that ends by its deadline however slowly bytes trickle in, the
// key never in a message, and rate limits waited out within a budget.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace ServiceRequest {

// What a misbehaving server may cost: an answer is never read past
// MaxAnswerBytes, nor past AnswerBytesPerCharacter times the characters
// sent plus AnswerBytesAllowance.
inline constexpr qint64 MaxAnswerBytes = qint64(16) * 1024 * 1024;
inline constexpr qint64 AnswerBytesPerCharacter = 20;
inline constexpr qint64 AnswerBytesAllowance = 64 * 1024;
// The failure box and standard error show no more of a raw answer.
inline constexpr qsizetype ShownAnswerBytes = 4096;

// The most an answer to a request of that many characters may take.
qint64 answerLimitFor(qint64 sentCharacters);

// A manager is let go of once control is back in the event loop: a run may
// end, and its engine let go of its manager, inside a signal of one of the
// manager's replies (an abort finishes the reply at once), and deleting the
// manager deletes that reply in the middle of its own work.
struct DeleteLater
{
    void operator()(QObject *object) const;
};
using Network = std::unique_ptr<QNetworkAccessManager, DeleteLater>;

// A manager for requests that carry a key: a redirect would carry the key
// to whatever host it names, so none is followed.
Network newNetwork();
// SSL 3.0 and TLS 1.0/1.1 are broken; never offer them.
void requireModernTls(QNetworkRequest &request);
// A compressed answer unpacks freely up to limit bytes; past it Qt stops a
// highly compressed one, so a small answer on the wire never becomes a
// large one in memory (ServiceReply::Failure::NotUnpacked).
void limitUnpacking(QNetworkRequest &request, qint64 limit);
// Header values cannot carry line breaks; everything else goes as typed.
QByteArray headerValue(const QString &text);
// Aborts the reply once its answer passes limit bytes, before it is all in memory.
void limitAnswer(QNetworkReply *reply, qint64 limit);
// A reply whose answer no one waits for any more: no signal reaches
// receiver, and the transfer ends.
void dropReply(QNetworkReply *reply, QObject *receiver);

// The HTTP status, 0 without an HTTP answer.
int httpStatus(const QNetworkReply &reply);
// " (Reason Phrase)", or nothing when the server gave none.
QString reasonSuffix(const QNetworkReply &reply);
// Where a redirect pointed, no longer than a shown answer.
QString redirectTarget(const QNetworkReply &reply);
// Errors that QNetworkReply derives from the HTTP status itself; any other
// error with a status line means the transfer broke off after it.
bool isStatusError(QNetworkReply::NetworkError error);
bool isValidUtf8(const QByteArray &bytes);
// Retry-After in whole seconds: a number, or an HTTP date; -1 when absent or unreadable.
qint64 retryAfterSeconds(const QByteArray &value);
// At most the first ShownAnswerBytes of a raw answer, cut at a character
// boundary, with a note of what was left out.
QString shownAnswer(const QByteArray &answer);
// The string member name of an error answer's object ({"message":"..."}), or nothing.
QString errorMember(const QByteArray &answer, const QString &name);
// "the service asked to wait N minutes", rounded up, for a wait past the budget.
QString askedWaitText(qint64 seconds);

} // namespace ServiceRequest

// The key, in whatever form a server writes it back, as "********": as
// sent, in any letter case, percent-encoded, or with JSON's escapes, one
// character at a time, so a partly encoded key is caught too.
class KeyMask
{
public:
    // An empty key masks nothing.
    void setKey(const QString &key);
    void clear() { m_pattern = QRegularExpression(); }
    QString masked(QString text) const;
    // A shown answer, masked before the cut so no key shows in part at its end.
    QString shownAnswer(const QByteArray &answer) const;

private:
    QRegularExpression m_pattern; // empty without a key
};

// One request on the wire at a time: aborted once its answer passes the
// limit or its deadline passes, and told apart from an answer once it ends.
class ServiceReply : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceReply)

public:
    // Why a finished transfer brought no HTTP answer to read, in the order
    // that names the cause best.
    enum class Failure {
        None, // an HTTP answer came whole: its status says the rest
        AnswerTooLarge,
        // A compressed answer that did not unpack: damaged, or larger than
        // the limit once unpacked (Qt tells the two apart no further).
        NotUnpacked,
        DeadlinePassed,
        TimedOut, // the transfer timeout: nothing came for that long
        NoAnswer, // refused, unreachable, TLS, dropped
        Redirected,
        BrokeOff, // the status line came, then the transfer broke
    };

    explicit ServiceReply(QObject *parent = nullptr);
    ~ServiceReply() override;

    // Watches a request just sent; finished comes once it ends.
    void watch(QNetworkReply *reply, qint64 answerLimit, std::chrono::milliseconds deadline);
    bool isActive() const { return !m_reply.isNull(); }
    // Ends the request on the wire without a finished.
    void drop();
    qint64 answerLimit() const { return m_answerLimit; }
    Failure failureOf(const QNetworkReply &reply) const;

signals:
    // The reply is deleted once control returns to the event loop.
    void finished(QNetworkReply *reply);

private:
    void onFinished();

    QPointer<QNetworkReply> m_reply;
    qint64 m_answerLimit = 0;
    bool m_answerTooLarge = false;
    bool m_deadlinePassed = false;
    QTimer m_deadlineTimer;
};

// The one retry policy of every network engine. A rate limit (429, 503)
// waits Retry-After when the service gives it, else 1, 2, 4, 8, 16 s; at
// most MaxRetries retries and BudgetSeconds of waiting for one request
// before the run ends on it. A server that stumbled (500, 502, 504, 408,
// 529) is asked again after 1, 2 and 4 s, then the run ends; a connection
// cut or closed before the answer was whole goes again once, at once. The
// status line counts the seconds down.
class RetryWait : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetryWait)

public:
    static constexpr int MaxRetries = 5;
    static constexpr int BudgetSeconds = 60;
    static constexpr int ServerErrorRetries = 3;

    // What the policy makes of an HTTP status.
    enum class Trouble {
        None, // the answer stands: an error of the request itself, or none
        RateLimit,
        ServerError,
    };
    static Trouble troubleOf(int status);

    struct Decision
    {
        enum class Kind {
            Wait, // seconds: a retry is counted
            AskedTooLong, // the service asked for a wait past the budget: seconds
            GiveUp, // retries or budget used up
        };
        Kind kind = Kind::GiveUp;
        qint64 seconds = 0;
    };

    explicit RetryWait(QObject *parent = nullptr);
    ~RetryWait() override;

    // Tests shorten a second; the texts still count whole ones.
    void setSecond(std::chrono::milliseconds second) { m_second = second; }
    // A new request: its retries and waits start from nothing.
    void reset();
    // After a rate-limit answer with that Retry-After value.
    Decision decide(const QByteArray &retryAfter);
    // Counts seconds down, the status text (with %1 for the seconds left)
    // each second, then due. The seconds count against the budget.
    void start(int seconds, const QString &statusText);
    // A rate limit's own status text.
    void startRateLimitWait(int seconds);
    // After a rate-limit answer: its wait begins (nothing returned), or the
    // text the request ends with: statusText with the wait the service
    // asked for past the budget, else giveUpText.
    std::optional<QString> waitOutRateLimit(
        const QByteArray &retryAfter, const QString &statusText, const QString &giveUpText);
    // After an answer of a status troubleOf() names: its wait begins
    // (nothing returned), or the text the request ends with (as
    // waitOutRateLimit says for a rate limit, giveUpText once a server
    // error was asked again three times).
    std::optional<QString> waitOut(
        Trouble trouble, const QByteArray &retryAfter, const QString &statusText, const QString &giveUpText);
    // After a connection that broke off: true the first time for a request
    // (send it again now), false after that.
    bool retriesCutConnection();
    bool isWaiting() const { return m_timer.isActive(); }
    std::chrono::milliseconds second() const { return m_second; }
    // Ends the wait without due; the status text stays for the caller to clear.
    void cancel() { m_timer.stop(); }

signals:
    void statusTextChanged(const QString &text);
    void due();

private:
    void onTick();

    int m_retries = 0;
    int m_serverErrors = 0;
    bool m_connectionRetried = false;
    int m_waitedSeconds = 0;
    int m_secondsLeft = 0;
    QString m_statusText;
    QTimer m_timer;
    std::chrono::milliseconds m_second { 1000 };
};
