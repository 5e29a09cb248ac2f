// The Argos script's bytes and literals, and the reading of its result.
#include "argosstandin.h"
#include "engines/argosscript.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs a script with the stand-in's interpreter and returns its console output.
QString runPython(const ArgosStandIn &standIn, const QString &scriptPath)
{
    // Merged channels put a Python traceback into the same text as anything printed, so a caller
    // that expects empty output shows the error in its failure message.
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(standIn.prefix() + QStringLiteral("/bin/python3"), { scriptPath });
    // After 30 seconds a fixed non-empty text is returned, which fails any check for empty output.
    if (!python.waitForFinished(30000))
        return QStringLiteral("python did not finish");
    return QString::fromUtf8(python.readAll());
}

} // namespace

class TestArgosScript : public QObject
{
    Q_OBJECT

private slots:
    // The whole script is compared byte for byte. It installs the package for the pair from the
    // package index, translates the text and writes the translation to the result path. The text
    // lands in a double-quoted literal with its quotes escaped, and the path in a single-quoted
    // one.
    void scriptHasTheTwentyLines()
    {
        const QByteArray script = argosScript(QStringLiteral("Hello \"you\""), QStringLiteral("en"),
            QStringLiteral("ja"), QStringLiteral("/data/temp.txt"));
        const QByteArray expected
            = "import argostranslate.package\r\n"
              "import argostranslate.translate\r\n"
              "\r\n"
              "from_code = \"en\"\r\n"
              "to_code = \"ja\"\r\n"
              "\r\n"
              "# Download and install Argos Translate package\r\n"
              "argostranslate.package.update_package_index()\r\n"
              "available_packages = argostranslate.package.get_available_packages()\r\n"
              "package_to_install = next(\r\n"
              "    filter(\r\n"
              "        lambda x: x.from_code == from_code and x.to_code == to_code, "
              "available_packages\r\n"
              "    )\r\n"
              ")\r\n"
              "argostranslate.package.install_from_path(package_to_install.download())\r\n"
              "\r\n"
              "# Translate\r\n"
              "translatedText = argostranslate.translate.translate(\"Hello \\\"you\\\"\", "
              "from_code, to_code)\r\n"
              "with open('/data/temp.txt', 'w', encoding='utf-8') as file:\r\n"
              "    file.write(translatedText)\r\n";
        QCOMPARE(script, expected);
        // Twenty CR LF pairs and twenty LF bytes together show that every line ends in CR LF and
        // that no bare LF appears.
        QCOMPARE(script.count("\r\n"), 20);
        QCOMPARE(script.count('\n'), 20);
    }

    // Non-ASCII text is written as raw UTF-8 bytes rather than escapes, and the script begins
    // directly with "import", with no byte order mark before it.
    void scriptIsUtf8WithoutByteOrderMark()
    {
        const QByteArray script = argosScript(QStringLiteral("Grüße 日本 🎬"), QStringLiteral("de"),
            QStringLiteral("ja"), QStringLiteral("/tmp/temp.txt"));
        QVERIFY(script.startsWith("import argostranslate.package\r\n"));
        QVERIFY(script.contains(QStringLiteral("translate(\"Grüße 日本 🎬\", from_code").toUtf8()));
    }

