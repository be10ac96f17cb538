/*
 * Keeps a page's strokes in sets, keyed by 64-bit id so that key order is drawing order, with
 * pointHash mapping each point id to the same PointSet. Both containers change together under
 * mutex, and strokes removed from them are deleted here. A process-wide registry maps set ids to
 * live sets, so a holder can check a pointer before using it. Strokes are erased by point id,
 * along an eraser sweep or all at once, and applyActions replays stored undo, eraser and clear
 * records.
 */
#include "paint/graphset.h"

#include "message/drawsignal.h"
#include "paint/pointset.h"
#include "paint/strokeclock.h"

#include <QImage>
#include <QMutexLocker>
#include <QPainterPath>

#include <algorithm>
#include <atomic>

namespace {
// Starts at 1, so id 0 is never handed out and can mean no set.
std::atomic<unsigned int> graphSetCounter{1};

QMutex &liveMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<unsigned int, GraphSet *> &liveSets()
{
    static QHash<unsigned int, GraphSet *> sets;
    return sets;
}

// The eraser's hit area: a circle of radius 6 centred on the point.
QPainterPath hitCircle(const QPoint &at)
{
    QPainterPath hit;
    hit.addEllipse(QRectF(at.x() - 6, at.y() - 6, 12, 12));
    return hit;
}

// A stroke counts as hit when its path meets the hit area without wholly containing it, so
// pointing inside a closed shape, away from its outline, hits nothing.
bool isHit(const PointSet *p, const QPainterPath &hit)
{
    return p->path().intersects(hit) && !p->path().contains(hit);
}

// The pixels of the area set to the background exactly as QImage::fill sets a whole image.
void fillArea(QImage *image, const QRect &area, const QColor &background)
{
    QImage one(1, 1, image->format());
    one.fill(background);
    const quint32 value = *reinterpret_cast<const quint32 *>(one.constScanLine(0));
    // Rows and columns run inclusive: an area at (10, 10) of 5x3 fills rows 10 to 12 and columns
    // 10 to 14. The writes are 32-bit, and drawArea reaches this only for 32-bit images.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(image->scanLine(y));
        std::fill(row + area.left(), row + area.right() + 1, value);
    }
}
} // namespace

// Registers itself under a new id; the destructor unregisters it before freeing its strokes.
GraphSet::GraphSet() : id(graphSetCounter.fetch_add(1))
{
    QMutexLocker locker(&liveMutex());
    liveSets().insert(id, this);
}

GraphSet::~GraphSet()
{
    {
        QMutexLocker locker(&liveMutex());
        liveSets().remove(id);
    }
    QMutexLocker locker(&mutex);
    qDeleteAll(sets);
    sets.clear();
    pointHash.clear();
}

GraphSet *GraphSet::findLive(unsigned int id)
{
    QMutexLocker locker(&liveMutex());
    return liveSets().value(id, nullptr);
}

// The clock goes into the high 32 bits and the counter into the low ones, so ids sort by clock,
// then counter: clock 7 and counter 5 give 0x0000000700000005. The counter steps by 2.
qint64 GraphSet::nextPointId()
{
    const quint64 value = (quint64(StrokeClock::now()) << 32) | quint64(pointIdCounter);
    pointIdCounter += 2;
    return qint64(value);
}

// Takes ownership of p in every case: p is inserted as new, replaces a stored Clear record, or has
// its content copied into the stored stroke with the same point id and is then deleted. The caller
// must not use p afterwards.
void GraphSet::addPointSet(PointSet *p)
{
    if (!p)
        return;
    QMutexLocker locker(&mutex);
    const unsigned int pointId = p->getPointId();
    PointSet *stored = pointHash.value(pointId, nullptr);
    if (!stored) {
        const quint64 key = quint64(p->getId());
        // Equal 64-bit ids share their point id, so the hash above already caught them.
        pointHash.insert(pointId, p);
        sets.insert(key, p);
        return;
    }
    if (p->getShape() == DrawSignal::Clear && stored->getShape() == DrawSignal::Clear) {
        sets.remove(quint64(stored->getId()));
        delete stored;
        pointHash.insert(pointId, p);
        sets.insert(quint64(p->getId()), p);
        return;
    }
    const qint64 keptId = stored->getId();
    stored->copyFrom(*p);
    // The stored stroke keeps its id: its place in the drawing order.
    stored->setId(quint32(quint64(keptId) & 0xffffffffu), quint32(quint64(keptId) >> 32));
    delete p;
}

// The caller holds mutex; the entry leaves both containers and its stroke is freed.
void GraphSet::removeEntry(PointSetMap::iterator it)
{
    PointSet *p = it.value();
    pointHash.remove(p->getPointId());
    sets.erase(it);
    delete p;
}

// Linear search by point id; returns that id, or 0 when no stroke has it.
unsigned int GraphSet::erasePointSet(unsigned int pointId)
{
    QMutexLocker locker(&mutex);
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        if (it.value()->getPointId() == pointId) {
            removeEntry(it);
            return pointId;
        }
    }
    return 0;
}

