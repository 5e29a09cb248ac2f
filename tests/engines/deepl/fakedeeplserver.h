// A stand-in for the DeepL API on 127.0.0.1, answering HTTP by hand.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "standinhttpserver.h"

#include <functional>
#include <utility>

class QTcpSocket;

class FakeDeepLServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeDeepLServer)

public:
    struct Request : HttpRequest
    {
        QJsonObject json; // the body read as a JSON object
        QStringList texts; // its "text" array
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers = {};
        bool drop = false; // closes the connection without a word
        bool truncate = false; // the head and half the body, then closes
        bool silent = false; // never answers, keeping the connection open
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeDeepLServer(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>": the engine's endpoint.
    QString endpoint() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request> &requests() const { return m_requests; }
    // The requests to one path ("/v2/translate"), in order.
    QList<Request> requestsTo(const QByteArray &path) const;

    // {"translations":[{"detected_source_language":"EN","text":...},...]}
    static Response translated(const QStringList &translations);
    // {"message":...} with a status.
    static Response failure(int status, const QByteArray &message = "error");
    // The default: "[TARGET] " before each text; the languages and the usage
    // below for their GETs; 404 for anything else.
    static Response standard(const Request &request);
    static QByteArray sourceLanguages();
    static QByteArray targetLanguages();
    static QByteArray usage();

signals:
    void requestReceived();
    // A client closed a connection, as aborting a request on it does.
    void connectionClosed();

private:
    bool answer(QTcpSocket *socket, const HttpRequest &received);

    StandInHttpServer m_http;
    Handler m_handler = &FakeDeepLServer::standard;
    QList<Request> m_requests;
};
