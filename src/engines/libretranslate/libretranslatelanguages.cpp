// LibreTranslate's languages and the question that fetches them.
#include "engines/libretranslate/libretranslatelanguages.h"

#include "engines/libretranslate/libretranslateengine.h"
#include "engines/servicerequest.h"
#include "i18n/textlookup.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

// A code becomes part of a picker entry and of a request: only letters,
// digits and hyphens, as every language code the servers have.
bool isPlainCode(const QString &code)
{
    // Accepts only a non-empty code of at most 16 characters made of ASCII letters, digits and
    // '-': "en" and "zh-Hant" pass, while "pt_BR" (underscore), "" and "x]" fail. A code therefore
    // cannot carry the ']' that closes a picker entry.
    return !code.isEmpty() && code.size() <= 16 && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

// Builds the picker text "Name [code]", for example {"de", "German"} becomes "German [de]". read
// strips brackets from names, so the only brackets in an entry are the ones around the code.
QString entryOf(const LibreTranslateLanguage &language)
{
    return language.name + QStringLiteral(" [") + language.code + u']';
}

// Entries of the given codes, by name.
QStringList entriesByName(const QList<LibreTranslateLanguage> &languages, const QSet<QString> &codes)
{
    // The key is the case-folded name, then the code. The QMap therefore lists entries
    // alphabetically regardless of case, and two languages sharing a name stay apart by code. A
    // repeated code with the same name replaces the earlier entry, so it shows once.
    QMap<std::pair<QString, QString>, QString> byName;
    for (const LibreTranslateLanguage &language : languages) {
        if (codes.contains(language.code))
            byName.insert({ language.name.toCaseFolded(), language.code }, entryOf(language));
    }
    return byName.values();
}

// One table per process, made on first use and keyed by the address as baseAddress normalises it.
// It holds only lists that a server actually answered.
QHash<QString, LibreTranslateLanguages> &sessionLists()
{
    static QHash<QString, LibreTranslateLanguages> lists;
    return lists;
}

// Answers of a few kilobytes; a server sending more is not a LibreTranslate.
constexpr qint64 MaxLanguagesAnswerBytes = 1024 * 1024;

} // namespace

QStringList LibreTranslateLanguages::entries() const
{
    // Every listed code is wanted, so entriesByName keeps each language. Detect then goes in
    // front, ahead of the sorted names.
    QSet<QString> codes;
    for (const LibreTranslateLanguage &language : languages)
        codes.insert(language.code);
    QStringList list { QStringLiteral("Detect [") + LibreTranslateEngine::DetectCode + u']' };
    list.append(entriesByName(languages, codes));
    return list;
}

QStringList LibreTranslateLanguages::targetEntries(const QString &fromCode) const
{
    QSet<QString> codes;
    for (const LibreTranslateLanguage &language : languages) {
        // For Detect, the targets of every source are merged. Otherwise only the source whose code
        // equals fromCode contributes, and an unknown fromCode yields an empty list.
        if (fromCode == LibreTranslateEngine::DetectCode || language.code == fromCode) {
            for (const QString &target : language.targets)
                codes.insert(target);
        }
    }
    // The To picker never offers the From language itself. Because entriesByName walks the
    // languages, a target code that no language lists by itself gets no entry: from "en" with
    // targets ["de", "en", "xx"], where xx is not listed, only "German [de]" remains.
    codes.remove(fromCode);
    return entriesByName(languages, codes);
}

std::optional<LibreTranslateLanguages> LibreTranslateLanguages::read(const QByteArray &answer)
{
    // Text that is not JSON gives a null document, which is not an array, so it is refused here
    // like an object or a scalar.
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isArray())
        return std::nullopt;
    LibreTranslateLanguages list;
    const QJsonArray elements = document.array();
    for (const QJsonValue &element : elements) {
        // An element that is not an object reads as an empty object. Its code is then empty, and
        // the whole answer is refused at the check below.
        const QJsonObject object = element.toObject();
        LibreTranslateLanguage language;
        language.code = object.value(QStringLiteral("code")).toString().trimmed();
        language.name = object.value(QStringLiteral("name")).toString().trimmed();
        // One bad source code refuses the whole answer. A bad target code is only skipped further
        // down, so a stray target cannot cost the list.
        if (!isPlainCode(language.code))
            return std::nullopt;
        // Brackets are removed so the name cannot break the "Name [code]" entry. A name that was
        // blank or only brackets falls back to the code, so "[]" with code "xx" becomes "xx [xx]".
        language.name.remove(u'[').remove(u']');
        if (language.name.isEmpty())
            language.name = language.code;
        const QJsonArray targets = object.value(QStringLiteral("targets")).toArray();
        for (const QJsonValue &target : targets) {
            const QString code = target.toString().trimmed();
            if (isPlainCode(code))
                language.targets.append(code);
        }
        list.languages.append(language);
    }
    // An empty array is refused too, so a fetched list always has at least one language.
    if (list.languages.isEmpty())
        return std::nullopt;
    return list;
}

