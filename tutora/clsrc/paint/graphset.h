#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

class PointSet;
class QColor;
class QImage;

// The strokes of one board page in drawing order. Owns every PointSet it holds.
class GraphSet
{
public:
    // Drawing order: ascending by stroke id taken as an unsigned 64-bit number.
    using PointSetMap = QMap<quint64, PointSet *>;

    GraphSet();
    virtual ~GraphSet();

    unsigned int getId() const { return id; }
    // A fresh stroke id: the stroke clock in the high half, the next even point id below.
    qint64 nextPointId();

    // Takes ownership of p. A stroke with a point id already stored merges into the stored one
    // (which keeps its place in the drawing order); p is then released at once. A clear order
    // replaces an earlier clear of the same point id at its own, later place, so it still
    // removes what was drawn between the two.
    void addPointSet(PointSet *p);
    unsigned int erasePointSet(unsigned int pointId);
    unsigned int removeLast();
    void clearPointSets();
    // Removes the strokes that the eraser's move from one pixel to another crosses. When
    // covered is given, it grows by the image area the removed strokes' drawings at rate took.
    QList<unsigned int> eraseAlong(const QPoint &from, const QPoint &to, QRect *covered = nullptr,
                                   double rate = 1.0);
    unsigned int findText(const QPoint &at, QString &text, QPointF &start);
    void drawAll(QImage *image, const double rate);
    // Paints the area of the image over with the background and draws the strokes again inside
    // it, leaving every pixel outside as it is: the same pixels as a full drawing over the
    // background. The whole image is drawn when some stroke was not drawn in full at this rate.
    void drawArea(QImage *image, const double rate, const QRect &area, const QColor &background);
    // Carries out stored undo, clear and eraser entries and drops laser dots.
    void applyActions();

    int count() const;

    // For callers that walk the strokes: lock, read pointSets() in drawing order, unlock.
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    const PointSetMap &pointSets() const { return sets; }

    // The graph set with this id while it exists, else null: a holder of a bare pointer
    // checks here that its set was not freed (ids are never reused).
    static GraphSet *findLive(unsigned int id);

private:
    Q_DISABLE_COPY(GraphSet)

    void removeEntry(PointSetMap::iterator it);

    unsigned int id;
    unsigned int pointIdCounter = 2;
    mutable QMutex mutex;
    PointSetMap sets;
    QHash<unsigned int, PointSet *> pointHash;
};
