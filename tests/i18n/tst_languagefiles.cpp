// The language files shipped beside the executable: complete, well-formed, reachable.
// The program's texts are read from its sources: a new text passed to
// TextLookup::text(QStringLiteral("...")), or marked with TextLookup::key()
// where it is written when it reaches the lookup later through a variable,
// needs its {English}translation line in each language file; this test names
// every text that has none, and every entry no source uses.
#include "i18n/textlookup.h"
#include "sourcetexts.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

namespace {

// Every text the program passes through the lookup, read from its sources,
// with where it is first used.
Result<QMap<QString, QString>> readProgramTexts(const QString &sourceFolder)
{
    // Maps each looked-up text to "file:line" of its first use; a QMap keeps the texts sorted, so
    // the later missing-key report lists them in order.
    QMap<QString, QString> texts;
    QDirIterator files(sourceFolder, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    int fileCount = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        // The path relative to the source folder names the file in failure messages and in the
        // "used in" location.
        const QString name = QDir(sourceFolder).relativeFilePath(path);
        // A fresh decoder per file, so an error flag raised by one file is not carried into the
        // check of the next.
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString source = decoder(readBytes(path));
        if (decoder.hasError())
            return Failure(name + QStringLiteral(": not valid UTF-8"));
        // Any failure here stops the whole read, with the file name prefixed to the reader's
        // message (which already names the line), since an unreadable literal could hide a text
        // that needs an entry.
        const Result<QList<LookedUpText>> found = lookedUpTexts(source);
        if (!found)
            return Failure(name + QStringLiteral(", ") + found.error());
        for (const LookedUpText &text : *found) {
            // A text used in several places keeps the location from the first file the iterator
            // yields and the first occurrence within it.
            if (!texts.contains(text.text))
                texts.insert(text.text, QStringLiteral("%1:%2").arg(name).arg(text.line));
        }
        ++fileCount;
    }
    // With no sources at all the map would be empty and every entry of a language file would look
    // unused; failing here names the folder instead.
    if (fileCount == 0)
        return Failure(QStringLiteral("no sources in ") + sourceFolder);
    return Result<QMap<QString, QString>>::success(texts);
}

// The shipped language files and LanguageCodes.csv are looked for in a Languages folder next to
// the test executable.
QString shippedFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Languages");
}

} // namespace

class TestLanguageFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Each test may load a language; resetting after it keeps that language from answering lookups
    // in the next test.
    void cleanup() { TextLookup::reset(); }

    void sourceTextsAreReadAsTheCompilerReadsThem_data();
    void sourceTextsAreReadAsTheCompilerReadsThem();
    void fileIsWellFormedAndComplete_data();
    void fileIsWellFormedAndComplete();
    void indexLoadsLanguage_data();
    void indexLoadsLanguage();
    void indexNamesOnlyShippedFiles();

private:
    // Filled once in initTestCase and only read by the tests after it.
    QMap<QString, QString> m_programTexts; // text: where a source first uses it
};

// Reads every text under the src folder of the tree named by LUMACUE_SOURCE_DIR; if that fails the
// whole test case stops with the reader's message.
void TestLanguageFiles::initTestCase()
{
    const Result<QMap<QString, QString>> texts
        = readProgramTexts(QStringLiteral(LUMACUE_SOURCE_DIR) + QStringLiteral("/src"));
    QVERIFY2(texts.ok(), qPrintable(texts.error()));
    m_programTexts = *texts;
}

