// Reading TMX, the exchange format of translation memories.
#include "memory/tmxreader.h"

#include "i18n/textlookup.h"
#include "memory/languagecodematch.h"
#include "memory/translationmemory.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The namespace the xml prefix is bound to; readVariant looks up xml:lang through it.
const QString XmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");
// A longer line is looked at in pieces of this size, each counted as a line
// only where it ends one.
constexpr qint64 LongestCheckedLine = 1024 * 1024;

// One <tuv>: its language as written, and the text of its first <seg>.
struct Variant
{
    QString languageCode;
    QString text;
};

// A <tu> is gathered whole before any entry is made, because its source can be any of its
// variants.
struct Unit
{
    QString sourceLanguage; // the unit's own srclang, else the header's
    QString engineId;
    QDateTime madeAt;
    QList<Variant> variants;
};

// Anything not in this exact form, an absent attribute included, gives an invalid date. The clock
// fields are read as written and then marked UTC.
QDateTime tmxDate(QStringView text)
{
    QDateTime date = QDateTime::fromString(text.toString(), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (date.isValid())
        date.setTimeSpec(Qt::UTC);
    return date;
}

// Reads a TMX document in one pass: header and body are walked element by element, each <tu>
// becomes entries in m_entries, and these go to the taker in batches. The first failure, of the
// XML or of the taker, sets m_failed and ends the walk.
class TmxParser
{
public:
    // A batch size below 1 becomes 1. The taker is held by reference, so it must outlive the
    // parser.
    TmxParser(QIODevice *device, qsizetype batchSize, const TmxBatchTaker &take)
        : m_xml(device)
        , m_batchSize(std::max<qsizetype>(batchSize, 1))
        , m_take(take)
    { }

    Result<qint64> parse()
    {
        if (!m_xml.readNextStartElement()) {
            if (!m_xml.hasError())
                return failAt(TextLookup::text(QStringLiteral("the file holds no XML element")));
            return xmlFailure();
        }
        if (m_xml.name() != u"tmx")
            return failAt(
                TextLookup::text(QStringLiteral("the file is not TMX: its first element is <%1>, not <tmx>"))
                    .arg(m_xml.name()));
        // readHeader and readBody only record a failure, so the flag is checked after each child
        // of <tmx>.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"header")
                readHeader();
            else if (m_xml.name() == u"body")
                readBody();
            else
                m_xml.skipCurrentElement();
            if (m_failed)
                return Failure(m_failure);
        }
        if (m_xml.hasError())
            return xmlFailure();
        // Anything after the root must still be well-formed.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return xmlFailure();
        // Entries short of a full batch are handed over last; a taker failure here is still
        // reported.
        if (!m_entries.isEmpty())
            handOver();
        if (m_failed)
            return Failure(m_failure);
        return Result<qint64>::success(m_count);
    }

private:
    // The message carries the reader's current line, so it points to where reading stopped.
    Failure failAt(const QString &message)
    {
        m_failed = true;
        m_failure = TextLookup::text(QStringLiteral("line %1: %2")).arg(m_xml.lineNumber()).arg(message);
        return Failure(m_failure);
    }

    Failure xmlFailure() { return failAt(m_xml.errorString()); }

    // Reports the XML reader's error, when it has one, as the failure.
    bool failedXml()
    {
        // Only the first failure is kept, so an earlier message is never overwritten by the XML
        // error that follows it.
        if (m_xml.hasError() && !m_failed)
            xmlFailure();
        return m_failed;
    }

    void readHeader()
    {
        // The header's srclang serves units without their own. The creationtool must match exactly
        // for a unit's engine property to be believed in addEntries.
        m_sourceLanguage = m_xml.attributes().value(QLatin1String("srclang")).toString();
        m_ownExport = m_xml.attributes().value(QLatin1String("creationtool")) == u"Lumacue";
        m_xml.skipCurrentElement();
        failedXml();
    }

    void readBody()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"tu")
                readUnit();
            else
                m_xml.skipCurrentElement();
            if (m_failed)
                return;
        }
        failedXml();
    }

    void readUnit()
    {
        Unit unit;
        const QXmlStreamAttributes attributes = m_xml.attributes();
        // hasAttribute tests presence, so an empty srclang="" on a unit still overrides the
        // header's.
        unit.sourceLanguage = attributes.hasAttribute(QLatin1String("srclang"))
            ? attributes.value(QLatin1String("srclang")).toString()
            : m_sourceLanguage;
        // changedate wins over creationdate; with neither valid, madeAt stays invalid, which a
        // stored entry reads as "now".
        unit.madeAt = tmxDate(attributes.value(QLatin1String("changedate")));
        if (!unit.madeAt.isValid())
            unit.madeAt = tmxDate(attributes.value(QLatin1String("creationdate")));
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"tuv") {
                readVariant(unit);
            } else if (m_xml.name() == u"prop"
                && m_xml.attributes().value(QLatin1String("type")) == TmxEngineProperty) {
                // Only a <prop> of the engine type is read; when a unit has several, the last one
                // wins.
                unit.engineId = m_xml.readElementText().trimmed();
            } else {
                m_xml.skipCurrentElement();
            }
            if (failedXml())
                return;
        }
        if (failedXml())
            return;
        addEntries(unit);
    }

    void readVariant(Unit &unit)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        // xml:lang since TMX 1.2, lang before it.
        QString language = attributes.value(XmlNamespace, QLatin1String("lang")).toString();
        if (language.isEmpty())
            language = attributes.value(QLatin1String("lang")).toString();
        // A language made only of spaces counts as missing, and that fails the whole document.
        if (language.trimmed().isEmpty()) {
            failAt(TextLookup::text(QStringLiteral("a <tuv> has no xml:lang")));
            return;
        }
        bool hasSegment = false;
        QString text;
        while (m_xml.readNextStartElement()) {
            // Only the first <seg> is read; any later one is skipped.
            if (m_xml.name() == u"seg" && !hasSegment) {
                hasSegment = true;
                text = readSegment();
            } else {
                m_xml.skipCurrentElement();
            }
            if (failedXml())
                return;
        }
        if (failedXml())
            return;
        if (!hasSegment) {
            failAt(TextLookup::text(QStringLiteral("a <tuv> has no <seg>")));
            return;
        }
        unit.variants.append({ language.trimmed(), text });
    }

    // The text of a segment: <hi> marks text and keeps it; the other inline
    // elements hold a format's own codes (<bpt>, <ph>, ...) or a sub-flow
    // (<sub>), which are not the sentence.
    QString readSegment()
    {
        // depth counts the <seg> and each open <hi>; the loop ends at the </seg>. Example:
        // "<seg>a<hi>b</hi><ph>x</ph>c</seg>" gives "abc".
        QString text;
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                text += m_xml.text();
                break;
            case QXmlStreamReader::StartElement:
                if (m_xml.name() == u"hi")
                    ++depth;
                else
                    m_xml.skipCurrentElement();
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
            }
        }
        return text;
    }

    void addEntries(const Unit &unit)
    {
        // A unit with fewer than two variants makes no entry.
        if (unit.variants.size() < 2)
            return;
        const QString sourceKey = languageKey(unit.sourceLanguage);
        qsizetype sourceIndex = 0;
        // Variants are matched by languageKey, so a srclang of "eng" finds a <tuv> of "en". When
        // none matches, the first variant is the source.
        for (qsizetype i = 0; i < unit.variants.size(); ++i) {
            if (languageKey(unit.variants[i].languageCode) == sourceKey) {
                sourceIndex = i;
                break;
            }
        }
        const Variant &source = unit.variants[sourceIndex];
        // An empty source text drops the whole unit.
        if (source.text.isEmpty())
            return;
        // Engine ids are believed only in this program's own export; any other unit, or one
        // without the property, is taken as a person's translation.
        const bool byEngine
            = m_ownExport && !unit.engineId.isEmpty() && unit.engineId != TranslationMemory::personEngineId();
        for (qsizetype i = 0; i < unit.variants.size(); ++i) {
            const Variant &target = unit.variants[i];
            // Each other variant with text and a different language key makes one entry: a unit in
            // en, fr and de gives en→fr and en→de. The codes are kept as written, not as keys.
            if (i == sourceIndex || target.text.isEmpty()
                || languageKey(target.languageCode) == languageKey(source.languageCode))
                continue;
            MemoryEntry entry;
            entry.engineId = byEngine ? unit.engineId : TranslationMemory::personEngineId();
            entry.byPerson = !byEngine;
            entry.fromCode = source.languageCode;
            entry.toCode = target.languageCode;
            entry.source = source.text;
            entry.translation = target.text;
            entry.madeAt = unit.madeAt;
            m_entries.append(std::move(entry));
            ++m_count;
        }
        // The size is checked only after a whole unit, so a batch can exceed batchSize by up to
        // one unit's entries.
        if (m_entries.size() >= m_batchSize)
            handOver();
    }

    void handOver()
    {
        // The batch is cleared even when the taker refuses it; the refusal ends parsing through
        // m_failed.
        if (const Result<void> taken = m_take(m_entries); !taken) {
            m_failed = true;
            m_failure = taken.error();
        }
        m_entries.clear();
    }

    QXmlStreamReader m_xml;
    const qsizetype m_batchSize;
    const TmxBatchTaker &m_take;
    qint64 m_count = 0;
    QString m_sourceLanguage;
    bool m_ownExport = false;
    bool m_failed = false;
    QString m_failure;
    QList<MemoryEntry> m_entries;
};

