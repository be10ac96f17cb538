/*
 * Builds one tile as two layers in a stacked layout, an overlay widget holding the audio toggle
 * and a label holding the picture, and drives them from outside through slots. startShowImageIn
 * binds the tile to one user id, showVideoImageIn then paints each frame stretched to the label,
 * and stopShowImageIn or setDefaultImage return it to the no-camera picture. Clicks on the tile
 * and on the toggle are reported with the bound user id, and only while the tile is showing.
 */
#include "media/videoviewone.h"

#include "media/videopicture.h"
#include "media/videoviewresources.h"
#include "ui_videoviewone.h"
#include "utils/logentry.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>

VideoViewOne::VideoViewOne(QWidget *parent) : QWidget(parent), form(new Ui::VideoViewOne)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    videoViewResourcesInitial();
    form->setupUi(this);
    stack = new QStackedLayout(form->widget);
    // StackAll keeps both layers visible at once, so the button sits over the picture instead of
    // one layer hiding the other.
    stack->setStackingMode(QStackedLayout::StackAll);
    overlay = new QWidget(form->widget);
    overlayGrid = new QGridLayout(overlay);
    overlayGrid->setContentsMargins(0, 0, 0, 0);
    overlayGrid->setSpacing(0);
    audioButton = new QPushButton(QStringLiteral("0"), overlay);
    audioButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    audioButton->hide();
    overlayGrid->addWidget(audioButton, 1, 0);
    // Stretches of 4 to 1 give the button's cell about the bottom fifth of the height and the left
    // fifth of the width.
    overlayGrid->setRowStretch(0, 4);
    overlayGrid->setRowStretch(1, 1);
    overlayGrid->setColumnStretch(0, 1);
    overlayGrid->setColumnStretch(1, 4);
    pictureLabel = new QLabel(form->widget);
    // The Ignored policy and the 1x1 minimum let the label shrink with the tile instead of holding
    // it open at the pixmap's size.
    pictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pictureLabel->setMinimumSize(1, 1);
    stack->addWidget(overlay);
    stack->addWidget(pictureLabel);
    stack->setCurrentIndex(0);
    defaultPicture = QImage(QStringLiteral(":/image/media/nocamera.png"));
    connect(audioButton, &QPushButton::clicked, this, &VideoViewOne::playAudioClickedIn);
    setDefaultImage();
}

VideoViewOne::~VideoViewOne()
{
    // The layouts, button and label are children of the form's host widget and go with it.
    delete form;
}

void VideoViewOne::setDefaultImage()
{
    LOG_ENTRY(Debug);
    current = defaultPicture;
    // Clearing showId marks the tile idle, so a later stopShowImageIn does nothing.
    pictureLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(current, size())));
    showing = false;
    showId.clear();
}

QImage VideoViewOne::labelImage() const
{
    return pictureLabel->pixmap(Qt::ReturnByValue).toImage();
}

void VideoViewOne::startShowImageIn(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "currentShowId:" << showId;
    showing = true;
    showId = uid;
}

void VideoViewOne::stopShowImageIn()
{
    LOG_ENTRY(Debug) << "currentShowId:" << showId;
    // An empty id means the default picture is already up, so a repeated stop leaves the tile
    // alone.
    if (!showId.isEmpty())
        setDefaultImage();
}

void VideoViewOne::showVideoImageIn(const QImage &image)
{
    // Frames that come before startShowImageIn or after a stop are dropped, so a late frame cannot
    // cover the no-camera picture.
    if (!showing)
        return;
    current = image;
    pictureLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(current, pictureLabel->size())));
}

void VideoViewOne::playAudioClickedIn()
{
    LOG_ENTRY(Debug);
    if (!showing)
        return;
    playAudio = !playAudio;
    audioButton->setText(playAudio ? QStringLiteral("1") : QStringLiteral("0"));
    emit playAudioClickedOut(showId, playAudio);
}

void VideoViewOne::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        armed = true;
    // Ignoring the event passes it on to the parent widget as well, so the strip around the tile
    // still sees the press.
    event->ignore();
}

void VideoViewOne::mouseMoveEvent(QMouseEvent *event)
{
    armed = false;
    event->ignore();
}

void VideoViewOne::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag stays set: a click is a press and a release without a move in between.
    if (event->button() == Qt::LeftButton && armed && showing)
        emit mouseClickedOut(showId);
    event->ignore();
}

void VideoViewOne::resizeEvent(QResizeEvent *event)
{
    // The kept image, frame or default, is stretched again to the new size, so the picture follows
    // the tile without waiting for the next frame.
    pictureLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(current, event->size())));
    event->ignore();
}
