// Language load, text lookup and the user-language identifiers.
#include "i18n/textlookup.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

// Each test works in its own temporary Languages folder and resets the lookup before and after,
// since the lookup is shared by the whole process.
class TestTextLookup : public QObject
{
    Q_OBJECT

private:
    // A fresh "Languages" folder per test.
    std::unique_ptr<QTemporaryDir> m_root;
    // The Languages folder inside m_root; loads in the tests point here.
    QString m_folder;

    // A path inside the language folder for the given file name.
    QString pathOf(const QString &name) const { return m_folder + u'/' + name; }
    // Writes German.lang.txt with the given bytes and an index that maps 1031 to it, so a load
    // with 1031 picks that file.
    void writeGerman(const QByteArray &content);

private slots:
    void init();
    void cleanup();

    void lookupBeforeLoad();
    void missingFolderLoadsNothing();
    void listsOnlyLanguageFiles();
    void choosesFileThroughIndex_data();
    void choosesFileThroughIndex();
    void lookup_data();
    void lookup();
    void unreadableLanguageFile_data();
    void unreadableLanguageFile();
    void loadReplacesEarlierLanguage();
    void concurrentLookups();
    void uiLanguageIds_data();
    void uiLanguageIds();
    void userUiLanguageIdFollowsLocale_data();
    void userUiLanguageIdFollowsLocale();
    void userUiLanguageIdChild();
};

// The folder is a subfolder of the temporary root so that a test can place files beside it,
// outside the folder being loaded.
void TestTextLookup::init()
{
    TextLookup::reset();
    // A new temporary directory per test; the previous one was removed in cleanup.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_folder = m_root->filePath(QStringLiteral("Languages"));
    QVERIFY(QDir().mkpath(m_folder));
}

// Resetting before deleting the folder leaves no loaded language pointing at removed files.
void TestTextLookup::cleanup()
{
    TextLookup::reset();
    m_root.reset();
}

void TestTextLookup::writeGerman(const QByteArray &content)
{
    writeBytes(pathOf(QStringLiteral("German.lang.txt")), content);
    writeBytes(pathOf(QStringLiteral("LanguageCodes.csv")), "1031,German.lang.txt\r\n");
}

// Before any load a text comes back as it was given, an empty key gives an empty text, and no
// language file is named.
void TestTextLookup::lookupBeforeLoad()
{
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), QStringLiteral("OK"));
    QCOMPARE(TextLookup::text(QString()), QString());
    QCOMPARE(TextLookup::currentLanguageFile(), QString());
}

// A load from a folder that does not exist still succeeds, lists no files, loads nothing and
// leaves texts in English.
void TestTextLookup::missingFolderLoadsNothing()
{
    // Whatever sits beside the missing folder must not be used.
    writeBytes(m_root->filePath(QStringLiteral("German.lang.txt")), "{OK}Gut\r\n");
    QVERIFY(TextLookup::load(m_root->filePath(QStringLiteral("NoSuchFolder")), 1031).ok());
    QVERIFY(TextLookup::languageFiles().isEmpty());
    QCOMPARE(TextLookup::currentLanguageFile(), QString());
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), QStringLiteral("OK"));
}

void TestTextLookup::listsOnlyLanguageFiles()
{
    // Only names ending in lang.txt without regard to case are listed, hidden ones too; the other
    // names here, including the index, must be left out.
    for (const char *name : { "Turkish.lang.txt", "German.lang.txt", "French.LANG.TXT", ".Hidden.lang.txt",
             "Germanlang.txt", "German.txt", "German.lang.txt.bak", "LanguageCodes.csv" })
        writeBytes(pathOf(QString::fromLatin1(name)), "{OK}x\r\n");
    // A folder whose name ends in .lang.txt is not a file and must not be listed.
    QVERIFY(QDir().mkpath(pathOf(QStringLiteral("Folder.lang.txt"))));

    QVERIFY(TextLookup::load(m_folder, 1031).ok());
    // The list is sorted by name: the leading dot of ".Hidden" sorts before any letter, and
    // "Germanlang.txt" counts because it ends in lang.txt.
    const QStringList expected { QStringLiteral(".Hidden.lang.txt"), QStringLiteral("French.LANG.TXT"),
        QStringLiteral("German.lang.txt"), QStringLiteral("Germanlang.txt"),
        QStringLiteral("Turkish.lang.txt") };
    QCOMPARE(TextLookup::languageFiles(), expected);
}

