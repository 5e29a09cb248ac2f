// What the list commands compute: the clipboard texts and the current pair.
#include "subtitles/linecommands.h"

#include "subtitles/linelistmodel.h"

// Each row must lie within the model, since the rows are read without a range check; Both writes
// From, a tab and To, and the other kinds write one side alone.
QString clipboardText(const LineListModel &model, const QList<int> &rows, CopyKind kind)
{
    QString text;
    for (const int row : rows) {
        const LinePair &pair = model.pair(row);
        switch (kind) {
        case CopyKind::Both:
            text += pair.from + QLatin1Char('\t') + pair.to;
            break;
        case CopyKind::FromOnly:
            text += pair.from;
            break;
        case CopyKind::ToOnly:
            text += pair.to;
            break;
        }
        // The CR LF follows every row, the last one too, so rows 0 and 1 with Both give
        // "a\tb\r\nc\td\r\n".
        text += QLatin1String("\r\n");
    }
    return text;
}

QList<int> allRows(const LineListModel &model)
{
    // The list is sized once and filled by index, so row i holds i.
    QList<int> rows(model.count());
    for (int i = 0; i < model.count(); ++i)
        rows[i] = i;
    return rows;
}