std::optional<LibreTranslateLanguages> LibreTranslateLanguages::session(const QString &address)
{
    const auto found = sessionLists().constFind(LibreTranslateEngine::baseAddress(address));
    if (found == sessionLists().cend())
        return std::nullopt;
    return *found;
}

void LibreTranslateLanguages::setSession(const QString &address, const LibreTranslateLanguages &languages)
{
    // A second list for the same address replaces the first.
    sessionLists().insert(LibreTranslateEngine::baseAddress(address), languages);
}

const LibreTranslateLanguages &LibreTranslateLanguages::builtIn()
{
    // Built once, on the first call. Later calls return the same object.
    static const LibreTranslateLanguages languages = [] {
        // The languages of the models LibreTranslate installs, as it codes them.
        const QList<std::pair<QString, QString>> table {
            { QStringLiteral("ar"), QStringLiteral("Arabic") },
            { QStringLiteral("az"), QStringLiteral("Azerbaijani") },
            { QStringLiteral("bg"), QStringLiteral("Bulgarian") },
            { QStringLiteral("bn"), QStringLiteral("Bengali") },
            { QStringLiteral("ca"), QStringLiteral("Catalan") },
            { QStringLiteral("cs"), QStringLiteral("Czech") },
            { QStringLiteral("da"), QStringLiteral("Danish") },
            { QStringLiteral("de"), QStringLiteral("German") },
            { QStringLiteral("el"), QStringLiteral("Greek") },
            { QStringLiteral("en"), QStringLiteral("English") },
            { QStringLiteral("eo"), QStringLiteral("Esperanto") },
            { QStringLiteral("es"), QStringLiteral("Spanish") },
            { QStringLiteral("et"), QStringLiteral("Estonian") },
            { QStringLiteral("fa"), QStringLiteral("Persian") },
            { QStringLiteral("fi"), QStringLiteral("Finnish") },
            { QStringLiteral("fr"), QStringLiteral("French") },
            { QStringLiteral("ga"), QStringLiteral("Irish") },
            { QStringLiteral("he"), QStringLiteral("Hebrew") },
            { QStringLiteral("hi"), QStringLiteral("Hindi") },
            { QStringLiteral("hu"), QStringLiteral("Hungarian") },
            { QStringLiteral("id"), QStringLiteral("Indonesian") },
            { QStringLiteral("it"), QStringLiteral("Italian") },
            { QStringLiteral("ja"), QStringLiteral("Japanese") },
            { QStringLiteral("ko"), QStringLiteral("Korean") },
            { QStringLiteral("lt"), QStringLiteral("Lithuanian") },
            { QStringLiteral("lv"), QStringLiteral("Latvian") },
            { QStringLiteral("ms"), QStringLiteral("Malay") },
            { QStringLiteral("nb"), QStringLiteral("Norwegian") },
            { QStringLiteral("nl"), QStringLiteral("Dutch") },
            { QStringLiteral("pl"), QStringLiteral("Polish") },
            { QStringLiteral("pt"), QStringLiteral("Portuguese") },
            { QStringLiteral("ro"), QStringLiteral("Romanian") },
            { QStringLiteral("ru"), QStringLiteral("Russian") },
            { QStringLiteral("sk"), QStringLiteral("Slovak") },
            { QStringLiteral("sl"), QStringLiteral("Slovenian") },
            { QStringLiteral("sq"), QStringLiteral("Albanian") },
            { QStringLiteral("sv"), QStringLiteral("Swedish") },
            { QStringLiteral("th"), QStringLiteral("Thai") },
            { QStringLiteral("tl"), QStringLiteral("Tagalog") },
            { QStringLiteral("tr"), QStringLiteral("Turkish") },
            { QStringLiteral("uk"), QStringLiteral("Ukrainian") },
            { QStringLiteral("ur"), QStringLiteral("Urdu") },
            { QStringLiteral("zh"), QStringLiteral("Chinese") },
            { QStringLiteral("zt"), QStringLiteral("Chinese (traditional)") },
        };
        QStringList codes;
        for (const auto &[code, name] : table)
            codes.append(code);
        LibreTranslateLanguages built;
        for (const auto &[code, name] : table) {
            // Each of the 44 languages gets every other code as a target, in the table's order,
            // but never itself.
            QStringList targets = codes;
            targets.removeOne(code);
            built.languages.append({ code, name, targets });
        }
        return built;
    }();
    return languages;
}

