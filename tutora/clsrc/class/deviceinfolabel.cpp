#include "class/deviceinfolabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
const QString kFont = QStringLiteral("QLabel{font:15px;}");
const QString kColoured = QStringLiteral("QLabel{font:15px;color:%1;}");
} // namespace

DeviceInfoLabel::DeviceInfoLabel(QWidget *parent)
    : QWidget(parent),
      layout(new QHBoxLayout(this)),
      title(new QLabel(this)),
      info(new QLabel(this)),
      status(new QLabel(this))
{
    setStyleSheet(QStringLiteral("QLabel{background-color:#f1f3fa;}"));
    title->setObjectName(QStringLiteral("titleLabel"));
    info->setObjectName(QStringLiteral("infoLabel"));
    status->setObjectName(QStringLiteral("statusLabel"));
    for (QLabel *label : {title, info, status}) {
        label->setStyleSheet(kFont);
        layout->addWidget(label);
    }
    resize(400, 150);
}

DeviceInfoLabel::~DeviceInfoLabel() = default;

void DeviceInfoLabel::setTitle(const QString &text)
{
    title->setText(text);
}

void DeviceInfoLabel::setInfo(const QString &text)
{
    info->setText(text);
}

void DeviceInfoLabel::setStatus(const QString &text)
{
    status->setText(text);
    const bool passed = text == QStringLiteral("正常") || text == QStringLiteral("通过");
    title->setStyleSheet(kColoured.arg(passed ? QStringLiteral("black") : QStringLiteral("red")));
    status->setStyleSheet(kColoured.arg(passed ? QStringLiteral("#55aa7f") : QStringLiteral("#da545c")));
    info->setStyleSheet(kColoured.arg(QStringLiteral("#666666")));
}
