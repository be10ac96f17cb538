#pragma once

#include <QColor>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QString>

class DrawSignal;

// One whiteboard stroke or action in board units.
class PointSet
{
public:
    PointSet();
    // Takes over the stroke of a received DrawSignal and gives it a fresh 64-bit id whose
    // low half is the signal's point id.
    explicit PointSet(const DrawSignal &signal);
    virtual ~PointSet();

    qint64 getId() const { return id; }
    void setId(quint32 low, quint32 high);

    QColor getColor() const { return color; }
    void setColor(const QColor &value) { color = value; }
    unsigned int getPenWidth() const { return penWidth; }
    void setPenWidth(unsigned int value) { penWidth = value; }
    unsigned int getShape() const { return shape; }
    void setShape(unsigned int value) { shape = value; }
    QPointF getStartPoint() const { return startPoint; }
    void setStartPoint(const QPointF &value) { startPoint = value; }
    QPointF getEndPoint() const { return endPoint; }
    void setEndPoint(const QPointF &value) { endPoint = value; }
    QString getText() const { return text; }
    void setText(const QString &value) { text = value; }

    void appendPoint(const QPointF &point);
    // A copy of the intermediate points, taken under the lock.
    QList<QPointF> getPoints() const;

    // Takes over colour, width, shape, text, start and end, and appends the signal's packed
    // points unpacked: a stroke that arrives in several pieces collects all of them.
    void setFromDrawSignal(const DrawSignal &signal);

private:
    Q_DISABLE_COPY(PointSet)

    qint64 id = 0;
    QColor color;
    unsigned int penWidth = 0;
    unsigned int shape = 0;
    QPointF startPoint;
    QPointF endPoint;
    QString text;
    QList<QPointF> points;
    mutable QMutex mutex;
};
