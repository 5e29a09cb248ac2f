// A stand-in OpenAI-compatible chat server on 127.0.0.1, answering HTTP by hand.
#include "fakellmserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// Lets QJsonDocument do the escaping by serializing a one-element array and slicing off the
// brackets; for a"b the array ["a\"b"] yields the quoted "a\"b".
QString jsonQuoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

// The members of the JSON object at "lines" in the order written: Qt's
// object sorts its keys, and the order is what a test looks at.
QStringList keysAsWritten(const QString &userMessage)
{
    QStringList keys;
    // The pattern is nine characters long, so start + 9 is the first character after the opening
    // brace.
    const qsizetype start = userMessage.indexOf(QStringLiteral("\"lines\":{"));
    if (start < 0)
        return keys;
    // key is true for the next quoted string after the brace or a comma; value strings are then
    // skipped, and because i jumps past each whole string, braces and commas inside strings are
    // never taken as structure.
    bool key = true;
    for (qsizetype i = start + 9; i < userMessage.size(); ++i) {
        const QChar c = userMessage[i];
        if (c == u'}')
            break;
        if (c == u',')
            key = true;
        if (c != u'"')
            continue;
        qsizetype end = i + 1;
        // A backslash steps over two characters, so an escaped quote does not end the string.
        while (end < userMessage.size() && userMessage[end] != u'"')
            end += userMessage[end] == u'\\' ? 2 : 1;
        if (key) {
            // Brackets make the quoted key a JSON array, so parsing it undoes the escapes; for
            // "lines":{"2":"x","1":"y"} the keys come out 2, 1, while a QJsonObject would give 1,
            // 2.
            const QByteArray quoted = '[' + userMessage.sliced(i, end - i + 1).toUtf8() + ']';
            keys.append(QJsonDocument::fromJson(quoted).array().at(0).toString());
            key = false;
        }
        i = end;
    }
    return keys;
}

} // namespace

FakeLlmServer::FakeLlmServer(QObject *parent)
    : QObject(parent)
    , m_http([this](QTcpSocket *socket, const HttpRequest &request) { return answer(socket, request); })
{ }

QString FakeLlmServer::baseAddress() const
{
    return m_http.address() + QStringLiteral("/v1");
}

QString FakeLlmServer::translationOf(const QString &text)
{
    return QStringLiteral("[es] ") + text;
}

// Pairs each id with the text at the same index; value() gives an empty string if there are fewer
// texts than ids.
QList<std::pair<QString, QString>> FakeLlmServer::translations(const Request &request)
{
    QList<std::pair<QString, QString>> members;
    for (qsizetype i = 0; i < request.ids.size(); ++i)
        members.append({ request.ids[i], translationOf(request.texts.value(i)) });
    return members;
}

// Built by hand so the members stay in the order given, which QJsonObject would sort; one pair
// gives {"7": "[es] hi"}.
QString FakeLlmServer::jsonObject(const QList<std::pair<QString, QString>> &members)
{
    QString object = QStringLiteral("{");
    for (qsizetype i = 0; i < members.size(); ++i)
        object += (i ? QStringLiteral(", ") : QString()) + jsonQuoted(members[i].first) + QStringLiteral(": ")
            + jsonQuoted(members[i].second);
    return object + u'}';
}

// The usage figures are character counts of the user message and the content, not real token
// counts.
FakeLlmServer::Response FakeLlmServer::chat(
    const QString &content, const Request &request, const QString &finishReason)
{
    const QJsonObject answer {
        { QStringLiteral("id"), QStringLiteral("chatcmpl-1") },
        { QStringLiteral("object"), QStringLiteral("chat.completion") },
        { QStringLiteral("model"), request.model },
        { QStringLiteral("choices"),
            QJsonArray { QJsonObject {
                { QStringLiteral("index"), 0 },
                { QStringLiteral("message"),
                    QJsonObject { { QStringLiteral("role"), QStringLiteral("assistant") },
                        { QStringLiteral("content"), content } } },
                { QStringLiteral("finish_reason"), finishReason },
            } } },
        { QStringLiteral("usage"),
            QJsonObject {
                { QStringLiteral("prompt_tokens"), request.userMessage.size() },
                { QStringLiteral("completion_tokens"), content.size() },
                { QStringLiteral("total_tokens"), request.userMessage.size() + content.size() },
            } },
    };
    Response response;
    response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return response;
}

FakeLlmServer::Response FakeLlmServer::translate(const Request &request)
{
    return chat(jsonObject(translations(request)), request);
}

