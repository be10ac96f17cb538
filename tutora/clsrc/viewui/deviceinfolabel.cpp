/*
 * A device-check row of three centred labels in a 1:3:1 horizontal layout, 50 pixels high.
 * setStatusText is the only setter that recolours: it stores the status first, then asks
 * isStatusGood and paints the title and status from that answer, and the info grey. Setting only
 * the title or info text leaves the colours as they were.
 */
#include "viewui/deviceinfolabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QLabel *makeLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel{font:15px;}"));
    return label;
}

void setTextColour(QLabel *label, const QColor &colour)
{
    // The colour is set for every colour group, so an inactive or disabled row keeps it; the
    // labels' style sheets set only font and background, which leaves the palette's text colour in
    // effect.
    QPalette palette = label->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

DeviceInfoLabel::DeviceInfoLabel(QWidget *parent)
    : QWidget(parent), titleLabel(makeLabel(QStringLiteral("titleLabel"), this)),
      infoLabel(makeLabel(QStringLiteral("infoLabel"), this)),
      statusLabel(makeLabel(QStringLiteral("statusLabel"), this))
{
    setObjectName(QStringLiteral("DeviceInfoLabel"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 150);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel, 1);
    layout->addWidget(infoLabel, 3);
    layout->addWidget(statusLabel, 1);
    setFixedHeight(50);
    setStyleSheet(QStringLiteral("QLabel{background-color:#f1f3fa;}"));
}

void DeviceInfoLabel::setTitleText(const QString &text)
{
    titleLabel->setText(text);
}

void DeviceInfoLabel::setInfoText(const QString &text)
{
    infoLabel->setText(text);
}

void DeviceInfoLabel::setStatusText(const QString &text)
{
    statusLabel->setText(text);
    // The colours follow the text just set, through isStatusGood: good gives a black title and a
    // green status, anything else a red title and a red-pink status; the info is grey either way.
    const bool good = isStatusGood();
    setTextColour(titleLabel, good ? QColor(Qt::black) : QColor(Qt::red));
    setTextColour(statusLabel, QColor(good ? "#55aa7f" : "#da545c"));
    setTextColour(infoLabel, QColor("#666666"));
}

QString DeviceInfoLabel::titleText() const
{
    return titleLabel->text();
}

QString DeviceInfoLabel::infoText() const
{
    return infoLabel->text();
}

QString DeviceInfoLabel::statusText() const
{
    return statusLabel->text();
}

bool DeviceInfoLabel::isStatusGood() const
{
    return statusLabel->text() == QLatin1String("正常") || statusLabel->text() == QLatin1String("通过");
}
