// A stand-in for Microsoft Azure Translator on 127.0.0.1, answering HTTP by hand.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "standinhttpserver.h"

#include <chrono>
#include <functional>
#include <utility>

class QTcpSocket;

class FakeAzureServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeAzureServer)

public:
    struct Request : HttpRequest
    {
        QStringList texts; // the lines of a JSON body [{"Text":"..."},...]
        QString text; // the first of them: the line of a one-line request
    };
    struct Response
    {
        enum class Action {
            Answer,
            Silent, // keeps the connection open and never answers
            Drop, // closes the connection without a word
            Truncate, // the status line and half the body, then closes
            Trickle, // the head, then one byte of the body every 50 ms
        };
        Action action = Action::Answer;
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers = {}; // extra header lines
        QByteArray reason = {}; // the status line's reason phrase; empty: "OK" or "Failed"
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeAzureServer(QObject *parent = nullptr);

    // The endpoint to give the engine: "http://127.0.0.1:<port>".
    QString endpoint() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every answer waits this long, as the real service's do (150-300 ms).
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // A successful answer carrying translation as the service writes it.
    static Response translated(const QString &translation, const QString &to = QStringLiteral("ja"));
    // The same for several lines, one element each.
    static Response translatedAll(const QStringList &translations, const QString &to = QStringLiteral("ja"));
    // A status with the service's error object {"error":{"code":...,"message":...}}.
    static Response serviceError(int status, int code, const QByteArray &message = "error");
    // The service's JSON string form of text.
    static QByteArray jsonString(const QString &text);
    // The default handler: "[ja] " before each line.
    static Response echo(const Request &request);

signals:
    void requestReceived();

private:
    bool answer(QTcpSocket *socket, const HttpRequest &received);

    StandInHttpServer m_http;
    Handler m_handler = &FakeAzureServer::echo;
    QList<Request> m_requests;
    std::chrono::milliseconds m_latency { 0 };
};