void TestLanguageFiles::sourceTextsAreReadAsTheCompilerReadsThem_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error"); // a part of the failure; empty: none

    // A row that must read without error and yield exactly these texts, in order.
    const auto row = [](const char *name, const QString &source, const QStringList &texts) {
        QTest::newRow(name) << source << texts << QString();
    };
    // A row that must fail with a message holding the given part; its list of texts is left empty.
    const auto failing = [](const char *name, const QString &source, const QString &error) {
        QTest::newRow(name) << source << QStringList() << error;
    };
    row("plain", uR"(x = TextLookup::text(QStringLiteral("Save changes?"));)"_qs, { u"Save changes?"_qs });
    row("bare literal and u prefix", uR"(TextLookup::text("A"); TextLookup::text(u"B");)"_qs,
        { u"A"_qs, u"B"_qs });
    // The two literals are joined across a comment; the .arg(1) follows the lookup's closing
    // parenthesis, so it is outside the argument and allowed.
    row("split over lines", uR"(TextLookup::text(
            QStringLiteral("Check the API key, "
                           // the region matters too
                           "and the API region."))
            .arg(1);)"_qs,
        { u"Check the API key, and the API region."_qs });
    // Each escaped quote and backslash is decoded to the single character it stands for.
    row("escaped quotes and backslashes", uR"(TextLookup::text(QStringLiteral("say \"hi\" \\ \'x\'")))"_qs,
        { uR"(say "hi" \ 'x')"_qs });
    row("line breaks and tabs", uR"(TextLookup::text(QStringLiteral("a\r\nb\tc")))"_qs, { u"a\r\nb\tc"_qs });
    row("universal character names", uR"(TextLookup::text(QStringLiteral("%1 \u2192 %2 \U0001F600")))"_qs,
        { u"%1 → %2 \U0001F600"_qs });
    row("characters as written", uR"(TextLookup::text(QStringLiteral("Grüße → ok")))"_qs,
        { u"Grüße → ok"_qs });
    // The test's own raw delimiter ---( lets the inner )" stand; the backslash and n of the raw
    // literal stay two characters.
    row("raw literal", uR"---(TextLookup::text(QStringLiteral(R"(a "b" \n)")))---"_qs, { uR"(a "b" \n)"_qs });
    row("marked for a later lookup",
        uR"(const QString Like = TextLookup::key(QStringLiteral("I like it!"));)"_qs, { u"I like it!"_qs });
    // Lookups of a member, a variable or a call give no text and no failure.
    row("a variable is no text", uR"(TextLookup::text(problem.captionKey); TextLookup::text(english);
            TextLookup::text(QString::fromUtf8(key));)"_qs,
        {});
    // Lookups inside line and block comments are ignored; only "three" is collected.
    row("not in comments", uR"(// TextLookup::text(QStringLiteral("one"))
            /* TextLookup::text(QStringLiteral("two")) */ TextLookup::text(QStringLiteral("three"));)"_qs,
        { u"three"_qs });
    // A quote inside a character literal or a number must not start a string.
    row("quotes in character literals and numbers",
        uR"(c == '"'; n = 1'000'000; TextLookup::text(QStringLiteral("four")); d = '\''; "x";)"_qs,
        { u"four"_qs });
    // Exponent signs, a hexadecimal float and a leading dot must be consumed as parts of numbers
    // so they do not upset the reading of the lookup between them.
    row("a number first", uR"(1e+5; TextLookup::text(QStringLiteral("five")); 0x1p-3; .5f;)"_qs,
        { u"five"_qs });
    // Only the TextLookup:: qualified function counts; a member call or another class's text()
    // gives nothing.
    row("another function named text", uR"(label->text(QStringLiteral("no")); Other::text("no");)"_qs, {});
    failing("octal escape", uR"(TextLookup::text(QStringLiteral("a\101")))"_qs, u"line 1: the escape \\1"_qs);
    failing("hexadecimal escape", uR"(

            TextLookup::text(QStringLiteral("a\x41")))"_qs,
        u"line 3: the escape \\x"_qs);
    failing("short universal character name", uR"(TextLookup::text(QStringLiteral("\u12")))"_qs,
        u"\\u needs 4"_qs);
    // An ordinary literal here: \" gives a real quote and \n a real line break, so the string
    // literal opened after QStringLiteral( reaches the line end unclosed.
    failing(
        "literal that never ends", u"TextLookup::text(QStringLiteral(\"abc));\nx();"_qs, u"never ends"_qs);
    // A literal wrapped in anything but QStringLiteral is refused rather than passed over.
    failing("another wrapper", uR"(TextLookup::text(QLatin1String("a")))"_qs, u"a text in QLatin1String"_qs);
    // The key would be "Done: " plus a number, not the literal, so the reader must fail and quote
    // the literal.
    failing("more than the literal", uR"(TextLookup::text(QStringLiteral("Done: ") + count))"_qs,
        u"more than the text \"Done: \""_qs);
    // Unlike the split-over-lines row, .arg sits inside the lookup's parentheses, so the key would
    // be the formatted text.
    failing("formatted before the lookup", uR"(TextLookup::text(QStringLiteral("%1 lines").arg(n)))"_qs,
        u"more than the text"_qs);
}

