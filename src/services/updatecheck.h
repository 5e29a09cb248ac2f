// The update check: asks the maker's service, once per start on a worker
// thread, whether another version is published.
#pragma once

#include "buildconfig.h"
#include "services/servicerequest.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

// The check's own per-user store: an INI file of its own (never settings.ini),
// section "Settings". Every read falls back to its default.
class UpdateStore
{
public:
    enum Key {
        LastUpdateCheck, // text, the short date of the last successful check
        LastUpdateCheckCount, // integer, successful checks on that date
        InstalledVersion, // text, the version text of the last started version
        HowMany, // integer, starts of that version
        CurrentVersion, // text, the latest version the service reported
        CurrentURL, // text, the download address the service reported
        ShowUpdate, // integer, 1 notifications on, 0 off
        KeyCount
    };

    explicit UpdateStore(QString path);

    static QString keyName(Key key);
    static QVariant defaultValue(Key key);
    // <configRoot>/<company>/<product>/updatecheck.ini
    static QString defaultPath(
        const QString &configRoot, const QString &companyName, const QString &productName);

    const QString &path() const { return m_path; }
    // False when the file cannot be read or written.
    bool isUsable() const;

    QString text(Key key) const;
    int integer(Key key) const;
    void setValue(Key key, const QVariant &value);

    static inline const QString Section = QStringLiteral("Settings");

private:
    QString m_path;
};

// What a check needs from outside; tests point every part at their own.
struct UpdateCheckSettings
{
    QString storePath;
    QString endpoint = QStringLiteral(LUMACUE_CHECK_ENDPOINT);
    int timeoutMs = CheckTimeoutMs;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    QLocale dateLocale = QLocale::system(); // the user's short date format
    std::function<QString()> installationId = [] { return ::installationId(); };
};

// Results handed from the check thread to the GUI thread. The check writes
// the plain fields and then sets `finished` (release); the GUI thread reads
// them only after it has seen `finished` (acquire), so no lock is needed.
struct CheckResults
{
    std::atomic<bool> finished = false;
    bool update = false; // show the update popup
    QString latestVersion; // from the answer's first line
    QString downloadAddress; // CurrentURL, replaced by the answer's address
    int showUpdate = 1; // ShowUpdate as the check read it
    QString notice; // the service's notice, to be shown once; empty if none
    bool requested = false; // a request was made
    bool succeeded = false; // the answer was accepted and recorded
    QStringList sentFields; // the request fields (empty when no request)
};

// The request fields of a check, in order.
QStringList checkRequestFields(const QString &installationIdValue, int howMany);

// Runs the check once on the calling thread (blocking it) and fills results;
// sets results.finished as its last act.
void runUpdateCheck(const UpdateCheckSettings &settings, CheckResults &results);

// The worker thread: runs the check and frees itself when its thread ends.
class UpdateCheckThread : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCheckThread)

public:
    // Creates the thread, starts it and returns it; it deletes itself later.
    static UpdateCheckThread *startCheck(UpdateCheckSettings settings, std::shared_ptr<CheckResults> results);

protected:
    void run() override;

private:
    UpdateCheckThread(UpdateCheckSettings settings, std::shared_ptr<CheckResults> results);

    UpdateCheckSettings m_settings;
    std::shared_ptr<CheckResults> m_results;
};
