/*
 * Lays out one device-check row as three centred labels sharing one line. Their text colours are
 * changed through each label's palette whenever a verdict is set, and the status text alone
 * decides those colours.
 */
#include "class/deviceinfolabel.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace {

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour); // every colour group
    label->setPalette(palette);
}

} // namespace

DeviceInfoLabel::DeviceInfoLabel(QWidget *parent)
    : QWidget(parent),
      layout(new QHBoxLayout(this)),
      title(new QLabel(this)),
      info(new QLabel(this)),
      status(new QLabel(this))
{
    setObjectName(QStringLiteral("DeviceInfoLabel"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 150);
    setFixedHeight(50);
    setStyleSheet(QStringLiteral("QLabel{background-color:#f1f3fa;}"));
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    title->setObjectName(QStringLiteral("titleLabel"));
    info->setObjectName(QStringLiteral("infoLabel"));
    status->setObjectName(QStringLiteral("statusLabel"));
    // Title, info and status share the width 1:3:1. On a 500 pixel row that is about 100, 300 and
    // 100 pixels.
    const int stretch[] = {1, 3, 1};
    int i = 0;
    for (QLabel *label : {title, info, status}) {
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("QLabel{font:15px;}"));
        layout->addWidget(label, stretch[i++]);
    }
}

DeviceInfoLabel::~DeviceInfoLabel() = default;

void DeviceInfoLabel::setTitleText(const QString &text)
{
    title->setText(text);
}

void DeviceInfoLabel::setInfoText(const QString &text)
{
    info->setText(text);
}

// All three colours are set again on every call, so a row that goes from failed to passed turns
// back to black and green. The info text is always grey, whatever the verdict.
void DeviceInfoLabel::setStatusText(const QString &text)
{
    status->setText(text);
    const bool passed = text == QStringLiteral("正常") || text == QStringLiteral("通过");
    setTextColour(title, passed ? QColor(Qt::black) : QColor(Qt::red));
    setTextColour(status, passed ? QColor(QStringLiteral("#55aa7f")) : QColor(QStringLiteral("#da545c")));
    setTextColour(info, QColor(QStringLiteral("#666666")));
}
