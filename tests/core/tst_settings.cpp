// settings.ini: reading, writing, and keeping what else the file holds; the data folder.
#include "core/inifile.h"
#include "core/settings.h"
#include "core/startup.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("value");
        const QByteArray basic = "[Settings]\r\nRegion=westeurope\r\nKeyAzure=\r\n";
        QTest::newRow("plain") << basic << QStringLiteral("Region") << true << QStringLiteral("westeurope");
        QTest::newRow("key case") << basic << QStringLiteral("REGION") << true
                                  << QStringLiteral("westeurope");
        QTest::newRow("empty value") << basic << QStringLiteral("KeyAzure") << true << QString();
        QTest::newRow("missing") << basic << QStringLiteral("AzureFrom") << false << QString();
        QTest::newRow("section case") << QByteArray("[settings]\nRegion=x\n") << QStringLiteral("Region")
                                      << true << QStringLiteral("x");
        QTest::newRow("other section") << QByteArray("[Other]\nRegion=x\n[Settings]\n")
                                       << QStringLiteral("Region") << false << QString();
        QTest::newRow("untrimmed value") << QByteArray("[Settings]\nRegion= a b \n")
                                         << QStringLiteral("Region") << true << QStringLiteral(" a b ");
        QTest::newRow("equals in value") << QByteArray("[Settings]\nKeyAzure=a=b\n")
                                         << QStringLiteral("KeyAzure") << true << QStringLiteral("a=b");
        QTest::newRow("duplicate keys: first wins")
            << QByteArray("[Settings]\nRegion=first\nregion=second\n") << QStringLiteral("Region") << true
            << QStringLiteral("first");
        QTest::newRow("garbage lines")
            << QByteArray("\x01\x02garbage\n=novalue\n[[[\n[Settings]\nnonsense line\nRegion=ok\n\xff\xfe\n")
            << QStringLiteral("Region") << true << QStringLiteral("ok");
        QTest::newRow("long value is cut")
            << QByteArray("[Settings]\nPythonDirectory=" + QByteArray(5000, 'p') + "\n")
            << QStringLiteral("PythonDirectory") << true
            << QString(IniFile::MaxValueLength, QLatin1Char('p'));
    }

    void readsValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QFETCH(QString, value);
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("settings.ini")), content);
        const IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
        const auto read = ini.value(QStringLiteral("Settings"), key);
        QCOMPARE(read.has_value(), exists);
        if (exists)
            QCOMPARE(*read, value);
    }

    void writesKeepOtherLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeBytes(path,
            "; a note\r\n[Other]\r\nA=1\r\n[Settings]\r\nregion=old\r\nAzureTo=Japanese "
            "[ja]\r\n\r\n[Last]\r\nB=2\r\n");
        IniFile ini(path);
        QVERIFY(
            ini.setValue(QStringLiteral("Settings"), QStringLiteral("Region"), QStringLiteral("new")).ok());
        QVERIFY(
            ini.setValue(QStringLiteral("Settings"), QStringLiteral("KeyAzure"), QStringLiteral("k")).ok());
        QCOMPARE(readBytes(path),
            QByteArray("; a note\r\n[Other]\r\nA=1\r\n[Settings]\r\nregion=new\r\nAzureTo=Japanese [ja]\r\n"
                       "KeyAzure=k\r\n\r\n[Last]\r\nB=2\r\n"));
    }

    void removeTakesEveryLineOfTheKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeBytes(
            path, "[Other]\r\nKeyAzure=elsewhere\r\n[Settings]\r\nkeyazure=a\r\nRegion=r\r\nKeyAzure=b\r\n");
        IniFile ini(path);
        QVERIFY(ini.remove(QStringLiteral("Settings"), QStringLiteral("KeyAzure")).ok());
        QCOMPARE(readBytes(path), QByteArray("[Other]\r\nKeyAzure=elsewhere\r\n[Settings]\r\nRegion=r\r\n"));
        QVERIFY(ini.remove(QStringLiteral("Settings"), QStringLiteral("Missing")).ok()); // no change
        QCOMPARE(readBytes(path), QByteArray("[Other]\r\nKeyAzure=elsewhere\r\n[Settings]\r\nRegion=r\r\n"));
        QVERIFY(IniFile(dir.filePath(QStringLiteral("none.ini")))
                    .remove(QStringLiteral("Settings"), QStringLiteral("Region"))
                    .ok());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.ini"))));
    }

    void firstWriteCreatesAPrivateFile()
    {
        QTemporaryDir dir;
        Settings settings(dir.path() + QLatin1Char('/'));
        QVERIFY(!QFile::exists(settings.path()));
        QCOMPARE(settings.value(Settings::Region), QStringLiteral("eastus"));
        QVERIFY(settings.setValue(Settings::PythonDirectory, QStringLiteral("/opt/venv")).ok());
        QCOMPARE(readBytes(settings.path()), QByteArray("[Settings]\r\nPythonDirectory=/opt/venv\r\n"));
        QCOMPARE(QFileInfo(settings.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFileDevice::Permissions());
        QCOMPARE(
            settings.stored(Settings::PythonDirectory), std::optional<QString>(QStringLiteral("/opt/venv")));
        QVERIFY(!settings.stored(Settings::AzureFrom).has_value());
    }

    void defaultsTable()
    {
        QCOMPARE(Settings::keyName(Settings::KeyAzure), QStringLiteral("KeyAzure"));
        QCOMPARE(Settings::defaultValue(Settings::KeyAzure), QString());
        QCOMPARE(Settings::defaultValue(Settings::Region), QStringLiteral("eastus"));
        QCOMPARE(Settings::defaultValue(Settings::PythonDirectory), QString());
        QCOMPARE(Settings::defaultValue(Settings::AzureFrom), QStringLiteral("English [en]"));
        QCOMPARE(Settings::defaultValue(Settings::AzureTo), QStringLiteral("Japanese [ja]"));
        QCOMPARE(Settings::defaultValue(Settings::ArgosFrom), QStringLiteral("English [en]"));
        QCOMPARE(Settings::defaultValue(Settings::ArgosTo), QStringLiteral("Japanese [ja]"));
    }

    void failedWriteNamesThePath()
    {
        QTemporaryDir dir;
        // A folder whose parent is a regular file cannot be written, even by root.
        writeBytes(dir.filePath(QStringLiteral("file")), "x");
        IniFile ini(dir.filePath(QStringLiteral("file/settings.ini")));
        const Result<void> written
            = ini.setValue(QStringLiteral("Settings"), QStringLiteral("Region"), QStringLiteral("x"));
        QVERIFY(!written.ok());
        QCOMPARE(written.error(), QStringLiteral("Unable to write to ") + ini.path());
    }

    void dataFolderIsTheProgramFolderWhenWritable()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        const QString folder = chooseDataFolder(program, QStringLiteral("TALVEXA"), QStringLiteral("Lumacue"),
            dir.filePath(QStringLiteral("config")));
        QCOMPARE(folder, program + QLatin1Char('/'));
        QVERIFY(!QFile::exists(program + QStringLiteral("/chk.tmp")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("config/TALVEXA"))));
    }

    void dataFolderFallsBackToTheUserFolder_data()
    {
        QTest::addColumn<bool>("leftoverProbe");
        QTest::newRow("leftover chk.tmp") << true;
        QTest::newRow("program folder missing") << false;
    }

    void dataFolderFallsBackToTheUserFolder()
    {
        QFETCH(bool, leftoverProbe);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        if (leftoverProbe)
            writeBytes(program + QStringLiteral("/chk.tmp"), "leftover");
        const QString config = dir.filePath(QStringLiteral("config"));
        const QString folder
            = chooseDataFolder(program, QStringLiteral("TALVEXA"), QStringLiteral("Lumacue"), config);
        QCOMPARE(folder, config + QStringLiteral("/TALVEXA/Lumacue/"));
        QVERIFY(QFileInfo(folder).isDir());
        if (leftoverProbe)
            QCOMPARE(readBytes(program + QStringLiteral("/chk.tmp")), QByteArray("leftover"));
    }

    void secondRunningMarkerDoesNotStopAnything()
    {
        const RunningMarker first(QStringLiteral("TALVEXA_Lumacue_test"));
        const RunningMarker second(QStringLiteral("TALVEXA_Lumacue_test"));
        QVERIFY(true); // both constructed: a second copy starts
    }
};

LUMACUE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
