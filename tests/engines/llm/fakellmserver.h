// A stand-in OpenAI-compatible chat server on 127.0.0.1, answering HTTP by
// hand: it translates by prefixing "[es] ", and a test scripts any answer.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "standinhttpserver.h"

#include <chrono>
#include <functional>
#include <utility>

class QTcpSocket;

class FakeLlmServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeLlmServer)

public:
    // One context line of a request's user message.
    struct ContextLine
    {
        QString text;
        QString translation; // empty when the request sent none
        bool hasTranslation = false;
    };
    struct Request : HttpRequest
    {
        // A chat request's parts; empty for others.
        QString model;
        double temperature = -1;
        bool responseFormat = false; // asked for {"type": "json_object"}
        QString systemMessage;
        QString userMessage; // the last message's content, as sent
        QStringList ids; // "lines" of the user message, in the order written
        QStringList texts;
        QList<ContextLine> before;
        QStringList after;
        QString from; // the user message's languages
        QString to;
    };
    struct Response
    {
        enum class Action {
            Answer,
            Silent, // keeps the connection open and never answers
            Drop, // closes the connection without a word
            Truncate, // the head and half the body, then closes
        };
        Action action = Action::Answer;
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers = {}; // extra header lines
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeLlmServer(QObject *parent = nullptr);

    // The base address to give the engine: "http://127.0.0.1:<port>/v1".
    QString baseAddress() const;
    // Chat requests go to the handler; GET .../models answers the model list.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setModels(const QStringList &models) { m_models = models; }
    // Each answer waits base plus perLine times the lines asked, as a model
    // that reads the prompt and then writes line after line.
    void setLatency(std::chrono::milliseconds base, std::chrono::milliseconds perLine)
    {
        m_latency = base;
        m_latencyPerLine = perLine;
    }
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // The most requests that were received and not yet answered at once.
    int mostInFlight() const { return m_mostInFlight; }

    // "[es] " before the text: the stand-in's translation.
    static QString translationOf(const QString &text);
    // The translations of a request's lines as pairs of id and text, in order.
    static QList<std::pair<QString, QString>> translations(const Request &request);
    // A JSON object text of the pairs, in their order.
    static QString jsonObject(const QList<std::pair<QString, QString>> &members);
    // A chat completion whose message content is content; usage counts the
    // user message's and the content's characters as tokens.
    static Response chat(
        const QString &content, const Request &request, const QString &finishReason = QStringLiteral("stop"));
    // The default handler: every line translated, as a plain object.
    static Response translate(const Request &request);
    // An error answer as OpenAI writes it.
    static Response error(int status, const QString &message);

signals:
    void requestReceived();

private:
    bool answer(QTcpSocket *socket, const HttpRequest &received);

    StandInHttpServer m_http;
    Handler m_handler = &FakeLlmServer::translate;
    QStringList m_models { QStringLiteral("llama3.1:8b") };
    QList<Request> m_requests;
    std::chrono::milliseconds m_latency { 0 };
    std::chrono::milliseconds m_latencyPerLine { 0 };
    int m_inFlight = 0;
    int m_mostInFlight = 0;
};
