// The version record embedded in the executables.
#include "app/lumacueerror.h"
#include "app/versioninfo.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void ownExecutableCarriesTheRecord()
    {
        const QString self = QCoreApplication::applicationFilePath();
        // Reads the record from the running test executable itself, so the test build must carry
        // it.
        const TEXEVersionData data = ReadVersionData(self);
        QCOMPARE(data.CompanyName, QStringLiteral("TALVEXA"));
        QCOMPARE(data.ProductName, QStringLiteral("Lumacue"));
        QCOMPARE(data.FileDescription, QStringLiteral("Lumacue"));
        QCOMPARE(data.InternalName, QStringLiteral("Lumacue"));
        QCOMPARE(data.LegalCopyright, QStringLiteral("TALVEXA"));
        QCOMPARE(data.Comments, QStringLiteral("TALVEXA"));
        QCOMPARE(data.FileVersion, QStringLiteral("2.6.0.0"));
        QCOMPARE(data.ProductVersion, QStringLiteral("2.6.0.0"));
        // Stored as "OriginalFilename"; names match without regard to case.
        QCOMPARE(data.OriginalFileName, QStringLiteral("lumacue"));
        QVERIFY(data.PrivateBuild.isEmpty());
        QVERIFY(data.SpecialBuild.isEmpty());
        QCOMPARE(versionTableName(self), QStringLiteral("040904E4"));
        QCOMPARE(ReadFileVersionNumber(self).versionText(), QStringLiteral("2.6"));
    }

    // Neither an empty file nor text that only names the fields counts as a record.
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
        // Returning normally fails the row; the error raised must name the file's path.
        try {
            ReadVersionData(path);
            QFAIL("no error raised");
        } catch (const LumacueError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
    }

    void missingFileRaises()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing"));
        // A file that does not exist also raises LumacueError.
        QVERIFY_THROWS_EXCEPTION(LumacueError, ReadVersionData(path));
    }

    void versionTextUsesMajorAndMinorOnly()
    {
        // From {1,4,7,9} only the first two parts are used, giving 1.4.
        FileVersionNumber n { 1, 4, 7, 9 };
        QCOMPARE(n.versionText(), QStringLiteral("1.4"));
    }
};

LUMACUE_TEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
