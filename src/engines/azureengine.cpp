// The Microsoft Azure Translator client: one POST per line.
#include "engines/azureengine.h"

#include "core/hexdigit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

// The answer is searched as text, not parsed: the translation is whatever lies between StartMarker
// and the first EndMarker after it. This only matches the compact form with no spaces and
// translations first.
const QString StartMarker = QStringLiteral("[{\"translations\":[{\"text\":\"");
const QString EndMarker = QStringLiteral("\",\"to\":");
const QString TranslationsKey = QStringLiteral("\"translations\"");

// The code unit of a "\uXXXX" at pos, or -1.
int unicodeEscapeAt(QStringView text, qsizetype pos)
{
    if (pos + 6 > text.size() || text[pos] != u'\\' || text[pos + 1] != u'u')
        return -1;
    int value = 0;
    for (qsizetype i = pos + 2; i < pos + 6; ++i) {
        const int h = hexDigitValue(text[i]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

} // namespace

AzureEngine::AzureEngine(QObject *parent)
    : TranslationEngine(parent)
{ }

AzureEngine::~AzureEngine()
{
    release();
}

std::optional<SettingsProblem> AzureEngine::checkSettings(const EngineSettings &settings) const
{
    // The same URL setUp would build is checked: an invalid URL, an endpoint without an http or
    // https scheme, or one with no host all give a problem.
    const QUrl url = requestUrl(settings.endpoint, settings.fromCode, settings.toCode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http"))
        || url.host().isEmpty()) {
        SettingsProblem problem;
        problem.kind = SettingsProblem::Kind::MissingSetting;
        problem.message
            = QStringLiteral("The Azure Translator address is not valid: %1").arg(settings.endpoint);
        problem.captionKey = QStringLiteral("WARNING");
        return problem;
    }
    return std::nullopt;
}

RunStyle AzureEngine::runStyle() const
{
    RunStyle style;
    style.skipBlankLines = false;
    style.initializingFirstLine = false;
    style.showsSentCharacters = true;
    style.responseHeading = QStringLiteral("Azure Response:");
    return style;
}

QUrl AzureEngine::requestUrl(const QString &endpoint, const QString &fromCode, const QString &toCode)
{
    QString base = endpoint.trimmed().isEmpty() ? DefaultEndpoint : endpoint.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/translate?api-version=3.0&from=") + fromCode + QStringLiteral("&to=")
            + toCode,
        QUrl::StrictMode);
}

QString AzureEngine::escapeText(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    // Backslashes first, so that a"b becomes a\"b rather than a\\"b.
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return escaped;
}

QByteArray AzureEngine::requestBody(const QString &escapedText)
{
    // The text sits inside single quotes, which is why escapeText escapes apostrophes: it's is
    // sent as [{'Text':'it\'s'}].
    return QString(QStringLiteral("[{'Text':'") + escapedText + QStringLiteral("'}]")).toUtf8();
}

void AzureEngine::setUp(const EngineSettings &settings)
{
    release();
    m_url = requestUrl(settings.endpoint, settings.fromCode, settings.toCode);
    // Header values cannot carry line breaks; everything else goes as typed.
    m_apiKey = settings.apiKey.toUtf8();
    m_region = settings.region.toUtf8();
    // CR and LF are removed anywhere in the key and the region, not only at the ends.
    m_apiKey.replace('\r', QByteArray()).replace('\n', QByteArray());
    m_region.replace('\r', QByteArray()).replace('\n', QByteArray());
    m_sentCharacters = 0;
    // A fresh manager is made for each setUp; release has already destroyed the old one.
    m_network = std::make_unique<QNetworkAccessManager>();
    // A redirect would carry the key to whatever host it names.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void AzureEngine::translate(const QString &from)
{
    // setUp must have run, and no request may be in flight.
    Q_ASSERT(m_network && !m_reply);
    m_sentText = escapeText(from);
    // Counted before sending: a request that fails has still been sent.
    m_sentCharacters += m_sentText.size();

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("UTF-8"));
    request.setRawHeader(QByteArrayLiteral("Ocp-Apim-Subscription-Key"), m_apiKey);
    request.setRawHeader(QByteArrayLiteral("Ocp-Apim-Subscription-Region"), m_region);
    // When the transfer timeout is reached, Qt aborts the reply with OperationCanceledError, which
    // onReplyFinished reports as no answer within the time.
    request.setTransferTimeout(int(m_timeout.count()));
#if QT_CONFIG(ssl)
    // SSL 3.0 and TLS 1.0/1.1 are broken; never offer them.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
#endif

    m_reply = m_network->post(request, requestBody(m_sentText));
    // Only finished is connected; a network failure arrives through it too, with no HTTP status.
    connect(m_reply, &QNetworkReply::finished, this, &AzureEngine::onReplyFinished);
}

void AzureEngine::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // The member is cleared first, so a repeated call returns at once. deleteLater is used because
    // this runs inside the reply's own signal.
    m_reply = nullptr;
    reply->deleteLater();

    LineResult result;
    result.sentText = m_sentText;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute becomes 0, the no-HTTP-answer case below.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;

    if (status >= 500) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        result.status = LineResult::Status::Error;
        // Example: 503 with reason "Service Unavailable" gives "...HTTP status 503 (Service
        // Unavailable)"; an empty reason adds nothing.
        result.text = QStringLiteral("Microsoft Azure Translator answered with HTTP status %1%2")
                          .arg(status)
                          .arg(reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
    } else if (status == 0) {
        // No HTTP answer at all: refused, unreachable, TLS, timeout, dropped.
        result.status = LineResult::Status::Error;
        if (reply->error() == QNetworkReply::OperationCanceledError)
            result.text = QStringLiteral("Microsoft Azure Translator did not answer within %1 seconds")
                              .arg(double(m_timeout.count()) / 1000.0);
        else
            result.text
                = QStringLiteral("Cannot reach Microsoft Azure Translator: %1").arg(reply->errorString());
    } else {
        // Every other status, 4xx included, goes to the marker search; with no translation found,
        // the raw answer becomes the Failed text.
        const QString answer = QString::fromUtf8(reply->readAll());
        if (const auto translation = translationFromAnswer(answer)) {
            result.status = LineResult::Status::Translated;
            result.text = *translation;
        } else {
            result.status = LineResult::Status::Failed;
            result.text = answer;
        }
    }
    emit lineFinished(result);
}

