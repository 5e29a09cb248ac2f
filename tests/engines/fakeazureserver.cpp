// A stand-in for Microsoft Azure Translator on 127.0.0.1, answering HTTP by hand.
#include "fakeazureserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// Each request the embedded server parses goes to answer(). That method returns true only on the
// paths that write the whole reply, either now or after the latency.
FakeAzureServer::FakeAzureServer(QObject *parent)
    : QObject(parent)
    , m_http([this](QTcpSocket *socket, const HttpRequest &request) { return answer(socket, request); })
{ }

QString FakeAzureServer::endpoint() const
{
    return m_http.address();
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
    // The body is a one-element array, in the shape of a single-line answer.
    r.body = "[{\"translations\":[{\"text\":\"" + jsonString(translation) + "\",\"to\":\"" + to.toUtf8()
        + "\"}]}]";
    return r;
}

FakeAzureServer::Response FakeAzureServer::translatedAll(const QStringList &translations, const QString &to)
{
    Response r;
    r.body = "[";
    // A comma goes before every element except the first, so an empty list gives the body "[]".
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
    // The HTTP status and the service's error code are set separately, so the two can differ, for
    // example a 429 status carrying a longer service code.
    r.body = "{\"error\":{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"}}";
    return r;
}

FakeAzureServer::Response FakeAzureServer::echo(const Request &request)
{
    QStringList translations;
    // Texts {"Hi","Bye"} give "[ja] Hi" and "[ja] Bye", both with the default target "ja".
    for (const QString &text : request.texts)
        translations.append(QStringLiteral("[ja] ") + text);
    return translatedAll(translations);
}

bool FakeAzureServer::answer(QTcpSocket *socket, const HttpRequest &received)
{
    Request request;
    // This assigns only the HttpRequest part of the request; texts and text stay empty until they
    // are filled below.
    static_cast<HttpRequest &>(request) = received;
    // A body that is not a JSON array, or no body at all, reads as an empty array, so texts stays
    // empty.
    const QJsonArray elements = QJsonDocument::fromJson(request.body).array();
    for (const QJsonValue &element : elements)
        request.texts.append(element.toObject().value(QStringLiteral("Text")).toString());
    // value(0) gives an empty QString when there are no texts, where at(0) would need a first
    // element.
    request.text = request.texts.value(0);
    // The request is stored before the handler runs and before the signal goes out. So requests()
    // lists every request, even the Silent and Drop ones, and a test woken by requestReceived
    // finds it already there.
    m_requests.append(request);
    const Response response = m_handler(request);
    emit requestReceived();

    // Silent and Drop return before any head is built; the other three actions fall through to
    // write one.
    switch (response.action) {
    case Response::Action::Silent:
        return false; // keeps the connection open and never answers
    case Response::Action::Drop:
        socket->abort();
        return false;
    case Response::Action::Answer:
    case Response::Action::Truncate:
    case Response::Action::Trickle:
        break;
    }
    // Content-Length is the full body size even for Truncate and Trickle, so the client expects
    // more bytes than Truncate ever sends.
    const QByteArray head = StandInHttpServer::responseHead(
        response.status, response.body.size(), response.headers, response.reason);
    if (response.action == Response::Action::Truncate) {
        // The head goes out with half the body, rounded down: a body of 11 bytes sends 5.
        socket->write(head + response.body.first(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return false;
    }
    if (response.action == Response::Action::Trickle) {
        socket->write(head);
        // The timer and the connection both use the socket as parent or context, so the timer
        // stops firing when the socket goes away. The guard also catches a socket that is already
        // gone.
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket,
            [guard, timer, body = response.body, sent = qsizetype(0)]() mutable {
                if (!guard || sent >= body.size()) {
                    timer->stop();
                    return;
                }
                // The head goes first, then one byte per 50 ms tick, so a 10-byte body ends about
                // 500 ms after the head. One more tick then stops the timer.
                guard->write(body.mid(sent++, 1));
            });
        timer->start(50);
        return false;
    }
    // With latency set, the reply is written later. Because the socket is the context of the
    // single shot, the write is dropped if the socket is destroyed first.
    if (m_latency.count() > 0) {
        QTimer::singleShot(m_latency, socket, [socket, out = head + response.body] { socket->write(out); });
        return true;
    }
    socket->write(head + response.body);
    return true;
}
