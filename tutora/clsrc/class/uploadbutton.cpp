#include "class/uploadbutton.h"

#include <QPainter>

UploadButton::UploadButton(QWidget *parent) : QPushButton(parent) {}

UploadButton::~UploadButton() = default;

void UploadButton::slotSetProgress(QString fileId, int perMille)
{
    progressById.insert(fileId, perMille);
    qint64 sum = 0;
    int count = 0;
    for (const int value : qAsConst(progressById)) {
        if (value >= 1 && value <= 1000) {
            sum += value;
            ++count;
        }
    }
    if (count == 0)
        return;
    averagePerMille = int(sum / count);
    if (perMille == 1000)
        setText(QStringLiteral("录屏上传"));
    else
        setText(QStringLiteral("%1%").arg(averagePerMille / 10.0, 0, 'g'));
    update();
}

void UploadButton::slotSetFailed(QString fileId)
{
    progressById.insert(fileId, 0);
    setText(QStringLiteral("上传失败"));
    update();
}

void UploadButton::paintEvent(QPaintEvent *event)
{
    const QRect r = rect();
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255), 0));
        painter.setBrush(QColor(160, 203, 253));
        painter.drawRoundedRect(r, 3, 3);
        painter.setBrush(QColor(101, 173, 87));
        painter.drawRoundedRect(QRect(r.left(), r.top(), int(r.right() * averagePerMille / 1000.0), r.bottom()), 3, 3);
        painter.drawText(r, Qt::AlignCenter, text());
    }
    // The base widget handler: no push-button bevel is drawn.
    QWidget::paintEvent(event);
}
