// Helpers shared by the tests of the window layer.
#include "support/windowtestsupport.h"

#include "engines/argos/pythonsearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

void NoKeychain::answerLater(Callback done)
{
    // The answer is queued on the event loop, so a callback never runs before read, write or
    // remove has returned, and it runs only once the loop turns.
    QTimer::singleShot(0, [done = std::move(done)] { done(Answer::Unavailable, QString()); });
}

void NoKeychain::read(const QString &, const QString &, Callback done)
{
    answerLater(std::move(done));
}

void NoKeychain::write(const QString &, const QString &, const QString &, Callback done)
{
    answerLater(std::move(done));
}

void NoKeychain::remove(const QString &, const QString &, Callback done)
{
    answerLater(std::move(done));
}

// The root member is declared first, so the temporary folder exists before these paths are built
// from it, and all three folders go away with it.
TestFolders::TestFolders()
    : programFolder(root.filePath(QStringLiteral("program")) + QLatin1Char('/'))
    , configRoot(root.filePath(QStringLiteral("config")))
    , home(root.filePath(QStringLiteral("home")))
{
    QDir().mkpath(programFolder);
    QDir().mkpath(configRoot);
    QDir().mkpath(home);
}

StartupPaths TestFolders::paths(int uiLanguageId) const
{
    StartupPaths p;
    p.programFile = QCoreApplication::applicationFilePath();
    p.programFolder = programFolder;
    p.configRoot = configRoot;
    p.uiLanguageId = uiLanguageId;
    // Copies of the two paths are captured rather than this, so the function does not point into
    // the struct.
    p.pythonSearch = [home = home, root = root.path()] { return findPythonFolder(home, root); };
    // Each call makes a new keychain-less backend.
    p.secretBackend = [] { return std::make_unique<NoKeychain>(); };
    // Nothing listens on port 1: a check that starts is refused at once.
    p.checkEndpoint = QStringLiteral("127.0.0.1:1/check");
    return p;
}

void TestFolders::installLanguages() const
{
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/Languages/");
    const QString target = programFolder + QStringLiteral("Languages/");
    QDir().mkpath(target);
    // Only plain files are copied, and no errors are checked; QFile::copy leaves an existing
    // target file in place, and a missing shipped folder copies nothing.
    for (const QString &name : QDir(shipped).entryList(QDir::Files))
        QFile::copy(shipped + name, target + name);
}
