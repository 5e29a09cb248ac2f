// Where the programs of a Python environment live, per platform.
#include "engines/argos/pythonenv.h"

#include <QDir>

namespace PythonEnv {

namespace {

#ifdef Q_OS_WIN
// A Windows installation keeps python.exe at its top and the scripts that
// pip installs under Scripts.
constexpr QLatin1StringView Interpreter("python.exe");
constexpr QLatin1StringView Programs("Scripts");
constexpr QLatin1StringView Pip("pip.exe");
constexpr QLatin1StringView ArgosTranslate("argos-translate");
constexpr QLatin1StringView Argospm("argospm.exe");
#else
// Outside Windows the interpreter sits one level down, so its name carries the bin part; for the
// venv /home/u/venv it resolves to /home/u/venv/bin/python3.
constexpr QLatin1StringView Interpreter("bin/python3");
constexpr QLatin1StringView Programs("bin");
constexpr QLatin1StringView Pip("pip");
constexpr QLatin1StringView ArgosTranslate("argos-translate");
constexpr QLatin1StringView Argospm("argospm");
#endif

bool endsWithDelimiter(const QString &folder)
{
#ifdef Q_OS_WIN
    return folder.endsWith(u'\\') || folder.endsWith(u'/');
#else
    return folder.endsWith(u'/');
#endif
}

QString delimiter()
{
    return QString(QDir::separator());
}

} // namespace

QString withDelimiter(const QString &folder)
{
    // An empty folder becomes the separator alone, so paths built from it start at the root: on
    // Linux, interpreter("") gives /bin/python3.
    return endsWithDelimiter(folder) ? folder : folder + delimiter();
}

QString interpreter(const QString &folder)
{
    return QDir::toNativeSeparators(withDelimiter(folder) + Interpreter);
}

QString programsFolder(const QString &folder)
{
    // The result is not converted to native separators here; pipIn and argospmIn convert it after
    // they append the program name.
    return withDelimiter(folder) + Programs;
}

QString pipIn(const QString &programsFolder)
{
    return QDir::toNativeSeparators(withDelimiter(programsFolder) + Pip);
}

QString argospmIn(const QString &programsFolder)
{
    return QDir::toNativeSeparators(withDelimiter(programsFolder) + Argospm);
}

QString argospm(const QString &folder)
{
    return argospmIn(programsFolder(folder));
}

QString pip(const QString &folder)
{
    return pipIn(programsFolder(folder));
}

QString argosTranslate(const QString &folder)
{
    return QDir::toNativeSeparators(withDelimiter(programsFolder(folder)) + ArgosTranslate);
}

QString defaultBrowseFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    return QDir::homePath();
#endif
}

} // namespace PythonEnv
