/*
 * Builds the tip box in code and switches it between three modes: text with a close button, text
 * that hides itself, and download progress. One timer does the hiding. Each timed mode starts it,
 * and hideTip stops it and emits signalHide. The close button only relays
 * signalCloseButtonClicked, so the owner decides what closing means.
 */
#include "class/classtipmessage.h"

#include "homework/homeworkresources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

ClassTipMessage::ClassTipMessage(QWidget *parent)
    : QWidget(parent),
      label(new QLabel(this)),
      bar(new QProgressBar(this)),
      button(new QPushButton(this)),
      timer(new QTimer(this))
{
    // Called before the style sheet below names a resource image.
    homeworkResourcesInitial();
    setObjectName(QStringLiteral("ClassTipMessage"));
    setWindowTitle(QStringLiteral("Form"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->addItem(new QSpacerItem(20, 50, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto *middle = new QVBoxLayout;
    middle->setObjectName(QStringLiteral("verticalLayout_2"));
    label->setObjectName(QStringLiteral("tipLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color:#222222;font:12px"));
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setFixedSize(180, 15);
    bar->setAlignment(Qt::AlignCenter);
    bar->setValue(24);
    middle->addWidget(label);
    middle->addWidget(bar, 0, Qt::AlignHCenter);
    outer->addLayout(middle);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout"));
    bottom->setContentsMargins(0, 0, 0, 30);
    button->setObjectName(QStringLiteral("surePushButton"));
    button->setFixedSize(65, 28);
    button->setStyleSheet(QStringLiteral("border-image: url(:/clsrc/image/centerview/close.png);"));
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottom->addWidget(button);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(bottom);

    setFixedSize(300, 200);
    connect(button, &QPushButton::clicked, this, &ClassTipMessage::signalCloseButtonClicked);
    connect(timer, &QTimer::timeout, this, &ClassTipMessage::hideTip);
}

// Stopping the timer here keeps a pending timeout from reaching hideTip while the box is being
// torn down.
ClassTipMessage::~ClassTipMessage()
{
    timer->stop();
}

bool ClassTipMessage::isTimerRunning() const
{
    return timer->isActive();
}

void ClassTipMessage::slotShow(QString &text)
{
    // A timer left by an earlier timed text would hide this text before its owner does.
    timer->stop();
    label->setText(text);
    bar->hide();
    button->show();
    emit signalShows();
}

// The delay is worked out in uint before the cast, so the default 5 seconds becomes 5000 ms. With
// no button shown, only the timer or the owner can hide this text.
void ClassTipMessage::slotShow(const QString &text, uint seconds)
{
    label->setText(text);
    bar->hide();
    button->hide();
    timer->start(static_cast<int>(seconds * 1000));
    emit signalShows();
}

// Below 100 the text reads as downloading, and a running timer is left alone. At exactly 100 the
// text reads as done and the hide timer starts, restarting on each repeated 100. Above 100,
// setValue leaves the bar as it is, because the value is out of the default 0 to 100 range.
void ClassTipMessage::slotShow(const int &percent, uint seconds)
{
    button->hide();
    if (percent < 100) {
        label->setText(QStringLiteral("下载中"));
    } else if (percent == 100) {
        label->setText(QStringLiteral("下载完成"));
        timer->start(static_cast<int>(seconds * 1000));
    }
    bar->setValue(percent);
}

// The box is hidden before the repeating timer is stopped, so it never fires a second time. The
// owner learns of the hide through signalHide.
void ClassTipMessage::hideTip()
{
    hide();
    timer->stop();
    emit signalHide();
}
