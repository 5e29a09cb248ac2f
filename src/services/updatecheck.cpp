// The update check: asks the maker's service, once per start on a worker
// thread, whether another version is published.
#include "services/updatecheck.h"

#include "core/appinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

// The INI key of one UpdateStore::Key, and the value a read falls back to when that key is absent
// or cannot be read.
struct KeyInfo
{
    const char *name;
    QVariant defaultValue;
};

const KeyInfo &keyInfo(UpdateStore::Key key)
{
    // Indexed by UpdateStore::Key, so the rows must stay in the enum's order. KeyCount gives the
    // size. Text keys default to an empty string, counts to 0, and ShowUpdate to 1, which means
    // notifications are on.
    static const KeyInfo table[UpdateStore::KeyCount] = {
        { "LastUpdateCheck", QString() },
        { "LastUpdateCheckCount", 0 },
        { "InstalledVersion", QString() },
        { "HowMany", 0 },
        { "CurrentVersion", QString() },
        { "CurrentURL", QString() },
        { "ShowUpdate", 1 },
    };
    // The key must be below KeyCount.
    return table[key];
}

QString settingsKey(UpdateStore::Key key)
{
    // For example "Settings/HowMany". QSettings writes this in INI format as HowMany under a
    // [Settings] group.
    return UpdateStore::Section + QLatin1Char('/') + UpdateStore::keyName(key);
}

// "2.7" -> 27 counts; "", "beta", "2.x" and numbers beyond 32 bits do not.
bool isNumericVersion(const QString &version)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    // Dots are dropped first, so "2.7" is tested as "27" and "1..2" as "12". The pattern then
    // accepts only digits with an optional sign, so "2.x" fails. toInt rejects digit runs beyond
    // the int range, so "99999999999" fails as well.
    QString plain = version;
    plain.remove(QLatin1Char('.'));
    if (!digits.match(plain).hasMatch())
        return false;
    bool ok = false;
    (void)plain.toInt(&ok, 10);
    return ok;
}

bool hasVisibleCharacter(const QString &text)
{
    // Any code unit above 32 (space) counts. A notice of only blanks or control characters is
    // treated as no notice.
    for (const QChar c : text)
        if (c.unicode() > 32)
            return true;
    return false;
}

} // namespace

UpdateStore::UpdateStore(QString path)
    : m_path(std::move(path))
{ }

QString UpdateStore::keyName(Key key)
{
    return QString::fromLatin1(keyInfo(key).name);
}

QVariant UpdateStore::defaultValue(Key key)
{
    return keyInfo(key).defaultValue;
}

QString UpdateStore::defaultPath(
    const QString &configRoot, const QString &companyName, const QString &productName)
{
    return QDir::cleanPath(configRoot + QLatin1Char('/') + companyName + QLatin1Char('/') + productName
        + QStringLiteral("/updatecheck.ini"));
}

