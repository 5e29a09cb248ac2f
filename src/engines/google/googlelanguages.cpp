// Google Cloud Translation's languages and the question that fetches them.
#include "engines/google/googlelanguages.h"

#include "engines/google/googleengine.h"
#include "engines/networkengine.h"
#include "i18n/textlookup.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {

// A code becomes part of a picker entry and of a request: only letters,
// digits and hyphens, as every language code of the service.
bool isPlainCode(const QString &code)
{
    // Accepts 1 to 16 characters, each an ASCII letter, an ASCII digit or a hyphen. For example,
    // "zh-TW" passes, while "zh_TW", "" and a 17-character code fail.
    return !code.isEmpty() && code.size() <= 16 && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

// The list is built on first call and kept for the rest of the process. It is keyed by
// GoogleEngine::baseAddress, so a blank endpoint and the spelled-out default address find the same
// entry.
QHash<QString, GoogleLanguages> &sessionLists()
{
    static QHash<QString, GoogleLanguages> lists;
    return lists;
}

// The list is some kilobytes; a server sending more is not the service.
constexpr qint64 MaxLanguagesAnswerBytes = 1024 * 1024;

} // namespace

// The QMap sorts entries by case-folded name, using the code as a tie-breaker, so two languages
// with the same name both stay. An exact repeat of name and code keeps only its last entry.
QStringList GoogleLanguages::entries() const
{
    QMap<std::pair<QString, QString>, QString> byName;
    for (const GoogleLanguage &language : languages)
        byName.insert({ language.name.toCaseFolded(), language.code },
            language.name + QStringLiteral(" [") + language.code + u']');
    // Detect comes first whatever the sort, in the same "Name [code]" form that languageCode reads
    // back.
    QStringList list { QStringLiteral("Detect [") + GoogleEngine::DetectCode + u']' };
    list.append(byName.values());
    return list;
}

// Invalid JSON gives a null document with an empty object. The chain of value() calls then ends in
// undefined, which is not an array, so read returns nothing.
std::optional<GoogleLanguages> GoogleLanguages::read(const QByteArray &answer)
{
    const QJsonValue elements = QJsonDocument::fromJson(answer)
                                    .object()
                                    .value(QStringLiteral("data"))
                                    .toObject()
                                    .value(QStringLiteral("languages"));
    if (!elements.isArray())
        return std::nullopt;
    GoogleLanguages list;
    const QJsonArray array = elements.toArray();
    // Each element must pass the checks. One bad element drops the whole list rather than keeping
    // the part that passed.
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        GoogleLanguage language;
        language.code = object.value(QStringLiteral("language")).toString().trimmed();
        language.name = object.value(QStringLiteral("name")).toString().trimmed();
        // A non-object element reads as an empty object, so its code is empty and it is rejected
        // here.
        if (!isPlainCode(language.code))
            return std::nullopt;
        // A bracket would end the entry's name early when its code is read back.
        language.name.remove(u'[').remove(u']');
        // A name that is empty after trimming and bracket removal, such as "[]", falls back to the
        // code, so the entry reads "xx [xx]".
        if (language.name.isEmpty())
            language.name = language.code;
        list.languages.append(language);
    }
    // An empty array also counts as no list, so the fetch reports a failure instead of emptying
    // the pickers.
    if (list.languages.isEmpty())
        return std::nullopt;
    return list;
}

std::optional<GoogleLanguages> GoogleLanguages::session(const QString &address)
{
    // The address is normalized the same way setSession normalizes it, so both sides agree on the
    // key.
    const auto found = sessionLists().constFind(GoogleEngine::baseAddress(address));
    if (found == sessionLists().cend())
        return std::nullopt;
    return *found;
}

void GoogleLanguages::setSession(const QString &address, const GoogleLanguages &languages)
{
    sessionLists().insert(GoogleEngine::baseAddress(address), languages);
}

