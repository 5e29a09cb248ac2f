// A stand-in LibreTranslate server on 127.0.0.1, answering HTTP by hand: for
// the engine's tests, and for tests and benchmarks of many files at once
// (an answer delay, and the most requests it held at one time).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "standinhttpserver.h"

#include <chrono>
#include <functional>
#include <utility>

class QTcpSocket;

class FakeLibreTranslateServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeLibreTranslateServer)

public:
    struct Request : HttpRequest
    {
        QJsonObject json; // the body read as a JSON object
        QStringList texts; // its "q" array
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers = {};
        bool drop = false; // closes the connection without a word
        bool truncate = false; // the head and half the body, then closes
        bool silent = false; // keeps the connection open and never answers
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeLibreTranslateServer(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>": the server address to give the engine.
    QString address() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every answer waits this long, as a busy server's do.
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    const QList<Request> &requests() const { return m_requests; }
    // The most requests received and not yet answered at one time.
    int mostInFlight() const { return m_mostInFlight; }

    // {"translatedText":[...]}
    static Response translated(const QStringList &translations);
    // {"error":...} with a status.
    static Response failure(int status, const QByteArray &message);
    // The default: "[target] " before each text for POST /translate, the
    // languages below for GET /languages, 404 for anything else.
    static Response standard(const Request &request);
    static QByteArray languages();

signals:
    void requestReceived();

private:
    bool answer(QTcpSocket *socket, const HttpRequest &received);

    StandInHttpServer m_http;
    Handler m_handler = &FakeLibreTranslateServer::standard;
    QList<Request> m_requests;
    std::chrono::milliseconds m_latency { 0 };
    int m_inFlight = 0;
    int m_mostInFlight = 0;
};