bool UpdateStore::isUsable() const
{
    // Reading one value makes QSettings load the file, so status() reports a format or access
    // error. isWritable() is false for a read-only file.
    if (m_path.isEmpty() || !QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSettings settings(m_path, QSettings::IniFormat);
    (void)settings.value(settingsKey(ShowUpdate));
    return settings.status() == QSettings::NoError && settings.isWritable();
}

QString UpdateStore::text(Key key) const
{
    // Each accessor opens its own QSettings on the path. A value written by setValue is seen by
    // the next read because setValue syncs before it returns.
    QSettings settings(m_path, QSettings::IniFormat);
    const QVariant value = settings.value(settingsKey(key), defaultValue(key));
    // After a read error the default is returned instead of whatever came back.
    if (settings.status() != QSettings::NoError)
        return defaultValue(key).toString();
    return value.toString();
}

int UpdateStore::integer(Key key) const
{
    QSettings settings(m_path, QSettings::IniFormat);
    // No default is passed here, so a missing key reads as empty text. That text fails toInt and
    // yields the key's default. For example, " 3 " gives 3, while "abc" stored under ShowUpdate
    // gives 1.
    const QVariant value = settings.value(settingsKey(key));
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    if (settings.status() != QSettings::NoError || !ok)
        return defaultValue(key).toInt();
    return number;
}

void UpdateStore::setValue(Key key, const QVariant &value)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(settingsKey(key), value);
    // sync() writes the file at once, so that the status check and the permission change below act
    // on the file as written.
    settings.sync();
    // What the check keeps of this installation (starts, versions, dates) is
    // the user's own: readable by the owner only, as settings.ini is.
    if (settings.status() == QSettings::NoError)
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QStringList checkRequestFields(const QString &installationIdValue, int howMany)
{
    const AppInfo &info = appInfo();
    // The service receives these lines in this fixed order.
    return {
        QStringLiteral("cmd=check"),
        QStringLiteral("appname=") + info.baseCaption,
        QStringLiteral("version=") + info.versionText,
        QStringLiteral("os=") + osDescription(),
        QStringLiteral("local=") + localeName(),
        QStringLiteral("guid=") + installationIdValue,
        QStringLiteral("howmany=") + QString::number(howMany),
    };
}

namespace {

void check(const UpdateCheckSettings &settings, CheckResults &results)
{
    const QString runningVersion = appInfo().versionText;
    bool failed = false;

    const QString guid = settings.installationId ? settings.installationId() : QString();
    // A missing installation id, or a store that cannot be used, marks the check as failed. The
    // start is still counted and written below.
    if (guid.isEmpty())
        failed = true;

    UpdateStore store(settings.storePath);
    if (!store.isUsable())
        failed = true;

    const QString previousDate = store.text(UpdateStore::LastUpdateCheck);
    int count = store.integer(UpdateStore::LastUpdateCheckCount);
    const QString installedVersion = store.text(UpdateStore::InstalledVersion);

    // Starts of the running version. A negative stored count is read as 0, and a version change
    // restarts the count. Example: HowMany 4 with InstalledVersion "2.6" while "2.7" runs gives
    // howMany 1, which is then stored.
    int howMany = qMax(0, store.integer(UpdateStore::HowMany));
    if (installedVersion != runningVersion)
        howMany = 0;
    ++howMany;
    store.setValue(UpdateStore::HowMany, howMany);
    store.setValue(UpdateStore::InstalledVersion, runningVersion);

    // The last address recorded is handed over even when no request is made or the request fails.
    results.downloadAddress = store.text(UpdateStore::CurrentURL);
    results.showUpdate = store.integer(UpdateStore::ShowUpdate);
    // ShowUpdate 0 ends the check before any request. Any other value goes on, but only 1 can
    // raise the popup.
    if (results.showUpdate == 0)
        return;

    const QDate today = settings.today ? settings.today() : QDate::currentDate();
    // Dates are compared as this text. If the user's short date format changes, the stored date no
    // longer matches and the daily count starts again.
    const QString todayText = settings.dateLocale.toString(today, QLocale::ShortFormat);
    // At most five successful checks a day reach the service.
    if (previousDate == todayText && count >= 5)
        return;

    // The fields are recorded before the call, so they are available even when the call fails.
    results.sentFields = checkRequestFields(guid, howMany);
    results.requested = true;
    // Blocks this worker thread. Each attempt waits at most timeoutMs.
    const ServiceAnswer answer = callService(settings.endpoint, results.sentFields, settings.timeoutMs);
    // A plain-http answer after a failed https attempt clears any earlier mark.
    if (answer.httpsFailed)
        failed = !answer.ok;
    else if (!answer.ok)
        failed = true;

    // A body starting with ERROR fails the check over either transport.
    if (answer.text.startsWith(QStringLiteral("ERROR")))
        failed = true;

    const QStringList lines = answerLines(answer.text);
    if (!failed) {
        const QString status
            = lines.size() >= 4 ? TagValue(lines.at(3), QStringLiteral("result")) : QString();
        if (status != QStringLiteral("0") && status != QStringLiteral("1"))
            failed = true;
    }
    // A failed check records no date or count, so it does not use up one of the day's five checks.
    if (failed)
        return;

    // Example: the same date with a stored count of 2 gives 3, and any other date gives 1.
    count = previousDate == todayText ? count + 1 : 1;
    store.setValue(UpdateStore::LastUpdateCheck, todayText);
    store.setValue(UpdateStore::LastUpdateCheckCount, count);

    // Empty when the first line is not exactly <version>…</version>. An empty version is stored
    // and never passes isNumericVersion.
    results.latestVersion = TagValue(lines.at(0), QStringLiteral("version"));
    store.setValue(UpdateStore::CurrentVersion, results.latestVersion);
    // An address that came over plain http may have been written by anyone
    // on the way: the popup's link then opens the maker's home page instead.
    results.downloadAddress = answer.overPlainHttp ? QString() : TagValue(lines.at(1), QStringLiteral("url"));
    // An empty address from a plain-http answer replaces any address stored earlier.
    store.setValue(UpdateStore::CurrentURL, results.downloadAddress);
    results.succeeded = true;

    // The notice is optional and sits on the sixth line.
    if (lines.size() >= 6) {
        const QString notice = TagValue(lines.at(5), QStringLiteral("important"));
        if (hasVisibleCharacter(notice))
            results.notice = notice;
    }

    // Any difference counts, an older version too; the fifth check of a day
    // stays quiet.
    results.update = results.latestVersion != runningVersion && isNumericVersion(results.latestVersion)
        && results.showUpdate == 1 && (previousDate != todayText || count < 5);
}

} // namespace

void runUpdateCheck(const UpdateCheckSettings &settings, CheckResults &results)
{
    // Reset first, so that a reused CheckResults never reads as finished while the check is
    // running. The release store at the end pairs with the GUI thread's acquire load.
    results.finished.store(false, std::memory_order_release);
    check(settings, results);
    results.finished.store(true, std::memory_order_release);
}

// Private: threads are made only through startCheck, which arranges their deletion.
UpdateCheckThread::UpdateCheckThread(UpdateCheckSettings settings, std::shared_ptr<CheckResults> results)
    : m_settings(std::move(settings))
    , m_results(std::move(results))
{
    setObjectName(QStringLiteral("UpdateCheckThread"));
}

UpdateCheckThread *UpdateCheckThread::startCheck(
    UpdateCheckSettings settings, std::shared_ptr<CheckResults> results)
{
    // Frees itself when its thread has ended; nobody else owns it.
    auto *checker = new UpdateCheckThread(std::move(settings), std::move(results));
    // The QThread object belongs to the thread that called startCheck. deleteLater is therefore
    // carried out by that thread's event loop after run() has returned.
    connect(checker, &QThread::finished, checker, &QObject::deleteLater);
    checker->start();
    return checker;
}

void UpdateCheckThread::run()
{
    // Runs on the new thread. The shared_ptr keeps the results alive even if the caller has
    // dropped its own copy.
    runUpdateCheck(m_settings, *m_results);
}
