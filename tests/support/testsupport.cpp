// Helpers shared by the tests of the core folders.
#include "support/testsupport.h"

#include "core/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Sets only the name, version, caption and folder fields, with the program and data folder both
// given the same path, so the default call leaves both folders empty.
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
    // QFile::open does not create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    // A short write fails the test here, just as a failed open does above.
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
