// A stand-in LibreTranslate server on 127.0.0.1, answering HTTP by hand.
#include "fakelibretranslateserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

FakeLibreTranslateServer::FakeLibreTranslateServer(QObject *parent)
    : QObject(parent)
    , m_http([this](QTcpSocket *socket, const HttpRequest &request) { return answer(socket, request); })
{ }

QString FakeLibreTranslateServer::address() const
{
    return m_http.address();
}

// Only the body is set, so the status stays at its default 200 and no headers are added.
FakeLibreTranslateServer::Response FakeLibreTranslateServer::translated(const QStringList &translations)
{
    Response response;
    response.body = QJsonDocument(
        QJsonObject { { QStringLiteral("translatedText"), QJsonArray::fromStringList(translations) } })
                        .toJson(QJsonDocument::Compact);
    return response;
}

// The message is joined into the JSON text as it is given, between the quotes of "error".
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

// The prefix comes from the request body's target field, so a target of "de" turns "one" into
// "[de] one".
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

bool FakeLibreTranslateServer::answer(QTcpSocket *socket, const HttpRequest &received)
{
    Request request;
    // The HTTP parts are copied into the Request's base. A body that is not a JSON object leaves
    // json empty and texts without entries.
    static_cast<HttpRequest &>(request) = received;
    request.json = QJsonDocument::fromJson(request.body).object();
    const QJsonArray texts = request.json.value(QStringLiteral("q")).toArray();
    for (const QJsonValue &text : texts)
        request.texts.append(text.toString());
    // The request is recorded before the handler runs and before the signal, so both the handler
    // and any listener already see it in requests().
    m_requests.append(request);
    const Response response = m_handler(request);
    emit requestReceived();
    // A silent answer writes nothing and leaves the connection open.
    if (response.silent)
        return false;

    if (response.drop) {
        socket->abort();
        return false;
    }
    const QByteArray out = StandInHttpServer::responseHead(response.status, response.body.size(),
                               response.headers, QByteArray(), QByteArrayLiteral("application/json"))
        + response.body;
    // This keeps the whole head and all but half the body. For example, a 40-byte body has its
    // last 20 bytes cut before the disconnect.
    if (response.truncate) {
        socket->write(out.first(out.size() - response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return false;
    }
    // With no latency the answer is written at once, and one request counts as in flight.
    if (m_latency.count() <= 0) {
        m_mostInFlight = std::max(m_mostInFlight, 1);
        socket->write(out);
        return true;
    }
    // With latency, m_inFlight counts answers waiting on their timers and m_mostInFlight keeps its
    // peak. The QPointer lets a socket closed during the wait be skipped, while the count still
    // drops.
    m_mostInFlight = std::max(m_mostInFlight, ++m_inFlight);
    QTimer::singleShot(m_latency, this, [this, socket = QPointer<QTcpSocket>(socket), out] {
        --m_inFlight;
        if (socket)
            socket->write(out);
    });
    return true;
}
