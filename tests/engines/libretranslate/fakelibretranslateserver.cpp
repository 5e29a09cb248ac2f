// A stand-in LibreTranslate server on 127.0.0.1, answering HTTP by hand.
#include "fakelibretranslateserver.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

FakeLibreTranslateServer::FakeLibreTranslateServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeLibreTranslateServer::onNewConnection);
}

QString FakeLibreTranslateServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

FakeLibreTranslateServer::Response FakeLibreTranslateServer::translated(const QStringList &translations)
{
    Response response;
    response.body = QJsonDocument(
        QJsonObject { { QStringLiteral("translatedText"), QJsonArray::fromStringList(translations) } })
                        .toJson(QJsonDocument::Compact);
    return response;
}

FakeLibreTranslateServer::Response FakeLibreTranslateServer::failure(int status, const QByteArray &message)
{
    return { status, "{\"error\":\"" + message + "\"}" };
}

QByteArray FakeLibreTranslateServer::languages()
{
    return "[{\"code\":\"en\",\"name\":\"English\",\"targets\":[\"de\",\"es\",\"fr\"]},"
           "{\"code\":\"de\",\"name\":\"German\",\"targets\":[\"en\"]},"
           "{\"code\":\"es\",\"name\":\"Spanish\",\"targets\":[\"en\",\"fr\"]},"
           "{\"code\":\"fr\",\"name\":\"French\",\"targets\":[\"en\",\"es\"]}]";
}

FakeLibreTranslateServer::Response FakeLibreTranslateServer::standard(const Request &request)
{
    if (request.method == "POST" && request.target == "/translate") {
        const QString prefix = QStringLiteral("[") + request.json.value(QStringLiteral("target")).toString()
            + QStringLiteral("] ");
        QStringList translations;
        for (const QString &text : request.texts)
            translations.append(prefix + text);
        return translated(translations);
    }
    if (request.method == "GET" && request.target == "/languages")
        return { 200, languages() };
    return failure(404, "Not Found");
}

void FakeLibreTranslateServer::onNewConnection()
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

void FakeLibreTranslateServer::onReadyRead(QTcpSocket *socket)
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
        request.json = QJsonDocument::fromJson(request.body).object();
        const QJsonArray texts = request.json.value(QStringLiteral("q")).toArray();
        for (const QJsonValue &text : texts)
            request.texts.append(text.toString());
        m_requests.append(request);
        const Response response = m_handler(request);
        emit requestReceived();

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status)
            + (response.status < 400 ? " OK" : " Failed")
            + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        if (m_latency.count() <= 0) {
            m_mostInFlight = std::max(m_mostInFlight, 1);
            socket->write(head + response.body);
            continue;
        }
        m_mostInFlight = std::max(m_mostInFlight, ++m_inFlight);
        QTimer::singleShot(
            m_latency, this, [this, socket = QPointer<QTcpSocket>(socket), out = head + response.body] {
                --m_inFlight;
                if (socket)
                    socket->write(out);
            });
    }
}
