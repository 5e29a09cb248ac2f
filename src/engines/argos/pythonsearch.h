// Finding a default Python environment for Argos Translate.
#pragma once

#include <QString>

// A default Python folder, or an empty string when none is found. On Linux
// it is findPythonFolder(home, "/"); on Windows the first Python* folder
// under C:\ or else under %LOCALAPPDATA%\Programs\Python\.
QString findPythonFolder();

// The Linux search with the home folder and the file-system root given, so
// tests can build both. Candidates, in this order (each pattern's matches
// sorted by name):
//   ~/.local/share/argos-translate/*, ~/argos*, ~/.argos*, ~/venv*, ~/.venv*,
//   ~/.virtualenvs/*, ~/.local/share/virtualenvs/*, ~/.pyenv/versions/*,
//   ~/miniforge3/envs/*, ~/miniconda3/envs/*, ~/anaconda3/envs/*,
//   ~/miniforge3, ~/miniconda3, ~/anaconda3, /opt/argos*, /opt/venv*
// The first candidate that has bin/python3 and bin/argos-translate wins;
// when none has Argos Translate, the first that has bin/python3 does.
// The result has no trailing delimiter.
QString findPythonFolder(const QString &home, const QString &root);

// Where the "Change..." dialog of the Python folder field opens: the field's
// text trimmed, or the user's home folder (C:\ on Windows) when it is empty.
QString pythonFolderBrowseStart(const QString &fieldText);
