// A stand-in for the DeepL API on 127.0.0.1, answering HTTP by hand.
#include "fakedeeplserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

FakeDeepLServer::FakeDeepLServer(QObject *parent)
    : QObject(parent)
    , m_http([this](QTcpSocket *socket, const HttpRequest &request) { return answer(socket, request); })
{
    // Re-emitted so tests can wait for a client to give up a connection.
    connect(&m_http, &StandInHttpServer::connectionClosed, this, &FakeDeepLServer::connectionClosed);
}

QString FakeDeepLServer::endpoint() const
{
    return m_http.address();
}

// The target is cut at its first '?', so "/v2/languages" matches both the source and the target
// list requests.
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
        // Every element claims EN as the detected source, whatever was actually sent.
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
    // Brace initialisation sets only status and body: headers stay empty and drop, truncate and
    // silent stay false.
    return { status, "{\"message\":\"" + message + "\"}" };
}

QByteArray FakeDeepLServer::sourceLanguages()
{
    return "[{\"language\":\"DE\",\"name\":\"German\"},{\"language\":\"EN\",\"name\":\"English\"},"
           "{\"language\":\"PT\",\"name\":\"Portuguese\"}]";
}

QByteArray FakeDeepLServer::targetLanguages()
{
    // Tests rely on this list: ES-419 has formality, EN-US has none, and EL is absent.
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
    // Translate and usage match on the path alone, while the language lists need their exact
    // query; for target_lang DE, the text "one" comes back as "[DE] one".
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

bool FakeDeepLServer::answer(QTcpSocket *socket, const HttpRequest &received)
{
    Request request;
    // Copies the parsed HTTP part; a body that is not a JSON object leaves json empty and texts
    // with nothing in it.
    static_cast<HttpRequest &>(request) = received;
    request.json = QJsonDocument::fromJson(request.body).object();
    const QJsonArray texts = request.json.value(QStringLiteral("text")).toArray();
    for (const QJsonValue &text : texts)
        request.texts.append(text.toString());
    // Recorded before the handler runs, so a handler counting requests() already sees this one: on
    // the first call it sees a size of 1.
    m_requests.append(request);
    const Response response = m_handler(request);
    emit requestReceived();
    if (response.drop) {
        socket->abort();
        return false;
    }
    // Nothing is written and the socket is left open, so the client keeps waiting.
    if (response.silent)
        return false;
    const QByteArray head = StandInHttpServer::responseHead(response.status, response.body.size(), response.headers);
    if (response.truncate) {
        // The head announces the full length but only half the body follows: with a 40-byte body,
        // 20 bytes are sent before the close.
        socket->write(head + response.body.first(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return false;
    }
    // Only this branch, a whole answer written, returns true.
    socket->write(head + response.body);
    return true;
}
