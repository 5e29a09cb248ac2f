// What one row of a line list sends to an engine, and how the answers become
// its To.
#include "subtitles/rowtexts.h"

#include "subtitles/cues.h"
#include "subtitles/passthrough.h"
#include "subtitles/substation.h"
#include "subtitles/tags.h"

#include <QList>

namespace {

// A piece of a Dialogue Text as it goes out: sent is false for a drawing
// and for a piece with nothing to read, which stay as they are.
struct OutgoingPiece
{
    ScriptPiece piece;
    FramedText framed;
    bool sent = false;
};

QList<OutgoingPiece> outgoingPieces(const QString &text)
{
    QList<OutgoingPiece> out;
    for (ScriptPiece &piece : scriptPieces(text)) {
        OutgoingPiece each;
        each.framed = takeScriptFrame(piece.text);
        each.sent = !piece.drawing && scriptTextIsVisible(each.framed.text);
        each.piece = std::move(piece);
        out.append(std::move(each));
    }
    return out;
}

// Real line breaks have no place inside a script line: \N is how a Text
// breaks a line.
QString asScriptText(const QString &answer)
{
    QString text = answer;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\N"));
    text.replace(u'\n', QStringLiteral("\\N"));
    text.replace(u'\r', QStringLiteral("\\N"));
    return text;
}

} // namespace

bool passesThrough(const LinePair &pair)
{
    switch (pair.format) {
    case RowFormat::Line:
        return isPassThroughLine(pair.from);
    case RowFormat::KeptLine:
        return true;
    case RowFormat::ScriptText:
        break;
    }
    const QList<OutgoingPiece> pieces = outgoingPieces(pair.from);
    return std::none_of(pieces.cbegin(), pieces.cend(), [](const OutgoingPiece &p) { return p.sent; });
}

RowTexts rowTexts(const LinePair &pair, bool keepTags)
{
    RowTexts texts;
    switch (pair.format) {
    case RowFormat::Line:
        texts.texts.append(keepTags ? takeOuterTags(pair.from).text : pair.from);
        texts.keepsTags = keepTags;
        return texts;
    case RowFormat::KeptLine:
        return texts;
    case RowFormat::ScriptText:
        break;
    }
    texts.keepsTags = true;
    // A block inside a piece (a colour for some words) must stay on its
    // line: the split of a joined answer could carry it to the next.
    bool apart = false;
    for (const OutgoingPiece &p : outgoingPieces(pair.from)) {
        if (!p.sent)
            continue;
        texts.texts.append(p.framed.text);
        apart = apart || startsWithDialogueDash(p.piece.text) || hasTags(p.framed.text);
    }
    texts.piecesMakeOneCue = texts.texts.size() > 1 && !apart;
    return texts;
}

QString rowTranslation(const LinePair &pair, bool keepTags, const QStringList &answers)
{
    switch (pair.format) {
    case RowFormat::Line: {
        if (answers.isEmpty())
            return pair.from;
        if (!keepTags)
            return answers.constFirst();
        const FramedText framed = takeOuterTags(pair.from);
        return framed.frame.head + answers.constFirst() + framed.frame.tail;
    }
    case RowFormat::KeptLine:
        return pair.from;
    case RowFormat::ScriptText:
        break;
    }
    QString to;
    qsizetype answer = 0;
    for (const OutgoingPiece &p : outgoingPieces(pair.from)) {
        if (p.sent && answer < answers.size())
            to += p.framed.frame.head + asScriptText(answers[answer++]) + p.framed.frame.tail;
        else
            to += p.piece.text;
        to += p.piece.separator;
    }
    return to;
}

QString savedLine(const LinePair &pair)
{
    return pair.format == RowFormat::ScriptText ? pair.fieldsBefore + pair.to : pair.to;
}

std::optional<QString> toOfSavedLine(const LinePair &pair, const QString &line)
{
    if (pair.format != RowFormat::ScriptText)
        return line;
    // A Dialogue Text not reached yet was saved with an empty Text.
    if (!line.startsWith(pair.fieldsBefore))
        return std::nullopt;
    return line.sliced(pair.fieldsBefore.size());
}