FakeLlmServer::Response FakeLlmServer::error(int status, const QString &message)
{
    Response response;
    response.status = status;
    response.body
        = QJsonDocument(QJsonObject { { QStringLiteral("error"),
                            QJsonObject { { QStringLiteral("message"), message },
                                { QStringLiteral("type"), QStringLiteral("invalid_request_error") } } } })
              .toJson(QJsonDocument::Compact);
    return response;
}

bool FakeLlmServer::answer(QTcpSocket *socket, const HttpRequest &received)
{
    Request request;
    // Copies the plain HTTP fields into the Request base part; the chat fields stay default unless
    // the chat path fills them.
    static_cast<HttpRequest &>(request) = received;
    Response response;
    if (request.method == "GET" && request.target.endsWith("/models")) {
        QJsonArray data;
        for (const QString &model : std::as_const(m_models))
            data.append(QJsonObject {
                { QStringLiteral("id"), model }, { QStringLiteral("object"), QStringLiteral("model") } });
        response.body = QJsonDocument(QJsonObject { { QStringLiteral("object"), QStringLiteral("list") },
                                          { QStringLiteral("data"), data } })
                            .toJson(QJsonDocument::Compact);
    } else if (request.method == "POST" && request.target.endsWith("/chat/completions")) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        request.model = body.value(u"model").toString();
        // -1 marks a request that sent no temperature.
        request.temperature = body.value(u"temperature").toDouble(-1);
        request.responseFormat
            = body.value(u"response_format").toObject().value(u"type").toString() == u"json_object";
        const QJsonArray messages = body.value(u"messages").toArray();
        // The system message is taken from the first message and the user message from the last,
        // whatever lies between.
        request.systemMessage = messages.at(0).toObject().value(u"content").toString();
        request.userMessage = messages.at(messages.size() - 1).toObject().value(u"content").toString();
        // The user message content is itself JSON, so it is parsed a second time to reach from,
        // to, lines and context.
        const QJsonObject user = QJsonDocument::fromJson(request.userMessage.toUtf8()).object();
        request.from = user.value(u"from").toString();
        request.to = user.value(u"to").toString();
        request.ids = keysAsWritten(request.userMessage);
        const QJsonObject lines = user.value(u"lines").toObject();
        for (const QString &id : std::as_const(request.ids))
            request.texts.append(lines.value(id).toString());
        const QJsonArray before = user.value(u"context_before").toArray();
        for (const QJsonValue &line : before) {
            const QJsonObject object = line.toObject();
            // The third field records whether a translation key was present at all, so an absent
            // translation differs from an empty one.
            request.before.append({ object.value(u"text").toString(), object.value(u"translation").toString(),
                object.contains(u"translation") });
        }
        const QJsonArray after = user.value(u"context_after").toArray();
        for (const QJsonValue &line : after)
            request.after.append(line.toString());
        response = m_handler(request);
    } else {
        response = error(404, QStringLiteral("no such path"));
    }
    // Every request is recorded and announced before any answer, including 404s and requests that
    // get silence, a drop or a truncated body.
    m_requests.append(request);
    emit requestReceived();

    if (response.action == Response::Action::Silent)
        return false; // keeps the connection open and never answers
    if (response.action == Response::Action::Drop) {
        socket->abort();
        return false;
    }
    const QByteArray head
        = StandInHttpServer::responseHead(response.status, response.body.size(), response.headers);
    if (response.action == Response::Action::Truncate) {
        // The head states the full body length, but only the first half is written before
        // disconnecting, so the client receives a short body.
        socket->write(head + response.body.first(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return false;
    }
    // For example, a latency of 10 ms plus 5 ms per line gives 30 ms for a request with four ids.
    const auto latency = m_latency + m_latencyPerLine * request.ids.size();
    // m_inFlight counts answers not yet written and m_mostInFlight keeps its peak, which tells how
    // many requests the client had open at once.
    ++m_inFlight;
    m_mostInFlight = std::max(m_mostInFlight, m_inFlight);
    if (latency.count() > 0) {
        // The socket may be deleted before the timer fires; the QPointer then reads null and the
        // write is skipped, while the timer, tied to this, never fires after the server is gone.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(latency, this, [this, guard, out = head + response.body] {
            --m_inFlight;
            if (guard)
                guard->write(out);
        });
        return true;
    }
    // With no latency the answer is written at once, but it has already counted as one in flight
    // toward the peak.
    --m_inFlight;
    socket->write(head + response.body);
    return true;
}
