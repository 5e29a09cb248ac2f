// Finding a default Python environment for Argos Translate.
#include "engines/pythonsearch.h"

QString PythonKlasoruBul()
{
    return {}; // TODO(engines): search the usual places
}
