/*
 * Builds a fixed 330 by 430 frameless, translucent panel: a border picture under a grid that
 * centres the code picture above its caption, filled through setCodePixmap and setCodeText.
 */
#include "maintool/qrcodewidget.h"

#include <QGridLayout>
#include <QLabel>

void QRCodeWidget::Form::setupUi(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("QRCodeWidget"));
    widget->resize(330, 430);
    // The border label sits 5 pixels inside the panel, and the grid widget covering the whole
    // panel is stacked above it.
    borderImg = new QLabel(widget);
    borderImg->setObjectName(QStringLiteral("borderImg"));
    borderImg->setGeometry(5, 5, 324, 424);
    layoutWidget = new QWidget(widget);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(0, 0, 330, 430);
    gridLayout_2 = new QGridLayout(layoutWidget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    qrcodeimg = new QLabel(layoutWidget);
    qrcodeimg->setObjectName(QStringLiteral("qrcodeimg"));
    gridLayout_2->addWidget(qrcodeimg, 0, 0, Qt::AlignCenter);
    qrcodetext = new QLabel(layoutWidget);
    qrcodetext->setObjectName(QStringLiteral("qrcodetext"));
    qrcodetext->setStyleSheet(
        QStringLiteral("color: rgb(0, 0, 0);\nfont: 75 16pt \"微软雅黑\";"));
    gridLayout_2->addWidget(qrcodetext, 1, 0, Qt::AlignCenter);
    // Row 0 gets stretch 4 and the caption row the default 0, so extra height goes to the picture
    // row.
    gridLayout_2->setRowStretch(0, 4);
}

QRCodeWidget::QRCodeWidget(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // With no frame and a translucent background, only the labels' own contents are drawn.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(330, 430);
}

QRCodeWidget::~QRCodeWidget() = default;

void QRCodeWidget::setCodePixmap(const QPixmap &pixmap)
{
    ui.qrcodeimg->setPixmap(pixmap);
}

void QRCodeWidget::setCodeText(const QString &text)
{
    ui.qrcodetext->setText(text);
}
