// The models a server offers, from GET {base}/models, for the model picker.
#pragma once

#include "engines/servicerequest.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

class LlmModelList : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LlmModelList)

public:
    explicit LlmModelList(QObject *parent = nullptr);
    ~LlmModelList() override;

    // Asks the server at base ("http://localhost:11434/v1"), with the key as
    // a bearer token when there is one. One of the two signals follows,
    // never from inside the call; a new fetch drops the one before.
    void fetch(const QString &base, const QString &apiKey);
    bool isFetching() const { return m_reply != nullptr; }
    // A server that never answers is not waited for longer.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

signals:
    void modelsFound(const QStringList &models);
    void fetchFailed(const QString &message);

private:
    void onFinished();

    ServiceRequest::Network m_network;
    QPointer<QNetworkReply> m_reply;
    QString m_base;
    QString m_apiKey;
    std::chrono::milliseconds m_timeout { 15000 };
};
