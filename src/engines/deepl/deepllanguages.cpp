// DeepL's languages and the account questions of its settings panel.
#include "engines/deepl/deepllanguages.h"

#include "engines/deepl/deeplengine.h"
#include "engines/servicerequest.h"
#include "i18n/textlookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// The service's lists as they stood when this table was written; they stand
// in when the service cannot be asked.
const DeepLLanguages &builtInLanguages()
{
    // Built on the first call and kept: the shared languages go on both lists, English, Portuguese
    // and Chinese go on the source list only as bare codes, and the target list gets their
    // variants instead.
    static const DeepLLanguages languages = [] {
        const QList<std::pair<QString, QString>> shared {
            { QStringLiteral("AR"), QStringLiteral("Arabic") },
            { QStringLiteral("BG"), QStringLiteral("Bulgarian") },
            { QStringLiteral("CS"), QStringLiteral("Czech") },
            { QStringLiteral("DA"), QStringLiteral("Danish") },
            { QStringLiteral("DE"), QStringLiteral("German") },
            { QStringLiteral("EL"), QStringLiteral("Greek") },
            { QStringLiteral("ES"), QStringLiteral("Spanish") },
            { QStringLiteral("ET"), QStringLiteral("Estonian") },
            { QStringLiteral("FI"), QStringLiteral("Finnish") },
            { QStringLiteral("FR"), QStringLiteral("French") },
            { QStringLiteral("HU"), QStringLiteral("Hungarian") },
            { QStringLiteral("ID"), QStringLiteral("Indonesian") },
            { QStringLiteral("IT"), QStringLiteral("Italian") },
            { QStringLiteral("JA"), QStringLiteral("Japanese") },
            { QStringLiteral("KO"), QStringLiteral("Korean") },
            { QStringLiteral("LT"), QStringLiteral("Lithuanian") },
            { QStringLiteral("LV"), QStringLiteral("Latvian") },
            { QStringLiteral("NB"), QStringLiteral("Norwegian Bokmål") },
            { QStringLiteral("NL"), QStringLiteral("Dutch") },
            { QStringLiteral("PL"), QStringLiteral("Polish") },
            { QStringLiteral("RO"), QStringLiteral("Romanian") },
            { QStringLiteral("RU"), QStringLiteral("Russian") },
            { QStringLiteral("SK"), QStringLiteral("Slovak") },
            { QStringLiteral("SL"), QStringLiteral("Slovenian") },
            { QStringLiteral("SV"), QStringLiteral("Swedish") },
            { QStringLiteral("TR"), QStringLiteral("Turkish") },
            { QStringLiteral("UK"), QStringLiteral("Ukrainian") },
        };
        // Only targets listed here are marked as taking a formality; no source ever is.
        const QSet<QString> formality { QStringLiteral("DE"), QStringLiteral("ES"), QStringLiteral("ES-419"),
            QStringLiteral("FR"), QStringLiteral("IT"), QStringLiteral("JA"), QStringLiteral("NL"),
            QStringLiteral("PL"), QStringLiteral("PT-BR"), QStringLiteral("PT-PT"), QStringLiteral("RU") };
        DeepLLanguages built;
        for (const auto &[code, name] : shared) {
            built.sources.append({ code, name, false });
            built.targets.append({ code, name, formality.contains(code) });
        }
        built.sources.append({ QStringLiteral("EN"), QStringLiteral("English"), false });
        built.sources.append({ QStringLiteral("PT"), QStringLiteral("Portuguese"), false });
        built.sources.append({ QStringLiteral("ZH"), QStringLiteral("Chinese"), false });
        const QList<std::pair<QString, QString>> variants {
            { QStringLiteral("EN-GB"), QStringLiteral("English (British)") },
            { QStringLiteral("EN-US"), QStringLiteral("English (American)") },
            { QStringLiteral("ES-419"), QStringLiteral("Spanish (Latin American)") },
            { QStringLiteral("PT-BR"), QStringLiteral("Portuguese (Brazilian)") },
            { QStringLiteral("PT-PT"), QStringLiteral("Portuguese (European)") },
            { QStringLiteral("ZH-HANS"), QStringLiteral("Chinese (simplified)") },
            { QStringLiteral("ZH-HANT"), QStringLiteral("Chinese (traditional)") },
        };
        for (const auto &[code, name] : variants)
            built.targets.append({ code, name, formality.contains(code) });
        return built;
    }();
    return languages;
}

// Answers of a few kilobytes; a server sending more is not DeepL.
constexpr qint64 MaxAccountAnswerBytes = 1024 * 1024;

// One list for the whole process, empty until a fetch succeeds; deeplTargetHasFormality and
// session() read it.
std::optional<DeepLLanguages> &sessionLanguages()
{
    static std::optional<DeepLLanguages> languages;
    return languages;
}

} // namespace

const QStringList &deeplLanguageEntries()
{
    // Built once from the built-in table, so the picker entries stay as they are after a fetch
    // sets the session list.
    static const QStringList entries = builtInLanguages().entries();
    return entries;
}

