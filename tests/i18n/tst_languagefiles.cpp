// The language files shipped beside the executable: complete, well-formed, reachable.
#include "i18n/textlookup.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

namespace {

// Every text the program passes through the lookup.
const QStringList &programKeys()
{
    static const QStringList keys {
        QStringLiteral("CREDENTIALS"),
        QStringLiteral("WARNING"),
        QStringLiteral("Python"),
        QStringLiteral("Install Argos Translate?"),
        QStringLiteral("Argos Translate stopped: its Python process ended unexpectedly twice."),
        QStringLiteral("Yes"),
        QStringLiteral("No"),
        QStringLiteral("IMPORTANT"),
        QStringLiteral("UPDATE AVAILABLE"),
        QStringLiteral("Click to download"),
        QStringLiteral("feedback"),
        QStringLiteral("We would really appreciate your feedback."),
        QStringLiteral("What did you like or dislike?"),
        QStringLiteral("Include my e-mail:"),
        QStringLiteral("Send"),
        QStringLiteral("I like it!"),
        QStringLiteral("I dislike it!"),
        QStringLiteral("Failure"),
        QStringLiteral("Invalid e-mail address!"),
        QStringLiteral("Success"),
        QStringLiteral("Your feedback is received."),
        QStringLiteral("Thank you!"),
        QStringLiteral("Something went wrong. Your feedback could not be delivered."),
        QStringLiteral("Please try again later."),
        QStringLiteral("About %s"),
        QStringLiteral("OK"),
        QStringLiteral("Info"),
        QStringLiteral("Acknowledgements..."),
        QStringLiteral("How to uninstall..."),
        QStringLiteral("License..."),
        QStringLiteral("License"),
        QStringLiteral("File not found!"),
        // The pip installation window.
        QStringLiteral("Install Argos Translate"),
        QStringLiteral("Cancel"),
        QStringLiteral("Close"),
        QStringLiteral("Installing Argos Translate, please wait..."),
        QStringLiteral("Argos Translate is installed. Press Translate to start."),
        QStringLiteral("Installation failed: pip could not be started."),
        QStringLiteral("Installation failed (pip exit code %1)."),
        // Quitting during a run, and feedback that found no secure connection.
        QStringLiteral("A translation is running. Stop it and quit?"),
        QStringLiteral(
            "Feedback is sent over a secure connection only, and no secure connection could be made."),
        QStringLiteral("The desktop could not open this address:"),
        QStringLiteral("Copy"),
        QStringLiteral(
            "%1 is not a Python environment: it has no %2. Choose the folder of a Python 3 virtual "
            "environment (made with \"python3 -m venv\"), the folder that holds bin/python3."),
        QStringLiteral("Save changes?"),
        QStringLiteral("Save"),
        QStringLiteral("Discard"),
        QStringLiteral("%1 lines hold an error instead of a translation. Save anyway?"),
        QStringLiteral("Open or drop a subtitle file, Ctrl+O"),
        QStringLiteral("Nothing to translate: open or drop a subtitle file first."),
        QStringLiteral("Translating..."),
        // The Azure Translator client's waits and failures.
        QStringLiteral("Rate limited, retrying in %1 s..."),
        QStringLiteral("Microsoft Azure Translator did not accept the API key (HTTP 401). Check the API key, "
                       "and the API region: it must be the region of your Translator resource."),
        QStringLiteral("Microsoft Azure Translator refused the request (HTTP 403). Check the API region, and "
                       "whether the free quota of your subscription is used up."),
        QStringLiteral("Microsoft Azure Translator sent an answer larger than %1 bytes. It was not read."),
        QStringLiteral("Microsoft Azure Translator did not finish its answer within %1 seconds."),
        QStringLiteral("Microsoft Azure Translator's answer broke off: %1"),
        QStringLiteral("Microsoft Azure Translator redirected the request (HTTP %1) to \"%2\". Redirects are "
                       "not followed: check the Azure Translator address."),
        QStringLiteral("Microsoft Azure Translator sent an answer that is not valid UTF-8."),
        QStringLiteral("Microsoft Azure Translator answered %1 translations for %2 lines."),
        QStringLiteral("[answer cut after %1 of %2 bytes]"),
        // The Apertium engine: its settings check and the ends of its processes.
        QStringLiteral("Apertium"),
        QStringLiteral("Apertium is not installed. Install it with: %1"),
        QStringLiteral("No Apertium language pair is installed. Install one with: %1"),
        QStringLiteral("The Apertium direction \"%1\" is not installed. Installed: %2"),
        QStringLiteral("Apertium could not be started (%1). Install it with: %2"),
        QStringLiteral("Apertium (%1) wrote more than %2 bytes for %3 lines. It was stopped."),
        QStringLiteral("Apertium (%1) ended unexpectedly."),
        QStringLiteral("Apertium (%1) ended with exit code %2."),
        QStringLiteral("Apertium answered %1 lines for %2 lines sent."),
        QStringLiteral("Apertium (%1) did not finish %2 lines within %3 seconds."),
        QStringLiteral("Done: %1 lines translated in %2 s"),
        QStringLiteral("Stopped after line %1"),
        QStringLiteral("Failed at line %1"),
        QStringLiteral("Failed after line %1"),
        QStringLiteral("Settings cannot be saved: %1"),
        // A language pair without an installed Argos Translate model.
        QStringLiteral("No %1 → %2 model is installed in this Python environment"),
        // Its installation with argospm.
        QStringLiteral("Install the %1 → %2 model"),
        QStringLiteral("Installing the %1 → %2 model, please wait..."),
        QStringLiteral("The %1 → %2 model is installed. Press Translate to start."),
        QStringLiteral("Installation failed: argospm could not be started."),
        QStringLiteral("Installation failed (argospm exit code %1)."),
        QStringLiteral("Install"),
        QStringLiteral("Install downloads it with %1 (an internet connection is needed once; translating stays offline)."),
        QStringLiteral("Translate Empty Lines"),
        QStringLiteral("Translate whole cues"),
        QStringLiteral("Keep formatting tags"),
        QStringLiteral("Install Argos Translate into %1 with pip? This downloads several hundred megabytes and needs an internet connection."),
        QStringLiteral("Apertium translates offline with the language pairs installed from Debian's packages."),
    };
    return keys;
}

QString shippedFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Languages");
}

} // namespace

