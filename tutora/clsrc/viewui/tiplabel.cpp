#include "viewui/tiplabel.h"

#include <QPaintEvent>
#include <QPainter>

TipLabel::TipLabel(QWidget *parent) : QLabel(parent, Qt::WindowFlags()), tipVisible(false)
{
    setFixedSize(8, 8);
}

void TipLabel::setTipVisible(bool on)
{
    tipVisible = on;
    update();
}

void TipLabel::paintEvent(QPaintEvent *e)
{
    // With the dot off nothing is painted, not even the label's own text.
    if (!tipVisible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color(QStringLiteral("#fe6464"));
    painter.setBrush(color);
    painter.setPen(QPen(color, 0));
    painter.drawEllipse(e->rect());
}
