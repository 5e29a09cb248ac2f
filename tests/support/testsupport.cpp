// Helpers shared by the tests.
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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

TestFolders::TestFolders()
    : programFolder(root.filePath(QStringLiteral("program")) + QLatin1Char('/')),
      configRoot(root.filePath(QStringLiteral("config")))
{
    QDir().mkpath(programFolder);
    QDir().mkpath(configRoot);
}

StartupPaths TestFolders::paths(int uiLanguageId) const
{
    StartupPaths p;
    p.programFile = QCoreApplication::applicationFilePath();
    p.programFolder = programFolder;
    p.configRoot = configRoot;
    p.uiLanguageId = uiLanguageId;
    return p;
}
