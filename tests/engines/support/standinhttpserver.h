// The HTTP side every stand-in service shares: a server on 127.0.0.1 that
// reads each request whole (head, then a body of Content-Length bytes) and
// hands it to the stand-in, which answers on the socket.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <utility>

class QTcpSocket;

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

class StandInHttpServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandInHttpServer)

public:
    // Called once a request is in whole; false leaves the socket's further
    // requests unread (a stand-in that went silent or closed it).
    using Receiver = std::function<bool(QTcpSocket *socket, const HttpRequest &request)>;

    explicit StandInHttpServer(Receiver receiver, QObject *parent = nullptr);

    // "http://127.0.0.1:<port>"
    QString address() const;

    // The status line and head of a JSON answer of bodySize bytes, kept alive;
    // the reason is "OK" below 400 and "Failed" from there unless given.
    static QByteArray responseHead(int status, qsizetype bodySize, const HttpHeaders &headers,
        const QByteArray &reason = QByteArray(),
        const QByteArray &contentType = QByteArrayLiteral("application/json; charset=utf-8"));

signals:
    // A client closed its connection (an aborted request closes it).
    void connectionClosed();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Receiver m_receiver;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
