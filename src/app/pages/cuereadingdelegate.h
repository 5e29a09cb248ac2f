// The To column of a line list: beside a cue's first line, how fast its
// translation reads ("24 cps"), with a warning sign where it reads faster
// than the target's profile allows, so colour is not the only sign.
#pragma once

#include <QStyledItemDelegate>

class CueReadingDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
