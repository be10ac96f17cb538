#include "paint/pointset.h"

#include "message/drawsignal.h"

#include <QDateTime>
#include <QMutexLocker>

PointSet::PointSet() = default;

PointSet::PointSet(const DrawSignal &signal)
{
    setFromDrawSignal(signal);
    setId(signal.getId(), quint32(quint64(QDateTime::currentMSecsSinceEpoch()) & 0xffffffffu));
}

PointSet::~PointSet()
{
    QMutexLocker locker(&mutex);
    points.clear();
}

void PointSet::setId(quint32 low, quint32 high)
{
    id = qint64((quint64(high) << 32) | quint64(low));
}

void PointSet::appendPoint(const QPointF &point)
{
    QMutexLocker locker(&mutex);
    points.append(point);
}

QList<QPointF> PointSet::getPoints() const
{
    QMutexLocker locker(&mutex);
    return points;
}

void PointSet::setFromDrawSignal(const DrawSignal &signal)
{
    color = signal.getColor();
    penWidth = unsigned(qMax(0, signal.getPenWidth()));
    shape = unsigned(signal.getShapeType());
    text = signal.getText();
    startPoint = QPointF(signal.getStartPoint());
    endPoint = QPointF(signal.getEndPoint());
    const QList<quint32> &packed = signal.getPoints();
    QMutexLocker locker(&mutex);
    points.reserve(points.size() + packed.size());
    for (quint32 value : packed)
        points.append(signal.unpackPoint(value));
}