    void literalBodies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain") << QStringLiteral("Hello") << QStringLiteral("Hello");
        QTest::newRow("quotes") << QStringLiteral("a\"b'c") << QStringLiteral("a\\\"b\\'c");
        QTest::newRow("backslash") << QStringLiteral("C:\\new\\x41") << QStringLiteral("C:\\\\new\\\\x41");
        QTest::newRow("line ends") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
        QTest::newRow("controls") << (QStringLiteral("\t") + QChar(0) + QChar(0x1b) + QChar(0x7f)
            + QChar(0x85)) << QStringLiteral("\\t\\x00\\x1b\\x7f\\x85");
        QTest::newRow("separators") << (QString(QChar(0x2028)) + QChar(0x2029))
                                    << QStringLiteral("\\u2028\\u2029");
        QTest::newRow("astral") << QStringLiteral("🎬") << QStringLiteral("🎬");
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << QStringLiteral("\\ufffd");
    }

    void literalBodies()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        QCOMPARE(pythonStringBody(text), body);
    }

    // Whatever a line holds, the script hands exactly that line to translate()
    // and runs nothing else; the result path may hold an apostrophe.
    void hostileLinesReachTranslateUnchanged_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("double quotes") << QStringLiteral("He said \"hi\"");
        QTest::newRow("single quotes") << QStringLiteral("it's 'quoted'");
        QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\n \\x41 \\u0041 \\N{BULLET} \\");
        QTest::newRow("trailing backslash") << QStringLiteral("end\\");
        // This text closes the literal and starts new statements on the following lines; the test
        // checks that no INJECTED file appears.
        QTest::newRow("newline injection")
            << QStringLiteral("x\")\nimport os; os.system('touch INJECTED')\n#");
        QTest::newRow("quote injection")
            << QStringLiteral("\"); import os; os.system(\"touch INJECTED\"); (\"");
        QTest::newRow("triple quotes") << QStringLiteral("\"\"\" ''' \"\"\"");
        // A bare CR also ends a line in Python source, so it has to be escaped like LF.
        QTest::newRow("carriage return") << QStringLiteral("a\rimport os\rb");
        QTest::newRow("nul and controls") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b\x0c\x1b"));
        QTest::newRow("separators") << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")
            + QChar(0x2029));
        // U+0085, the next-line character, alone between two letters.
        QTest::newRow("next line") << (QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"));
        QTest::newRow("unicode") << QStringLiteral("Grüße, 日本語 🎬 ‘curly’ “quotes”");
    }

    void hostileLinesReachTranslateUnchanged()
    {
        QFETCH(QString, line);
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        const QString scriptPath = standIn.dataFolder() + QStringLiteral("temp.py");
        const QString resultPath = standIn.dataFolder() + QStringLiteral("temp.txt");
        // The data folder's path holds an apostrophe, so each run also tests the escaping of the
        // single-quoted result path.
        QVERIFY(resultPath.contains(u'\''));
        writeBytes(scriptPath, argosScript(line, QStringLiteral("en"), QStringLiteral("ja"), resultPath));

        // Empty output means the script neither raised an error nor printed anything.
        const QString output = runPython(standIn, scriptPath);
        QVERIFY2(output.isEmpty(), qPrintable(output));
        const QList<QJsonObject> calls = standIn.translateCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value(QStringLiteral("text")).toString(), line);
        QCOMPARE(calls.first().value(QStringLiteral("from")).toString(), QStringLiteral("en"));
        QCOMPARE(calls.first().value(QStringLiteral("to")).toString(), QStringLiteral("ja"));
        QCOMPARE(QString::fromUtf8(readBytes(resultPath)), QStringLiteral("[ja] ") + line);
        QVERIFY(!QFileInfo::exists(standIn.dataFolder() + QStringLiteral("INJECTED")));
    }

    void hostileCodesStayInsideTheirLiterals()
    {
        ArgosStandIn standIn;
        QVERIFY2(standIn.isValid(), qPrintable(standIn.errorString()));
        const QString scriptPath = standIn.dataFolder() + QStringLiteral("temp.py");
        // The source code closes its literal and adds a statement on a new line.
        const QString code = QStringLiteral("en\"\nimport os; os.system('touch INJECTED')\n#");
        writeBytes(scriptPath,
            argosScript(QStringLiteral("x"), code, QStringLiteral("ja"),
                standIn.dataFolder() + QStringLiteral("temp.txt")));
        const QString output = runPython(standIn, scriptPath);
        // No package for that pair: the script stops in next(), not in the parser.
        QVERIFY2(output.contains(QStringLiteral("StopIteration")), qPrintable(output));
        QVERIFY(!QFileInfo::exists(standIn.dataFolder() + QStringLiteral("INJECTED")));
    }

    // readArgosResult reads the bytes as UTF-8 when they are valid UTF-8, dropping a byte order
    // mark; otherwise it decodes them through the code page given as the third argument. Each line
    // then ends in CR LF, with one added after the last line, while an empty file stays empty.
    void rawResults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("raw");
        QTest::newRow("one line") << QByteArray("[ja] Hello") << QStringLiteral("[ja] Hello\r\n");
        QTest::newRow("two lines") << QByteArray("first\nsecond\n") << QStringLiteral("first\r\nsecond\r\n");
        QTest::newRow("crlf") << QByteArray("first\r\nsecond") << QStringLiteral("first\r\nsecond\r\n");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("utf-8") << QByteArray("Gr\xc3\xbc\xc3\x9f\x65") << QStringLiteral("Grüße\r\n");
        QTest::newRow("utf-8 bom") << QByteArray("\xef\xbb\xbfHi") << QStringLiteral("Hi\r\n");
        // These bytes are not valid UTF-8, so windows-1252 decodes them, curly quotes included.
        QTest::newRow("windows-1252")
            << QByteArray("Gr\xfc\xdf\x65 \x93q\x94") << QStringLiteral("Grüße “q”\r\n");
    }

    void rawResults()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, raw);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("temp.txt"));
        writeBytes(path, bytes);
        // The second argument is the console output, used only when the file is missing, so any
        // value will do here.
        QCOMPARE(readArgosResult(path, QStringLiteral("ignored"), "windows-1252"), raw);
    }

    void resultInTheLocalesCodePage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("temp.txt"));
        writeBytes(path, QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")); // "Привет" in windows-1251
        // With the page named, the bytes decode to the expected text with a CR LF added.
        QCOMPARE(readArgosResult(path, QString(), "windows-1251"), QStringLiteral("Привет\r\n"));
        // The default goes by the system locale; every legacy page decodes these bytes somehow.
        QVERIFY(!readArgosResult(path, QString()).isEmpty());
    }

    void undecodableResultIsEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("temp.txt"));
        writeBytes(path, QByteArray("\xff\xfe\x00")); // not UTF-8; no such code page
        // Bytes that are not UTF-8, with a code page that does not exist, give an empty string
        // rather than an error text.
        QCOMPARE(readArgosResult(path, QString(), "no-such-code-page"), QString());
    }

    void missingResultIsAnErrorWithTheOutput()
    {
        QTemporaryDir dir;
        // A missing file turns into "ERROR " plus the console output, which keeps its LF line
        // ends.
        QCOMPARE(readArgosResult(dir.filePath(QStringLiteral("temp.txt")), QStringLiteral("a\nb\nc\n")),
            QStringLiteral("ERROR a\nb\nc\n"));
    }

    // joinResultLines splits on CR LF, LF or a lone CR, drops one final line end, trims each line
    // and joins the pieces with single spaces. Leading empty lines vanish, but inner and trailing
    // ones stay as empty pieces: "first\r\n\r\nsecond\r\n" gives "first", "" and "second", so the
    // result is "first  second". Runs of spaces inside a line are kept.
    void joining_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("joined");
        QTest::newRow("one line") << QStringLiteral("[ja] Hello\r\n") << QStringLiteral("[ja] Hello");
        QTest::newRow("two lines") << QStringLiteral("first\r\nsecond\r\n") << QStringLiteral("first second");
        QTest::newRow("trimmed") << QStringLiteral("  first \t\r\n\tsecond  \r\n")
                                 << QStringLiteral("first second");
        QTest::newRow("leading empty lines")
            << QStringLiteral("\r\n  \r\nfirst\r\n") << QStringLiteral("first");
        QTest::newRow("inner empty line")
            << QStringLiteral("first\r\n\r\nsecond\r\n") << QStringLiteral("first  second");
        QTest::newRow("trailing empty line") << QStringLiteral("first\r\n\r\n") << QStringLiteral("first ");
        QTest::newRow("error with output")
            << QStringLiteral("ERROR a\nb\nc\n") << QStringLiteral("ERROR a b c");
        QTest::newRow("error without output") << QStringLiteral("ERROR ") << QStringLiteral("ERROR");
        QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringLiteral("a b");
        // The escape and next-line characters at the ends are removed like blanks.
        QTest::newRow("controls") << (QChar(0x1b) + QStringLiteral("x") + QChar(0x85)) << QStringLiteral("x");
        QTest::newRow("inner spaces kept") << QStringLiteral("a  b") << QStringLiteral("a  b");
        QTest::newRow("empty") << QString() << QString();
    }

    void joining()
    {
        QFETCH(QString, raw);
        QFETCH(QString, joined);
        QCOMPARE(joinResultLines(raw), joined);
    }
};

LUMACUE_TEST_MAIN(TestArgosScript)
#include "tst_argosscript.moc"