const GoogleLanguages &GoogleLanguages::builtIn()
{
    // The lambda runs once, on the first call, and later calls return the same object. The table's
    // order does not matter, because entries() sorts by name.
    static const GoogleLanguages languages = [] {
        // The languages of the Basic edition, as it codes them.
        const QList<std::pair<const char16_t *, const char16_t *>> table {
            { u"af", u"Afrikaans" },
            { u"am", u"Amharic" },
            { u"ar", u"Arabic" },
            { u"az", u"Azerbaijani" },
            { u"be", u"Belarusian" },
            { u"bg", u"Bulgarian" },
            { u"bn", u"Bengali" },
            { u"bs", u"Bosnian" },
            { u"ca", u"Catalan" },
            { u"ceb", u"Cebuano" },
            { u"co", u"Corsican" },
            { u"cs", u"Czech" },
            { u"cy", u"Welsh" },
            { u"da", u"Danish" },
            { u"de", u"German" },
            { u"el", u"Greek" },
            { u"en", u"English" },
            { u"eo", u"Esperanto" },
            { u"es", u"Spanish" },
            { u"et", u"Estonian" },
            { u"eu", u"Basque" },
            { u"fa", u"Persian" },
            { u"fi", u"Finnish" },
            { u"fr", u"French" },
            { u"fy", u"Frisian" },
            { u"ga", u"Irish" },
            { u"gd", u"Scots Gaelic" },
            { u"gl", u"Galician" },
            { u"gu", u"Gujarati" },
            { u"ha", u"Hausa" },
            { u"haw", u"Hawaiian" },
            { u"he", u"Hebrew" },
            { u"hi", u"Hindi" },
            { u"hmn", u"Hmong" },
            { u"hr", u"Croatian" },
            { u"ht", u"Haitian Creole" },
            { u"hu", u"Hungarian" },
            { u"hy", u"Armenian" },
            { u"id", u"Indonesian" },
            { u"ig", u"Igbo" },
            { u"is", u"Icelandic" },
            { u"it", u"Italian" },
            { u"ja", u"Japanese" },
            { u"jv", u"Javanese" },
            { u"ka", u"Georgian" },
            { u"kk", u"Kazakh" },
            { u"km", u"Khmer" },
            { u"kn", u"Kannada" },
            { u"ko", u"Korean" },
            { u"ku", u"Kurdish" },
            { u"ky", u"Kyrgyz" },
            { u"la", u"Latin" },
            { u"lb", u"Luxembourgish" },
            { u"lo", u"Lao" },
            { u"lt", u"Lithuanian" },
            { u"lv", u"Latvian" },
            { u"mg", u"Malagasy" },
            { u"mi", u"Maori" },
            { u"mk", u"Macedonian" },
            { u"ml", u"Malayalam" },
            { u"mn", u"Mongolian" },
            { u"mr", u"Marathi" },
            { u"ms", u"Malay" },
            { u"mt", u"Maltese" },
            { u"my", u"Myanmar (Burmese)" },
            { u"ne", u"Nepali" },
            { u"nl", u"Dutch" },
            { u"no", u"Norwegian" },
            { u"ny", u"Chichewa" },
            { u"or", u"Odia (Oriya)" },
            { u"pa", u"Punjabi" },
            { u"pl", u"Polish" },
            { u"ps", u"Pashto" },
            { u"pt", u"Portuguese" },
            { u"ro", u"Romanian" },
            { u"ru", u"Russian" },
            { u"rw", u"Kinyarwanda" },
            { u"sd", u"Sindhi" },
            { u"si", u"Sinhala" },
            { u"sk", u"Slovak" },
            { u"sl", u"Slovenian" },
            { u"sm", u"Samoan" },
            { u"sn", u"Shona" },
            { u"so", u"Somali" },
            { u"sq", u"Albanian" },
            { u"sr", u"Serbian" },
            { u"st", u"Sesotho" },
            { u"su", u"Sundanese" },
            { u"sv", u"Swedish" },
            { u"sw", u"Swahili" },
            { u"ta", u"Tamil" },
            { u"te", u"Telugu" },
            { u"tg", u"Tajik" },
            { u"th", u"Thai" },
            { u"tk", u"Turkmen" },
            { u"tl", u"Filipino" },
            { u"tr", u"Turkish" },
            { u"tt", u"Tatar" },
            { u"ug", u"Uyghur" },
            { u"uk", u"Ukrainian" },
            { u"ur", u"Urdu" },
            { u"uz", u"Uzbek" },
            { u"vi", u"Vietnamese" },
            { u"xh", u"Xhosa" },
            { u"yi", u"Yiddish" },
            { u"yo", u"Yoruba" },
            { u"zh-CN", u"Chinese (Simplified)" },
            { u"zh-TW", u"Chinese (Traditional)" },
            { u"zu", u"Zulu" },
        };
        GoogleLanguages built;
        // Each pair of null-terminated UTF-16 literals becomes a GoogleLanguage.
        for (const auto &[code, name] : table)
            built.languages.append({ QString::fromUtf16(code), QString::fromUtf16(name) });
        return built;
    }();
    return languages;
}

