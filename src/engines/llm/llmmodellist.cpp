// The models a server offers, from GET {base}/models, for the model picker.
#include "engines/llm/llmmodellist.h"

#include "engines/llm/llmengine.h"
#include "engines/llm/llmrequest.h"
#include "engines/networkengine.h"
#include "engines/servicerequest.h"
#include "i18n/textlookup.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A list of model names is small; a larger answer is not one.
constexpr qint64 MaxListBytes = qint64(4) * 1024 * 1024;

} // namespace

LlmModelList::LlmModelList(QObject *parent)
    : QObject(parent)
{ }

LlmModelList::~LlmModelList()
{
    // Any reply still pending goes to ServiceRequest::dropReply before the object that receives
    // its signals is gone.
    ServiceRequest::dropReply(m_reply, this);
}

void LlmModelList::fetch(const QString &base, const QString &apiKey)
{
    QNetworkReply *old = m_reply;
    // m_reply is cleared before the old reply is dropped, so the sender check in onFinished
    // ignores anything the old reply still emits.
    m_reply = nullptr;
    ServiceRequest::dropReply(old, this);
    m_base = base;
    const QUrl url = llmModelsUrl(base);
    if (!url.isValid()) {
        // The failure is queued with a zero delay, so fetchFailed follows the return of fetch and
        // never comes from inside the call. base is captured by value, so it does not depend on
        // the caller's string after the return.
        QTimer::singleShot(0, this, [this, base] {
            emit fetchFailed(TextLookup::text(LlmEngine::serviceWording().invalidAddress).arg(base));
        });
        return;
    }
    // The network access object is made on the first valid fetch and then reused.
    if (!m_network)
        m_network = ServiceRequest::newNetwork();
    QNetworkRequest request(url);
    // A key that is empty after trimming sends no Authorization header, as with a local server.
    const QByteArray key = ServiceRequest::headerValue(apiKey.trimmed());
    if (!key.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key);
    // The transfer stops when no data arrives within m_timeout, which is 15000 ms by default.
    request.setTransferTimeout(int(m_timeout.count()));
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // More than 4 MiB aborts the download, and the reply then finishes with an error that is
        // reported as "did not list its models".
        if (m_reply && received > MaxListBytes)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &LlmModelList::onFinished);
}

void LlmModelList::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || reply != sender())
        return;
    m_reply = nullptr;
    // The reply is deleted later, so it can still be read for the rest of this method.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::ConnectionRefusedError
        || reply->error() == QNetworkReply::HostNotFoundError) {
        emit fetchFailed(ServiceFailure::unreachable(LlmEngine::serviceWording(), m_base, *reply));
        return;
    }
    // Status 401 and 403 are checked before the general error test, so a refused key gets its own
    // message.
    if (status == 401 || status == 403) {
        emit fetchFailed(TextLookup::text(QStringLiteral("the server refused the API key"))
            + QStringLiteral(" (HTTP %1)").arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit fetchFailed(TextLookup::text(QStringLiteral("The server did not list its models: %1"))
                             .arg(reply->errorString()));
        return;
    }
    const QStringList models = readLlmModelList(reply->readAll());
    // A body that does not parse, or that has no ids, also ends up here.
    if (models.isEmpty()) {
        emit fetchFailed(TextLookup::text(QStringLiteral("The server lists no models.")));
        return;
    }
    emit modelsFound(models);
}
