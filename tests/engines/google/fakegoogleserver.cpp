// A stand-in for Google Cloud Translation (Basic, v2) on 127.0.0.1,
// answering HTTP by hand.
#include "fakegoogleserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>

// Each parsed request goes to answer(). Its return value is true only when the whole reply has
// been written.
FakeGoogleServer::FakeGoogleServer(QObject *parent)
    : QObject(parent)
    , m_http([this](QTcpSocket *socket, const HttpRequest &request) { return answer(socket, request); })
{ }

QString FakeGoogleServer::endpoint() const
{
    return m_http.address();
}

// Paths are compared byte for byte, with the query already removed. "/language/translate/v2/" with
// a trailing slash does not match TranslatePath. The recorded order is kept.
QList<FakeGoogleServer::Request> FakeGoogleServer::requestsTo(const QByteArray &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// Every element claims "en" as the detected source, whatever was sent; the body is compact JSON.
FakeGoogleServer::Response FakeGoogleServer::translated(const QStringList &translations)
{
    QJsonArray elements;
    for (const QString &text : translations) {
        elements.append(QJsonObject {
            { QStringLiteral("translatedText"), text },
            { QStringLiteral("detectedSourceLanguage"), QStringLiteral("en") },
        });
    }
    const QJsonObject data { { QStringLiteral("translations"), elements } };
    return { 200,
        QJsonDocument(QJsonObject { { QStringLiteral("data"), data } }).toJson(QJsonDocument::Compact) };
}

// The error code repeats the HTTP status, and the message appears twice: at the top and in the
// errors array under the domain "global". This is the shape the engine's error parsing is tested
// against.
FakeGoogleServer::Response FakeGoogleServer::failure(int status, const QString &message)
{
    const QJsonObject error {
        { QStringLiteral("code"), status },
        { QStringLiteral("message"), message },
        { QStringLiteral("errors"),
            QJsonArray { QJsonObject { { QStringLiteral("message"), message },
                { QStringLiteral("domain"), QStringLiteral("global") } } } },
    };
    return { status, QJsonDocument(QJsonObject { { QStringLiteral("error"), error } }).toJson() };
}

QByteArray FakeGoogleServer::languages()
{
    return "{\"data\":{\"languages\":[{\"language\":\"de\",\"name\":\"German\"},"
           "{\"language\":\"en\",\"name\":\"English\"},{\"language\":\"zh-TW\",\"name\":\"Chinese "
           "(Traditional)\"},"
           "{\"language\":\"xx\",\"name\":\"Stand-in [test]\"}]}}";
}

// For a target of "de" and format "text", It's becomes "[de] It&#39;s". toHtmlEscaped covers & < >
// and ", but not the apostrophe, which is why the replace follows. With format "html" the text
// comes back unchanged after the prefix.
FakeGoogleServer::Response FakeGoogleServer::standard(const Request &request)
{
    if (request.method == "POST" && request.path == TranslatePath) {
        const QString prefix = QStringLiteral("[") + request.json.value(QStringLiteral("target")).toString()
            + QStringLiteral("] ");
        const bool html = request.json.value(QStringLiteral("format")).toString() == u"html";
        QStringList translations;
        for (const QString &text : request.texts) {
            QString answer = html ? text : text.toHtmlEscaped();
            if (!html)
                answer.replace(u'\'', QStringLiteral("&#39;"));
            translations.append(prefix + answer);
        }
        return translated(translations);
    }
    if (request.method == "GET" && request.path == LanguagesPath)
        return { 200, languages() };
    // Any other method or path, including a GET to the translate path, gets a 404 in the service's
    // error shape.
    return failure(404, QStringLiteral("Not Found"));
}

bool FakeGoogleServer::answer(QTcpSocket *socket, const HttpRequest &received)
{
    Request request;
    static_cast<HttpRequest &>(request) = received;
    // The target is split at its first '?': "/a?key=x" gives the path "/a" and the query "key=x".
    // Without a '?' the whole target is the path and the key stays empty.
    const qsizetype question = request.target.indexOf('?');
    request.path = request.target.left(question < 0 ? request.target.size() : question);
    if (question >= 0) {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(question + 1)));
        // FullyDecoded turns %2B back into '+', %2F into '/' and %26 into '&', so a test can
        // compare the key with the one the engine was given.
        request.key = query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
    }
    // A GET without a body, or one that is not a JSON object, gives an empty object and no texts.
    request.json = QJsonDocument::fromJson(request.body).object();
    const QJsonArray texts = request.json.value(QStringLiteral("q")).toArray();
    for (const QJsonValue &text : texts)
        request.texts.append(text.toString());
    // The request is stored before the handler runs, so requests() also holds requests answered
    // with drop or truncate.
    m_requests.append(request);
    const Response response = m_handler(request);
    emit requestReceived();
    // drop is checked first, so a response with both drop and truncate set simply closes the
    // connection.
    if (response.drop) {
        socket->abort();
        return false;
    }
    // No extra headers are sent, and no reason phrase is passed, so responseHead picks its
    // default.
    const QByteArray head = StandInHttpServer::responseHead(response.status, response.body.size(), {});
    if (response.truncate) {
        // Content-Length announces the whole body but only half of it goes out, rounded down,
        // before the close.
        socket->write(head + response.body.first(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return false;
    }
    socket->write(head + response.body);
    return true;
}