const QStringList &deeplFormalityChoices()
{
    // checkSettings matches these exactly, letter case included.
    static const QStringList choices { QStringLiteral("default"), QStringLiteral("more"),
        QStringLiteral("less") };
    return choices;
}

bool deeplTargetHasFormality(const QString &targetCode)
{
    // The fetched list wins once there is one; the code is upper-cased first, so "pt-br" matches
    // "PT-BR".
    const DeepLLanguages &languages = sessionLanguages() ? *sessionLanguages() : builtInLanguages();
    return languages.formalityTargets().contains(targetCode.toUpper());
}

QStringList DeepLLanguages::entries() const
{
    // By name, then code, so "English [EN]" comes before its variants.
    QMap<std::pair<QString, QString>, QString> byName;
    QSet<QString> codes;
    // Sources are read before targets, and a code already seen, compared upper-cased, is skipped,
    // so a code on both lists yields one entry named as on the source list.
    for (const QList<DeepLLanguage> *list : { &sources, &targets }) {
        for (const DeepLLanguage &language : *list) {
            const QString code = language.code.toUpper();
            if (codes.contains(code))
                continue;
            codes.insert(code);
            // The case-folded name makes the order ignore letter case; the entry itself keeps the
            // code as written.
            byName.insert({ language.name.toCaseFolded(), code },
                language.name + QStringLiteral(" [") + language.code + u']');
        }
    }
    // Detect always heads the list, ahead of the sorted names.
    QStringList entries { QStringLiteral("Detect [") + DeepLEngine::DetectCode + u']' };
    entries.append(byName.values());
    return entries;
}

QSet<QString> DeepLLanguages::formalityTargets() const
{
    QSet<QString> codes;
    // Codes are upper-cased, so a caller that upper-cases its code finds them whatever case the
    // service used.
    for (const DeepLLanguage &language : targets) {
        if (language.supportsFormality)
            codes.insert(language.code.toUpper());
    }
    return codes;
}

std::optional<QList<DeepLLanguage>> DeepLLanguages::read(const QByteArray &answer)
{
    // Invalid JSON yields a null document, which is not an array, so it is rejected like any other
    // shape.
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isArray())
        return std::nullopt;
    QList<DeepLLanguage> languages;
    const QJsonArray elements = document.array();
    for (const QJsonValue &element : elements) {
        // A non-object element becomes an empty object, whose empty code fails the check below.
        const QJsonObject object = element.toObject();
        const QString code = object.value(QStringLiteral("language")).toString().trimmed();
        QString name = object.value(QStringLiteral("name")).toString().trimmed();
        // A code becomes part of a picker entry and of a request: only
        // letters, digits and hyphens, as every language code the service has.
        const bool plainCode
            = !code.isEmpty() && code.size() <= 16 && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
                  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                      || c == u'-';
              });
        // One bad code rejects the whole list, not just its element.
        if (!plainCode)
            return std::nullopt;
        // Brackets would clash with the "Name [CODE]" form of a picker entry; a name left empty
        // afterwards falls back to the code.
        name.remove(u'[').remove(u']');
        if (name.isEmpty())
            name = code;
        // A missing or non-boolean supports_formality reads as false.
        languages.append({ code, name, object.value(QStringLiteral("supports_formality")).toBool() });
    }
    // An empty array counts as no list.
    if (languages.isEmpty())
        return std::nullopt;
    return languages;
}

std::optional<DeepLLanguages> DeepLLanguages::session()
{
    // Returns a copy; it is empty until setSession has run.
    return sessionLanguages();
}

void DeepLLanguages::setSession(const DeepLLanguages &languages)
{
    // Replaces any earlier list for the rest of the process.
    sessionLanguages() = languages;
}

std::optional<DeepLUsage> DeepLUsage::read(const QByteArray &answer)
{
    // Anything but a JSON object gives an empty object, so both members are missing and the answer
    // is refused.
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    const QJsonValue used = object.value(QStringLiteral("character_count"));
    const QJsonValue limit = object.value(QStringLiteral("character_limit"));
    // Both figures must be non-negative numbers; they are then cut to whole numbers.
    if (!used.isDouble() || !limit.isDouble() || used.toDouble() < 0 || limit.toDouble() < 0)
        return std::nullopt;
    return DeepLUsage { qint64(used.toDouble()), qint64(limit.toDouble()) };
}

DeepLAccount::DeepLAccount(QObject *parent)
    : QObject(parent)
{ }

DeepLAccount::~DeepLAccount()
{
    // Each reply is disconnected before it is aborted, so the finished signal abort() can send
    // does not reach this object's slots while it is being destroyed.
    for (QNetworkReply *reply : { m_sourceReply.data(), m_targetReply.data(), m_usageReply.data() }) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
    }
}

