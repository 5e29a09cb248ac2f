// Finding a default Python environment for Argos Translate.
#include "engines/argos/pythonsearch.h"

#include "engines/argos/pythonenv.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QProcessEnvironment>
#endif

namespace {

// One search spot: parent is resolved against home or root, and then either taken whole or
// replaced by its subfolders that match pattern.
struct Candidate
{
    bool inHome; // else under the file-system root
    QString parent; // relative to home or root
    QString pattern; // entries of parent matching it; empty: parent itself
};

// Places where people and tools usually put a Python environment, the ones
// made for Argos Translate first.
QList<Candidate> linuxCandidates()
{
    auto home = [](const char *parent, const char *pattern) {
        return Candidate { true, QString::fromLatin1(parent), QString::fromLatin1(pattern) };
    };
    return {
        home(".local/share/argos-translate", "*"),
        home("", "argos*"),
        home("", ".argos*"),
        home("", "venv*"),
        home("", ".venv*"),
        home(".virtualenvs", "*"),
        home(".local/share/virtualenvs", "*"),
        home(".pyenv/versions", "*"),
        home("miniforge3/envs", "*"),
        home("miniconda3/envs", "*"),
        home("anaconda3/envs", "*"),
        home("miniforge3", ""),
        home("miniconda3", ""),
        home("anaconda3", ""),
        Candidate { false, QStringLiteral("opt"), QStringLiteral("argos*") },
        Candidate { false, QStringLiteral("opt"), QStringLiteral("venv*") },
    };
}

QStringList expand(const Candidate &candidate, const QString &home, const QString &root)
{
    const QDir parent(QDir(candidate.inHome ? home : root).filePath(candidate.parent));
    // With no pattern the folder is returned whether it exists or not; findPythonFolder drops it
    // when it has no interpreter.
    if (candidate.pattern.isEmpty())
        return { QDir::cleanPath(parent.path()) };
    QStringList folders;
    // Hidden lets .argos* and .venv* match dot-folders, and sorting by name fixes the order among
    // matches, e.g. venv1 before venv2.
    const QStringList names = parent.entryList(
        { candidate.pattern }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names)
        folders << QDir::cleanPath(parent.filePath(name));
    return folders;
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

#ifdef Q_OS_WIN
// The first Python* folder directly under folder, in the file system's order.
QString firstPythonFolderIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(
        { QStringLiteral("Python*") }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    return names.isEmpty() ? QString() : folder + names.first();
}
#endif

} // namespace

QString findPythonFolder(const QString &home, const QString &root)
{
    QStringList environments;
    for (const Candidate &candidate : linuxCandidates()) {
        // An empty home would make QDir use the current folder, so home candidates are skipped
        // rather than searched there.
        if (candidate.inHome && home.isEmpty())
            continue;
        for (const QString &folder : expand(candidate, home, root)) {
            if (isFile(PythonEnv::interpreter(folder)))
                environments << folder;
        }
    }
    // This second pass goes over the candidates already known to have an interpreter, in candidate
    // order: the first with argos-translate wins even when an earlier candidate lacks it.
    for (const QString &folder : std::as_const(environments)) {
        if (isFile(PythonEnv::argosTranslate(folder)))
            return folder;
    }
    // value(0) gives an empty string when no candidate had an interpreter.
    return environments.value(0);
}

QString findPythonFolder()
{
#ifdef Q_OS_WIN
    QString found = firstPythonFolderIn(QStringLiteral("C:\\"));
    if (found.isEmpty()) {
        const QString localAppData
            = QProcessEnvironment::systemEnvironment().value(QStringLiteral("LOCALAPPDATA"));
        if (!localAppData.isEmpty())
            found = firstPythonFolderIn(
                PythonEnv::withDelimiter(localAppData) + QStringLiteral("Programs\\Python\\"));
    }
    return found;
#else
    return findPythonFolder(QDir::homePath(), QStringLiteral("/"));
#endif
}

QString pythonFolderBrowseStart(const QString &fieldText)
{
    const QString trimmed = fieldText.trimmed();
    // A field holding only blanks counts as empty.
    return trimmed.isEmpty() ? PythonEnv::defaultBrowseFolder() : trimmed;
}
