// Helpers shared by the tests.
#include "support/testsupport.h"

#include "core/appinfo.h"

#include "engines/azurekeystore.h"
#include "engines/pythonsearch.h"

#include <QTimer>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

AppInfo programAppInfo(const QString &folder)
{
    AppInfo info;
    info.companyName = QStringLiteral("TALVEXA");
    info.productName = QStringLiteral("Lumacue");
    info.versionText = QStringLiteral("2.6");
    info.baseCaption = QStringLiteral("TALVEXA - Lumacue");
    info.programFolder = folder;
    info.dataFolder = folder;
    return info;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void NoKeychain::answerLater(Callback done)
{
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
    p.pythonSearch = [home = home, root = root.path()] { return findPythonFolder(home, root); };
    p.secretBackend = [] { return std::make_unique<NoKeychain>(); };
    // Nothing listens on port 1: a check that starts is refused at once.
    p.checkEndpoint = QStringLiteral("127.0.0.1:1/check");
    return p;
}
