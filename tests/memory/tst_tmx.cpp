// TMX export and import of the translation memory: what goes out comes back
// the same, another tool's file is read as a person's translations, and a
// broken file is refused whole.
#include "memory/tmxexchange.h"
#include "memory/tmxreader.h"
#include "memory/tmxwriter.h"
#include "support/filesizelimit.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(MemoryEntry)

namespace {

// Engine id under which the engine-made rows of these tests are stored.
const QString Azure = QStringLiteral("azure");

// Builds an engine's entry with no time set and byPerson false. The braces fill MemoryEntry's
// fields in declared order: engine id, the two codes, source, translation, time, byPerson.
MemoryEntry byEngine(const QString &engineId, const QString &from, const QString &to, const QString &source,
    const QString &translation)
{
    return { engineId, from, to, source, translation, {}, false };
}

// Uses the memory's own person engine id so that entries read back compare equal to these.
MemoryEntry byPerson(
    const QString &from, const QString &to, const QString &source, const QString &translation)
{
    return { TranslationMemory::personEngineId(), from, to, source, translation, {}, true };
}

// Prints the reason an open failed and returns null, so the caller's QVERIFY fails with that
// reason already in the log.
std::unique_ptr<TranslationMemory> openMemory(const QString &path)
{
    Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(path);
    if (!memory)
        qWarning("%s", qUtf8Printable(memory.error()));
    return memory ? std::move(memory).value() : nullptr;
}

// Every entry, in an order that does not depend on how they were stored,
// with the time to the second, as TMX writes it.
QList<MemoryEntry> entriesOf(const TranslationMemory &memory)
{
    // The time is cut to whole seconds in UTC, so an exported and re-imported entry equals the one
    // it came from.
    QList<MemoryEntry> entries;
    // std::nullopt visits the entries of every language pair.
    const Result<qint64> visited = memory.forEachEntry(std::nullopt, [&entries](const MemoryEntry &entry) {
        MemoryEntry copy = entry;
        copy.madeAt = QDateTime::fromSecsSinceEpoch(entry.madeAt.toSecsSinceEpoch(), Qt::UTC);
        entries.append(copy);
    });
    // A failed visit only warns; the entries collected so far are still returned, and the
    // comparison that follows fails beside the warning.
    if (!visited)
        qWarning("%s", qUtf8Printable(visited.error()));
    // Sorted by engine id, codes and source. In importFromAnotherTool the person's "de-DE" entry
    // comes before both "en-US" ones, and "en-US>de-DE" comes before "en-US>fr-FR".
    std::sort(entries.begin(), entries.end(), [](const MemoryEntry &a, const MemoryEntry &b) {
        return std::tie(a.engineId, a.fromCode, a.toCode, a.source)
            < std::tie(b.engineId, b.fromCode, b.toCode, b.source);
    });
    return entries;
}

// One bracketed line per entry, with its time and maker, printed when two lists differ.
QString describe(const QList<MemoryEntry> &entries)
{
    QString text;
    for (const MemoryEntry &e : entries)
        text += u"[%1 %2>%3 \"%4\" -> \"%5\" %6 %7]\n"_qs.arg(e.engineId, e.fromCode, e.toCode, e.source,
            e.translation, e.madeAt.toString(Qt::ISODate), e.byPerson ? u"person"_qs : u"engine"_qs);
    return text;
}

// The attributes of every element of a document, by element name, in order.
QMultiMap<QString, QXmlStreamAttributes> elementsOf(const QByteArray &document)
{
    QMultiMap<QString, QXmlStreamAttributes> elements;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        // Only start elements are recorded; text, end tags and comments are passed over.
        if (xml.readNext() == QXmlStreamReader::StartElement)
            elements.insert(xml.qualifiedName().toString(), xml.attributes());
    }
    // A parse error only warns, and the elements read before it are returned, so the counts
    // checked afterwards fail.
    if (xml.hasError())
        qWarning("line %lld: %s", xml.lineNumber(), qUtf8Printable(xml.errorString()));
    return elements;
}


} // namespace

