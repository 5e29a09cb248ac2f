// LibreTranslate's languages: the built-in table the pickers start with and
// what the server itself lists (asked once per session), each source with
// the targets it can go to.
#pragma once

#include "engines/servicerequest.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;

struct LibreTranslateLanguage
{
    QString code; // "en"
    QString name; // "English"
    QStringList targets; // the codes it translates into
};

struct LibreTranslateLanguages
{
    QList<LibreTranslateLanguage> languages;

    // The From picker: "Detect [auto]" first, then every language by name.
    QStringList entries() const;
    // The To picker for a From code: the targets of that source by name;
    // for Detect, every language any source goes to.
    QStringList targetEntries(const QString &fromCode) const;

    // [{"code":"en","name":"English","targets":["de",...]},...]; nothing
    // when the answer is not such a list.
    static std::optional<LibreTranslateLanguages> read(const QByteArray &answer);
    // The list a server gave this session, by its address.
    static std::optional<LibreTranslateLanguages> session(const QString &address);
    static void setSession(const QString &address, const LibreTranslateLanguages &languages);
    // What the pickers offer before a server answered: the languages of a
    // server with every model installed, each going to all others.
    static const LibreTranslateLanguages &builtIn();
};

// The built-in table as picker entries: the descriptor's fixed table.
const QStringList &libreTranslateLanguageEntries();

// Asks a server for its languages. The answer comes once through a signal,
// never from inside the call.
class LibreTranslateServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibreTranslateServer)

public:
    explicit LibreTranslateServer(QObject *parent = nullptr);
    ~LibreTranslateServer() override;

    // GET /languages; a server asked this session answers from memory.
    void fetchLanguages(const QString &address);

signals:
    void languagesFetched(const LibreTranslateLanguages &languages);
    // The built-in table stands; the message says why.
    void languagesFailed(const QString &message);

private:
    ServiceRequest::Network m_network;
    QPointer<QNetworkReply> m_reply;
};