void TestLanguageFiles::sourceTextsAreReadAsTheCompilerReadsThem()
{
    QFETCH(QString, source);
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    const Result<QList<LookedUpText>> found = lookedUpTexts(source);
    // A non-empty expected error means the read must fail and its message must contain that part;
    // nothing else is checked then.
    if (!error.isEmpty()) {
        QVERIFY(!found.ok());
        QVERIFY2(found.error().contains(error), qPrintable(found.error()));
        return;
    }
    QVERIFY2(found.ok(), qPrintable(found.error()));
    QStringList foundTexts;
    for (const LookedUpText &text : *found)
        foundTexts.append(text.text);
    // The comparison is on the list, so the order of texts in the source matters as well as their
    // count.
    QCOMPARE(foundTexts, texts);
}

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
    // An empty file is refused at once, before the format checks.
    const QByteArray bytes = readBytes(path);
    QVERIFY(!bytes.isEmpty());

    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    QVERIFY2(!decoder.hasError(), "not valid UTF-8");
    // The bytes EF BB BF at the start are the UTF-8 byte-order mark; files must start without it.
    QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "no byte-order mark wanted");
    QVERIFY2(bytes.endsWith("\r\n"), "the last line must end in CR LF");
    // Equal counts mean every LF belongs to a CR LF and the next line every CR too; "a\r\nb\n" has
    // 2 LF but 1 CR LF and fails.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));

    // One entry per program text, and nothing else that looks like an entry.
    // All the keys in question are named at once, so one run says what to add
    // or remove.
    QHash<QString, QString> entries;
    QStringList unused;
    // After the line-end checks, splitting on CR LF leaves no stray CR or LF inside a line; the
    // empty piece after the final CR LF is skipped below as a non-entry.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        // Only lines starting with "{" are entries; anything else, such as notes or blank lines,
        // is skipped.
        if (!line.startsWith(u'{'))
            continue;
        const qsizetype close = line.indexOf(u'}');
        // Index 0 holds the "{", so indexOf gives -1 when there is no "}" and at least 1
        // otherwise; the check rejects a line without a closing brace.
        QVERIFY2(close > 0, qPrintable(line));
        // The key runs up to the line's first "}", the translation is everything after it:
        // "{OK}Tamam" gives key "OK" and translation "Tamam".
        const QString key = line.mid(1, close - 1);
        if (!m_programTexts.contains(key))
            unused.append(key);
        // A second entry for the same key fails at once, naming the key.
        QVERIFY2(!entries.contains(key), qPrintable(QStringLiteral("key twice: ") + key));
        entries.insert(key, line.mid(close + 1));
    }
    for (const QString &key : std::as_const(unused))
        qWarning().noquote() << "key no source uses:" << key;
    // The failure message lists the unused keys already in "{key}" form, one per line, ready to be
    // deleted from the file.
    QVERIFY2(unused.isEmpty(),
        qPrintable(QStringLiteral("keys no source uses:\n{") + unused.join(QStringLiteral("}\n{")) + u'}'));
    QStringList missing;
    for (auto it = m_programTexts.cbegin(); it != m_programTexts.cend(); ++it) {
        // Each text a source uses needs an entry; the report gives "{text} used in file:line".
        if (!entries.contains(it.key()))
            missing.append(u'{' + it.key() + QStringLiteral("} used in ") + it.value());
    }
    // QtTest shortens a long message: each key on a line of its own too.
    for (const QString &key : std::as_const(missing))
        qWarning().noquote() << "missing key:" << key;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing keys:\n") + missing.join(u'\n')));

    for (auto it = m_programTexts.cbegin(); it != m_programTexts.cend(); ++it) {
        const QString &key = it.key();
        // Every key is known to be present here, since missing keys failed above; value() is only
        // read.
        const QString translation = entries.value(key);
        QVERIFY2(!translation.isEmpty(), qPrintable(QStringLiteral("empty translation: ") + key));
        QVERIFY2(translation.trimmed() == translation,
            qPrintable(QStringLiteral("stray blanks around the translation of: ") + key));
        // A translation must hold the same number of %s as its key.
        QCOMPARE(translation.count(QStringLiteral("%s")), key.count(QStringLiteral("%s")));
        // A trailing "..." on the key must be kept in the translation, and must not be added when
        // the key has none.
        QCOMPARE(translation.endsWith(QStringLiteral("...")), key.endsWith(QStringLiteral("...")));
        // Each %1, %2, ... the program fills in must be there to be filled.
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        QStringList keyPlaceholders;
        for (const QRegularExpressionMatch &m : placeholder.globalMatch(key))
            keyPlaceholders.append(m.captured());
        QStringList translationPlaceholders;
        for (const QRegularExpressionMatch &m : placeholder.globalMatch(translation))
            translationPlaceholders.append(m.captured());
        // Sorting lets the translation reorder placeholders while still requiring the same ones
        // the same number of times: key "%1 of %2" with translation "%2 içinde %1" passes, "%1 %1"
        // against "%1" does not.
        keyPlaceholders.sort();
        translationPlaceholders.sort();
        QVERIFY2(translationPlaceholders == keyPlaceholders,
            qPrintable(QStringLiteral("placeholders differ in the translation of: ") + key));
    }
}

