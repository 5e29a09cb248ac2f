// A stand-in for Microsoft Azure Translator on 127.0.0.1, answering HTTP by hand.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

class FakeAzureServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeAzureServer)

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QString text; // the line inside the body, unescaped
    };
    struct Response
    {
        enum class Action { Answer, Silent, Drop };
        Action action = Action::Answer;
        int status = 200;
        QByteArray body;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeAzureServer(QObject *parent = nullptr);

    // The endpoint to give the engine: "http://127.0.0.1:<port>".
    QString endpoint() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // A successful answer carrying translation as the service writes it.
    static Response translated(const QString &translation, const QString &to = QStringLiteral("ja"));
    // The service's JSON string form of text.
    static QByteArray jsonString(const QString &text);
    // The default handler: "[ja] " before the line.
    static Response echo(const Request &request);

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler = &FakeAzureServer::echo;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
