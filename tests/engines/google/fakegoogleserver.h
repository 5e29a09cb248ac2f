// A stand-in for Google Cloud Translation (Basic, v2) on 127.0.0.1,
// answering HTTP by hand.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "standinhttpserver.h"

#include <functional>
#include <utility>

class QTcpSocket;

class FakeGoogleServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeGoogleServer)

public:
    struct Request : HttpRequest
    {
        QByteArray path; // the target without its query
        QString key; // the query's key, decoded
        QJsonObject json; // the body read as a JSON object
        QStringList texts; // its "q" array
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        bool drop = false; // closes the connection without a word
        bool truncate = false; // the head and half the body, then closes
    };
    using Handler = std::function<Response(const Request &)>;

    static inline const QByteArray TranslatePath = QByteArrayLiteral("/language/translate/v2");
    static inline const QByteArray LanguagesPath = QByteArrayLiteral("/language/translate/v2/languages");

    explicit FakeGoogleServer(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>": the engine's endpoint.
    QString endpoint() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request> &requests() const { return m_requests; }
    // The requests to one path, in order.
    QList<Request> requestsTo(const QByteArray &path) const;

    // {"data":{"translations":[{"translatedText":...},...]}}
    static Response translated(const QStringList &translations);
    // {"error":{"code":status,"message":...,"errors":[...]}}
    static Response failure(int status, const QString &message);
    // The service's own: "[target] " before each text, which comes back
    // with entities for & < > " and ' when the request was plain text, as
    // the service writes them; the languages below for their GET; 404 for
    // anything else.
    static Response standard(const Request &request);
    static QByteArray languages();

signals:
    void requestReceived();

private:
    bool answer(QTcpSocket *socket, const HttpRequest &received);

    StandInHttpServer m_http;
    Handler m_handler = &FakeGoogleServer::standard;
    QList<Request> m_requests;
};