void TestTextLookup::choosesFileThroughIndex_data()
{
    QTest::addColumn<QStringList>("files"); // language files, each "{OK}" + its name
    QTest::addColumn<QStringList>("folders"); // folders inside the language folder
    QTest::addColumn<QByteArray>("index"); // null: no LanguageCodes.csv
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("loaded"); // the chosen file name, empty for none

    const QString de = QStringLiteral("German.lang.txt");
    const QString tr = QStringLiteral("Turkish.lang.txt");
    const QStringList both { de, tr };
    const QStringList none;

    // The identifier on the first line selects German.
    QTest::newRow("matching id") << both << none
                                 << QByteArray("1031,German.lang.txt\r\n1055,Turkish.lang.txt\r\n") << 1031
                                 << de;
    // The identifier on the second line selects Turkish.
    QTest::newRow("second line") << both << none
                                 << QByteArray("1031,German.lang.txt\r\n1055,Turkish.lang.txt\r\n") << 1055
                                 << tr;
    // A null QByteArray writes no index at all, while the next row writes an empty one; neither
    // selects a file.
    QTest::newRow("no index") << both << none << QByteArray() << 1031 << QString();
    QTest::newRow("empty index") << both << none << QByteArray("") << 1031 << QString();
    // An identifier the index does not list selects nothing.
    QTest::newRow("id not listed") << both << none << QByteArray("1055,Turkish.lang.txt\r\n") << 1031
                                   << QString();
    // The index names a file that does not exist, so nothing is loaded.
    QTest::newRow("file missing") << both << none << QByteArray("1031,French.lang.txt\r\n") << 1031
                                  << QString();
    // A–Z are matched without regard to case: "gERMAN.LANG.TXT" finds "German.lang.txt".
    QTest::newRow("name in other case")
        << both << none << QByteArray("1031,gERMAN.LANG.TXT\r\n") << 1031 << de;
    // "Ü" and "Ç" are not folded to "ü" and "ç", so "TÜRKÇE" does not find "Türkçe".
    QTest::newRow("only A-Z fold") << QStringList { QStringLiteral("Türkçe.lang.txt") } << none
                                   << QByteArray("1055,TÜRKÇE.LANG.TXT\r\n") << 1055 << QString();
    // Here the non-ASCII letters are written exactly as in the file and only the ASCII letters
    // differ in case, so the file is found.
    QTest::newRow("non-ASCII letters kept")
        << QStringList { QStringLiteral("Türkçe.lang.txt") } << none << QByteArray("1055,TüRKçE.LANG.TXT\r\n")
        << 1055 << QStringLiteral("Türkçe.lang.txt");
    // With two lines for 1031 the first is used even when the second names another existing file.
    QTest::newRow("first line wins") << both << none
                                     << QByteArray("1031,Turkish.lang.txt\r\n1031,German.lang.txt\r\n")
                                     << 1031 << tr;
    // The first matching line decides even when its file is missing; the later line for the same
    // identifier is not tried.
    QTest::newRow("first line wins though missing")
        << both << none << QByteArray("1031,Missing.lang.txt\r\n1031,German.lang.txt\r\n") << 1031
        << QString();
    // An empty file name on the first matching line also selects nothing.
    QTest::newRow("first line wins though empty name")
        << both << none << QByteArray("1031,\r\n1031,German.lang.txt\r\n") << 1031 << QString();
    // Blanks, tabs and control characters around each field are removed before matching.
    QTest::newRow("blanks and controls around fields")
        << both << none << QByteArray(" \t1031 \x01, \tGerman.lang.txt \t\r\n") << 1031 << de;
    // "01031" is not taken as 1031, and neither is "+1031" in the next row.
    QTest::newRow("leading zero") << both << none << QByteArray("01031,German.lang.txt\r\n") << 1031
                                  << QString();
    QTest::newRow("plus sign") << both << none << QByteArray("+1031,German.lang.txt\r\n") << 1031
                               << QString();
    // A line without a comma is skipped and the next line still counts.
    QTest::newRow("line without comma skipped")
        << both << none << QByteArray("1031 German.lang.txt\r\n1031,German.lang.txt\r\n") << 1031 << de;
    // Only the first comma splits the line; later commas belong to the file name.
    QTest::newRow("name after first comma")
        << QStringList { QStringLiteral("Ger,man.lang.txt") } << none
        << QByteArray("1031,Ger,man.lang.txt\r\n") << 1031 << QStringLiteral("Ger,man.lang.txt");
    QTest::newRow("LF line ends") << both << none
                                  << QByteArray("1055,Turkish.lang.txt\n1031,German.lang.txt\n") << 1031
                                  << de;
    // Lone CR also ends a line, and the last line needs no line end.
    QTest::newRow("CR line ends") << both << none << QByteArray("1055,Turkish.lang.txt\r1031,German.lang.txt")
                                  << 1031 << de;
    // A UTF-8 byte-order mark before the first line is skipped.
    QTest::newRow("UTF-8 byte-order mark") << both << none
                                           << QByteArray("\xEF\xBB\xBF"
                                                         "1031,German.lang.txt\r\n")
                                           << 1031 << de;
    {
        // Builds a UTF-16 index: the bytes FF FE followed by each UTF-16 code unit of the text,
        // two bytes per unit.
        const QString text = QStringLiteral("1031,Türkçe.lang.txt\r\n");
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 byte-order mark") << QStringList { QStringLiteral("Türkçe.lang.txt") } << none
                                                << utf16 << 1031 << QStringLiteral("Türkçe.lang.txt");
    }
    // A file named in the index is still refused when its name does not end in lang.txt.
    QTest::newRow("name not ending in lang.txt") << QStringList { QStringLiteral("German.txt") } << none
                                                 << QByteArray("1031,German.txt\r\n") << 1031 << QString();
    // The index names a folder, not a file, so nothing is chosen even though a real Turkish file
    // sits beside it.
    QTest::newRow("folder with a language file's name")
        << QStringList { tr } << QStringList { de } << QByteArray("1031,German.lang.txt\r\n") << 1031
        << QString();
    // A hidden file named by the index is loaded like any other.
    QTest::newRow("hidden file") << QStringList { QStringLiteral(".German.lang.txt") } << none
                                 << QByteArray("1031,.German.lang.txt\r\n") << 1031
                                 << QStringLiteral(".German.lang.txt");
    // Both names match "GERMAN.lang.txt" without case; sorted by name "German" (G is 0x47) comes
    // before "german" (g is 0x67), so it wins.
    QTest::newRow("same name in two cases: first by name")
        << QStringList { QStringLiteral("german.lang.txt"), de } << none
        << QByteArray("1031,GERMAN.lang.txt\r\n") << 1031 << de;
}

