// A stand-in for the DeepL API on 127.0.0.1, answering HTTP by hand.
#include "fakedeeplserver.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

FakeDeepLServer::FakeDeepLServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeDeepLServer::onNewConnection);
}

QString FakeDeepLServer::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QList<FakeDeepLServer::Request> FakeDeepLServer::requestsTo(const QByteArray &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.target.split('?').constFirst() == path)
            matching.append(request);
    }
    return matching;
}

FakeDeepLServer::Response FakeDeepLServer::translated(const QStringList &translations)
{
    QJsonArray elements;
    for (const QString &text : translations) {
        elements.append(QJsonObject {
            { QStringLiteral("detected_source_language"), QStringLiteral("EN") },
            { QStringLiteral("text"), text },
        });
    }
    Response response;
    response.body = QJsonDocument(QJsonObject { { QStringLiteral("translations"), elements } })
                        .toJson(QJsonDocument::Compact);
    return response;
}

FakeDeepLServer::Response FakeDeepLServer::failure(int status, const QByteArray &message)
{
    return { status, "{\"message\":\"" + message + "\"}" };
}

QByteArray FakeDeepLServer::sourceLanguages()
{
    return "[{\"language\":\"DE\",\"name\":\"German\"},{\"language\":\"EN\",\"name\":\"English\"},"
           "{\"language\":\"PT\",\"name\":\"Portuguese\"}]";
}

QByteArray FakeDeepLServer::targetLanguages()
{
    return "[{\"language\":\"DE\",\"name\":\"German\",\"supports_formality\":true},"
           "{\"language\":\"EN-GB\",\"name\":\"English (British)\",\"supports_formality\":false},"
           "{\"language\":\"EN-US\",\"name\":\"English (American)\",\"supports_formality\":false},"
           "{\"language\":\"ES-419\",\"name\":\"Spanish (Latin American)\",\"supports_formality\":true},"
           "{\"language\":\"PT-BR\",\"name\":\"Portuguese (Brazilian)\",\"supports_formality\":true},"
           "{\"language\":\"PT-PT\",\"name\":\"Portuguese (European)\",\"supports_formality\":true}]";
}

QByteArray FakeDeepLServer::usage()
{
    return "{\"character_count\":123456,\"character_limit\":500000}";
}

FakeDeepLServer::Response FakeDeepLServer::standard(const Request &request)
{
    const QByteArray path = request.target.split('?').constFirst();
    if (request.method == "POST" && path == "/v2/translate") {
        const QString prefix = QStringLiteral("[")
            + request.json.value(QStringLiteral("target_lang")).toString() + QStringLiteral("] ");
        QStringList translations;
        for (const QString &text : request.texts)
            translations.append(prefix + text);
        return translated(translations);
    }
    if (request.method == "GET" && request.target == "/v2/languages?type=source")
        return { 200, sourceLanguages() };
    if (request.method == "GET" && request.target == "/v2/languages?type=target")
        return { 200, targetLanguages() };
    if (request.method == "GET" && path == "/v2/usage")
        return { 200, usage() };
    return failure(404, "not found");
}

void FakeDeepLServer::onNewConnection()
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

void FakeDeepLServer::onReadyRead(QTcpSocket *socket)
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
        const QJsonArray texts = request.json.value(QStringLiteral("text")).toArray();
        for (const QJsonValue &text : texts)
            request.texts.append(text.toString());
        m_requests.append(request);
        const Response response = m_handler(request);
        emit requestReceived();
        if (response.drop) {
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status)
            + (response.status < 400 ? " OK" : " Failed")
            + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        socket->write(head + response.body);
    }
}
