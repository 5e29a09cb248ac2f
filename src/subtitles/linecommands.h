// What the list commands compute: the clipboard texts and the current pair.
#pragma once

#include <QList>
#include <QString>

class LineListModel;

enum class CopyKind {
    Both, // From, a tab and To
    FromOnly, // Copy (Left Side)
    ToOnly, // Copy (Right Side)
};

// One line per row, in the order given, each followed by CR LF; the empty
// text when rows is empty. Nothing is quoted or escaped.
QString clipboardText(const LineListModel &model, const QList<int> &rows, CopyKind kind);

// Every row of the model, in order.
QList<int> allRows(const LineListModel &model);
