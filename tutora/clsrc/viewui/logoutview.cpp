/*
 * Builds the leave-class question panel from the generated form, after registering the kit's
 * pictures, and turns its two buttons into signalClose and signalLogout.
 */
#include "viewui/logoutview.h"
#include "viewui/kitresources.h"
#include "ui_logoutview.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"

LogoutView::LogoutView(const unsigned int type, QWidget *parent)
    : QWidget(parent), ui(nullptr), type(type)
{
    LOG_ENTRY(Info) << "parent:" << parent;
    kitResourcesInitial();
    ui = new Ui::LogoutView;
    ui->setupUi(this);
    // Above a scale factor of 1.3 both buttons shrink by that factor; 1.5, for example, gives
    // 93×30 pixels.
    if (g_scaleFactor > 1.3) {
        const QSize buttonSize(int(140 / g_scaleFactor), int(45 / g_scaleFactor));
        ui->exitButton->setFixedSize(buttonSize);
        ui->closeButton->setFixedSize(buttonSize);
    }
    ui->imageLabel->setFixedSize(40, 40);
    connect(ui->closeButton, &QPushButton::clicked, this, &LogoutView::signalClose);
    connect(ui->exitButton, &QPushButton::clicked, this, &LogoutView::signalLogout);
    // Type 0 shows both buttons, and type 3 hides both.
    ui->closeButton->setVisible(!(type & 0x1));
    ui->exitButton->setVisible(!(type & 0x2));
}

LogoutView::~LogoutView()
{
    LOG_ENTRY(Info);
    delete ui;
}

void LogoutView::setText(const QString &text)
{
    ui->textLabel->setText(text);
}
