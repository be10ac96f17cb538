/*
 * Lays out a strip of three VideoViewOne tiles, each slot with its own horizontal layout and a
 * DefaultView placeholder, and maps user ids to slots 0 to 2 in tileMap. setDefaultStart swaps the
 * tiles into the layouts and empties the map, and setDefaultImage swaps the placeholders back.
 * showVideoChangeIn assigns, replaces or frees a slot by user id, and showVideoImageIn forwards
 * frames to the mapped tile. The tiles' audio clicks are re-emitted as start or stop signals.
 */
#include "media/videoview4.h"

#include "media/defaultview.h"
#include "media/videoviewone.h"
#include "ui_videoview4.h"
#include "utils/logentry.h"

#include <QPainter>
#include <QPainterPath>

VideoView4::VideoView4(QWidget *parent) : QWidget(parent), form(new Ui::VideoView4)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    form->setupUi(this);
    initial();
}

VideoView4::~VideoView4()
{
    // Tiles and placeholders not in a layout have no parent: free them with the strip.
    for (int slot = 0; slot < 3; ++slot) {
        if (!tiles[size_t(slot)]->parent())
            delete tiles[size_t(slot)];
        if (!placeholders[size_t(slot)]->parent())
            delete placeholders[size_t(slot)];
    }
    delete form;
}

QHBoxLayout *VideoView4::slotLayout(int slot) const
{
    // Any slot other than 0 or 1 maps to the third layout.
    switch (slot) {
    case 0:
        return form->firstLayout;
    case 1:
        return form->secondLayout;
    default:
        return form->thirdLayout;
    }
}

void VideoView4::initial()
{
    LOG_ENTRY(Debug);
    for (int slot = 0; slot < 3; ++slot) {
        // Tiles start hidden and outside every layout; only the placeholders are added here.
        auto *one = new VideoViewOne;
        one->hide();
        connect(one, &VideoViewOne::mouseClickedOut, this, &VideoView4::mouseClickedIn);
        connect(one, &VideoViewOne::playAudioClickedOut, this, &VideoView4::playAudioClickedIn);
        tiles[size_t(slot)] = one;
        auto *holder = new DefaultView(QStringLiteral(":/clsrc/image/mediaview2/defaultmedia.png"));
        placeholders[size_t(slot)] = holder;
        slotLayout(slot)->addWidget(holder);
    }
    tileMap.clear();
}

void VideoView4::setDefaultStart()
{
    LOG_ENTRY(Debug);
    // The map is emptied, so every id must be assigned a slot again after this.
    clearUserIdHash();
    for (int slot = 0; slot < 3; ++slot) {
        tiles[size_t(slot)]->stopShowImageIn();
        slotLayout(slot)->removeWidget(placeholders[size_t(slot)]);
        slotLayout(slot)->addWidget(tiles[size_t(slot)]);
        placeholders[size_t(slot)]->hide();
        tiles[size_t(slot)]->show();
    }
}

void VideoView4::setDefaultImage()
{
    LOG_ENTRY(Debug);
    for (int slot = 0; slot < 3; ++slot) {
        tiles[size_t(slot)]->stopShowImageIn();
        slotLayout(slot)->removeWidget(tiles[size_t(slot)]);
        slotLayout(slot)->addWidget(placeholders[size_t(slot)]);
        tiles[size_t(slot)]->hide();
        placeholders[size_t(slot)]->show();
    }
}

unsigned int VideoView4::calcuImageIndexByUserId() const
{
    LOG_ENTRY(Debug);
    // Returns the lowest slot that no id holds, scanning the map once per slot. With ids on 0 and
    // 2 it returns 1; with all three held it logs and returns noSlot.
    for (unsigned int index = 0; index < 3; ++index) {
        qDebug().noquote() << "value:" << index;
        bool held = false;
        for (auto it = tileMap.cbegin(); it != tileMap.cend() && !held; ++it)
            held = it.value() == index;
        if (!held)
            return index;
    }
    qWarning();
    return noSlot;
}