void TestLanguageFiles::indexLoadsLanguage_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("noText");

    const QString de = QStringLiteral("German.lang.txt");
    // Each row gives an identifier, the file the index should pick for it, and the expected
    // translations of "OK" and "No"; all regional rows share the German file.
    QTest::newRow("de-DE") << 1031 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-CH") << 2055 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-AT") << 3079 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-LU") << 4103 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("de-LI") << 5127 << de << QStringLiteral("OK") << QStringLiteral("Nein");
    QTest::newRow("tr-TR") << 1055 << QStringLiteral("Turkish.lang.txt") << QStringLiteral("Tamam")
                           << QStringLiteral("Hayır");
    // An identifier with no file gives no language file, and "OK" and "No" come back unchanged.
    QTest::newRow("en-US") << 1033 << QString() << QStringLiteral("OK") << QStringLiteral("No");
}

void TestLanguageFiles::indexLoadsLanguage()
{
    QFETCH(int, id);
    QFETCH(QString, file);
    QFETCH(QString, okText);
    QFETCH(QString, noText);

    // Load is expected to succeed for each row, even where no file is chosen.
    QVERIFY(TextLookup::load(shippedFolder(), id).ok());
    QCOMPARE(TextLookup::currentLanguageFile(), file.isEmpty() ? QString() : shippedFolder() + u'/' + file);
    QCOMPARE(TextLookup::text(QStringLiteral("OK")), okText);
    QCOMPARE(TextLookup::text(QStringLiteral("No")), noText);
    // Without a file there are no translations to check.
    if (file.isEmpty())
        return;
    // Checks through the real lookup that every program text gets a non-empty answer from the
    // loaded file.
    for (const QString &key : m_programTexts.keys()) {
        const QString translation = TextLookup::text(key);
        QVERIFY(!translation.isEmpty());
    }
}

// The index is read as CSV: each non-empty line must be "identifier,file" with exactly one comma.
void TestLanguageFiles::indexNamesOnlyShippedFiles()
{
    const QByteArray index = readBytes(shippedFolder() + QStringLiteral("/LanguageCodes.csv"));
    QVERIFY(!index.isEmpty());
    const QStringList files = QDir(shippedFolder()).entryList({ QStringLiteral("*.lang.txt") }, QDir::Files);
    QSet<QString> ids;
    // Splitting on LF and trimming each line removes the CR of CR LF endings and skips blank
    // lines.
    for (const QByteArray &raw : index.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u',');
        QCOMPARE(fields.size(), 2);
        bool ok = false;
        const int id = fields.at(0).toInt(&ok);
        // Writing the number back must reproduce the field exactly, so "01031" or "+1031" fail
        // even though toInt reads them as 1031.
        QVERIFY2(ok && QString::number(id) == fields.at(0), qPrintable(line));
        QVERIFY2(!ids.contains(fields.at(0)), qPrintable(QStringLiteral("identifier twice: ") + line));
        ids.insert(fields.at(0));
        // The file name is compared as written; surrounding blanks after the comma would not match
        // any shipped file.
        QVERIFY2(files.contains(fields.at(1)), qPrintable(QStringLiteral("no such file: ") + line));
    }
}

LUMACUE_TEST_MAIN(TestLanguageFiles)
#include "tst_languagefiles.moc"
