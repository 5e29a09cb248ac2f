// DeepL's languages: the built-in table the pickers start with, what the
// service itself lists (asked once per session), and which targets take a
// formality.
#pragma once

#include "engines/servicerequest.h"

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// "Detect [auto]", then every source and target language as DeepL names it
// ("English (British) [EN-GB]"): From and To share one table.
const QStringList &deeplLanguageEntries();
// default, more, less: the values of the formality setting.
const QStringList &deeplFormalityChoices();
// Whether the service takes a formality for that target code ("DE", "PT-BR"):
// from the service's list once one came this session, else the built-in one.
bool deeplTargetHasFormality(const QString &targetCode);

struct DeepLLanguage
{
    QString code; // as the service writes it: "EN-GB"
    QString name; // "English (British)"
    bool supportsFormality = false;
};

struct DeepLLanguages
{
    QList<DeepLLanguage> sources;
    QList<DeepLLanguage> targets;

    // The shared pickers' table: "Detect [auto]" first, then every code of
    // either list once, by name.
    QStringList entries() const;
    QSet<QString> formalityTargets() const;

    // [{"language":"DE","name":"German","supports_formality":true},...];
    // nothing when the answer is not such a list.
    static std::optional<QList<DeepLLanguage>> read(const QByteArray &answer);
    // The lists of this session, once the service gave them.
    static std::optional<DeepLLanguages> session();
    static void setSession(const DeepLLanguages &languages);
};

// The characters of this billing period: {"character_count":N,"character_limit":M}.
struct DeepLUsage
{
    qint64 used = 0;
    qint64 limit = 0;
    static std::optional<DeepLUsage> read(const QByteArray &answer);
};

// The account questions the window asks: the languages and the usage. Each
// answer comes once through its signal, never from inside the call.
class DeepLAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeepLAccount)

public:
    explicit DeepLAccount(QObject *parent = nullptr);
    ~DeepLAccount() override;

    // The endpoint as the engine takes it (empty: the key's host).
    void setEndpoint(const QString &endpoint) { m_endpoint = endpoint; }

    // GET /v2/languages?type=source and ?type=target; a session that has
    // them already answers from memory. When the service cannot be reached
    // the built-in table stands: languagesFailed says why.
    void fetchLanguages(const QString &key);
    // GET /v2/usage.
    void fetchUsage(const QString &key);

signals:
    void languagesFetched(const DeepLLanguages &languages);
    void languagesFailed(const QString &message);
    void usageFetched(const DeepLUsage &usage);
    void usageFailed(const QString &message);

private:
    QNetworkReply *get(const QString &path, const QString &key);
    // The failure text of a finished reply, empty when it answered 200.
    static QString failureText(QNetworkReply *reply);
    void onLanguageReply();

    ServiceRequest::Network m_network;
    QString m_endpoint;
    QPointer<QNetworkReply> m_sourceReply;
    QPointer<QNetworkReply> m_targetReply;
    QPointer<QNetworkReply> m_usageReply;
    std::optional<QList<DeepLLanguage>> m_sources;
    std::optional<QList<DeepLLanguage>> m_targets;
};