QNetworkReply *DeepLAccount::get(const QString &path, const QString &key)
{
    // The network is made on the first request and kept for later ones.
    if (!m_network)
        m_network = ServiceRequest::newNetwork();
    const QByteArray header = ServiceRequest::headerValue(key.trimmed());
    // The key also chooses the host through baseAddress when no endpoint is set.
    QNetworkRequest request(QUrl(DeepLEngine::baseAddress(m_endpoint, key) + path, QUrl::StrictMode));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("DeepL-Auth-Key ") + header);
    request.setTransferTimeout(int(DeepLEngine::DefaultTransferTimeout.count()));
    QNetworkReply *reply = m_network->get(request);
    // Parented to this object, so any reply still alive goes with it.
    reply->setParent(this);
    // Caps what the reply may take at MaxAccountAnswerBytes.
    ServiceRequest::limitAnswer(reply, MaxAccountAnswerBytes);
    return reply;
}

QString DeepLAccount::failureText(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An empty text means success; every other case yields a reason.
    if (status == 200 && reply->error() == QNetworkReply::NoError)
        return QString();
    if (status == 403)
        return TextLookup::text(QStringLiteral("DeepL refused the key"));
    const ServiceWording wording = DeepLEngine::serviceWording();
    // Status 0 means no HTTP answer came; the failure names the host alone, with path and query
    // removed.
    if (status == 0)
        return ServiceFailure::unreachable(
            wording, reply->url().toString(QUrl::RemovePath | QUrl::RemoveQuery), *reply);
    // A 200 with a network error means the transfer broke off partway.
    if (status == 200)
        return ServiceFailure::text(ServiceReply::Failure::BrokeOff, *reply, wording, {});
    return ServiceFailure::statusText(wording, status);
}

void DeepLAccount::fetchLanguages(const QString &key)
{
    if (const std::optional<DeepLLanguages> known = DeepLLanguages::session()) {
        // A list known from earlier is answered queued, so the signal arrives after this call
        // returns, just as a fetched one would.
        QMetaObject::invokeMethod(
            this, [this, languages = *known] { emit languagesFetched(languages); }, Qt::QueuedConnection);
        return;
    }
    if (m_sourceReply || m_targetReply)
        return; // the answer to the question on its way serves this one too
    // Drops partial results of an earlier attempt before both questions go out together; each
    // answer comes to onLanguageReply.
    m_sources.reset();
    m_targets.reset();
    m_sourceReply = get(QStringLiteral("/v2/languages?type=source"), key);
    m_targetReply = get(QStringLiteral("/v2/languages?type=target"), key);
    connect(m_sourceReply, &QNetworkReply::finished, this, &DeepLAccount::onLanguageReply);
    connect(m_targetReply, &QNetworkReply::finished, this, &DeepLAccount::onLanguageReply);
}

void DeepLAccount::onLanguageReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // deleteLater defers the deletion, so readAll below can still use the reply.
    reply->deleteLater();
    // Compared before either member is cleared, which tells which half this answer is.
    const bool isSource = reply == m_sourceReply;
    const QString failure = failureText(reply);
    std::optional<QList<DeepLLanguage>> languages;
    if (failure.isEmpty())
        languages = DeepLLanguages::read(reply->readAll());
    // Any failure, of transfer or of content, ends both questions at once; with no failure text
    // the list itself was unreadable.
    if (!languages) {
        // The other question no longer matters: the built-in table stands.
        for (QNetworkReply *other : { m_sourceReply.data(), m_targetReply.data() }) {
            if (other != reply)
                ServiceRequest::dropReply(other, this);
        }
        m_sourceReply = nullptr;
        m_targetReply = nullptr;
        emit languagesFailed(failure.isEmpty()
                ? TextLookup::text(QStringLiteral("DeepL sent no list of languages."))
                : failure);
        return;
    }
    (isSource ? m_sources : m_targets) = std::move(languages);
    (isSource ? m_sourceReply : m_targetReply) = nullptr;
    // The first answer to arrive is kept until the other has come.
    if (!m_sources || !m_targets)
        return;
    const DeepLLanguages fetched { *m_sources, *m_targets };
    // Stored for the session, so later fetches answer at once and the formality check uses the
    // fetched list.
    DeepLLanguages::setSession(fetched);
    emit languagesFetched(fetched);
}

void DeepLAccount::fetchUsage(const QString &key)
{
    // A previous usage question still on its way is dropped, so only the newest answer is
    // reported.
    ServiceRequest::dropReply(m_usageReply, this);
    m_usageReply = get(QStringLiteral("/v2/usage"), key);
    connect(m_usageReply, &QNetworkReply::finished, this, [this, reply = m_usageReply.data()] {
        reply->deleteLater();
        // Cleared before the signals go out, so a question asked from a listener does not meet
        // this finished reply as still on its way.
        m_usageReply = nullptr;
        const QString failure = failureText(reply);
        if (!failure.isEmpty()) {
            emit usageFailed(failure);
            return;
        }
        if (const std::optional<DeepLUsage> usage = DeepLUsage::read(reply->readAll()))
            emit usageFetched(*usage);
        else
            emit usageFailed(TextLookup::text(QStringLiteral("DeepL sent no usage figures.")));
    });
}
