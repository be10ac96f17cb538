/*
 * Drives the meeting main-and-sub picture, where each picture belongs to a participant id.
 * setShowMainImage and setShowSubImage start or stop a picture by id, and showVideoChangeIn
 * combines a stop with a start. showVideoImageIn routes each frame by sender id to the label that
 * the flipped flag assigns. An empty showMainUserId means there is no main picture, and resize
 * then falls back to setDefaultImage. The sub name is looked up in the global user table when the
 * sub picture starts.
 */
#include "media/videoview3.h"

#include "container/userinfohash.h"
#include "media/videoviewresources.h"
#include "ui_videoview3.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {

const QString kNoCameraPicture = QStringLiteral(":/image/media/nocamera.png");
} // namespace

VideoView3::VideoView3(QWidget *parent) : QWidget(parent), form(new Ui::VideoView3)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    videoViewResourcesInitial();
    form->setupUi(this);
    initial();
}

VideoView3::~VideoView3()
{
    delete layers;
    delete form;
}

void VideoView3::initial()
{
    layers = new VideoPicture::Layers(form->widget);
    showMainUserId.clear();
    showSubUserId.clear();
    flipped = false;
}

void VideoView3::setDefaultImage()
{
    LOG_ENTRY(Debug) << "size:" << size();
    // The default state shows the no-camera picture rather than the media placeholder, and clears
    // both ids.
    mainPicture = VideoPicture::stretched(QImage(kNoCameraPicture), size());
    layers->mainLabel->setPixmap(QPixmap::fromImage(mainPicture));
    subPicture.fill(Qt::transparent);
    layers->subLabel->setPixmap(QPixmap::fromImage(subPicture));
    layers->subLabel->hide();
    flipped = false;
    showMainUserId.clear();
    showSubUserId.clear();
}

void VideoView3::setDefaultFlip()
{
    LOG_ENTRY(Debug);
    layers->mainLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(mainPicture, size())));
    flipped = false;
}

void VideoView3::setShowMainImage(const QString &uid, const bool isStart)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "isStart:" << isStart;
    // A start is accepted only when no main user is shown and the id is not empty, and a stop only
    // for the id now shown. Any other call, such as a second start, only logs.
    if (isStart && showMainUserId.isEmpty() && !uid.isEmpty()) {
        showMainUserId = uid;
        mainPicture = VideoPicture::stretched(QImage(kNoCameraPicture), size());
        layers->mainLabel->setPixmap(QPixmap::fromImage(mainPicture));
    } else if (!isStart && showMainUserId == uid && !uid.isEmpty()) {
        showMainUserId.clear();
        // setDefaultImage then also clears the sub picture and its id, so stopping the main user
        // ends the sub picture too.
        layers->mainLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(QImage(kNoCameraPicture), size())));
        setDefaultImage();
    } else {
        qWarning().noquote() << "VideoView3::setShowMainImage showMainUserId:" << showMainUserId << "uid:" << uid;
    }
}

void VideoView3::setShowSubImage(const QString &uid, const bool isStart)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "isStart:" << isStart;
    if (isStart && showSubUserId.isEmpty() && !uid.isEmpty()) {
        showSubUserId = uid;
        UserInfo info;
        // A user missing from the table gets an empty name, and drawName then draws nothing on its
        // frames.
        subUserName = g_userInfoHash.selectUserInfo(uid, info) ? info.getUserName() : QString();
        subPicture = VideoPicture::stretched(QImage(kNoCameraPicture), size());
        layers->subLabel->setPixmap(QPixmap::fromImage(
            VideoPicture::stretched(subPicture, VideoPicture::oneThird(size()), Qt::FastTransformation)));
        layers->subLabel->show();
    } else if (!isStart && showSubUserId == uid && !uid.isEmpty()) {
        showSubUserId.clear();
        // If a main user is still shown, its frame is put back in the main label, undoing a swap.
        if (!showMainUserId.isEmpty())
            setDefaultFlip();
        subPicture.fill(Qt::transparent);
        layers->subLabel->setPixmap(QPixmap::fromImage(subPicture));
        layers->subLabel->hide();
    } else {
        qWarning().noquote() << "showSubUserId:" << showSubUserId << "uid:" << uid;
    }
}