// Removes the last entry of sets, the latest in drawing order; returns 0 when the set is empty.
unsigned int GraphSet::removeLast()
{
    QMutexLocker locker(&mutex);
    if (sets.isEmpty())
        return 0;
    auto last = std::prev(sets.end());
    const unsigned int pointId = last.value()->getPointId();
    removeEntry(last);
    return pointId;
}

void GraphSet::clearPointSets()
{
    QMutexLocker locker(&mutex);
    qDeleteAll(sets);
    sets.clear();
    pointHash.clear();
}

QList<unsigned int> GraphSet::eraseAlong(const QPoint &from, const QPoint &to, QRect *covered,
                                         double rate)
{
    // The hit area is the circle at from plus the line to to, so one call covers the whole sweep.
    QPainterPath hit = hitCircle(from);
    hit.moveTo(from);
    hit.lineTo(to);
    QList<unsigned int> erased;
    QMutexLocker locker(&mutex);
    for (auto it = sets.begin(); it != sets.end();) {
        if (isHit(it.value(), hit)) {
            erased.append(it.value()->getPointId());
            PointSet *p = it.value();
            // covered grows by the union of the drawn areas at this rate, ready for a partial
            // redraw, and stays unchanged when nothing is hit.
            if (covered)
                *covered |= p->drawnArea(rate);
            pointHash.remove(p->getPointId());
            it = sets.erase(it);
            delete p;
        } else {
            ++it;
        }
    }
    return erased;
}

// Returns the first Text stroke in drawing order under a circle at the point; text and start are
// filled only when one is found, and 0 means none.
unsigned int GraphSet::findText(const QPoint &at, QString &text, QPointF &start)
{
    const QPainterPath hit = hitCircle(at);
    QMutexLocker locker(&mutex);
    for (PointSet *p : qAsConst(sets)) {
        if (p->getShape() == DrawSignal::Text && isHit(p, hit)) {
            text = p->getText();
            start = p->getStartPoint();
            return p->getPointId();
        }
    }
    return 0;
}

// Resets each stroke's drawn count and draws it over whatever the image holds, so callers fill the
// image first.
void GraphSet::drawAll(QImage *image, const double rate)
{
    QMutexLocker locker(&mutex);
    for (PointSet *p : qAsConst(sets)) {
        p->setDrawnCount(0);
        p->drawImage(image, rate);
    }
}

void GraphSet::drawArea(QImage *image, const double rate, const QRect &area,
                        const QColor &background)
{
    if (!image || image->isNull())
        return;
    QRect clip = area & image->rect();
    if (clip.isEmpty())
        return;
    QMutexLocker locker(&mutex);
    // A full fill and redraw replaces the partial one when the area covers the whole image, when
    // the image is not 32-bit, or when any stroke has not yet been drawn at this rate.
    bool whole = clip == image->rect() || image->depth() != 32;
    for (auto it = sets.cbegin(); it != sets.cend() && !whole; ++it)
        whole = !it.value()->drawnAt(rate);
    if (whole) {
        image->fill(background);
        for (PointSet *p : qAsConst(sets)) {
            p->setDrawnCount(0);
            p->drawImage(image, rate);
        }
        return;
    }
    // Otherwise only the clipped pixels are reset, and only strokes whose drawn area meets them
    // are redrawn, clipped to that area.
    fillArea(image, clip, background);
    for (PointSet *p : qAsConst(sets)) {
        if (p->drawnArea(rate).intersects(clip))
            p->drawImage(image, rate, clip);
    }
}

// Undo and Eraser records name one stroke to remove, a Clear record names every stroke before it
// in order, and Laser records are previews only. All these records leave the set first, and then
// their targets are erased.
void GraphSet::applyActions()
{
    QList<unsigned int> targets;
    {
        QMutexLocker locker(&mutex);
        QList<quint64> orders;
        for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
            const unsigned int shape = it.value()->getShape();
            if (shape == DrawSignal::Undo || shape == DrawSignal::Eraser) {
                targets.append(it.value()->getPointId());
                orders.append(it.key());
            } else if (shape == DrawSignal::Clear) {
                for (auto before = sets.cbegin(); before != it; ++before)
                    targets.append(before.value()->getPointId());
                orders.append(it.key());
            } else if (shape == DrawSignal::Laser) {
                orders.append(it.key());
            }
        }
        for (quint64 key : qAsConst(orders)) {
            auto it = sets.find(key);
            if (it != sets.end())
                removeEntry(it);
        }
    }
    // erasePointSet takes the lock itself, which is why the targets are erased only after the
    // scope above has released it.
    for (unsigned int pointId : qAsConst(targets))
        erasePointSet(pointId);
}

int GraphSet::count() const
{
    QMutexLocker locker(&mutex);
    return sets.size();
}