void TestTextLookup::choosesFileThroughIndex()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QByteArray, index);
    QFETCH(int, id);
    QFETCH(QString, loaded);

    for (const QString &name : std::as_const(files))
        writeBytes(pathOf(name), "# note\r\n{OK}" + name.toUtf8() + "\r\n");
    for (const QString &name : std::as_const(folders))
        QVERIFY(QDir().mkpath(pathOf(name)));
    // Only a null index leaves the file out; an empty but non-null one is written as an empty
    // file.
    if (!index.isNull())
        writeBytes(pathOf(QStringLiteral("LanguageCodes.csv")), index);

    QVERIFY(TextLookup::load(m_folder, id).ok());

    // No file chosen means no current file and "OK" comes back untranslated.
    if (loaded.isEmpty()) {
        QCOMPARE(TextLookup::currentLanguageFile(), QString());
        QCOMPARE(TextLookup::text(QStringLiteral("OK")), QStringLiteral("OK"));
    } else {
        QCOMPARE(TextLookup::currentLanguageFile(), pathOf(loaded));
        QCOMPARE(TextLookup::text(QStringLiteral("OK")), loaded);
    }
}

void TestTextLookup::lookup_data()
{
    QTest::addColumn<QByteArray>("content"); // of the loaded language file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString ok = QStringLiteral("OK");
    QTest::newRow("translated") << QByteArray("{OK}Tamam\r\n") << ok << QStringLiteral("Tamam");
    // The first entry for OK has an empty translation, so the key itself comes back; the second
    // entry is not used.
    QTest::newRow("nothing after brace") << QByteArray("{OK}\r\n{OK}Tamam\r\n") << ok << ok;
    // The same when the entry is the file's last line and has no line end.
    QTest::newRow("nothing after brace, last line") << QByteArray("{OK}") << ok << ok;
    // Blanks at either end of a translation are kept as written.
    QTest::newRow("leading blank kept") << QByteArray("{OK} Tamam\r\n") << ok << QStringLiteral(" Tamam");
    QTest::newRow("trailing blanks kept")
        << QByteArray("{OK}Tamam \t\r\n") << ok << QStringLiteral("Tamam \t");
    // Keys are matched with case: "{ok}" and "{Ok}" do not answer "OK".
    QTest::newRow("lower-case key does not serve") << QByteArray("{ok}tamam\r\n{Ok}Tamam\r\n") << ok << ok;
    QTest::newRow("first of two lines")
        << QByteArray("{OK}Birinci\r\n{OK}Ikinci\r\n") << ok << QStringLiteral("Birinci");
    // A key with no entry comes back unchanged, as does any key from an empty file.
    QTest::newRow("key not in file") << QByteArray("{Yes}Evet\r\n") << ok << ok;
    QTest::newRow("empty file") << QByteArray("") << ok << ok;
    // An entry counts only when "{" is the first character of the line.
    QTest::newRow("entry not at line start") << QByteArray(" {OK}Tamam\r\n#{OK}Tamam\r\n") << ok << ok;
    // The key ends at the first "}"; braces after it belong to the translation.
    QTest::newRow("brace inside translation")
        << QByteArray("{OK}a}b{c}\r\n") << ok << QStringLiteral("a}b{c}");
    // Keys must match in full: "License" is not served by "{License...}", nor the long key by the
    // short entry.
    QTest::newRow("prefix key: short") << QByteArray("{License...}Lisans...\r\n{License}Lisans\r\n")
                                       << QStringLiteral("License") << QStringLiteral("Lisans");
    QTest::newRow("prefix key: long") << QByteArray("{License}Lisans\r\n{License...}Lisans...\r\n")
                                      << QStringLiteral("License...") << QStringLiteral("Lisans...");
    QTest::newRow("prefix key: only the long one")
        << QByteArray("{License...}Lisans...\r\n") << QStringLiteral("License") << QStringLiteral("License");
    QTest::newRow("placeholder key") << QByteArray("{About %s}%s Hakkında\r\n") << QStringLiteral("About %s")
                                     << QStringLiteral("%s Hakkında");
    // An empty key matches the entry "{}".
    QTest::newRow("empty key") << QByteArray("{}leer\r\n") << QString() << QStringLiteral("leer");
    // Such a key never comes from the program, but its line is found all the same:
    // the text starts after the line's first "}".
    QTest::newRow("key holding a brace")
        << QByteArray("{a}x\r\n{a}b}c\r\n") << QStringLiteral("a}b") << QStringLiteral("b}c");
    // With no line for "a}b", the key comes back unchanged.
    QTest::newRow("key holding a brace, absent")
        << QByteArray("{a}x\r\n") << QStringLiteral("a}b") << QStringLiteral("a}b");
    // A UTF-8 byte-order mark at the start does not become part of the first key.
    QTest::newRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBF{OK}Tamam\r\n") << ok << QStringLiteral("Tamam");
    QTest::newRow("LF line ends") << QByteArray("{Yes}Evet\n{OK}Tamam\n") << ok << QStringLiteral("Tamam");
    QTest::newRow("CR line ends") << QByteArray("{Yes}Evet\r{OK}Tamam\r") << ok << QStringLiteral("Tamam");
    // CR, CR LF and LF each end a line, even mixed; the empty lines between are skipped.
    QTest::newRow("mixed line ends") << QByteArray("{Yes}Evet\r\r\n\n{OK}Tamam") << ok
                                     << QStringLiteral("Tamam");
    QTest::newRow("UTF-8 text") << QByteArray("{Yes}Evet\r\n{No}Hay\xC4\xB1r\r\n") << QStringLiteral("No")
                                << QStringLiteral("Hayır");
    // A byte that is not valid UTF-8 becomes U+FFFD rather than failing the load.
    QTest::newRow("invalid UTF-8 replaced") << QByteArray("{OK}a\xFF"
                                                          "b\r\n")
                                            << ok << QStringLiteral("a\uFFFDb");
    QTest::newRow("non-ASCII key") << QByteArray("{Grüße}Selamlar\r\n") << QStringLiteral("Grüße")
                                   << QStringLiteral("Selamlar");
}

