// A status bar text that shortens itself with "...".
#include "app/elidinglabel.h"

#include <QPainter>

// Default destructor, defined here beside the other overrides.
ElidingLabel::~ElidingLabel() = default;

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // The text is cut at the right edge to the current contents width and recomputed on every
    // paint, so resizing the status bar re-elides it.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // The tooltip is set only when elision shortened the text; a text that fits clears it.
    setToolTip(shown == text() ? QString() : text());
}

QSize ElidingLabel::minimumSizeHint() const
{
    // A 50-pixel minimum width lets layouts shrink the label far below its text width, and elision
    // covers the rest.
    return { 50, QLabel::minimumSizeHint().height() };
}
