// A status bar text that shortens itself with "..." instead of running under
// the widgets beside it; the whole text is its tooltip.
#pragma once

#include <QLabel>

class ElidingLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidingLabel)

public:
    using QLabel::QLabel;
    ~ElidingLabel() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize minimumSizeHint() const override;
};