void TestTextLookup::lookup()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // Every row loads through the index with 1031 and checks the file is the current one before
    // looking up.
    writeGerman(content);
    QVERIFY(TextLookup::load(m_folder, 1031).ok());
    QCOMPARE(TextLookup::currentLanguageFile(), pathOf(QStringLiteral("German.lang.txt")));
    QCOMPARE(TextLookup::text(key), expected);
}

// Three ways a language file named by the index can exist but fail to be read.
void TestTextLookup::unreadableLanguageFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no read permission") << QStringLiteral("permission");
    QTest::newRow("read fails") << QStringLiteral("read error");
    QTest::newRow("socket") << QStringLiteral("socket");
}

void TestTextLookup::unreadableLanguageFile()
{
    QFETCH(QString, kind);
    const QString path = pathOf(QStringLiteral("German.lang.txt"));
    writeBytes(pathOf(QStringLiteral("LanguageCodes.csv")), "1031,German.lang.txt\r\n");

    QLocalServer server;
    if (kind == u"permission") {
        writeBytes(path, "{OK}Gut\r\n");
        // Leaves the owner only write permission, so opening for reading should fail.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QFile probe(path);
        // If the file opens anyway, as it does for root, the row cannot show anything and is
        // skipped.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("This user reads files without read permission (root).");
    } else if (kind == u"read error") {
        // Reading the process's own memory at address 0 fails even for root.
        if (!QFile::exists(QStringLiteral("/proc/self/mem")))
            QSKIP("No /proc/self/mem here.");
        // The language file is a symbolic link to the process's own memory, so it exists but
        // reading it fails.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    } else {
        // Listening on the path puts a local socket there in place of a regular file.
        QVERIFY2(server.listen(path), qPrintable(server.errorString()));
    }

    // The load must report the failure rather than succeed silently.
    const Result<void> loaded = TextLookup::load(m_folder, 1031);
    QVERIFY2(!loaded.ok(), "An unreadable language file went unnoticed.");
    const QString message = loaded.error();
    // The message names the file in the platform's native separators.
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    // Longer than the path plus 20 characters, so it holds more than the file name.
    QVERIFY2(message.size() > path.size() + 20, qPrintable(message)); // a reason follows
    // The program runs on in English.
    QCOMPARE(TextLookup::currentLanguageFile(), path);
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), QStringLiteral("OK"));
}

