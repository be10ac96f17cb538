/*
 * Fills in the end-of-lesson points window when the socket manager reports a result, then emits
 * signalShowOut so the window can be shown. The generated form lays out the labels, and the
 * accessors hand them out.
 */
#include "viewui/integralview.h"
#include "ui_integralview.h"

#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

IntegralView::IntegralView(QWidget *parent)
    : QWidget(parent), ui(new Ui::IntegralView)
{
    ui->setupUi(this);
    setFixedSize(400, 300);
    ui->info1Label->setText(QStringLiteral("本次课程已结束!"));
    ui->integralLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->info2Label->setAlignment(Qt::AlignCenter);
    // The points are the server's text, shown as it came: never read as rich text.
    ui->integralLabel->setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("QLabel{font-family:微软雅黑;}"));
    ui->integralLabel->setStyleSheet(QStringLiteral("QLabel{font:30px;color:#ff8214;}"));
    ui->info1Label->setStyleSheet(QStringLiteral("QLabel{font:26px;}"));
    ui->info2Label->setStyleSheet(QStringLiteral("QLabel{font:20px;color:#999999;}"));
    // If the socket manager does not exist at construction, the view never receives a result.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalIntegralResult, this,
                &IntegralView::slotIntegralResult);
}

IntegralView::~IntegralView()
{
    delete ui;
}

QLabel *IntegralView::info1Label() const
{
    return ui->info1Label;
}

QLabel *IntegralView::integralLabel() const
{
    return ui->integralLabel;
}

QLabel *IntegralView::info2Label() const
{
    return ui->info2Label;
}

void IntegralView::slotIntegralResult(QString points)
{
    LOG_ENTRY(Debug) << "points:" << points;
    // The points are judged as a number but shown as the server's text after a plus: "5" shows
    // "+5" with "积分", "05" shows "+05", and "0", empty or non-numeric text hides the number and
    // shows the thank-you line.
    if (points.toInt(nullptr, 10) != 0) {
        ui->integralLabel->setText(QStringLiteral("+%1").arg(points));
        ui->integralLabel->show();
        ui->info2Label->setText(QStringLiteral("积分"));
    } else {
        ui->integralLabel->hide();
        ui->info2Label->setText(QStringLiteral("感谢您的付出!"));
    }
    emit signalShowOut();
}
