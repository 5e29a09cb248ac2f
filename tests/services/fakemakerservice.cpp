// A stand-in for the maker's web service on 127.0.0.1.
#include "fakemakerservice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

bool TestCertificate::make(const QString &folder, QSslCertificate &certificate, QSslKey &key, QString &error)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        error = QStringLiteral("the openssl command is needed to make the test certificate");
        return false;
    }
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString certPath = folder + QStringLiteral("/cert.pem");
    // Earlier files are removed first, so a failed run cannot leave old ones to be read as new.
    QFile::remove(keyPath);
    QFile::remove(certPath);
    QProcess process;
    process.start(openssl,
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyPath,
            QStringLiteral("-out"), certPath });
    // If openssl does not finish in 30 seconds or exits non-zero, its stderr becomes the error
    // text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the test certificate");
        return false;
    }
    certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    // PEM data that does not parse gives a null certificate or key, so this catches a file openssl
    // wrote but Qt cannot load.
    if (certificate.isNull() || key.isNull()) {
        error = QStringLiteral("the test certificate does not load");
        return false;
    }
    return true;
}

// Without a TLS backend, only error is set and certificate stays null. Otherwise the certificate
// is added to the process-wide default CA list, so clients built with the default configuration
// afterwards trust the fake service.
TestCertificate::TestCertificate()
{
    if (!QSslSocket::supportsSsl()) {
        error = QStringLiteral("Qt has no TLS backend here");
        return;
    }
    if (!make(m_dir.path(), certificate, key, error))
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

TestCertificate::~TestCertificate()
{
    // A null certificate means the constructor added nothing, so there is nothing to undo.
    if (certificate.isNull())
        return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    cas.removeAll(certificate);
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
}

// Decodes a form body into "name=value" lines. For example, "a=1&b%20c=x%26y" gives "a=1" and "b
// c=x&y". A pair without '=' gives "name=", and an empty body gives no lines.
QStringList FakeMakerService::Request::fields() const
{
    QStringList lines;
    if (body.isEmpty())
        return lines;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        lines.append(QUrl::fromPercentEncoding(name) + QLatin1Char('=') + QUrl::fromPercentEncoding(value));
    }
    return lines;
}

FakeMakerService::FakeMakerService(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
    : QTcpServer(parent)
    , m_certificate(certificate)
    , m_key(key)
{
    // Port 0 lets the system pick a free port, which endpoint() then reads back through
    // serverPort().
    listen(QHostAddress::LocalHost, 0);
}

QString FakeMakerService::endpoint(const QString &path) const
{
    return QStringLiteral("127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

bool FakeMakerService::waitForRequests(int n, int timeoutMs)
{
    // qWait runs the event loop between checks, which is what lets the sockets deliver requests
    // while this waits.
    QDeadlineTimer deadline(timeoutMs);
    while (requests.size() < n && !deadline.hasExpired())
        QTest::qWait(10);
    return requests.size() >= n;
}

void FakeMakerService::incomingConnection(qintptr handle)
{
    // One port serves both schemes, as the real service's address does for
    // both of the client's attempts: the first byte tells a TLS handshake
    // (0x16) from a plain request. It is peeked at before any Qt socket
    // buffers it.
    auto *notifier = new QSocketNotifier(handle, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, handle] {
        // The notifier fires only once: after that, the descriptor belongs to the QSslSocket.
        notifier->setEnabled(false);
        notifier->deleteLater();
        char first = 0;
        // MSG_PEEK leaves the byte in the kernel buffer, so the socket still reads the whole
        // handshake or request. Zero or less means the peer closed or the read failed.
        const ssize_t got = ::recv(int(handle), &first, 1, MSG_PEEK);
        if (got <= 0) {
            ::close(int(handle));
            return;
        }
        // A connection counts as an HTTPS handshake even when its plan then refuses it.
        const bool tls = first == 0x16;
        if (tls)
            ++httpsHandshakes;
        const Answer &plan = tls ? https : http;
        if (plan.refuse) {
            ::close(int(handle));
            return;
        }
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer entry is dropped with its socket, so m_buffers never keeps a key for a
        // deleted socket.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        connect(socket, &QSslSocket::readyRead, this, [this, socket, tls] { readFrom(socket, tls); });
        if (tls) {
            socket->setLocalCertificate(m_certificate);
            socket->setPrivateKey(m_key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            // Any TLS error aborts the connection, so the client sees a failed handshake.
            connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
            socket->startServerEncryption();
        } else if (socket->bytesAvailable() > 0) {
            readFrom(socket, false);
        }
    });
}

// Builds up the socket's bytes until the blank line after the headers, then waits for
// Content-Length more bytes of body. For example, with headers ending at index 100 and a length of
// 20, it needs 124 bytes and the body is mid(104, 20). Without a Content-Length, the length is 0
// and the request is complete at the blank line.
void FakeMakerService::readFrom(QSslSocket *socket, bool tls)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    request.https = tls;
    // Splitting on '\n' and trimming takes off the '\r' of each CRLF line ending. Header names are
    // lowercased so that they can be looked up whatever their case.
    const QList<QByteArray> headerLines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = headerLines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < headerLines.size(); ++i) {
        const qsizetype colon = headerLines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(headerLines.at(i).left(colon).trimmed().toLower(),
                headerLines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    requests.append(request);
    answer(socket, tls ? https : http);
}

void FakeMakerService::answer(QSslSocket *socket, const Answer &plan)
{
    // The request is already recorded. Hanging sends nothing and keeps the connection open, and
    // refusing aborts it, so the client sees either a timeout or a dropped connection.
    if (plan.hang)
        return;
    if (plan.refuse) {
        socket->abort();
        return;
    }
    // The reason phrase is always "Status", whatever the code, and only the number matters to the
    // client.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(plan.status) + " Status\r\n";
    reply += "Content-Type: " + plan.contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(plan.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += plan.body;
    socket->write(reply);
    // disconnectFromHost waits until the written reply has been sent before it closes, which
    // matches the "Connection: close" header.
    socket->disconnectFromHost();
}
