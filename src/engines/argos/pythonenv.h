// Where the programs of a Python environment live, per platform.
#pragma once

#include <QString>

// The Python folder is the prefix of a Python environment (a venv on Linux,
// an installation folder on Windows). Every file name that differs between
// the platforms is answered here and nowhere else.
namespace PythonEnv {

// folder with a path delimiter appended when it has none.
QString withDelimiter(const QString &folder);

// The interpreter, pip and the argos-translate program of the environment
// whose prefix is folder (with or without its trailing delimiter).
QString interpreter(const QString &folder);
QString pip(const QString &folder);
QString argosTranslate(const QString &folder);

// Argos Translate's package manager of the environment, which installs
// language models ("argospm install translate-en_de").
QString argospm(const QString &folder);

// The folder of the environment's programs (bin, or Scripts on Windows),
// and the pip and argospm programs inside such a folder.
QString programsFolder(const QString &folder);
QString pipIn(const QString &programsFolder);
QString argospmIn(const QString &programsFolder);

// Where the folder dialog starts when the field is empty.
QString defaultBrowseFolder();

} // namespace PythonEnv