// Each load replaces the whole earlier language: German entries vanish when Turkish is loaded, and
// an identifier without an index line unloads everything.
void TestTextLookup::loadReplacesEarlierLanguage()
{
    writeBytes(pathOf(QStringLiteral("German.lang.txt")), "{OK}Gut\r\n");
    writeBytes(pathOf(QStringLiteral("Turkish.lang.txt")), "{Yes}Evet\r\n");
    writeBytes(
        pathOf(QStringLiteral("LanguageCodes.csv")), "1031,German.lang.txt\r\n1055,Turkish.lang.txt\r\n");
    QVERIFY(TextLookup::load(m_folder, 1031).ok());
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), QStringLiteral("Gut"));
    QVERIFY(TextLookup::load(m_folder, 1055).ok());
    // After the Turkish load "OK" has no entry and comes back unchanged.
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), QStringLiteral("OK"));
    QCOMPARE(TextLookup::text(QStringLiteral("Yes")), QStringLiteral("Evet"));
    // 1033 is not in this index, so the load leaves no language file.
    QVERIFY(TextLookup::load(m_folder, 1033).ok());
    QCOMPARE(TextLookup::currentLanguageFile(), QString());
    QCOMPARE(TextLookup::text(QStringLiteral("Yes")), QStringLiteral("Yes"));
}