const QStringList &libreTranslateLanguageEntries()
{
    // Computed once from builtIn and kept for the whole process, so the returned reference stays
    // valid.
    static const QStringList entries = LibreTranslateLanguages::builtIn().entries();
    return entries;
}

LibreTranslateServer::LibreTranslateServer(QObject *parent)
    : QObject(parent)
{ }

LibreTranslateServer::~LibreTranslateServer()
{
    if (m_reply) {
        // Disconnecting comes before abort so that the finished handler, which writes m_reply and
        // emits this object's signals, cannot run on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void LibreTranslateServer::fetchLanguages(const QString &address)
{
    if (const std::optional<LibreTranslateLanguages> known = LibreTranslateLanguages::session(address)) {
        // A known list still arrives through a queued call, after fetchLanguages has returned, as
        // the class promises. The lambda holds its own copy of the list.
        QMetaObject::invokeMethod(
            this, [this, languages = *known] { emit languagesFetched(languages); }, Qt::QueuedConnection);
        return;
    }
    // Any reply still held from an earlier fetch is handed to dropReply before m_reply takes the
    // new one.
    ServiceRequest::dropReply(m_reply, this);
    // The network object is made on the first fetch that needs one and reused afterwards.
    if (!m_network)
        m_network = ServiceRequest::newNetwork();
    const QString base = LibreTranslateEngine::baseAddress(address);
    // StrictMode refuses a malformed address instead of repairing it into some other URL.
    QNetworkRequest request(QUrl(base + QStringLiteral("/languages"), QUrl::StrictMode));
    // A server that sends nothing for 60 s has the request cancelled. That shows up as
    // OperationCanceledError and is reported as unreachable below.
    request.setTransferTimeout(int(LibreTranslateEngine::DefaultTransferTimeout.count()));
    m_reply = m_network->get(request);
    m_reply->setParent(this);
    ServiceRequest::limitAnswer(m_reply, MaxLanguagesAnswerBytes);
    // The raw pointer is captured because m_reply is cleared inside the handler.
    connect(m_reply, &QNetworkReply::finished, this, [this, base, reply = m_reply.data()] {
        // deleteLater is used because the reply is still inside its own signal. Clearing m_reply
        // keeps the destructor and the next fetch away from this reply.
        reply->deleteLater();
        m_reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const ServiceWording wording = LibreTranslateEngine::serviceWording();
        // Status 0 means no HTTP answer came back (refused, not found, timed out).
        if (status == 0 || reply->error() == QNetworkReply::OperationCanceledError) {
            emit languagesFailed(ServiceFailure::unreachable(wording, base, *reply));
            return;
        }
        // Only 200 is read. Any other code, redirects included, fails with its status text.
        if (status != 200) {
            emit languagesFailed(ServiceFailure::statusText(wording, status));
            return;
        }
        const std::optional<LibreTranslateLanguages> languages
            = LibreTranslateLanguages::read(reply->readAll());
        if (!languages) {
            emit languagesFailed(
                TextLookup::text(QStringLiteral("The LibreTranslate server sent no list of languages.")));
            return;
        }
        // Only a good list is cached, under the normalised address. A failure is not cached, so
        // the next fetch asks the server again.
        LibreTranslateLanguages::setSession(base, *languages);
        emit languagesFetched(*languages);
    });
}
