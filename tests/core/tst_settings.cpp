// settings.ini: reading, writing, and keeping what else the file holds; the data folder.
#include "core/inifile.h"
#include "core/settings.h"
#include "core/startup.h"
#include "support/filesizelimit.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// A settings file of exactly size bytes whose Region is "big".
QByteArray settingsOfSize(qint64 size)
{
    // Builds exactly size bytes. The header up to ';' is 25 bytes and the closing CRLF is 2, so
    // the filler is size - 27 bytes of 'x'. For example, size 100 gives 73 x's. The filler sits on
    // a ';' comment line, so Region=big is the only setting the file holds. size must be at least
    // 27 for the filler length not to go negative.
    QByteArray bytes = "[Settings]\r\nRegion=big\r\n;";
    bytes += QByteArray(size - bytes.size() - 2, 'x');
    bytes += "\r\n";
    return bytes;
}

} // namespace

// Qt Test runs each private slot as one test. A slot ending in _data supplies rows that its
// same-named test reads with QFETCH. Each test works in its own QTemporaryDir, so no file is
// shared between tests or rows.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the file content, the key asked for in [Settings], and whether and what the
    // reader returns. Together the rows fix the read rules: names match without regard to case,
    // values keep their spaces, a value splits at its first '=', and the first duplicate wins.
    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("value");
        // KeyAzure= is present with nothing after '='. The reader must report it as found with an
        // empty string, unlike the missing AzureFrom, which is not found at all.
        const QByteArray basic = "[Settings]\r\nRegion=westeurope\r\nKeyAzure=\r\n";
        QTest::newRow("plain") << basic << QStringLiteral("Region") << true << QStringLiteral("westeurope");
        QTest::newRow("key case") << basic << QStringLiteral("REGION") << true
                                  << QStringLiteral("westeurope");
        QTest::newRow("empty value") << basic << QStringLiteral("KeyAzure") << true << QString();
        QTest::newRow("missing") << basic << QStringLiteral("AzureFrom") << false << QString();
        QTest::newRow("section case") << QByteArray("[settings]\nRegion=x\n") << QStringLiteral("Region")
                                      << true << QStringLiteral("x");
        // Region exists only under [Other], and [Settings] is present but empty. A key from
        // another section must not leak into the one asked for.
        QTest::newRow("other section") << QByteArray("[Other]\nRegion=x\n[Settings]\n")
                                       << QStringLiteral("Region") << false << QString();
        QTest::newRow("untrimmed value") << QByteArray("[Settings]\nRegion= a b \n")
                                         << QStringLiteral("Region") << true << QStringLiteral(" a b ");
        QTest::newRow("equals in value") << QByteArray("[Settings]\nKeyAzure=a=b\n")
                                         << QStringLiteral("KeyAzure") << true << QStringLiteral("a=b");
        QTest::newRow("duplicate keys: first wins")
            << QByteArray("[Settings]\nRegion=first\nregion=second\n") << QStringLiteral("Region") << true
            << QStringLiteral("first");
        // Control bytes, a line with an empty key, unclosed brackets, a line without '=' and bytes
        // that are not valid UTF-8 are all skipped. The one real key after them is still found.
        QTest::newRow("garbage lines")
            << QByteArray("\x01\x02garbage\n=novalue\n[[[\n[Settings]\nnonsense line\nRegion=ok\n\xff\xfe\n")
            << QStringLiteral("Region") << true << QStringLiteral("ok");
        // A 5000-character value comes back cut to IniFile::MaxValueLength characters rather than
        // refused. The key still counts as present.
        QTest::newRow("long value is cut")
            << QByteArray("[Settings]\nPythonDirectory=" + QByteArray(5000, 'p') + "\n")
            << QStringLiteral("PythonDirectory") << true
            << QString(IniFile::MaxValueLength, QLatin1Char('p'));
    }

    // Writes the raw bytes, opens them with the default code page and reads the key from
    // [Settings]. The value is compared only when the key exists, so a missing key's empty
    // optional is never dereferenced.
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

    // Changing an existing key rewrites only its value and keeps its original spelling "region". A
    // new key is added after the last line of [Settings], before the blank line that leads into
    // [Last]. The note line and the other sections stay untouched.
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

    // Removal takes every line of the key in [Settings] under any letter case, and leaves the same
    // key in [Other]. Removing an absent key still reports success and changes no byte. Removing
    // from a file that does not exist succeeds without creating it.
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

    // Settings takes its folder with a trailing '/' and keeps its file inside it. Reading creates
    // nothing, and value() falls back to the given default. The first setValue creates the file
    // with just a CRLF [Settings] header and the key, readable by the owner only.
    void firstWriteCreatesAPrivateFile()
    {
        QTemporaryDir dir;
        Settings settings(dir.path() + QLatin1Char('/'));
        QVERIFY(!QFile::exists(settings.path()));
        QCOMPARE(settings.value(QStringLiteral("Region"), QStringLiteral("eastus")), QStringLiteral("eastus"));
        QVERIFY(settings.setValue(QStringLiteral("PythonDirectory"), QStringLiteral("/opt/venv")).ok());
        QCOMPARE(readBytes(settings.path()), QByteArray("[Settings]\r\nPythonDirectory=/opt/venv\r\n"));
        QCOMPARE(QFileInfo(settings.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFileDevice::Permissions());
        // stored() differs from value(): it returns the raw optional, with no default. It is empty
        // for a key that was never written.
        QCOMPARE(
            settings.stored(QStringLiteral("PythonDirectory")), std::optional<QString>(QStringLiteral("/opt/venv")));
        QVERIFY(!settings.stored(QStringLiteral("AzureFrom")).has_value());
    }

    // keyName() maps an enum member to its key string. defaultValue() gives the text used when the
    // file lacks the key. Flags are stored as "0" or "1", and the window geometry defaults to an
    // empty string.
    void defaultsTable()
    {
        // The window's own keys; each engine declares its keys and defaults.
        QCOMPARE(Settings::keyName(Settings::KeepTags), QStringLiteral("KeepTags"));
        QCOMPARE(Settings::defaultValue(Settings::WindowGeometry), QString());
        QCOMPARE(Settings::defaultValue(Settings::WindowMaximized), QStringLiteral("0"));
        QCOMPARE(Settings::defaultValue(Settings::WholeCues), QStringLiteral("0"));
        // Tags are safe unless the user says otherwise.
        QCOMPARE(Settings::defaultValue(Settings::KeepTags), QStringLiteral("1"));
    }

    // The failed write must name the file and then add the system's reason. That lets the user see
    // both where and why it failed.
    void failedWriteNamesThePath()
    {
        QTemporaryDir dir;
        // A folder whose parent is a regular file cannot be written, even by root.
        writeBytes(dir.filePath(QStringLiteral("file")), "x");
        IniFile ini(dir.filePath(QStringLiteral("file/settings.ini")));
        const Result<void> written
            = ini.setValue(QStringLiteral("Settings"), QStringLiteral("Region"), QStringLiteral("x"));
        QVERIFY(!written.ok());
        // The error text starts with "Unable to write to ", then the path, then a period.
        QVERIFY2(written.error().startsWith(QStringLiteral("Unable to write to ") + ini.path() + u'.'),
            qPrintable(written.error()));
        QVERIFY2(written.error().contains(QStringLiteral("is not a folder")), qPrintable(written.error()));
    }

    // Every CR and LF in a value is deleted, not replaced. A pasted "KeyAzure=stolen" therefore
    // stays part of Region's value and never becomes its own line or key.
    void lineBreaksInValuesAreDropped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("pasted key") << QStringLiteral("westeurope\r\nKeyAzure=stolen")
                                    << QStringLiteral("westeuropeKeyAzure=stolen");
        QTest::newRow("lone LF") << QStringLiteral("west\nKeyAzure=x") << QStringLiteral("westKeyAzure=x");
        QTest::newRow("lone CR") << QStringLiteral("west\rKeyAzure=x") << QStringLiteral("westKeyAzure=x");
        QTest::newRow("new section") << QStringLiteral("eu\n[Settings]\nKeyAzure=x\n")
                                     << QStringLiteral("eu[Settings]KeyAzure=x");
        QTest::newRow("pasted with its line end")
            << QStringLiteral("westeurope\r\n") << QStringLiteral("westeurope");
        // A value made only of line breaks becomes an empty value that is still stored.
        QTest::newRow("only line breaks") << QStringLiteral("\r\n\r\n") << QString();
    }

    // The key is written once first, so the second setValue replaces an existing line rather than
    // adding one. The file must end up as exactly one key line, with no extra KeyAzure.
    void lineBreaksInValuesAreDropped()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        Settings settings(dir.path() + QLatin1Char('/'));
        QVERIFY(settings.setValue(QStringLiteral("Region"), QStringLiteral("eastus")).ok());
        QVERIFY(settings.setValue(QStringLiteral("Region"), value).ok());
        QCOMPARE(settings.stored(QStringLiteral("Region")), std::optional<QString>(stored));
        QVERIFY(!settings.stored(QStringLiteral("KeyAzure")).has_value());
        QCOMPARE(readBytes(settings.path()), "[Settings]\r\nRegion=" + stored.toUtf8() + "\r\n");
    }

    // IniFile takes a code page for files that are not UTF-8. A file that is valid UTF-8
    // throughout, with or without the byte-order mark, is read as UTF-8 whatever code page is
    // given.
    void legacyFileIsReadInItsCodePage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("value");
        QTest::newRow("Windows-1252")
            << QByteArray("[Settings]\r\nPythonDirectory=C:\\Programme\\\xDC"
                          "bersetzer\r\n")
            << QByteArray("windows-1252") << QStringLiteral("C:\\Programme\\Übersetzer");
        QTest::newRow("Windows-1251") << QByteArray("[Settings]\nPythonDirectory=C:\\\xCF\xE8\xF2\xEE\xED\n")
                                      << QByteArray("windows-1251") << QStringLiteral("C:\\Питон");
        // Valid UTF-8 is UTF-8, whatever the code page.
        QTest::newRow("UTF-8") << QByteArray("[Settings]\nPythonDirectory=/home/j\xC3\xBCrgen\n")
                               << QByteArray("windows-1251") << QStringLiteral("/home/jürgen");
        // The byte-order mark is not part of the first key. That key sits before any section
        // header, so only the PythonDirectory under [Settings] is returned.
        QTest::newRow("UTF-8 with mark") << QByteArray(
            "\xEF\xBB\xBFPythonDirectory=top\n[Settings]\nPythonDirectory=/home/j\xC3\xBCrgen\n")
                                         << QByteArray("windows-1252") << QStringLiteral("/home/jürgen");
    }

    // Opens the raw bytes with the row's code page and reads PythonDirectory from [Settings].
    void legacyFileIsReadInItsCodePage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, codePage);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeBytes(path, content);
        const IniFile ini(path, codePage);
        QCOMPARE(ini.value(QStringLiteral("Settings"), QStringLiteral("PythonDirectory")),
            std::optional<QString>(value));
    }

    // Each row gives the bytes before a write, the key and value written to [Settings], and the
    // exact bytes after. The test opens every file with windows-1252 as its code page.
    void writesKeepUnchangedLinesByteForByte_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // An older version's file: Windows-1252, notes and other sections kept.
        const QByteArray legacy = "; Gr\xF6\xDF"
                                  "e\r\n[Settings]\r\nPythonDirectory=C:\\\xDC"
                                  "bersetzer\r\n"
                                  "Region=eastus\r\n[Andere]\r\nA=\xE9\r\n";
        // Only the changed line is re-encoded, in the file's own code page. The note, the other
        // keys and the [Andere] section keep their original bytes.
        QTest::newRow("legacy: change a key")
            << legacy << QStringLiteral("Region") << QStringLiteral("Zürich")
            << QByteArray("; Gr\xF6\xDF"
                          "e\r\n[Settings]\r\nPythonDirectory=C:\\\xDC"
                          "bersetzer\r\n"
                          "Region=Z\xFC"
                          "rich\r\n[Andere]\r\nA=\xE9\r\n");
        // The new key goes after the last key of [Settings], in the code page, ahead of the next
        // section.
        QTest::newRow("legacy: add a key")
            << legacy << QStringLiteral("KeyAzure") << QStringLiteral("k")
            << QByteArray("; Gr\xF6\xDF"
                          "e\r\n[Settings]\r\nPythonDirectory=C:\\\xDC"
                          "bersetzer\r\n"
                          "Region=eastus\r\nKeyAzure=k\r\n[Andere]\r\nA=\xE9\r\n");
        // A text the code page cannot hold turns the file into UTF-8, every
        // line with its meaning, rather than lose the text.
        QTest::newRow("legacy: text beyond the code page")
            << legacy << QStringLiteral("PythonDirectory") << QStringLiteral("/home/太郎")
            << QByteArray("; Gr\xC3\xB6\xC3\x9F"
                          "e\r\n[Settings]\r\nPythonDirectory=/home/\xE5\xA4\xAA\xE9\x83\x8E\r\n"
                          "Region=eastus\r\n[Andere]\r\nA=\xC3\xA9\r\n");
        // Without its one invalid line the file would read as UTF-8 next
        // time, and "\xC3\xA9" would mean "é" instead of "Ã©".
        QTest::newRow("legacy: bytes that would read as UTF-8")
            << QByteArray("[Settings]\r\nNote=\xC3\xA9\r\nRegion=\xE9\r\n") << QStringLiteral("Region")
            << QStringLiteral("x") << QByteArray("[Settings]\r\nNote=\xC3\x83\xC2\xA9\r\nRegion=x\r\n");
        // Line ends, blank lines, odd spacing and a missing last line end stay.
        QTest::newRow("UTF-8 with mark and LF")
            << QByteArray("\xEF\xBB\xBF[Settings]\n  Region = old \n\n[Other]\nB=\xC3\xBC")
            << QStringLiteral("KeyAzure") << QStringLiteral("ü")
            << QByteArray(
                   "\xEF\xBB\xBF[Settings]\n  Region = old \nKeyAzure=\xC3\xBC\n\n[Other]\nB=\xC3\xBC");
        // The old last line gains the file's CRLF before a missing [Settings] section is appended
        // at the end, with the key under it.
        QTest::newRow("last line without an end")
            << QByteArray("[Other]\r\nB=1") << QStringLiteral("Region") << QStringLiteral("r")
            << QByteArray("[Other]\r\nB=1\r\n[Settings]\r\nRegion=r\r\n");
        // A bare CR counts as a line end. Because the B line is not valid UTF-8, the file stays in
        // its code page. The rewritten file keeps its CR-only ends and the untouched line's byte.
        QTest::newRow("lone CR ends")
            << QByteArray("[Settings]\rRegion=a\rB=\xFF\r") << QStringLiteral("Region") << QStringLiteral("b")
            << QByteArray("[Settings]\rRegion=b\rB=\xFF\r");
    }

    // Reads Note and [Andere] A before the write, then checks that both mean the same afterwards.
    // In rows without those keys, both reads are empty optionals and still compare equal.
    void writesKeepUnchangedLinesByteForByte()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeBytes(path, before);
        IniFile ini(path, "windows-1252");
        // What the file meant before, key by key, it still means after.
        const auto note = ini.value(QStringLiteral("Settings"), QStringLiteral("Note"));
        const auto other = ini.value(QStringLiteral("Andere"), QStringLiteral("A"));

        const Result<void> written = ini.setValue(QStringLiteral("Settings"), key, value);
        QVERIFY2(written.ok(), qPrintable(written.error()));
        QCOMPARE(readBytes(path), after);
        QCOMPARE(ini.value(QStringLiteral("Settings"), key), std::optional<QString>(value));
        QCOMPARE(ini.value(QStringLiteral("Settings"), QStringLiteral("Note")), note);
        QCOMPARE(ini.value(QStringLiteral("Andere"), QStringLiteral("A")), other);
    }

    // setup picks how the folder or file is broken. reason is the text expected after "Unable to
    // write to <path>. ", and an empty reason means the message must be exactly that prefix.
    // needsNonRoot marks cases that rely on permission bits.
    void unsafeWritesFailAndLeaveTheFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("needsNonRoot");
        QTest::newRow("folder missing")
            << QStringLiteral("folder missing") << QStringLiteral("does not exist") << false;
        QTest::newRow("settings.ini is a folder") << QStringLiteral("ini is a folder") << QString() << false;
        QTest::newRow("read-only folder")
            << QStringLiteral("read-only folder") << QStringLiteral("does not allow new files") << true;
        QTest::newRow("read-only file")
            << QStringLiteral("read-only file") << QStringLiteral("read-only") << true;
        QTest::newRow("unreadable file") << QStringLiteral("unreadable file") << QString() << true;
    }

    // Builds the broken state, asks canSave and checkCanSave, tries the write, and checks that all
    // three agree and that nothing on disk changed.
    void unsafeWritesFailAndLeaveTheFile()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QFETCH(bool, needsNonRoot);
        if (needsNonRoot && geteuid() == 0)
            QSKIP("Permissions do not restrict root");

        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString path = folder + QStringLiteral("/settings.ini");
        const QByteArray old = "[Settings]\r\nRegion=old\r\nKeyAzure=secret\r\n";
        // "ini is a folder" puts a directory where the file should be. "folder missing" writes
        // nothing, so the data folder itself is absent. Every other setup starts from the old
        // file.
        if (setup == u"ini is a folder")
            QVERIFY(QDir().mkpath(path));
        else if (setup != u"folder missing")
            writeBytes(path, old);
        if (setup == u"read-only folder")
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (setup == u"read-only file")
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        // Write-only for the owner, so the existing file cannot be read back before it is
        // rewritten.
        if (setup == u"unreadable file")
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));

        Settings settings(folder + QLatin1Char('/'));
        // Both checks run before the write so that they report on the state before the attempt,
        // not after it.
        const bool canSave = settings.canSave();
        const Result<void> check = settings.checkCanSave();
        const Result<void> written = settings.setValue(QStringLiteral("Region"), QStringLiteral("new"));
        // Permissions are restored before any assertion. A failing check returns early, and the
        // temporary folder must still be readable and removable.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QVERIFY(!written.ok());
        // Where the program refuses, the reason follows the message it has always shown.
        const QString unable = QStringLiteral("Unable to write to ") + path;
        // With no reason, the error is exactly the bare "Unable to write to <path>" with no
        // period.
        if (reason.isEmpty())
            QCOMPARE(written.error(), unable);
        else
            QVERIFY2(
                written.error().startsWith(unable + QStringLiteral(". ")) && written.error().contains(reason),
                qPrintable(written.error()));
        // In these cases the prediction must match the failure text exactly. For the unreadable
        // file and the folder in the file's place, canSave is not checked.
        if (setup != u"unreadable file" && setup != u"ini is a folder") {
            QVERIFY(!canSave);
            QCOMPARE(check.error(), written.error());
        }
        // Wherever an old file existed, its bytes must come through the failed write unchanged.
        if (setup != u"folder missing" && setup != u"ini is a folder")
            QCOMPARE(readBytes(path), old);
        // No half-written temporary file is left behind either.
        QVERIFY(QDir(folder)
                    .entryList({ QStringLiteral("settings.ini?*") }, QDir::Files | QDir::Hidden)
                    .isEmpty());
    }

    // A pipe would block the reader and a device never end; a huge file
    // would take the memory. The defaults are used at once, the file is kept
    // as it is, and every save says why it is refused.
    void unusableFileGivesDefaultsAndIsKept_data()
    {
        // reason is the sentence that follows the file name in both the read error and the save
        // refusal. An empty reason means the file is read normally.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // empty: the file is read
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("It is not a regular file.");
        QTest::newRow("link to /dev/zero")
            << QStringLiteral("zero") << QStringLiteral("It is not a regular file.");
        // One byte over MaxFileSize is already refused. The size is shown rounded to one decimal,
        // so it reads "1.0 MB".
        QTest::newRow("one byte over 1 MB") << QStringLiteral("over")
                                            << QStringLiteral("At 1.0 MB it is too large for a settings file "
                                                              "(the limit is 1 MB).");
        QTest::newRow("300 MB") << QStringLiteral("huge")
                                << QStringLiteral("At 300 MB it is too large for a settings file "
                                                  "(the limit is 1 MB).");
        // A file of exactly MaxFileSize bytes is accepted, so the size limit is inclusive.
        QTest::newRow("exactly 1 MB") << QStringLiteral("limit") << QString();
    }

    // Builds one unusable or borderline file, then checks reading, the save check, writing and
    // removing. Finally it checks that the file itself is exactly as it was.
    void unusableFileGivesDefaultsAndIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QString path = folder + Settings::FileName;
        QByteArray bytes;
        if (kind == u"fifo") {
            // A named pipe with owner-only access. Reading from it would block until a writer
            // appeared.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"zero") {
            // A symbolic link to a device that never reaches end of file.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == u"huge") {
            // Sparse: the size without the disk space.
            writeBytes(path, "[Settings]\r\nRegion=big\r\n");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Extends the short file to 300 MiB.
            QVERIFY(file.resize(qint64(300) * 1024 * 1024));
            file.close();
        } else {
            // Uses the size helper so the file is one byte over MaxFileSize, or exactly
            // MaxFileSize.
            bytes = settingsOfSize(kind == u"over" ? IniFile::MaxFileSize + 1 : IniFile::MaxFileSize);
            writeBytes(path, bytes);
        }

        // There are two objects on one folder: a const reader and a writer. In the readable case
        // the reader shows the writer's change afterwards, so value() does not keep what it read
        // earlier.
        const Settings settings(folder);
        Settings writer(folder);
        const Result<void> readable = settings.checkReadable();
        if (reason.isEmpty()) {
            QVERIFY2(readable.ok(), qPrintable(readable.error()));
            QCOMPARE(settings.value(QStringLiteral("Region"), QStringLiteral("eastus")), QStringLiteral("big"));
            QVERIFY(writer.setValue(QStringLiteral("Region"), QStringLiteral("new")).ok());
            QCOMPARE(settings.value(QStringLiteral("Region"), QStringLiteral("eastus")), QStringLiteral("new"));
            return;
        }

        // The read error shows the path with native separators. The save refusal below uses the
        // path as given.
        QCOMPARE(readable.error(),
            QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
        // An unreadable file gives no stored value, and value() falls back to the caller's
        // default.
        QCOMPARE(settings.stored(QStringLiteral("Region")), std::nullopt);
        QCOMPARE(settings.value(QStringLiteral("Region"), QStringLiteral("eastus")), QStringLiteral("eastus"));
        const QString refused
            = QStringLiteral("Unable to write to %1. %2 It is left as it is.").arg(path, reason);
        // checkCanSave, canSave, setValue and remove all refuse, and all three messages are the
        // same.
        QCOMPARE(settings.checkCanSave().error(), refused);
        QVERIFY(!settings.canSave());
        QCOMPARE(writer.setValue(QStringLiteral("Region"), QStringLiteral("new")).error(), refused);
        QCOMPARE(writer.remove(QStringLiteral("Region")).error(), refused);

        const QFileInfo after(path);
        if (kind == u"fifo") {
            // lstat looks at the link or pipe itself, without following or opening it, so the
            // check cannot block.
            struct stat status
            {
            };
            QCOMPARE(lstat(QFile::encodeName(path).constData(), &status), 0);
            QVERIFY(S_ISFIFO(status.st_mode));
        } else if (kind == u"zero") {
            // The symbolic link is still in place and still points at the device.
            QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/zero"));
        } else if (kind == u"huge") {
            // The large file keeps its full size.
            QCOMPARE(after.size(), qint64(300) * 1024 * 1024);
        } else {
            QCOMPARE(readBytes(path), bytes);
        }
        // No temporary sibling file matching settings.ini plus a suffix is left in the folder.
        QCOMPARE(QDir(folder).entryList({ QStringLiteral("settings.ini?*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }

    // Each write runs under a lowered file size limit, once over an existing file and once with no
    // file yet.
    void writeFailuresGiveTheSystemReason_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("replacing the file") << true;
        QTest::newRow("first write") << false;
    }

    // The limit is lowered only inside the lambda, so it is back before the checks run. If it
    // cannot be lowered, the failure message also fails the comparison.
    void writeFailuresGiveTheSystemReason()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QString path = folder + Settings::FileName;
        const QByteArray old = "[Settings]\r\nRegion=old\r\n";
        if (existing)
            writeBytes(path, old);

        Settings settings(folder);
        const Result<void> written = [&] {
            const FileSizeLimit limit(4096);
            if (!limit.ok())
                return Result<void>::failure(QStringLiteral("cannot lower the file size limit"));
            // 10000 characters cannot fit under a 4096-byte limit. The system's "File too large"
            // must appear after the usual prefix.
            return settings.setValue(QStringLiteral("PythonDirectory"), QString(10000, u'p'));
        }();

        QCOMPARE(written.error(), QStringLiteral("Unable to write to %1. File too large").arg(path));
        // A failed first write leaves no file behind. A failed replacement keeps the old bytes.
        QCOMPARE(QFile::exists(path), existing);
        if (existing)
            QCOMPARE(readBytes(path), old);
        QCOMPARE(QDir(folder).entryList({ QStringLiteral("settings.ini?*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }

    // A writable folder allows saving even before the file exists, and again after the first
    // write.
    void writableFolderCanSave()
    {
        QTemporaryDir dir;
        Settings settings(dir.path() + QLatin1Char('/'));
        QVERIFY(settings.canSave()); // also before the file exists
        QVERIFY(settings.setValue(QStringLiteral("Region"), QStringLiteral("r")).ok());
        QVERIFY(settings.canSave());
        QVERIFY(settings.checkCanSave().ok());
    }

    // chooseDataFolder takes the program folder, two name parts and a config base folder. A
    // writable program folder is returned with a trailing '/'. Its chk.tmp test file is removed,
    // and nothing is created under the config base.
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

    // Two ways the program folder can fail the test: a chk.tmp already present, or the folder
    // itself missing.
    void dataFolderFallsBackToTheUserFolder_data()
    {
        QTest::addColumn<bool>("leftoverProbe");
        QTest::newRow("leftover chk.tmp") << true;
        QTest::newRow("program folder missing") << false;
    }

    // On fallback, the result is config/TALVEXA/Lumacue/ and that folder is created. A chk.tmp
    // already present is neither removed nor overwritten.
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

    // A path counts as a system program folder when, after ".." is resolved, it lies under /usr,
    // with or without a trailing '/'. Matching is by whole path component, so "/usrdata" does not
    // count.
    void systemProgramFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("system");
        QTest::newRow("installed by the package") << QStringLiteral("/usr/lib/lumacue/") << true;
        QTest::newRow("installed by hand") << QStringLiteral("/usr/local/lib/lumacue") << true;
        QTest::newRow("not cleaned") << QStringLiteral("/opt/../usr/lib/lumacue") << true;
        QTest::newRow("unpacked at home") << QStringLiteral("/home/ana/lumacue/") << false;
        QTest::newRow("a name that starts alike") << QStringLiteral("/usrdata/lumacue") << false;
    }

    void systemProgramFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, system);
        QCOMPARE(isSystemProgramFolder(folder), system);
    }

    // Root can write to /usr/lib/lumacue, but a package's folder must not
    // gain a settings.ini that the package's removal then leaves behind.
    void dataFolderIsNeverASystemFolder()
    {
        // Runs only where /usr/lib can be written to. The program folder is a temporary directory
        // there, so the test cleans up after itself.
        if (!QFileInfo(QStringLiteral("/usr/lib")).isWritable())
            QSKIP("needs a writable folder below /usr, as root has");
        QTemporaryDir program(QStringLiteral("/usr/lib/lumacue-test-XXXXXX"));
        QVERIFY(program.isValid());
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config"));
        const QString folder
            = chooseDataFolder(program.path(), QStringLiteral("TALVEXA"), QStringLiteral("Lumacue"), config);
        QCOMPARE(folder, config + QStringLiteral("/TALVEXA/Lumacue/"));
        // The rejected system folder is left empty, without even the test file.
        QVERIFY(QDir(program.path()).isEmpty());
    }

    // RunningMarker holds a lock file named from the given name. The name includes this process's
    // id, so parallel test runs do not share a marker.
    void secondRunningMarkerDoesNotStopAnything()
    {
        const QString name
            = QStringLiteral("TALVEXA_Lumacue_test_%1").arg(QCoreApplication::applicationPid());
        auto first = std::make_unique<RunningMarker>(name);
        const QString path = first->path();
        QVERIFY(QFile::exists(path));
        // Another copy can see that one runs...
        QLockFile seenFromElsewhere(path);
        // tryLock(0) returns at once. LockFailedError means another holder already has the lock.
        QVERIFY(!seenFromElsewhere.tryLock(0));
        QCOMPARE(seenFromElsewhere.error(), QLockFile::LockFailedError);
        {
            // ...and starts all the same: its marker neither waits (a lock
            // that waited would hang here) nor takes the first one's place.
            const RunningMarker second(name);
            // A second marker with the same name is built without waiting and reports the same
            // path.
            QCOMPARE(second.path(), path);
        }
        // The second copy ending leaves the first copy's mark in place.
        QVERIFY(QFile::exists(path));
        QVERIFY(!seenFromElsewhere.tryLock(0));
        // Only destroying the first marker removes the file.
        first.reset();
        QVERIFY(!QFile::exists(path));
    }
};

LUMACUE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