void VideoView3::showVideoChangeIn(const QString &fromUserId, const QString &toUserId, const bool isMain)
{
    LOG_ENTRY(Debug) << "fromUserId:" << fromUserId << "toUserId:" << toUserId << "isMain:" << isMain;
    // Stopping first: a change from one user to another takes effect in one call.
    if (!fromUserId.isEmpty())
        isMain ? setShowMainImage(fromUserId, false) : setShowSubImage(fromUserId, false);
    if (!toUserId.isEmpty())
        isMain ? setShowMainImage(toUserId, true) : setShowSubImage(toUserId, true);
}

void VideoView3::showFlipVideoImage()
{
    LOG_ENTRY(Debug);
    flipped = !flipped;
    // If either id is empty, only the flag toggles. The sub label is then cleared and the main
    // label shows the no-camera picture, even when a main user is shown.
    if (!showMainUserId.isEmpty() && !showSubUserId.isEmpty()) {
        layers->showPair(flipped ? subPicture : mainPicture, flipped ? mainPicture : subPicture, !showSubUserId.isEmpty(), size());
        return;
    }
    QPixmap clear(VideoPicture::oneThird(size()));
    clear.fill(Qt::transparent);
    layers->subLabel->setPixmap(clear);
    layers->mainLabel->setPixmap(QPixmap::fromImage(VideoPicture::stretched(QImage(kNoCameraPicture), size())));
}

bool VideoView3::containsUserId(const QString &uid) const
{
    return uid == showMainUserId || uid == showSubUserId;
}

void VideoView3::showVideoImageIn(const QString &uid, const QImage &image)
{
    if (!uid.isEmpty() && uid == showMainUserId) {
        mainPicture = image.copy();
        // While flipped with a sub user, the main user's frame goes to the sub label; in every
        // other case it goes to the main label.
        if (flipped && !showSubUserId.isEmpty())
            layers->subLabel->setPixmap(
                QPixmap::fromImage(VideoPicture::stretched(mainPicture, layers->subLabel->size())));
        else
            layers->mainLabel->setPixmap(
                QPixmap::fromImage(VideoPicture::stretched(mainPicture, layers->mainLabel->size())));
    } else if (!uid.isEmpty() && uid == showSubUserId) {
        subPicture = image.copy();
        // The name is drawn on a second copy so that subPicture stays unnamed for later flips and
        // resizes. For example, flipped at a main width of 700, the pixel size is 30 - 20 = 10.
        QImage named = image.copy();
        const int width = layers->mainLabel->width();
        VideoPicture::drawName(named, subUserName, VideoPicture::namePixelSize(flipped, width));
        QLabel *target = flipped ? layers->mainLabel : layers->subLabel;
        target->setPixmap(QPixmap::fromImage(VideoPicture::stretched(named, target->size())));
    } else if (uid != g_userId) {
        qWarning().noquote() << "showMainUserId:" << showMainUserId << "showSubUserId:" << showSubUserId
                             << "uid:" << uid;
    }
}

QImage VideoView3::mainLabelImage() const
{
    return layers->mainLabelImage();
}

QImage VideoView3::subLabelImage() const
{
    return layers->subLabelImage();
}

bool VideoView3::isSubLabelVisible() const
{
    return layers->subLabel->isVisible();
}

void VideoView3::mousePressEvent(QMouseEvent *event)
{
    // The sub picture counts as present whenever a sub id is set.
    click.press(event->buttons() & Qt::LeftButton, !showSubUserId.isEmpty(), size(), event->pos());
    event->ignore();
}

void VideoView3::mouseMoveEvent(QMouseEvent *event)
{
    click.move();
    event->ignore();
}

void VideoView3::mouseReleaseEvent(QMouseEvent *event)
{
    if (click.release(event->button() == Qt::LeftButton, !showSubUserId.isEmpty(), size(), event->pos()))
        showFlipVideoImage();
    event->ignore();
}

void VideoView3::resizeEvent(QResizeEvent *event)
{
    const QSize newSize = event->size();
    layers->subLabel->resize(VideoPicture::oneThird(newSize));
    // Without a main user, every resize resets to the default state, which also drops a shown sub
    // picture and its id.
    if (showMainUserId.isEmpty())
        setDefaultImage();
    else
        layers->showPair(flipped ? subPicture : mainPicture, flipped ? mainPicture : subPicture, !showSubUserId.isEmpty(), newSize);
    event->ignore();
}
