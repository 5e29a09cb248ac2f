// The version record embedded in the executables.
#include "core/lumacueerror.h"
#include "core/versioninfo.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void ownExecutableCarriesTheRecord()
    {
        const QString self = QCoreApplication::applicationFilePath();
        const VersionData data = readVersionData(self);
        QCOMPARE(data.companyName, QStringLiteral("TALVEXA"));
        QCOMPARE(data.productName, QStringLiteral("Lumacue"));
        QCOMPARE(data.fileDescription, QStringLiteral("Lumacue"));
        QCOMPARE(data.internalName, QStringLiteral("Lumacue"));
        QCOMPARE(data.legalCopyright, QStringLiteral("TALVEXA"));
        QCOMPARE(data.comments, QStringLiteral("TALVEXA"));
        QCOMPARE(data.fileVersion, QStringLiteral("2.6.0.0"));
        QCOMPARE(data.productVersion, QStringLiteral("2.6.0.0"));
        // Stored as "OriginalFilename"; names match without regard to case.
        QCOMPARE(data.originalFileName, QStringLiteral("lumacue"));
        QVERIFY(data.privateBuild.isEmpty());
        QVERIFY(data.specialBuild.isEmpty());
        QCOMPARE(versionTableName(self), QStringLiteral("040904E4"));
        QCOMPARE(readFileVersionNumber(self).versionText(), QStringLiteral("2.6"));
    }

    void fileWithoutRecordRaises_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("CompanyName=TALVEXA\nProductName=Lumacue\n");
    }

    void fileWithoutRecordRaises()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain.bin"));
        writeBytes(path, content);
        try {
            readVersionData(path);
            QFAIL("no error raised");
        } catch (const LumacueError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
    }

    void recordIsFoundBehindStrayMarkers_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("error");
        const QByteArray m = versionRecordMarker();
        const QByteArray record = m + QByteArrayLiteral("040904E4\0CompanyName=Maker\0ProductName=P\0\0");
        QTest::newRow("record alone") << QByteArray("\x7f"
                                                    "ELF")
                + record << QStringLiteral("Maker")
                                      << QString();
        QTest::newRow("stray marker first")
            << QByteArray("xx") + m + QByteArrayLiteral("\x01\x02garbage\0\0") + record
            << QStringLiteral("Maker") << QString();
        QTest::newRow("marker at the very end") << record + m << QStringLiteral("Maker") << QString();
        QTest::newRow("marker without a table") << m + QByteArrayLiteral("zz\0CompanyName=X\0\0") << QString()
                                                << QStringLiteral("has no translation table");
    }

    void recordIsFoundBehindStrayMarkers()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, company);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("program"));
        writeBytes(path, content);
        try {
            const VersionData data = readVersionData(path);
            QVERIFY2(error.isEmpty(), "no error raised");
            QCOMPARE(data.companyName, company);
            QCOMPARE(versionTableName(path), QStringLiteral("040904E4"));
        } catch (const LumacueError &e) {
            QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
        }
    }

    void missingFileRaises()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing"));
        QVERIFY_THROWS_EXCEPTION(LumacueError, readVersionData(path));
    }

    void versionTextUsesMajorAndMinorOnly()
    {
        FileVersionNumber n { 1, 4, 7, 9 };
        QCOMPARE(n.versionText(), QStringLiteral("1.4"));
    }
};

LUMACUE_TEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