class TestLanguageFiles : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TextLookup::reset(); }

    void fileIsWellFormedAndComplete_data();
    void fileIsWellFormedAndComplete();
    void indexLoadsLanguage_data();
    void indexLoadsLanguage();
    void indexNamesOnlyShippedFiles();
};

void TestLanguageFiles::fileIsWellFormedAndComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("German") << QStringLiteral("German.lang.txt");
    QTest::newRow("Turkish") << QStringLiteral("Turkish.lang.txt");
}

void TestLanguageFiles::fileIsWellFormedAndComplete()
{
    QFETCH(QString, file);
    const QString path = shippedFolder() + u'/' + file;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const QByteArray bytes = readBytes(path);
    QVERIFY(!bytes.isEmpty());

    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    QVERIFY2(!decoder.hasError(), "not valid UTF-8");
    QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "no byte-order mark wanted");
    QVERIFY2(bytes.endsWith("\r\n"), "the last line must end in CR LF");
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));

    // One entry per program text, and nothing else that looks like an entry.
    QHash<QString, QString> entries;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        if (!line.startsWith(u'{'))
            continue;
        const qsizetype close = line.indexOf(u'}');
        QVERIFY2(close > 0, qPrintable(line));
        const QString key = line.mid(1, close - 1);
        QVERIFY2(programKeys().contains(key), qPrintable(QStringLiteral("unknown key: ") + key));
        QVERIFY2(!entries.contains(key), qPrintable(QStringLiteral("key twice: ") + key));
        entries.insert(key, line.mid(close + 1));
    }

    for (const QString &key : programKeys()) {
        QVERIFY2(entries.contains(key), qPrintable(QStringLiteral("missing key: ") + key));
        const QString translation = entries.value(key);
        QVERIFY2(!translation.isEmpty(), qPrintable(QStringLiteral("empty translation: ") + key));
        QVERIFY2(translation.trimmed() == translation,
            qPrintable(QStringLiteral("stray blanks around the translation of: ") + key));
        QCOMPARE(translation.count(QStringLiteral("%s")), key.count(QStringLiteral("%s")));
        QCOMPARE(translation.endsWith(QStringLiteral("...")), key.endsWith(QStringLiteral("...")));
    }
}

void TestLanguageFiles::indexLoadsLanguage_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("noText");

    const QString de = QStringLiteral("German.lang.txt");
    QTest::newRow("de-DE") << 1031 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-CH") << 2055 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-AT") << 3079 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-LU") << 4103 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-LI") << 5127 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("tr-TR") << 1055 << QStringLiteral("Turkish.lang.txt") << QStringLiteral("Tamam")
                           << QStringLiteral("Hayır");
    QTest::newRow("en-US") << 1033 << QString() << QStringLiteral("OK") << QStringLiteral("No");
}

void TestLanguageFiles::indexLoadsLanguage()
{
    QFETCH(int, id);
    QFETCH(QString, file);
    QFETCH(QString, okText);
    QFETCH(QString, noText);

    QVERIFY(TextLookup::load(shippedFolder(), id).ok());
    QCOMPARE(TextLookup::currentLanguageFile(), file.isEmpty() ? QString() : shippedFolder() + u'/' + file);
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), okText);
    QCOMPARE(TextLookup::text(QStringLiteral("No")), noText);
    if (file.isEmpty())
        return;
    for (const QString &key : programKeys()) {
        const QString translation = TextLookup::text(key);
        QVERIFY(!translation.isEmpty());
    }
}

void TestLanguageFiles::indexNamesOnlyShippedFiles()
{
    const QByteArray index = readBytes(shippedFolder() + QStringLiteral("/LanguageCodes.csv"));
    QVERIFY(!index.isEmpty());
    const QStringList files = QDir(shippedFolder()).entryList({ QStringLiteral("*.lang.txt") }, QDir::Files);
    QSet<QString> ids;
    for (const QByteArray &raw : index.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u',');
        QCOMPARE(fields.size(), 2);
        bool ok = false;
        const int id = fields.at(0).toInt(&ok);
        QVERIFY2(ok && QString::number(id) == fields.at(0), qPrintable(line));
        QVERIFY2(!ids.contains(fields.at(0)), qPrintable(QStringLiteral("identifier twice: ") + line));
        ids.insert(fields.at(0));
        QVERIFY2(files.contains(fields.at(1)), qPrintable(QStringLiteral("no such file: ") + line));
    }
}

LUMACUE_TEST_MAIN(TestLanguageFiles)
#include "tst_languagefiles.moc"