class TestTmx : public QObject
{
    Q_OBJECT

private slots:
    // What one memory exports, another imports unchanged: texts, codes as
    // written, who made each entry, and when.
    void roundTrip_data()
    {
        QTest::addColumn<QList<MemoryEntry>>("entries");
        const QString en = QStringLiteral("en");
        const QString de = QStringLiteral("de");
        // Ampersand, angle brackets, both quote marks and the "]]>" sequence each need escaping in
        // XML text.
        QTest::newRow("characters XML escapes")
            << QList { byEngine(Azure, en, de, u"Tom & Jerry <i>say</i> \"hi\" 'n' ]]> done"_qs,
                   u"Tom & Jerry <i>sagen</i> \"hallo\" 'n' ]]>"_qs) };
        // An XML reader turns a raw \r\n into \n, so the Windows row comes back equal only if the
        // carriage return survives the trip. Tabs and leading or trailing spaces must not be
        // trimmed.
        QTest::newRow("line breaks and spaces")
            << QList { byPerson(en, de, u"Wait,\nwhat?"_qs, u"Warte,\nwas?"_qs),
                   byPerson(en, de, u"Windows\r\nline"_qs, u"Windows-\r\nZeile"_qs),
                   byPerson(en, de, u"  spaced\tout  "_qs, u"  weit\tweg  "_qs),
                   byPerson(en, de, u"trailing break\n"_qs, u"\nleading break"_qs) };
        // Codes are kept as written, including an underscore and an upper-case "EN", rather than
        // being normalised on the way out or in.
        QTest::newRow("languages with regions")
            << QList { byPerson(u"en-US"_qs, u"pt-BR"_qs, u"Yes."_qs, u"Sim."_qs),
                   byPerson(u"en_GB"_qs, u"zh-Hans"_qs, u"Yes."_qs, u"是的。"_qs),
                   byEngine(Azure, u"EN"_qs, u"pt-pt"_qs, u"Yes."_qs, u"Sim."_qs) };
        // Three translations of one source and pair, distinguished only by who made them. Each
        // must stay a separate entry.
        QTest::newRow("an engine's and a person's for one line")
            << QList { byEngine(Azure, en, de, u"Yes."_qs, u"Ja."_qs),
                   byEngine(u"argos"_qs, en, de, u"Yes."_qs, u"Jo."_qs),
                   byPerson(en, de, u"Yes."_qs, u"Jawohl."_qs) };
        // Right-to-left script and emoji outside the Basic Multilingual Plane. "Cafe" with a
        // combining accent must come back unnormalised.
        QTest::newRow("beyond Latin")
            << QList { byPerson(u"ar"_qs, u"ja"_qs, u"مرحبا 😀"_qs, u"こんにちは 😀"_qs),
                   byPerson(en, u"ko"_qs, u"Cafe\u0301"_qs, u"카페"_qs) };
    }

    void roundTrip()
    {
        QFETCH(QList<MemoryEntry>, entries);
        QTemporaryDir dir;
        const auto original = openMemory(dir.filePath(u"original.sqlite"_qs));
        QVERIFY(original);
        // Every entry gets one fixed whole-second UTC time, so each unit's time in the file is
        // known.
        for (MemoryEntry &entry : entries)
            entry.madeAt = QDateTime(QDate(2025, 3, 14), QTime(15, 9, 26), Qt::UTC);
        // valueOr(-1) turns a failed store into a count that cannot match.
        QCOMPARE(original->storeEntries(entries).valueOr(-1), entries.size());

        const QString file = dir.filePath(u"exported.tmx"_qs);
        const Result<qint64> exported = exportTmx(*original, file);
        QVERIFY2(exported, qPrintable(exported.error()));
        // One unit is written per entry.
        QCOMPARE(*exported, entries.size());

        const auto copy = openMemory(dir.filePath(u"copy.sqlite"_qs));
        QVERIFY(copy);
        const Result<TmxImport> imported = importTmx(*copy, file);
        QVERIFY2(imported, qPrintable(imported.error()));
        // kept counts the entries read from the file; added counts those that were new to the
        // memory.
        QCOMPARE(imported->kept, entries.size());
        QCOMPARE(imported->added, entries.size());
        const QList<MemoryEntry> before = entriesOf(*original);
        const QList<MemoryEntry> after = entriesOf(*copy);
        QVERIFY2(after == before, qPrintable(describe(after) + u"--- expected\n"_qs + describe(before)));

        // The memory's own export, imported again, brings nothing new.
        const Result<TmxImport> again = importTmx(*original, file);
        QVERIFY2(again, qPrintable(again.error()));
        QCOMPARE(again->kept, entries.size());
        QCOMPARE(again->added, 0);
        QCOMPARE(again->changed, 0);
        QCOMPARE(entriesOf(*original), before);
    }

