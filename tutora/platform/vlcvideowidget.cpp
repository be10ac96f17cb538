#include "platform/vlcvideowidget.h"

#include "platform/vlcplayer.h"

#include <QGuiApplication>
#include <QPainter>

VlcVideoWidget::VlcVideoWidget(QWidget *parent) : QWidget(parent)
{
    QPalette transparent = palette();
    transparent.setBrush(QPalette::All, QPalette::Window, Qt::transparent);
    setPalette(transparent);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

bool VlcVideoWidget::nativeOutput()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool VlcVideoWidget::attach(VlcPlayer *player)
{
    source = player;
    if (nativeOutput()) {
        // libVLC draws the picture into a window of its own inside this one, at the picture's
        // proportions. The rest of this window is Qt's to paint (the view's background shows
        // through the clear fill), which the X server keeps off libVLC's window: left unpainted
        // it showed whatever the screen held there before, a page of another course file.
        setAttribute(Qt::WA_NativeWindow, true);
        return player->setOutputWindow(quintptr(winId()));
    }
    connect(player, &VlcPlayer::signalFrameReady, this, QOverload<>::of(&QWidget::update),
            Qt::QueuedConnection);
    return player->setOutputToMemory();
}

bool VlcVideoWidget::hasPicture() const
{
    return source && !source->frame().isNull();
}

QPaintEngine *VlcVideoWidget::paintEngine() const
{
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void VlcVideoWidget::paintEvent(QPaintEvent *)
{
    if (!source || testAttribute(Qt::WA_PaintOnScreen))
        return;
    const QImage picture = source->frame();
    if (picture.isNull())
        return;
    QPainter painter(this);
    const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.drawImage(target, picture);
}
