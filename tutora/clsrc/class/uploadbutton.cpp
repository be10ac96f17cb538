#include "class/uploadbutton.h"

#include <QPainter>

namespace {

// The average of the figures within 1..highest, and how many there are (0: no average).
int averageOf(const QHash<QString, int> &figures, int highest, int &count)
{
    qint64 sum = 0;
    count = 0;
    for (const int value : figures) {
        if (value >= 1 && value <= highest) {
            sum += value;
            ++count;
        }
    }
    return count == 0 ? 0 : int(sum / count);
}

} // namespace

UploadButton::UploadButton(QWidget *parent) : QPushButton(parent) {}

UploadButton::~UploadButton() = default;

void UploadButton::slotSetProgress(QString fileId, int perMille)
{
    progressById.insert(fileId, perMille);
    int count = 0;
    const int average = averageOf(progressById, 1000, count);
    if (count == 0)
        return;
    averagePerMille = average;
    if (perMille == 1000)
        setText(QStringLiteral("录屏上传"));
    else
        setText(QStringLiteral("%1%").arg(averagePerMille / 10.0, 0, 'g'));
    update();
}

void UploadButton::slotSetFailed(QString fileId)
{
    progressById.insert(fileId, 0);
    // The failed upload's figure leaves the fill with it: what stays green is the share of the
    // uploads still running, none when no other upload runs.
    int count = 0;
    averagePerMille = averageOf(progressById, 999, count);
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
