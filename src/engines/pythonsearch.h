// Finding a default Python environment for Argos Translate.
#pragma once

#include <QString>

// A default Python folder, or an empty string when none is found.
QString PythonKlasoruBul();
