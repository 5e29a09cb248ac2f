// Writing TMX 1.4, the exchange format of translation memories.
#include "memory/tmxwriter.h"

#include "buildconfig.h"
#include "memory/tmxreader.h"

#include <QIODevice>

namespace {

// The namespace that makes each <tuv>'s lang attribute the xml:lang one.
const QString XmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

QString tmxDate(const QDateTime &date)
{
    // Converted to UTC first so the trailing Z holds: 13 December 2026 at 09:30 UTC becomes
    // 20261213T093000Z.
    return date.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// XML 1.0 cannot carry control characters (not even as references) nor a
// lone surrogate; written as they are, they would make a file no reader,
// ours included, accepts. A carriage return would come back as a line feed,
// so it is written as a reference.
void writeText(QXmlStreamWriter &xml, QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    // Allowed characters collect in kept and go out as one writeCharacters call. Flushing before a
    // reference keeps the text and the reference in their order.
    const auto flush = [&] {
        if (!kept.isEmpty())
            xml.writeCharacters(kept);
        kept.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is a valid pair and is kept whole; i skips past
        // the low half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
        } else if (c == u'\r') {
            flush();
            xml.writeEntityReference(QStringLiteral("#xD"));
        } else if (c.isSurrogate() || (c.unicode() < 0x20 && c != u'\t' && c != u'\n')
            || c.unicode() >= 0xFFFE) {
            // Dropped here: a lone surrogate, a control character other than tab and line feed,
            // and U+FFFE or U+FFFF.
            continue;
        } else {
            kept += c;
        }
    }
    flush();
}

} // namespace

TmxWriter::TmxWriter(QIODevice *device, const QString &sourceLanguage)
    : m_xml(device)
{
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(1);
    m_xml.writeStartDocument();
    m_xml.writeStartElement(QStringLiteral("tmx"));
    m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.4"));
    // The attributes written next go on this empty header, until body starts.
    m_xml.writeEmptyElement(QStringLiteral("header"));
    m_xml.writeAttribute(QStringLiteral("creationtool"), QStringLiteral("Lumacue"));
    m_xml.writeAttribute(QStringLiteral("creationtoolversion"), QStringLiteral(LUMACUE_FILE_VERSION));
    m_xml.writeAttribute(QStringLiteral("datatype"), QStringLiteral("plaintext"));
    m_xml.writeAttribute(QStringLiteral("segtype"), QStringLiteral("sentence"));
    m_xml.writeAttribute(QStringLiteral("adminlang"), QStringLiteral("en"));
    m_xml.writeAttribute(QStringLiteral("srclang"), sourceLanguage);
    m_xml.writeAttribute(QStringLiteral("o-tmf"), QStringLiteral("Lumacue"));
    m_xml.writeAttribute(QStringLiteral("creationdate"), tmxDate(QDateTime::currentDateTimeUtc()));
    m_xml.writeStartElement(QStringLiteral("body"));
}

void TmxWriter::write(const MemoryEntry &entry)
{
    m_xml.writeStartElement(QStringLiteral("tu"));
    // The unit's own srclang, which can differ from the header's when that is "*all*".
    m_xml.writeAttribute(QStringLiteral("srclang"), entry.fromCode);
    if (entry.madeAt.isValid())
        m_xml.writeAttribute(QStringLiteral("creationdate"), tmxDate(entry.madeAt));
    // Only an engine's entry gets the property. A unit without it is read back as a person's.
    if (!entry.byPerson) {
        m_xml.writeStartElement(QStringLiteral("prop"));
        m_xml.writeAttribute(QStringLiteral("type"), QString::fromUtf16(TmxEngineProperty));
        writeText(m_xml, entry.engineId);
        m_xml.writeEndElement();
    }
    // Two variants in a fixed order: the source first, then the translation.
    for (const auto &[language, text] :
        { std::pair { &entry.fromCode, &entry.source }, std::pair { &entry.toCode, &entry.translation } }) {
        m_xml.writeStartElement(QStringLiteral("tuv"));
        m_xml.writeAttribute(XmlNamespace, QStringLiteral("lang"), *language);
        m_xml.writeStartElement(QStringLiteral("seg"));
        writeText(m_xml, *text);
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
}

bool TmxWriter::finish()
{
    // Closes the body and tmx elements still open. hasError reports a device that failed to take
    // the writes.
    m_xml.writeEndDocument();
    return !m_xml.hasError();
}