// The line of the first byte that is not UTF-8, in a document meant to be
// UTF-8; 0 when there is none. Qt's reader decodes a document in large
// blocks and reports such a byte at the block's start, not at its line.
qint64 lineOfBadUtf8(QIODevice &device)
{
    static const QRegularExpression declaredEncoding(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']*)["'])"));
    // When the device cannot seek back, nothing is checked and 0 is returned.
    if (!device.seek(0))
        return 0;
    const QByteArray start = device.peek(200);
    // A document that opens with either of these two byte marks, or that declares an encoding
    // other than UTF-8, is not checked: 0.
    if (start.startsWith("\xfe\xff") || start.startsWith("\xff\xfe"))
        return 0;
    const QRegularExpressionMatch declaration = declaredEncoding.match(QString::fromLatin1(start));
    if (declaration.hasMatch() && declaration.captured(1).compare(u"utf-8", Qt::CaseInsensitive) != 0)
        return 0;
    // A line feed is never part of a longer UTF-8 sequence, so each line
    // decodes on its own; a long one is read in pieces.
    qint64 line = 1;
    QStringDecoder decoder(QStringConverter::Utf8);
    while (!device.atEnd()) {
        const QByteArray piece = device.readLine(LongestCheckedLine);
        if (piece.isEmpty())
            break;
        const QString decoded = decoder.decode(piece);
        if (decoder.hasError())
            return line;
        // The decoder's state is cleared only where a line ends, so a sequence split between two
        // pieces of one long line still decodes.
        if (piece.endsWith('\n')) {
            ++line;
            decoder.resetState();
        }
    }
    return 0;
}

} // namespace

Result<qint64> readTmx(QIODevice &device, qsizetype batchSize, const TmxBatchTaker &take)
{
    Result<qint64> read = TmxParser(&device, batchSize, take).parse();
    // Only a failed parse on a seekable device is checked. When the document has a bad byte, its
    // line replaces whatever the parser reported.
    if (!read && !device.isSequential()) {
        if (const qint64 line = lineOfBadUtf8(device); line > 0)
            return Failure(TextLookup::text(QStringLiteral("line %1: %2"))
                               .arg(line)
                               .arg(TextLookup::text(QStringLiteral("the text is not valid UTF-8"))));
    }
    return read;
}

Result<QList<MemoryEntry>> readTmx(const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QList<MemoryEntry> entries;
    // Every batch is appended, so the whole result is held in memory, as the document itself
    // already is.
    const Result<qint64> read = readTmx(buffer, 4096, [&entries](const QList<MemoryEntry> &batch) {
        entries += batch;
        return Result<void>::success();
    });
    if (!read)
        return Failure(read.error());
    return Result<QList<MemoryEntry>>::success(std::move(entries));
}
