// Where start-up looks for things; tests point these at temporary folders.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class SecretBackend;

struct StartupPaths
{
    QString programFile; // the executable that carries the version record
    QString programFolder; // its folder: the data folder probe and "Languages"
    QString configRoot; // the per-user configuration root
    int uiLanguageId = 0; // Windows UI language identifier for the text lookup
    // The default Python search, run when no Python folder is stored.
    std::function<QString()> pythonSearch;
    // The keychain for the Azure API key; empty for the system's.
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // The update check's address (host and path); empty for the built-in one.
    QString checkEndpoint;

    static StartupPaths forThisProcess();
};
