// Any bytes as an answer of the Azure Translator service: the reader never
// crashes and never returns a line break (it would shift every later line of
// the saved file); and any text, sent back in a well-formed answer with
// JSON's escapes, comes out as it went in, line breaks turned into blanks.
//
// The reader is AzureEngine::readAnswer, through its public header: any bytes
// give a verdict, and a list of translations holds exactly one per line sent.
#include "engines/azure/azureengine.h"
#include "fuzzsupport.h"

#include <cstddef>
#include <cstdint>

namespace {

// JSON's escapes as a service may use them: short forms where JSON has them,
// \uXXXX for other control characters and, when asked, beyond ASCII.
QString jsonEscaped(const QString &text, bool escapeNonAscii)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            continue;
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        default:
            break;
        }
        if (c.unicode() < 0x20 || (escapeNonAscii && c.unicode() > 0x7E))
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0');
        else
            out += c;
    }
    return out;
}

// What the translation must read: each line break a blank, CR LF one blank.
QString expectedTranslation(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first byte picks how many lines were sent, so mismatches are met too.
    const qsizetype lineCount = size > 0 ? 1 + data[0] % 4 : 1;
    const AzureEngine::Answer raw = AzureEngine::readAnswer(bytes, lineCount);
    if (raw.kind == AzureEngine::Answer::Kind::Translations) {
        fuzzCheck(raw.texts.size() == lineCount, "one translation per line sent",
            QString::number(raw.texts.size()));
        for (const QString &text : raw.texts)
            fuzzCheck(!text.contains(u'\r') && !text.contains(u'\n'), "a translation holds no line break",
                unitsOf(text));
    }

    const QString input = QString::fromUtf8(bytes);
    for (const bool escapeNonAscii : { false, true }) {
        const QString answer = QStringLiteral("[{\"translations\":[{\"text\":\"")
            + jsonEscaped(input, escapeNonAscii) + QStringLiteral("\",\"to\":\"ja\"}]}]");
        const AzureEngine::Answer read = AzureEngine::readAnswer(answer.toUtf8(), 1);
        fuzzCheck(read.kind == AzureEngine::Answer::Kind::Translations && read.texts.size() == 1,
            "a well-formed answer has a translation", answer);
        const QString expected = expectedTranslation(input);
        fuzzCheck(read.texts.first() == expected, "a text comes out of a well-formed answer as it went in",
            QStringLiteral("expected %1\ngot      %2").arg(unitsOf(expected), unitsOf(read.texts.first())));
    }
    return 0;
}
