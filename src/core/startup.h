// Start-up steps that need no window: the data folder and the running marker.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Whether programFolder belongs to the system's package manager (below
// /usr): writable there only for root, it never holds anyone's settings.
bool isSystemProgramFolder(const QString &programFolder);

// The program's own folder when a probe file can be created there and it is
// not a system folder, else <configRoot>/<company>/<product>/, created when
// missing. The result ends in '/'.
QString chooseDataFolder(const QString &programFolder, const QString &companyName, const QString &productName,
    const QString &configRoot);

// The per-user configuration root (~/.config unless XDG_CONFIG_HOME says otherwise).
QString userConfigRoot();

// Marks that a copy of the program runs. Never keeps a second copy from
// starting: the result of taking the lock is deliberately not examined.
class RunningMarker
{
public:
    explicit RunningMarker(const QString &name);
    ~RunningMarker();
    RunningMarker(const RunningMarker &) = delete;
    RunningMarker &operator=(const RunningMarker &) = delete;

    // The lock file that marks the running copy, in the temporary folder.
    const QString &path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
