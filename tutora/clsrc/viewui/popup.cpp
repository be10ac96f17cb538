/*
 * A bottom-right toast driven by three timers that hand over to each other. showTimer raises the
 * window two pixels per tick until it reaches shownPos, then starts stayTimer. When the stay times
 * out or the close button is pressed, closeTimer lowers the window back to startPos and hides it.
 * Size and positions are fixed once, from the primary screen's available area.
 */
#include "viewui/popup.h"
#include "viewui/kitresources.h"
#include "ui_popup.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

PopUp::PopUp(QWidget *parent) : QDialog(parent, Qt::WindowFlags()), ui(new Ui::PopUp)
{
    kitResourcesInitial();
    ui->setupUi(this);

    showTimer = new QTimer(this);
    showTimer->setInterval(5);
    stayTimer = new QTimer(this);
    stayTimer->setInterval(5000);
    closeTimer = new QTimer(this);
    closeTimer->setInterval(5);

    setAttribute(Qt::WA_MouseTracking);
    setWindowFlags(Qt::ToolTip | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);

    ui->closeButton->setFixedSize(16, 16);
    ui->textLabel->setWordWrap(true);
    ui->textLabel->setAlignment(Qt::AlignCenter);

    connect(showTimer, SIGNAL(timeout()), this, SLOT(onShow()));
    connect(stayTimer, SIGNAL(timeout()), this, SLOT(onStay()));
    connect(closeTimer, SIGNAL(timeout()), this, SLOT(onClose()));
    connect(ui->closeButton, SIGNAL(clicked()), this, SLOT(onStay()));

    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the area is empty, which gives a 0×0 toast.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The toast is one eighth of the available width at a 4:3 ratio: a 1920-wide area gives
    // 240×180.
    const int w = area.width() / 8;
    const int h = (w / 4) * 3;
    setFixedSize(w, h);

    // The top edge starts on the area's bottom row, and shownPos is h pixels higher, so a 180-high
    // toast rises for 90 ticks.
    const int x = area.right() - w;
    startPos = QPoint(x, area.bottom());
    shownPos = QPoint(x, area.bottom() - h);
    currentPos = startPos;
}

PopUp::~PopUp()
{
    delete showTimer;
    delete stayTimer;
    delete closeTimer;
    delete ui;
}

void PopUp::showDialog(QString text)
{
    ui->textLabel->setText(text);
    // A toast asked for while the previous one still falls starts over; otherwise the falling
    // one would hide the window under the new rise.
    stayTimer->stop();
    closeTimer->stop();
    currentPos = startPos;
    move(currentPos);
    showTimer->start();
    show();
}

void PopUp::showDialogWithImg(QString text, QString imagePath)
{
    ui->textLabel->setText(text);
    const QPixmap picture(imagePath);
    // The picture is scaled to fit two fifths of the toast's size, keeping its ratio; a path that
    // fails to load gives an empty picture.
    ui->imgLabel->setPixmap(picture.scaled(width() * 2 / 5, height() * 2 / 5, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
    showDialog(text);
}

void PopUp::closeDialog()
{
    close();
}

void PopUp::onShow()
{
    stayTimer->stop();
    closeTimer->stop();
    currentPos.ry() -= 2;
    if (currentPos.y() <= shownPos.y()) {
        showTimer->stop();
        stayTimer->start();
        // An odd height would otherwise leave the toast one pixel above its place.
        currentPos = shownPos;
    }
    move(currentPos);
}

// Serves both as the stay timeout and as the close button's slot, so a click during the rise
// starts the fall at once from wherever the window is.
void PopUp::onStay()
{
    showTimer->stop();
    stayTimer->stop();
    closeTimer->start();
}

void PopUp::onClose()
{
    stayTimer->stop();
    showTimer->stop();
    currentPos.ry() += 2;
    if (currentPos.y() >= startPos.y()) {
        closeTimer->stop();
        currentPos = startPos;
        move(currentPos);
        hide();
        return;
    }
    move(currentPos);
}

void PopUp::mouseMoveEvent(QMouseEvent *event)
{
    stayTimer->stop();
    stayTimer->start();
    QDialog::mouseMoveEvent(event);
}