const QStringList &googleLanguageEntries()
{
    // These entries are built once from the built-in table only. A fetched list reaches its users
    // through languagesFetched, not through these entries.
    static const QStringList entries = GoogleLanguages::builtIn().entries();
    return entries;
}

GoogleLanguageList::GoogleLanguageList(QObject *parent)
    : QObject(parent)
{ }

// Disconnecting before abort keeps the finished handler from running and emitting signals while
// this object is being destroyed.
GoogleLanguageList::~GoogleLanguageList()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void GoogleLanguageList::fetchLanguages(const QString &endpoint, const QString &key)
{
    // A list this address already gave is copied into the lambda and emitted through a queued
    // call, so it arrives after fetchLanguages returns, as it does for a network answer.
    if (const std::optional<GoogleLanguages> known = GoogleLanguages::session(endpoint)) {
        QMetaObject::invokeMethod(
            this, [this, languages = *known] { emit languagesFetched(languages); }, Qt::QueuedConnection);
        return;
    }
    // Called before m_reply is replaced by the new request's reply.
    ServiceRequest::dropReply(m_reply, this);
    // The network object is created on the first real fetch and reused by later ones.
    if (!m_network)
        m_network = ServiceRequest::newNetwork();
    const QString base = GoogleEngine::baseAddress(endpoint);
    // The key is trimmed here, and the same trimmed key is masked later. Asking with target=en has
    // the service name its languages in English.
    QNetworkRequest request(GoogleEngine::keyedUrl(base, QStringLiteral("/language/translate/v2/languages"),
        key.trimmed(), { { QStringLiteral("target"), QStringLiteral("en") } }));
    // The transfer timeout is DefaultTransferTimeout, which is 30000 ms.
    request.setTransferTimeout(int(GoogleEngine::DefaultTransferTimeout.count()));
    ServiceRequest::requireModernTls(request);
    m_reply = m_network->get(request);
    // Parenting the reply to this deletes it with this object if it never finishes.
    m_reply->setParent(this);
    ServiceRequest::limitAnswer(m_reply, MaxLanguagesAnswerBytes);
    // The reply is captured as a raw pointer because m_reply is cleared inside the handler. The
    // base and key are captured by value.
    connect(m_reply, &QNetworkReply::finished, this, [this, base, key, reply = m_reply.data()] {
        // deleteLater is used because the handler runs inside the reply's own signal. Clearing
        // m_reply keeps the destructor from aborting a reply that has already finished.
        reply->deleteLater();
        m_reply = nullptr;
        // Qt's own texts quote the address, and the key is in its query.
        KeyMask mask;
        mask.setKey(key.trimmed());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const ServiceWording wording = GoogleEngine::serviceWording();
        // A status of 0 means no HTTP answer arrived. A transfer timeout or an abort shows as
        // OperationCanceledError. Both are reported as the service being unreachable.
        if (status == 0 || reply->error() == QNetworkReply::OperationCanceledError) {
            emit languagesFailed(mask.masked(ServiceFailure::unreachable(wording, base, *reply)));
            return;
        }
        const QByteArray answer = reply->readAll();
        // Any other status than 200 fails. The service's error.message is appended when present,
        // cut to ShownAnswerBytes characters, and the whole text is masked.
        if (status != 200) {
            QString text = ServiceFailure::statusText(wording, status, ServiceRequest::reasonSuffix(*reply));
            if (const QString message = GoogleEngine::errorMessage(answer); !message.isEmpty())
                text += QStringLiteral(": ") + message.left(GoogleEngine::ShownAnswerBytes);
            emit languagesFailed(mask.masked(text));
            return;
        }
        const std::optional<GoogleLanguages> languages = GoogleLanguages::read(answer);
        // A 200 answer that is not a list of languages gets a fixed message, and the body is not
        // shown.
        if (!languages) {
            emit languagesFailed(
                TextLookup::text(QStringLiteral("Google Cloud Translation sent no list of languages.")));
            return;
        }
        // Only a successful list is stored, so a failed fetch asks the network again on the next
        // call.
        GoogleLanguages::setSession(base, *languages);
        emit languagesFetched(*languages);
    });
}
