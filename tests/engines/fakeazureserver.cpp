// A stand-in for Microsoft Azure Translator on 127.0.0.1, answering HTTP by hand.
#include "fakeazureserver.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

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
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c; // pairs of surrogates stay together until the UTF-8 below
        }
    }
    return out.toUtf8();
}

FakeAzureServer::Response FakeAzureServer::translated(const QString &translation, const QString &to)
{
    Response r;
    r.body = "[{\"translations\":[{\"text\":\"" + jsonString(translation) + "\",\"to\":\"" + to.toUtf8()
        + "\"}]}]";
    return r;
}

FakeAzureServer::Response FakeAzureServer::translatedAll(const QStringList &translations, const QString &to)
{
    Response r;
    r.body = "[";
    for (qsizetype i = 0; i < translations.size(); ++i) {
        if (i)
            r.body += ',';
        r.body += "{\"translations\":[{\"text\":\"" + jsonString(translations[i]) + "\",\"to\":\""
            + to.toUtf8() + "\"}]}";
    }
    r.body += "]";
    return r;
}

FakeAzureServer::Response FakeAzureServer::serviceError(int status, int code, const QByteArray &message)
{
    Response r;
    r.status = status;
    r.body = "{\"error\":{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"}}";
    return r;
}

FakeAzureServer::Response FakeAzureServer::echo(const Request &request)
{
    QStringList translations;
    for (const QString &text : request.texts)
        translations.append(QStringLiteral("[ja] ") + text);
    return translatedAll(translations);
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

        const QJsonArray elements = QJsonDocument::fromJson(request.body).array();
        for (const QJsonValue &element : elements)
            request.texts.append(element.toObject().value(QStringLiteral("Text")).toString());
        request.text = request.texts.value(0);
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
        case Response::Action::Truncate:
        case Response::Action::Trickle:
            break;
        }
        QByteArray reason = response.reason;
        if (reason.isEmpty())
            reason = response.status < 400 ? "OK" : "Failed";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason + "\r\n"
            + "Content-Type: application/json; charset=utf-8\r\n"
            + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        if (response.action == Response::Action::Truncate) {
            socket->write(head + response.body.first(response.body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        if (response.action == Response::Action::Trickle) {
            socket->write(head);
            auto *timer = new QTimer(socket);
            QPointer<QTcpSocket> guard(socket);
            connect(timer, &QTimer::timeout, socket,
                [guard, timer, body = response.body, sent = qsizetype(0)]() mutable {
                    if (!guard || sent >= body.size()) {
                        timer->stop();
                        return;
                    }
                    guard->write(body.mid(sent++, 1));
                });
            timer->start(50);
            return;
        }
        if (m_latency.count() > 0) {
            QTimer::singleShot(
                m_latency, socket, [socket, out = head + response.body] { socket->write(out); });
            continue;
        }
        socket->write(head + response.body);
    }
}
