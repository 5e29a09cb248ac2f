// Start-up steps that need no window: the data folder and the running marker.
#include "core/startup.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

bool isSystemProgramFolder(const QString &programFolder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(programFolder);
    return false;
#else
    const QString folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    return folder == u"/usr" || folder.startsWith(QStringLiteral("/usr/"));
#endif
}

QString chooseDataFolder(const QString &programFolder, const QString &companyName, const QString &productName,
    const QString &configRoot)
{
    // A leftover chk.tmp makes the probe fail like a read-only folder would;
    // it is left where it is.
    QFile probe(QDir(programFolder).filePath(QStringLiteral("chk.tmp")));
    if (!isSystemProgramFolder(programFolder) && probe.open(QIODevice::NewOnly | QIODevice::ReadWrite)) {
        probe.close();
        probe.remove();
        QString folder = QDir::cleanPath(programFolder);
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    const QString folder
        = QDir::cleanPath(configRoot + QLatin1Char('/') + companyName + QLatin1Char('/') + productName);
    QDir().mkpath(folder); // a failure shows up as a failed settings write
    return folder + QLatin1Char('/');
}

QString userConfigRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

RunningMarker::RunningMarker(const QString &name)
    : m_path(QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    m_lock->setStaleLockTime(0);
    (void)m_lock->tryLock(0);
}

RunningMarker::~RunningMarker() = default;