bool VideoView4::selectUserIdHash(const QString &uid, VideoViewOne **tile, bool warn) const
{
    const auto it = tileMap.constFind(uid);
    if (it == tileMap.cend()) {
        if (warn)
            qWarning().noquote() << "uid:" << uid;
        return false;
    }
    // A stored slot above 2 is rejected, so tiles is not indexed past its three entries.
    if (it.value() > 2) {
        qWarning().noquote() << "value:" << it.value() << "uid:" << uid;
        return false;
    }
    *tile = tiles[it.value()];
    return true;
}

void VideoView4::insertUserIdHash(const QString &uid, const unsigned int value)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "value:" << value;
    // QHash insert replaces the slot of an id that is already present.
    tileMap.insert(uid, value);
}

bool VideoView4::deleteUserIdHash(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    return tileMap.remove(uid) > 0;
}

void VideoView4::clearUserIdHash()
{
    LOG_ENTRY(Debug);
    tileMap.clear();
}

bool VideoView4::containsUserId(const QString &uid) const
{
    return tileMap.contains(uid);
}

unsigned int VideoView4::slotOf(const QString &uid) const
{
    return tileMap.value(uid, noSlot);
}

void VideoView4::showVideoChangeIn(const QString &fromUserId, const QString &toUserId)
{
    LOG_ENTRY(Debug) << "fromUserId:" << fromUserId << "toUserId:" << toUserId;
    if (fromUserId.isEmpty() && toUserId.isEmpty()) {
        qWarning().noquote() << "fromUserId:" << fromUserId << "toUserId:" << toUserId;
        return;
    }
    VideoViewOne *one = nullptr;
    // An empty from id adds toUserId in the lowest free slot. An id that is already mapped, or a
    // full strip, only logs.
    if (fromUserId.isEmpty()) {
        if (tileMap.contains(toUserId)) {
            qWarning().noquote() << "toUserId:" << toUserId;
            return;
        }
        const unsigned int index = calcuImageIndexByUserId();
        if (index > 2) {
            qWarning().noquote() << "index:" << index;
            return;
        }
        insertUserIdHash(toUserId, index);
        if (selectUserIdHash(toUserId, &one, true))
            one->startShowImageIn(toUserId);
        return;
    }
    // A from id that holds no slot ends the change, even when toUserId is set.
    if (!selectUserIdHash(fromUserId, &one, true))
        return;
    // An empty to id frees the slot and stops the tile.
    if (toUserId.isEmpty()) {
        deleteUserIdHash(fromUserId);
        one->stopShowImageIn();
        return;
    }
    // A replacement keeps the slot; the tile shows its last frame until the new one's first.
    const unsigned int index = tileMap.value(fromUserId);
    deleteUserIdHash(fromUserId);
    insertUserIdHash(toUserId, index);
    one->startShowImageIn(toUserId);
}

void VideoView4::showVideoImageIn(const QString &uid, const QImage &image)
{
    VideoViewOne *one = nullptr;
    // Frames for an unmapped id are dropped with a warning.
    if (selectUserIdHash(uid, &one, true))
        one->showVideoImageIn(image);
}

void VideoView4::mouseClickedIn(const QString &uid)
{
    // Tile clicks are only logged.
    LOG_ENTRY(Debug) << "uid:" << uid;
}

void VideoView4::playAudioClickedIn(const QString &uid, const bool flag)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "flag:" << flag;
    if (flag)
        emit startPlayAudioOut(uid);
    else
        emit stopPlayAudioOut(uid);
}

void VideoView4::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Fills the whole widget with a grey rectangle rounded by 3 pixels, behind the tiles.
    path.addRoundedRect(QRectF(0, 0, width(), height()), 3.0, 3.0, Qt::AbsoluteSize);
    painter.fillPath(path, QBrush(QColor(88, 88, 88, 255)));
}