    // The document other tools read: TMX 1.4, the header they expect, one
    // <tu> per entry with a <tuv xml:lang> and <seg> per language.
    void exportedDocument_data()
    {
        QTest::addColumn<QList<MemoryEntry>>("entries");
        // When onePair is true, only the en > de pair is exported.
        QTest::addColumn<bool>("onePair");
        // The header's srclang that is expected: the single source code, or "*all*" when the
        // exported entries have several.
        QTest::addColumn<QString>("sourceLanguage");
        QTest::addColumn<int>("units");
        const QList<MemoryEntry> mixed { byEngine(Azure, u"en"_qs, u"de"_qs, u"One"_qs, u"Eins"_qs),
            byPerson(u"en-US"_qs, u"de"_qs, u"Two"_qs, u"Zwei"_qs),
            byEngine(Azure, u"de"_qs, u"en"_qs, u"Drei"_qs, u"Three"_qs),
            byEngine(Azure, u"en"_qs, u"fr"_qs, u"One"_qs, u"Un"_qs) };
        // Same source code with two targets: the header says "en", and 2 units are written even
        // though both entries have the source "One".
        QTest::newRow("all of one source language") << QList { mixed[0], mixed[3] } << false << u"en"_qs << 2;
        // The sources "en", "en-US" and "de" differ, so the header carries TMX's "*all*".
        QTest::newRow("all of several source languages") << mixed << false << u"*all*"_qs << 4;
        // Of the four entries, only "en>de" and the person's "en-US>de" are exported, giving 2
        // units. The header gives the pair's "en" rather than "en-US".
        QTest::newRow("one pair") << mixed << true << u"en"_qs << 2;
    }

    void exportedDocument()
    {
        QFETCH(QList<MemoryEntry>, entries);
        QFETCH(bool, onePair);
        QFETCH(QString, sourceLanguage);
        QFETCH(int, units);
        QTemporaryDir dir;
        const auto memory = openMemory(dir.filePath(u"memory.sqlite"_qs));
        QVERIFY(memory);
        QVERIFY(memory->storeEntries(entries));
        const QString file = dir.filePath(u"exported.tmx"_qs);
        const Result<qint64> exported = exportTmx(
            *memory, file, onePair ? std::optional(LanguagePair { u"en"_qs, u"de"_qs }) : std::nullopt);
        QVERIFY2(exported, qPrintable(exported.error()));
        QCOMPARE(*exported, units);

        const QMultiMap<QString, QXmlStreamAttributes> elements = elementsOf(readBytes(file));
        QCOMPARE(elements.count(u"tmx"_qs), 1);
        // value() returns one of the stored attribute sets; the count check above guarantees there
        // is only one.
        QCOMPARE(elements.value(u"tmx"_qs).value(QLatin1String("version")), u"1.4");
        QCOMPARE(elements.count(u"header"_qs), 1);
        const QXmlStreamAttributes header = elements.value(u"header"_qs);
        QCOMPARE(header.value(QLatin1String("creationtool")), u"Lumacue");
        QVERIFY(!header.value(QLatin1String("creationtoolversion")).isEmpty());
        QCOMPARE(header.value(QLatin1String("srclang")), sourceLanguage);
        QCOMPARE(header.value(QLatin1String("datatype")), u"plaintext");
        QCOMPARE(header.value(QLatin1String("segtype")), u"sentence");
        QCOMPARE(header.value(QLatin1String("adminlang")), u"en");
        QCOMPARE(header.value(QLatin1String("o-tmf")), u"Lumacue");
        QCOMPARE(elements.count(u"body"_qs), 1);
        QCOMPARE(elements.count(u"tu"_qs), units);
        // Each unit holds exactly two variants, source and translation, so an entry is never
        // merged with another of the same source.
        QCOMPARE(elements.count(u"tuv"_qs), 2 * units);
        QCOMPARE(elements.count(u"seg"_qs), 2 * units);
        // The language is looked up by the XML namespace, so a plain "lang" attribute would not
        // pass.
        for (const QXmlStreamAttributes &variant : elements.values(u"tuv"_qs))
            QVERIFY(
                !variant.value(u"http://www.w3.org/XML/1998/namespace"_qs, QLatin1String("lang")).isEmpty());
    }

