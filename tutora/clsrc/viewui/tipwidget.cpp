#include "viewui/tipwidget.h"
#include "viewui/kitresources.h"
#include "ui_tipwidget.h"

#include <QDebug>
#include <QPalette>

#include <limits>

TipWidget::TipWidget(QWidget *parent) : QWidget(parent), ui(new Ui::TipWidget)
{
    kitResourcesInitial();
    ui->setupUi(this);
    ui->closeButton->setFixedSize(15, 15);
    setFixedSize(550, 45);

    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(255, 130, 20, 230));
    setPalette(pal);
    setAutoFillBackground(true);

    ui->textLabel->setWordWrap(true);
    // Tips may carry a server's text: shown as it is, never as markup.
    ui->textLabel->setTextFormat(Qt::PlainText);
    connect(&timer, &QTimer::timeout, this, &TipWidget::hideTip);
    connect(ui->closeButton, &QPushButton::clicked, this, &TipWidget::hideTip);
    hide();
}

TipWidget::~TipWidget()
{
    delete ui;
}

void TipWidget::showTip(const QString &text, const unsigned int seconds)
{
    qDebug() << "t:" << text;
    ui->textLabel->setText(text);
    // QTimer takes an int; clamp so a huge count never wraps into a negative interval.
    const qint64 ms = qint64(seconds) * 1000;
    timer.start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
    show();
}

void TipWidget::showTip(QString text)
{
    showTip(text, 5);
}

void TipWidget::hideTip()
{
    hide();
    ui->textLabel->clear();
    timer.stop();
}

void TipWidget::slotCloseButtonClicked()
{
    hideTip();
}

void TipWidget::hideCloseButton()
{
    ui->closeButton->hide();
}