void TestTextLookup::concurrentLookups()
{
    QByteArray content;
    QStringList keys;
    QStringList expected;
    // 300 keys; each third one, i = 0, 3, …, 297, is left out of the file and must come back
    // unchanged, the other 200 map to "Text i".
    for (int i = 0; i < 300; ++i) {
        const QString key = QStringLiteral("Key %1").arg(i);
        keys << key;
        if (i % 3 == 0) {
            expected << key; // not in the file
            continue;
        }
        content += "{" + key.toUtf8() + "}Text " + QByteArray::number(i) + "\r\n";
        expected << QStringLiteral("Text %1").arg(i);
    }
    // A key holding a brace is added as the 301st key, looked up like the others.
    content += "{x}y}z\r\n";
    keys << QStringLiteral("x}y");
    expected << QStringLiteral("y}z");
    writeGerman(content);
    QVERIFY(TextLookup::load(m_folder, 1031).ok());

    std::atomic<int> mismatches { 0 };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each run 200 rounds over all 301 keys and count any answer that differs.
        threads.emplace_back(QThread::create([&keys, &expected, &mismatches, t] {
            for (int round = 0; round < 200; ++round) {
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    // Each thread starts at another place in the list: thread 2 begins at key (0 +
                    // 2·37) % 301 = 74, so threads look up different keys at the same moment.
                    const qsizetype k = (i + t * 37) % keys.size();
                    // A relaxed atomic counter is enough; only the final total is read, after all
                    // threads have ended.
                    if (TextLookup::text(keys.at(k)) != expected.at(k))
                        ++mismatches;
                }
            }
        }));
    }
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait(QDeadlineTimer(60000)));
    QCOMPARE(mismatches.load(), 0);
}

// Maps language names to the identifiers expected for them; a region without an identifier of its
// own takes its language's main one, as de-BE gives the 1031 of de-DE.
void TestTextLookup::uiLanguageIds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");

    // The shipped languages and every regional variant of them.
    QTest::newRow("de-DE") << QStringLiteral("de-DE") << 1031;
    QTest::newRow("de-AT") << QStringLiteral("de-AT") << 3079;
    QTest::newRow("de-CH") << QStringLiteral("de-CH") << 2055;
    QTest::newRow("de-LU") << QStringLiteral("de-LU") << 4103;
    QTest::newRow("de-LI") << QStringLiteral("de-LI") << 5127;
    QTest::newRow("de") << QStringLiteral("de") << 1031;
    QTest::newRow("de-BE (no own id)") << QStringLiteral("de-BE") << 1031;
    QTest::newRow("tr-TR") << QStringLiteral("tr-TR") << 1055;
    QTest::newRow("tr") << QStringLiteral("tr") << 1055;
    QTest::newRow("tr-CY (no own id)") << QStringLiteral("tr-CY") << 1055;
    // Common languages.
    QTest::newRow("en-US") << QStringLiteral("en-US") << 1033;
    QTest::newRow("en-GB") << QStringLiteral("en-GB") << 2057;
    QTest::newRow("en") << QStringLiteral("en") << 1033;
    QTest::newRow("en-029") << QStringLiteral("en-029") << 9225;
    QTest::newRow("fr-FR") << QStringLiteral("fr-FR") << 1036;
    QTest::newRow("fr-CA") << QStringLiteral("fr-CA") << 3084;
    QTest::newRow("es") << QStringLiteral("es") << 3082;
    QTest::newRow("es-MX") << QStringLiteral("es-MX") << 2058;
    QTest::newRow("es-419") << QStringLiteral("es-419") << 22538;
    QTest::newRow("it-IT") << QStringLiteral("it-IT") << 1040;
    QTest::newRow("pt") << QStringLiteral("pt") << 1046;
    QTest::newRow("pt-PT") << QStringLiteral("pt-PT") << 2070;
    QTest::newRow("nl-BE") << QStringLiteral("nl-BE") << 2067;
    QTest::newRow("ru-RU") << QStringLiteral("ru-RU") << 1049;
    QTest::newRow("pl") << QStringLiteral("pl") << 1045;
    QTest::newRow("ja-JP") << QStringLiteral("ja-JP") << 1041;
    QTest::newRow("ko") << QStringLiteral("ko") << 1042;
    QTest::newRow("ar") << QStringLiteral("ar") << 1025;
    QTest::newRow("ar-EG") << QStringLiteral("ar-EG") << 3073;
    QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << 2052;
    QTest::newRow("zh-TW") << QStringLiteral("zh-TW") << 1028;
    QTest::newRow("zh") << QStringLiteral("zh") << 2052;
    QTest::newRow("zh-Hant") << QStringLiteral("zh-Hant") << 1028;
    QTest::newRow("zh-Hant-TW") << QStringLiteral("zh-Hant-TW") << 1028;
    QTest::newRow("zh-Hans-SG") << QStringLiteral("zh-Hans-SG") << 4100;
    QTest::newRow("sr") << QStringLiteral("sr") << 10266;
    QTest::newRow("sr-Latn-RS") << QStringLiteral("sr-Latn-RS") << 9242;
    QTest::newRow("sr-Latn") << QStringLiteral("sr-Latn") << 9242;
    QTest::newRow("nb-NO") << QStringLiteral("nb-NO") << 1044;
    // Spellings that locale settings give.
    QTest::newRow("POSIX form") << QStringLiteral("de_AT.UTF-8") << 3079;
    // The modifier after "@" is dropped, leaving de-DE.
    QTest::newRow("modifier") << QStringLiteral("de_DE@euro") << 1031;
    // Letter case is ignored: "ZH-hant-tw" gives the 1028 of zh-Hant-TW.
    QTest::newRow("letter case") << QStringLiteral("ZH-hant-tw") << 1028;
    // Script and region may both be separated by underscores.
    QTest::newRow("underscore with script") << QStringLiteral("zh_Hant_HK") << 3076;
    // Nothing to map.
    QTest::newRow("C") << QStringLiteral("C") << 0;
    QTest::newRow("POSIX") << QStringLiteral("POSIX") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("unknown language") << QStringLiteral("xx-YY") << 0;
}