    // Another tool's file: read as a person's translations, whatever it
    // claims; inline codes left out of the text; a unit without a
    // translation skipped.
    void importFromAnotherTool()
    {
        // The first unit has three variants and an engine property that import ignores. The second
        // unit has its own srclang and uses the plain lang attribute. The third unit has one
        // variant and is skipped; the fourth has an empty translation and is also skipped. Inline
        // bpt, ept and ph content is dropped, while the text inside hi is kept.
        const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tmx SYSTEM "tmx14.dtd">
<tmx version="1.4">
  <header creationtool="OtherTool" creationtoolversion="9" srclang="EN-US" datatype="html"
          segtype="sentence" adminlang="en-US" o-tmf="other"/>
  <body>
    <tu creationdate="20240102T030405Z">
      <prop type="x-lumacue-engine">azure</prop>
      <tuv xml:lang="en-US"><seg>Good <bpt i="1">&lt;b&gt;</bpt>morning<ept i="1">&lt;/b&gt;</ept>!</seg></tuv>
      <tuv xml:lang="de-DE"><seg>Guten <hi>Morgen</hi>!<ph>&lt;br/&gt;</ph></seg></tuv>
      <tuv xml:lang="fr-FR"><seg>Bonjour !</seg></tuv>
    </tu>
    <tu srclang="de-DE">
      <tuv lang="en-US"><seg>Thanks.</seg></tuv>
      <tuv lang="de-DE"><seg>Danke.</seg></tuv>
    </tu>
    <tu>
      <tuv xml:lang="en-US"><seg>Not translated yet.</seg></tuv>
    </tu>
    <tu>
      <note>An empty translation</note>
      <tuv xml:lang="en-US"><seg>Empty.</seg></tuv>
      <tuv xml:lang="de-DE"><seg></seg></tuv>
    </tu>
  </body>
</tmx>
)";
        QTemporaryDir dir;
        const QString file = dir.filePath(u"other.tmx"_qs);
        writeBytes(file, document);
        const auto memory = openMemory(dir.filePath(u"memory.sqlite"_qs));
        QVERIFY(memory);
        const Result<TmxImport> imported = importTmx(*memory, file);
        QVERIFY2(imported, qPrintable(imported.error()));
        // 3 entries come from 2 units: the first unit yields English to German and English to
        // French, and the second yields German to English.
        QCOMPARE(imported->kept, 3);
        QCOMPARE(imported->added, 3);

        // Taken from the first unit's creationdate; both entries made from that unit get it.
        const QDateTime made(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QList<MemoryEntry> expected { byPerson(u"de-DE"_qs, u"en-US"_qs, u"Danke."_qs, u"Thanks."_qs),
            byPerson(u"en-US"_qs, u"de-DE"_qs, u"Good morning!"_qs, u"Guten Morgen!"_qs),
            byPerson(u"en-US"_qs, u"fr-FR"_qs, u"Good morning!"_qs, u"Bonjour !"_qs) };
        expected[1].madeAt = made;
        expected[2].madeAt = made;
        QList<MemoryEntry> found = entriesOf(*memory);
        // Index 0 is the "Danke." entry from the unit with no creationdate, so its time is
        // whatever the import gave it and is not compared.
        found[0].madeAt = {};
        QVERIFY2(found == expected, qPrintable(describe(found)));

        // The program's own codes find them, for any engine.
        const Result<QHash<QString, MemoryMatch>> match
            = memory->lookup(u"argos"_qs, { u"en"_qs, u"de"_qs }, { u"Good morning!"_qs });
        QVERIFY2(match, qPrintable(match.error()));
        QCOMPARE(match->value(u"Good morning!"_qs).translation, u"Guten Morgen!"_qs);
        QVERIFY(match->value(u"Good morning!"_qs).byPerson);
    }

