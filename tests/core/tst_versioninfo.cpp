// The version record embedded in the executables.
#include "core/versioninfo.h"
#include "support/testsupport.h"

#include <QTemporaryDir>

class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    // Reads the record from the running test executable itself, so it passes only when the build
    // embeds the record into this binary; every string field is checked, then the table name and
    // the numeric version.
    void ownExecutableCarriesTheRecord()
    {
        const QString self = QCoreApplication::applicationFilePath();
        const Result<VersionData> read = readVersionData(self);
        // On failure the message printed is the reader's own error text.
        QVERIFY2(read.ok(), qPrintable(read.error()));
        const VersionData &data = read.value();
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
        // Fields absent from the record come back as empty strings, not as an error.
        QVERIFY(data.privateBuild.isEmpty());
        QVERIFY(data.specialBuild.isEmpty());
        // valueOr({}) turns a failed read into an empty string, so a failure shows up as a
        // mismatch in the comparison.
        QCOMPARE(versionTableName(self).valueOr({}), QStringLiteral("040904E4"));
        QCOMPARE(readFileVersionNumber(self).valueOr({}).versionText(), QStringLiteral("2.6"));
    }

    // Two files without a record: an empty one, and one holding the field names as plain text with
    // no marker before them.
    void fileWithoutRecordFails_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("CompanyName=TALVEXA\nProductName=Lumacue\n");
    }

    void fileWithoutRecordFails()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain.bin"));
        writeBytes(path, content);
        const Result<VersionData> read = readVersionData(path);
        QVERIFY2(!read.ok(), "no error raised");
        // Each error has to name the file it was about.
        QVERIFY2(read.error().contains(path), qPrintable(read.error()));
        // The other two readers fail on the same files.
        QVERIFY(!readFileVersionNumber(path).ok());
        QVERIFY(!versionTableName(path).ok());
    }

    void recordIsFoundBehindStrayMarkers_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("error");
        // Every row is built from the marker itself, so the rows follow whatever bytes
        // versionRecordMarker returns.
        const QByteArray m = versionRecordMarker();
        // A record is the marker, the table name, then NUL-ended key=value pairs, closed by an
        // empty pair (two NULs in a row).
        const QByteArray record = m + QByteArrayLiteral("040904E4\0CompanyName=Maker\0ProductName=P\0\0");
        // The literal is split in two so the \x7f escape cannot take the hex digits E and F that
        // follow as part of itself.
        QTest::newRow("record alone") << QByteArray("\x7f"
                                                    "ELF")
                + record << QStringLiteral("Maker")
                                      << QString();
        // A marker followed by bytes that are no table must not end the search; the full record
        // after it is still found.
        QTest::newRow("stray marker first")
            << QByteArray("xx") + m + QByteArrayLiteral("\x01\x02garbage\0\0") + record
            << QStringLiteral("Maker") << QString();
        // A marker with nothing after it at the end of the file is passed over, and the record
        // before it is used.
        QTest::newRow("marker at the very end") << record + m << QStringLiteral("Maker") << QString();
        // A marker whose text is not a table, with no other record in the file, fails with an
        // error about the translation table.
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
        const Result<VersionData> data = readVersionData(path);
        // A Result tests true as ok() does, and -> reaches its value.
        if (data) {
            QVERIFY2(error.isEmpty(), "no error raised");
            QCOMPARE(data->companyName, company);
            QCOMPARE(versionTableName(path).valueOr({}), QStringLiteral("040904E4"));
        } else {
            // A failure is expected only where the row names an error, and the message must
            // contain it.
            QVERIFY2(!error.isEmpty() && data.error().contains(error), qPrintable(data.error()));
        }
    }

    // A path that does not exist fails too, and its error names the path.
    void missingFileFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing"));
        const Result<VersionData> read = readVersionData(path);
        QVERIFY(!read.ok());
        QVERIFY2(read.error().contains(path), qPrintable(read.error()));
    }

    void versionTextUsesMajorAndMinorOnly()
    {
        FileVersionNumber n { 1, 4, 7, 9 };
        QCOMPARE(n.versionText(), QStringLiteral("1.4"));
    }
};

LUMACUE_TEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
