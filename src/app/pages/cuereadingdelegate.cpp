// The To column of a line list, with each cue's reading speed.
#include "app/pages/cuereadingdelegate.h"

#include "subtitles/linelistmodel.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

// The base class draws the cell first; the reading is then painted over the cell's right end, in a
// box as wide as the shown text plus 4 pixels on each side.
void CueReadingDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString reading = index.data(LineListModel::CueReadingRole).toString();
    // An empty reading leaves the cell exactly as the base class drew it.
    if (reading.isEmpty())
        return;
    const bool tooFast = index.data(LineListModel::CueTooFastRole).toBool();
    const QString shown = tooFast ? QStringLiteral("\u26A0 ") + reading : reading;
    QFont font = option.font;
    // A font sized in pixels reports a point size of -1 and keeps its size; a 10-point font
    // becomes 8.5 points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    const int margin = 4;
    const int width = QFontMetrics(font).horizontalAdvance(shown) + 2 * margin;
    // Right-aligned to the cell: with the cell's right edge at 299 and a width of 60, the box
    // spans 240 to 299.
    const QRect area(option.rect.right() - width + 1, option.rect.top(), width, option.rect.height());
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The box is filled with the row's own background (highlight, alternate or base), so it hides
    // the text beneath it without breaking the row's colour.
    painter->save();
    // Over the end of a long translation: the whole text is in the tooltip.
    painter->fillRect(area,
        selected ? option.palette.highlight()
        : option.features.testFlag(QStyleOptionViewItem::Alternate) ? option.palette.alternateBase()
                                                                     : option.palette.base());
    painter->setFont(font);
    const QColor warning(0xB0, 0x2A, 0x1E);
    // On a selected row the highlighted-text colour wins over the warning colour.
    painter->setPen(selected ? option.palette.highlightedText().color()
            : tooFast        ? warning
                             : option.palette.placeholderText().color());
    painter->drawText(area.adjusted(margin, 0, -margin, 0), Qt::AlignRight | Qt::AlignVCenter, shown);
    painter->restore();
}