    // A broken file is refused with the line it broke at, and the memory
    // keeps what it had and nothing of the file, not even the units before
    // the break.
    void malformedFileRefused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("line");
        // Five complete lines; each row adds its break and expects the reader to fail on the
        // document line it gives.
        const QByteArray start
            = "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\">\n<header srclang=\"en\"/>\n<body>\n"
              "<tu><tuv xml:lang=\"en\"><seg>One</seg></tuv><tuv xml:lang=\"de\"><seg>Eins</seg>"
              "</tuv></tu>\n"; // lines 1 to 5
        const QByteArray end = "</body>\n</tmx>\n";
        // </tuv> closes an open <seg> on the sixth line.
        QTest::newRow("an element left open")
            << start + "<tu><tuv xml:lang=\"en\"><seg>Two</tuv></tu>\n" + end << 6;
        // The document ends in the middle of the sixth line.
        QTest::newRow("cut off") << start + "<tu><tuv xml:lang=\"en\"><seg>Tw" << 6;
        // The extra "\n" moves the unit to the seventh line; &nbsp; is not one of XML's predefined
        // entities and no DTD declares it.
        QTest::newRow("an undeclared entity")
            << start + "\n<tu><tuv xml:lang=\"en\"><seg>Two&nbsp;</seg></tuv></tu>\n" + end << 7;
        // The <tu> stays on the sixth line, and the <tuv> with no xml:lang starts the seventh.
        QTest::newRow("a variant without a language") << start
                + "<tu>\n<tuv><seg>Two</seg></tuv>\n<tuv xml:lang=\"de\"><seg>Zwei</seg></tuv></tu>\n"
                + end << 7;
        // The second variant, on the seventh line, has text but no <seg>.
        QTest::newRow("a variant without a segment") << start
                + "<tu><tuv xml:lang=\"en\"><seg>Two</seg></tuv>\n<tuv xml:lang=\"de\">Zwei</tuv>\n</tu>\n"
                + end << 7;
        // start and end fill seven lines, and the second root element sits on the eighth.
        QTest::newRow("a second root") << start + end + "<tmx/>\n" << 8;
        // Well-formed, but its root on the third line is not <tmx>.
        QTest::newRow("another kind of document")
            << QByteArray("<?xml version=\"1.0\"?>\n\n<html><body/></html>") << 3;
        // Text that is not markup fails on the first line, as does an empty file.
        QTest::newRow("not XML") << QByteArray("Yes.\tJa.\nNo.\tNein.\n") << 1;
        QTest::newRow("empty") << QByteArray() << 1;
        // A 0xff byte cannot occur in UTF-8, so decoding fails on the sixth line.
        QTest::newRow("a stray byte in UTF-8")
            << start + "<tu><tuv xml:lang=\"en\"><seg>Tw\xff</seg></tuv></tu>\n" + end << 6;
    }

    void malformedFileRefused()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, line);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"broken.tmx"_qs);
        writeBytes(file, document);
        const auto memory = openMemory(dir.filePath(u"memory.sqlite"_qs));
        QVERIFY(memory);
        // The memory already holds one entry, so the check can show that a refused import takes
        // nothing away and adds nothing.
        QVERIFY(memory->storePersonTranslation({ u"en"_qs, u"de"_qs }, u"Yes."_qs, u"Ja."_qs));
        const QList<MemoryEntry> before = entriesOf(*memory);

        const Result<TmxImport> imported = importTmx(*memory, file);
        QVERIFY(!imported);
        // The message must give both the line and the file's path.
        QVERIFY2(imported.error().contains(u"line %1:"_qs.arg(line)), qPrintable(imported.error()));
        QVERIFY2(imported.error().contains(file), qPrintable(imported.error()));
        QCOMPARE(entriesOf(*memory), before);
    }

    // A file that cannot be read, and a place an export cannot be written to.
    void fileErrors()
    {
        QTemporaryDir dir;
        const auto memory = openMemory(dir.filePath(u"memory.sqlite"_qs));
        QVERIFY(memory);
        const QString missing = dir.filePath(u"missing.tmx"_qs);
        const Result<TmxImport> imported = importTmx(*memory, missing);
        QVERIFY(!imported);
        QVERIFY2(imported.error().contains(missing), qPrintable(imported.error()));

        // The folder does not exist, so the export cannot open its file there.
        const QString unwritable = dir.filePath(u"no/such/folder/out.tmx"_qs);
        const Result<qint64> exported = exportTmx(*memory, unwritable);
        QVERIFY(!exported);
        QVERIFY2(exported.error().contains(unwritable), qPrintable(exported.error()));
        // A failed export leaves nothing at the target path.
        QVERIFY(!QFileInfo::exists(unwritable));
    }

    // Only a regular file of a size a memory can have is imported; anything
    // else is refused at once (a pipe would wait for a writer for ever, a
    // device would never end).
    void filesRefusedAtOnce_data()
    {
        // Relative names are made inside the test's folder; /dev/zero is used as it is.
        QTest::addColumn<QString>("name"); // in the test's folder, or an absolute path
        QTest::addColumn<QString>("reason");
        QTest::newRow("a pipe") << u"pipe.tmx"_qs << u"not a regular file"_qs;
        QTest::newRow("a device") << u"/dev/zero"_qs << u"not a regular file"_qs;
        QTest::newRow("over 1 GB") << u"huge.tmx"_qs << u"larger than 1 GB"_qs;
    }

    void filesRefusedAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The pipe is made for every row. An import that opened it for reading would block waiting
        // for a writer.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.tmx"_qs)).constData(), 0600) == 0);
        {
            // Sparse: it takes no room on the disk.
            QFile huge(dir.filePath(u"huge.tmx"_qs));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // One byte over TmxImportSizeLimit, so the refusal must come from the size alone.
            QVERIFY(huge.resize(TmxImportSizeLimit + 1));
        }
        const auto memory = openMemory(dir.filePath(u"memory.sqlite"_qs));
        QVERIFY(memory);
        // Absolute names, such as the device, are used as they are.
        const QString file = QDir::isAbsolutePath(name) ? name : dir.filePath(name);
        const Result<TmxImport> imported = importTmx(*memory, file);
        QVERIFY(!imported);
        QVERIFY2(imported.error().contains(file), qPrintable(imported.error()));
        QVERIFY2(imported.error().contains(reason), qPrintable(imported.error()));
    }

    // An export the disk cannot take says the system's reason, and leaves
    // no file behind.
    void exportFailureSaysWhy()
    {
        QTemporaryDir dir;
        const auto memory = openMemory(dir.filePath(u"memory.sqlite"_qs));
        QVERIFY(memory);
        QList<MemoryEntry> entries;
        // 2000 units come to far more than the 16 KiB the export is allowed to write.
        for (int i = 0; i < 2000; ++i)
            entries.append(byEngine(Azure, u"en"_qs, u"de"_qs, u"Line %1"_qs.arg(i), u"Zeile %1"_qs.arg(i)));
        QVERIFY(memory->storeEntries(entries));
        const QString file = dir.filePath(u"out.tmx"_qs);
        // Result starts as a failure so it can be declared outside the block that holds the limit.
        Result<qint64> exported = Failure(QString());
        {
            // The limit lives only inside this block, so filling the memory above and the checks
            // below run without it.
            FileSizeLimit limit(16 * 1024);
            QVERIFY(limit.ok());
            exported = exportTmx(*memory, file);
        }
        QVERIFY(!exported);
        // The message carries the system's own text for the failed write.
        QVERIFY2(exported.error().contains(u"File too large"_qs), qPrintable(exported.error()));
        QVERIFY(!QFileInfo::exists(file));
    }

    // Characters XML 1.0 cannot carry are left out rather than written into a
    // file that no reader, this one included, would take.
    void charactersXmlCannotCarry()
    {
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        // The writer goes straight to a buffer, with "en" as the header's source language.
        TmxWriter writer(&buffer, u"en"_qs);
        // U+0007, U+0001 and U+001B are control characters; U+D800 and U+DC00 are lone surrogates,
        // kept apart by the "!"; U+FFFE is a noncharacter. XML 1.0 allows none of them.
        const QString withControls = u"Bell\u0007 and \u0001escape\u001b"_qs + QChar(0xD800) + u"!"_qs
            + QChar(0xDC00) + QChar(0xFFFE);
        writer.write(byPerson(u"en"_qs, u"de"_qs, withControls, u"Glocke\u0008 😀"_qs));
        QVERIFY(writer.finish());
        const Result<QList<MemoryEntry>> entries = readTmx(buffer.data());
        QVERIFY2(entries, qPrintable(entries.error()));
        QCOMPARE(entries->size(), 1);
        // Every one of those characters is dropped and the rest are kept: "Bell and escape!".
        QCOMPARE(entries->at(0).source, u"Bell and escape!"_qs);
        // U+0008 is dropped, while the emoji, a valid surrogate pair, is kept.
        QCOMPARE(entries->at(0).translation, u"Glocke 😀"_qs);
    }
};

LUMACUE_TEST_MAIN(TestTmx)
#include "tst_tmx.moc"
