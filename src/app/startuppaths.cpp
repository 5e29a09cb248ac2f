// Where start-up looks for things in a real session.
#include "app/startuppaths.h"

#include "core/startup.h"
#include "i18n/textlookup.h"

#include <QCoreApplication>

StartupPaths StartupPaths::forThisProcess()
{
    StartupPaths paths;
    paths.programFile = QCoreApplication::applicationFilePath();
    const QString folder = QCoreApplication::applicationDirPath();
    // applicationDirPath may or may not end in a slash, so the folder is stored with exactly one
    // trailing slash either way.
    paths.programFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    paths.configRoot = userConfigRoot();
    paths.uiLanguageId = userUiLanguageId();
    // The Python search, the keychain and the update address are left empty here, so each falls
    // back to this machine's search, the system keychain or the built-in address.
    paths.openOnReadyEngine = true;
    return paths;
}