void TestTextLookup::uiLanguageIds()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(uiLanguageIdFor(name), id);
}

// The locale is read once per process, so each case runs in a child.
void TestTextLookup::userUiLanguageIdFollowsLocale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("id");
    // Each row sets only these variables in the child and expects this identifier.
    QTest::newRow("LANG de_AT") << QStringList { QStringLiteral("LANG=de_AT.UTF-8") } << 3079;
    QTest::newRow("LANG tr_TR") << QStringList { QStringLiteral("LANG=tr_TR.UTF-8") } << 1055;
    // LC_ALL wins over LANG.
    QTest::newRow("LC_ALL de_CH") << QStringList { QStringLiteral("LC_ALL=de_CH.UTF-8"),
        QStringLiteral("LANG=en_US.UTF-8") }
                                  << 2055;
    // The first entry of LANGUAGE wins over LANG.
    QTest::newRow("LANGUAGE first") << QStringList { QStringLiteral("LANGUAGE=tr:en"),
        QStringLiteral("LANG=de_DE.UTF-8") }
                                    << 1055;
    // The C locale, even with an encoding, gives 0.
    QTest::newRow("C locale") << QStringList { QStringLiteral("LANG=C.UTF-8") } << 0;
}

void TestTextLookup::userUiLanguageIdFollowsLocale()
{
    QFETCH(QStringList, environment);
    QFETCH(int, id);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The parent's own locale variables are removed first so only the row's settings reach the
    // child.
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
        env.remove(QString::fromLatin1(name));
    for (const QString &assignment : std::as_const(environment))
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    // The child reads its expected identifier from this variable.
    env.insert(QStringLiteral("LUMACUE_EXPECTED_UI_LANGUAGE_ID"), QString::number(id));

    QProcess child;
    child.setProcessEnvironment(env);
    // Runs this same test program with only the child test function named on the command line.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("userUiLanguageIdChild") });
    QVERIFY(child.waitForFinished(60000));
    // The child must end normally with exit code 0; its standard output, which holds the QtTest
    // report, becomes the failure message.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
        child.readAllStandardOutput().constData());
}

// Does its work only as the child of the test above.
void TestTextLookup::userUiLanguageIdChild()
{
    const QByteArray expected = qgetenv("LUMACUE_EXPECTED_UI_LANGUAGE_ID");
    // In an ordinary run the variable is unset and the test passes without checking anything.
    if (expected.isEmpty())
        return;
    // The comparison runs in a fresh process, where the locale is read from the environment the
    // parent set.
    QCOMPARE(userUiLanguageId(), expected.toInt());
}

LUMACUE_TEST_MAIN(TestTextLookup)
#include "tst_textlookup.moc"
