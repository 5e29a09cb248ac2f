// The HTTP side every stand-in service shares.
#include "standinhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

StandInHttpServer::StandInHttpServer(Receiver receiver, QObject *parent)
    : QObject(parent)
    , m_receiver(std::move(receiver))
{
    // Port 0 lets the system pick a free port; address() reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &StandInHttpServer::onNewConnection);
}

QString StandInHttpServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray StandInHttpServer::responseHead(int status, qsizetype bodySize, const HttpHeaders &headers,
    const QByteArray &reason, const QByteArray &contentType)
{
    // The reason is the one given, else "OK" below 400 and "Failed" from there; a 503 with no
    // reason starts "HTTP/1.1 503 Failed".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' '
        + (!reason.isEmpty()   ? reason
                : status < 400 ? QByteArrayLiteral("OK")
                               : QByteArrayLiteral("Failed"))
        + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n";
    // Extra headers follow Content-Length in the order given.
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    return head;
}

void StandInHttpServer::onNewConnection()
{
    // A single newConnection signal can stand for several pending sockets, so all of them are
    // taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parented to the server so that any socket still open is deleted with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops any half-read request of that socket.
            m_buffers.remove(socket);
            socket->deleteLater();
            emit connectionClosed();
        });
    }
}

void StandInHttpServer::onReadyRead(QTcpSocket *socket)
{
    // operator[] makes an empty buffer on a socket's first data.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold several requests, or only part of one; each whole request is taken off the
    // front, and a part waits in the buffer for the next readyRead.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Lines are split on '\n' only; each is trimmed below, which drops the '\r'.
        const QList<QByteArray> headLines = buffer.first(headEnd).split('\n');
        HttpRequest request;
        const QList<QByteArray> first = headLines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < headLines.size(); ++i) {
            const qsizetype colon = headLines[i].indexOf(':');
            // A colon at position 0 or no colon at all means no header name, and the line is
            // skipped.
            if (colon > 0)
                request.headers.insert(
                    headLines[i].first(colon).trimmed().toLower(), headLines[i].sliced(colon + 1).trimmed());
        }
        // A missing or non-numeric Content-Length counts as 0.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The body starts 4 bytes after headEnd: with headEnd 100 and length 20, 124 bytes must be
        // in.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // A false answer stops reading this socket; what is left stays in its buffer.
        if (!m_receiver(socket, request))
            return;
    }
}
