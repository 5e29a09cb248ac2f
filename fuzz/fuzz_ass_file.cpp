// Any bytes as a SubStation Alpha script: copied unchanged it saves byte for
// byte as the writing rules give (mark, UTF-8, CR LF after every line), and
// a translated script reads back to the same rows with the translations as
// their texts.
#include "fuzzsupport.h"
#include "subtitles/linelistmodel.h"
#include "subtitles/rowtexts.h"
#include "subtitles/substation.h"
#include "subtitles/subtitlefile.h"

#include <cstddef>
#include <cstdint>

namespace {

// What an engine may answer: longer text, a real line break, a character
// beyond the ASCII range, a brace and a comma.
QString answerFor(const QString &text)
{
    return QStringLiteral("\u00BB{") + text + QStringLiteral(",\n\u00FC");
}

void checkSameRows(const LineListModel &read, const LineListModel &expected, const QString &context)
{
    fuzzCheck(read.count() == expected.count(), "a saved script reads back to as many rows",
        QStringLiteral("%1: %2 rows, read back %3").arg(context).arg(expected.count()).arg(read.count()));
    for (int row = 0; row < read.count(); ++row) {
        const LinePair &a = read.pair(row);
        const LinePair &b = expected.pair(row);
        fuzzCheck(a.format == b.format && a.fieldsBefore == b.fieldsBefore && a.from == b.to,
            "a saved script reads back to the same rows",
            QStringLiteral("%1, row %2: saved %3 | %4\nread back %5 | %6")
                .arg(context)
                .arg(row)
                .arg(unitsOf(b.fieldsBefore), unitsOf(b.to), unitsOf(a.fieldsBefore), unitsOf(a.from)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString in = scratchFolder() + QStringLiteral("in.ass");
    static const QString out = scratchFolder() + QStringLiteral("out.ass");

    writeFile(in, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const Result<SubtitleReadResult> read = readSubtitleFile(in, "windows-1252");
    if (!read)
        return 0;
    // Most inputs are no script: they become one, so the events are reached.
    QStringList lines = read->lines;
    if (!isSubStationScript(lines))
        lines.prepend(QStringLiteral("[Events]"));

    LineListModel model;
    model.setLines(lines);
    fuzzCheck(model.count() == lines.size(), "every line is a row");
    for (int row = 0; row < model.count(); ++row) {
        const LinePair &pair = model.pair(row);
        fuzzCheck(pair.fieldsBefore + pair.from == lines[row], "a row's fields and text make its line",
            unitsOf(lines[row]));
        fuzzCheck(pair.format != RowFormat::Line, "every line of a script is a script row");
        // Answers that repeat what was sent give the row back as it was.
        const RowTexts texts = rowTexts(pair, false);
        fuzzCheck(rowTranslation(pair, false, texts.texts) == pair.from, "sent texts put back give the text",
            unitsOf(pair.from));
        fuzzCheck(texts.texts.isEmpty() == passesThrough(pair), "a row sends texts unless it passes through",
            unitsOf(pair.from));
        model.setTo(row, pair.from);
    }

    // Copied unchanged: the file's lines exactly, in the saving rules' bytes.
    fuzzCheck(model.toTexts() == lines, "a copied script saves its lines as read");
    const Result<void> written = writeSubtitleFile(out, model.toTexts());
    fuzzCheck(written.ok(), "a copied script can be saved", written.error());
    QFile saved(out);
    fuzzCheck(saved.open(QIODevice::ReadOnly), "the saved script can be opened", saved.errorString());
    const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF")
        + (lines.isEmpty() ? QByteArray() : (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    fuzzCheck(saved.readAll() == expected, "a copied script saves byte for byte as the writing rules give");
    saved.close();

    // Translated: what was saved reads back to the same rows.
    for (int row = 0; row < model.count(); ++row) {
        const LinePair &pair = model.pair(row);
        if (passesThrough(pair))
            continue;
        QStringList answers;
        for (const QString &text : rowTexts(pair, false).texts)
            answers.append(answerFor(text));
        model.setTo(row, rowTranslation(pair, false, answers));
    }
    const Result<void> translated = writeSubtitleFile(out, model.toTexts());
    fuzzCheck(translated.ok(), "a translated script can be saved", translated.error());
    const Result<SubtitleReadResult> again = readSubtitleFile(out, "windows-1252");
    fuzzCheck(again.ok(), "a saved script can be read", again.error());
    LineListModel readBack;
    readBack.setLines(again->lines);
    checkSameRows(readBack, model, QStringLiteral("translated"));
    return 0;
}
