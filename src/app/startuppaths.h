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
    // The default Python search, run when no Python folder is stored;
    // empty for the search of this machine's usual places.
    std::function<QString()> pythonSearch;
    // The keychain for the engines' API keys; empty for the system's.
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // The update check's address (host and path); empty for the built-in one.
    QString checkEndpoint;
    // At the very first start (no tab remembered) the window opens on an
    // engine that works here without set-up rather than the first tab. A
    // session sets it; window tests leave it off so they start where they
    // expect, whatever engines the machine has.
    bool openOnReadyEngine = false;

    static StartupPaths forThisProcess();
};
