/*
 * Builds a 640 by 400 overlay holding a picture label and a back button whose click hides the
 * overlay. paintEvent covers the whole area with one translucent dark shade.
 */
#include "login/coderui.h"

#include "utils/logentry.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

CoderUI::CoderUI(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    setObjectName(QStringLiteral("CoderUI"));
    resize(640, 400);
    setStyleSheet(QStringLiteral("QWidget#CoderUI{border-radius:4px;background-color:rgba(0,0,0,20%);}"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(200, 30, 243, 282);
    label->setStyleSheet(QStringLiteral("border-image: url(:/image/login/coder.png);"));
    backBtn = new QPushButton(this);
    backBtn->setObjectName(QStringLiteral("backBtn"));
    backBtn->setGeometry(270, 260, 100, 31);
    backBtn->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/image/login/back-1.png);}"
                                          "QPushButton:hover{border-image: url(:/image/login/back-2.png);}"
                                          "QPushButton:pressed{border-image: url(:/image/login/back-3.png);}"));
    // Raised in this order so that the back button, which lies inside the label's area, stays
    // above the picture and receives the clicks.
    label->raise();
    backBtn->raise();
    // A child of the login window, not a window of its own.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(backBtn, &QPushButton::clicked, this, &QWidget::hide);
}

CoderUI::~CoderUI()
{
    LOG_ENTRY(Debug);
}

void CoderUI::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    // All three stops share this colour, so the gradient is a flat black at alpha 100 of 255.
    const QColor shade(0, 0, 0, 100);
    gradient.setColorAt(0, shade);
    gradient.setColorAt(0.5, shade);
    gradient.setColorAt(1, shade);
    painter.fillRect(rect(), gradient);
}
