/*
 * Drives the school-class main-and-sub picture. setMainImageStart and setSubImageStart show the
 * no-camera picture and set mainStarted and subShown. showVideoImage stores each decoded frame and
 * draws it into the label that the flipped flag assigns, and a swap click runs showFlipVideoImage.
 * mainPicture and subPicture keep the latest unscaled frames so that resize and flip can redraw
 * them. Frames that arrive before setMainImageStart are dropped.
 */
#include "media/videoview.h"

#include "media/videoviewresources.h"
#include "ui_videoview.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {

const QString kDefaultPicture = QStringLiteral(":/image/media/defaultmedia.png");
const QString kNoCameraPicture = QStringLiteral(":/image/media/nocamera.png");
} // namespace

VideoView::VideoView(QWidget *parent) : QWidget(parent), form(new Ui::VideoView)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    videoViewResourcesInitial();
    form->setupUi(this);
    initial();
}

VideoView::~VideoView()
{
    // The labels and layouts are children of the form's host widget and go with it.
    delete layers;
    delete form;
}

void VideoView::initial()
{
    layers = new VideoPicture::Layers(form->widget);
    mainStarted = false;
    subShown = false;
    flipped = false;
    subUserName.clear();
}

void VideoView::setDefaultImage()
{
    LOG_ENTRY(Debug) << "size:" << size();
    // The placeholder fills the main label, the sub label is hidden and all three flags reset, so
    // frames are dropped until setMainImageStart.
    layers->mainLabel->setPixmap(QPixmap(kDefaultPicture).scaled(size(), Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation));
    layers->subLabel->hide();
    subShown = false;
    flipped = false;
    mainStarted = false;
}

void VideoView::setMainImageStart()
{
    LOG_ENTRY(Debug);
    mainPicture = VideoPicture::stretched(QImage(kNoCameraPicture), size());
    layers->mainLabel->setPixmap(QPixmap::fromImage(mainPicture));
    mainStarted = true;
}

void VideoView::setSubImageStart(const QString &name)
{
    LOG_ENTRY(Debug) << "sn:" << name;
    subShown = true;
    subUserName = name;
    subPicture = VideoPicture::stretched(QImage(kNoCameraPicture), size());
    layers->subLabel->setPixmap(QPixmap::fromImage(
        VideoPicture::stretched(subPicture, VideoPicture::oneThird(size()), Qt::FastTransformation)));
    layers->subLabel->show();
}

void VideoView::setSubImageEnd()
{
    LOG_ENTRY(Debug);
    // A running main picture is redrawn unswapped, so ending a sub picture while swapped puts the
    // main frame back in the main label.
    if (mainStarted)
        setDefaultFlip();
    subShown = false;
    subPicture.fill(Qt::transparent);
    layers->subLabel->setPixmap(QPixmap::fromImage(subPicture));
    layers->subLabel->hide();
}

void VideoView::setDefaultFlip()
{
    LOG_ENTRY(Debug);
    layers->mainLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(mainPicture, size())));
    flipped = false;
}

void VideoView::showFlipVideoImage()
{
    LOG_ENTRY(Debug);
    // The flag toggles even when there is nothing to swap. In that case the sub label gets a
    // transparent third and the main label the placeholder.
    flipped = !flipped;
    if (mainStarted && subShown) {
        layers->showPair(flipped ? subPicture : mainPicture, flipped ? mainPicture : subPicture, subShown, size());
        return;
    }
    QPixmap clear(VideoPicture::oneThird(size()));
    clear.fill(Qt::transparent);
    layers->subLabel->setPixmap(clear);
    layers->mainLabel->setPixmap(QPixmap(kDefaultPicture).scaled(size(), Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation));
}

void VideoView::showVideoImage(bool isMain, const QImage &image)
{
    if (!mainStarted)
        return;
    QImage copy = image.copy();
    if (isMain) {
        mainPicture = copy;
        // Unflipped, the main frame goes to the main label. Flipped, it goes to the sub label, but
        // only while a sub picture is shown.
        if (!flipped)
            layers->mainLabel->setPixmap(
                QPixmap::fromImage(VideoPicture::stretched(copy, layers->mainLabel->size())));
        else if (subShown)
            layers->subLabel->setPixmap(
                QPixmap::fromImage(VideoPicture::stretched(copy, layers->subLabel->size())));
        return;
    }
    subPicture = copy.copy(); // the stored sub picture never carries the name
    const int width = layers->mainLabel->width();
    // Flipped, the named sub frame fills the main label at the smaller flipped pixel size.
    // Otherwise it fills the sub label only while shown; a hidden sub frame is stored but not
    // drawn.
    if (flipped) {
        VideoPicture::drawName(copy, subUserName, VideoPicture::namePixelSize(true, width));
        layers->mainLabel->setPixmap(
            QPixmap::fromImage(VideoPicture::stretched(copy, layers->mainLabel->size())));
    } else if (subShown) {
        VideoPicture::drawName(copy, subUserName, VideoPicture::namePixelSize(false, width));
        layers->subLabel->setPixmap(
            QPixmap::fromImage(VideoPicture::stretched(copy, layers->subLabel->size())));
    }
}

QImage VideoView::mainLabelImage() const
{
    return layers->mainLabelImage();
}

QImage VideoView::subLabelImage() const
{
    return layers->subLabelImage();
}

bool VideoView::isSubLabelVisible() const
{
    return layers->subLabel->isVisible();
}

void VideoView::mousePressEvent(QMouseEvent *event)
{
    click.press(event->buttons() & Qt::LeftButton, subShown, size(), event->pos());
    // Ignoring the event after handling it lets the parent widget receive it as well.
    event->ignore();
}

void VideoView::mouseMoveEvent(QMouseEvent *event)
{
    click.move();
    event->ignore();
}

void VideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (click.release(event->button() == Qt::LeftButton, subShown, size(), event->pos()))
        showFlipVideoImage();
    event->ignore();
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    const QSize newSize = event->size();
    // Before the main picture starts, the placeholder is redrawn only when no sub picture is
    // shown. Otherwise both stored pictures are redrawn at the new size in their flipped roles.
    layers->subLabel->resize(VideoPicture::oneThird(newSize));
    if (!mainStarted) {
        if (!subShown)
            setDefaultImage();
    } else {
        layers->showPair(flipped ? subPicture : mainPicture, flipped ? mainPicture : subPicture, subShown, newSize);
    }
    event->ignore();
}
