// A stand-in for the maker's web service on 127.0.0.1: one port that speaks
// https and plain http, records every request and answers as told.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

class QSslSocket;

// A certificate for 127.0.0.1 made with the openssl command, and the process
// told to trust it for as long as this object lives.
class TestCertificate
{
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate &) = delete;
    TestCertificate &operator=(const TestCertificate &) = delete;

    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
    QString error;
    QSslCertificate certificate;
    QSslKey key;

    // Makes another certificate that nobody trusts.
    static bool make(const QString &folder, QSslCertificate &certificate, QSslKey &key, QString &error);

private:
    QTemporaryDir m_dir;
};

class FakeMakerService : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeMakerService)

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        bool hang = false; // read the request and never answer
        bool refuse = false; // close the connection at once
    };

    struct Request
    {
        bool https = false;
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        // The form decoded back into "name=value" lines.
        QStringList fields() const;
    };

    // certificate: what the https side presents (an untrusted one makes the
    // client reject the handshake).
    FakeMakerService(const QSslCertificate &certificate, const QSslKey &key, QObject *parent = nullptr);

    // "127.0.0.1:<port>/path"
    QString endpoint(const QString &path = QStringLiteral("/lumacue/check")) const;

    Answer https;
    Answer http;
    QList<Request> requests;
    int httpsHandshakes = 0; // TLS connections seen, answered or not

    // Runs the event loop until n requests arrived (or fails after a while).
    bool waitForRequests(int n, int timeoutMs = 10000);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void readFrom(QSslSocket *socket, bool https);
    void answer(QSslSocket *socket, const Answer &answer);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QMap<QSslSocket *, QByteArray> m_buffers;
};
