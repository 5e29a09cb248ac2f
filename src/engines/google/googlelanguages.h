// Google Cloud Translation's languages: the built-in table the pickers start
// with and what the service itself lists (asked once per session).
#pragma once

#include "engines/servicerequest.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

struct GoogleLanguage
{
    QString code; // as the service writes it: "en", "zh-TW"
    QString name; // "English"
};

struct GoogleLanguages
{
    QList<GoogleLanguage> languages;

    // The shared pickers' table: "Detect [auto]" first, then every language
    // by name; every language goes to every other.
    QStringList entries() const;

    // {"data":{"languages":[{"language":"en","name":"English"},...]}};
    // nothing when the answer is not such a list.
    static std::optional<GoogleLanguages> read(const QByteArray &answer);
    // The list an address gave this session.
    static std::optional<GoogleLanguages> session(const QString &address);
    static void setSession(const QString &address, const GoogleLanguages &languages);
    // What the pickers offer before the service answered.
    static const GoogleLanguages &builtIn();
};

// The built-in table as picker entries: the descriptor's fixed table.
const QStringList &googleLanguageEntries();

// Asks the service for its languages, named in English. The answer comes
// once through a signal, never from inside the call.
class GoogleLanguageList : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleLanguageList)

public:
    explicit GoogleLanguageList(QObject *parent = nullptr);
    ~GoogleLanguageList() override;

    // GET /language/translate/v2/languages?target=en&key=KEY at the endpoint
    // (empty: the service's own); an address asked this session answers
    // from memory.
    void fetchLanguages(const QString &endpoint, const QString &key);

signals:
    void languagesFetched(const GoogleLanguages &languages);
    // The built-in table stands; the message says why, never with the key.
    void languagesFailed(const QString &message);

private:
    ServiceRequest::Network m_network;
    QPointer<QNetworkReply> m_reply;
};
