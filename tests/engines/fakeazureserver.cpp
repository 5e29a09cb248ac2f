// A stand-in for Microsoft Azure Translator on 127.0.0.1, answering HTTP by hand.
#include "fakeazureserver.h"

#include <QHostAddress>
#include <QTcpSocket>

FakeAzureServer::FakeAzureServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeAzureServer::onNewConnection);
}

QString FakeAzureServer::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray FakeAzureServer::jsonString(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(c.unicode(), 16).rightJustified(2, '0');
            else
                out += QString(c).toUtf8();
        }
    }
    return out;
}

FakeAzureServer::Response FakeAzureServer::translated(const QString &translation, const QString &to)
{
    Response r;
    r.body = "[{\"translations\":[{\"text\":\"" + jsonString(translation) + "\",\"to\":\"" + to.toUtf8()
        + "\"}]}]";
    return r;
}

FakeAzureServer::Response FakeAzureServer::echo(const Request &request)
{
    return translated(QStringLiteral("[ja] ") + request.text);
}

void FakeAzureServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeAzureServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> headLines = buffer.first(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = headLines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < headLines.size(); ++i) {
            const qsizetype colon = headLines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(
                    headLines[i].first(colon).trimmed().toLower(), headLines[i].sliced(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);

        QString inner = QString::fromUtf8(request.body);
        if (inner.startsWith(QStringLiteral("[{'Text':'")) && inner.endsWith(QStringLiteral("'}]"))) {
            inner = inner.mid(10, inner.size() - 13);
            QString text;
            for (qsizetype i = 0; i < inner.size(); ++i) {
                if (inner[i] == u'\\' && i + 1 < inner.size())
                    ++i;
                text += inner[i];
            }
            request.text = text;
        }
        m_requests.append(request);
        const Response response = m_handler(request);
        emit requestReceived();

        switch (response.action) {
        case Response::Action::Silent:
            return; // keeps the connection open and never answers
        case Response::Action::Drop:
            socket->abort();
            return;
        case Response::Action::Answer:
            break;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status)
            + (response.status < 400 ? " OK" : " Failed") + "\r\n"
            + "Content-Type: application/json; charset=utf-8\r\n"
            + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n"
            + "Connection: keep-alive\r\n\r\n" + response.body;
        socket->write(out);
    }
}