void AzureEngine::release()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnecting before abort keeps the finished signal that abort emits from producing a
        // result after release.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_network.reset();
    m_apiKey.fill('\0');
    m_apiKey.clear();
}

std::optional<QString> AzureEngine::translationFromAnswer(const QString &answer)
{
    const QStringList lines = splitResponseLines(answer);
    for (const QString &line : lines) {
        // The first line holding both markers wins; later lines are not examined.
        if (!line.contains(TranslationsKey))
            continue;
        const qsizetype start = line.indexOf(StartMarker);
        if (start < 0)
            continue;
        const QStringView rest = QStringView(line).sliced(start + StartMarker.size());
        const qsizetype end = rest.indexOf(EndMarker);
        if (end < 0)
            continue;
        // What lies between the markers is still JSON-escaped, so it is decoded before being
        // returned.
        return decodeJsonString(rest.first(end));
    }
    return std::nullopt;
}

QString AzureEngine::decodeJsonString(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar e = text[i + 1];
        switch (e.unicode()) {
        case u'"':
        case u'\\':
        case u'/':
            out.append(e);
            ++i;
            continue;
        case u't':
            out.append(u'\t');
            ++i;
            continue;
        case u'b':
            out.append(u'\b');
            ++i;
            continue;
        case u'f':
            out.append(u'\f');
            ++i;
            continue;
        case u'n':
        case u'r':
            // A line break inside a line would shift every later line of
            // the saved file; a CR LF pair is one break.
            out.append(u' ');
            ++i;
            // At this point i is at the "r"; a following backslash and "n" are skipped as well, so
            // "\r\n" gives one blank instead of two.
            if (e == u'r' && i + 2 < text.size() && text[i + 1] == u'\\' && text[i + 2] == u'n')
                i += 2;
            continue;
        case u'u': {
            // The backslash is at i, so the escape is read from there.
            const int unit = unicodeEscapeAt(text, i);
            if (unit < 0)
                break;
            if (QChar::isHighSurrogate(char32_t(unit))) {
                const int low = unicodeEscapeAt(text, i + 6);
                if (low >= 0 && QChar::isLowSurrogate(char32_t(low))) {
                    out.append(QChar(char16_t(unit)));
                    out.append(QChar(char16_t(low)));
                    // A valid pair uses twelve units: eleven here plus the loop's increment.
                    i += 11;
                    continue;
                }
                break; // a lone half of a pair stays as it came
            }
            // A lone low half falls through and is kept as it came, like a lone high half.
            if (QChar::isLowSurrogate(char32_t(unit)))
                break;
            // Escaped CR or LF also becomes a blank, but unlike "\r\n" two such escapes are not
            // merged.
            if (unit == '\n' || unit == '\r') {
                out.append(u' ');
            } else {
                out.append(QChar(char16_t(unit)));
            }
            // Six units are used: five here plus the loop's increment.
            i += 5;
            continue;
        }
        default:
            break;
        }
        // Only the backslash is appended; the next unit is handled normally on the next pass.
        out.append(c); // not an escape JSON knows: keep it as received
    }
    return out;
}
