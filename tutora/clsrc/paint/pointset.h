#pragma once

#include <QColor>
#include <QList>
#include <QMutex>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QString>

class DrawSignal;
class QImage;
class QPainter;

// One whiteboard stroke or action in board units, able to draw itself at any zoom rate.
class PointSet
{
public:
    PointSet();
    // Takes over the stroke of a received DrawSignal and gives it a fresh 64-bit id whose
    // low half is the signal's point id.
    explicit PointSet(const DrawSignal &signal);
    virtual ~PointSet();

    qint64 getId() const { return id; }
    quint32 getPointId() const { return quint32(quint64(id) & 0xffffffffu); }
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
    const QPainterPath &path() const { return drawnPath; }
    unsigned int getDrawnCount() const { return drawnCount; }

    void appendPoint(const QPointF &point);
    // A copy of the intermediate points, taken under the lock.
    QList<QPointF> getPoints() const;
    int pointCount() const;
    // The last intermediate point; false when there is none.
    bool lastPoint(QPointF &out) const;

    // Takes over colour, width, shape, text, start and end, and appends the signal's packed
    // points unpacked: a stroke that arrives in several pieces collects all of them.
    void setFromDrawSignal(const DrawSignal &signal);
    // Takes over id, colour, width, shape, text, start and end and appends the other's points.
    void copyFrom(const PointSet &other);

    // Forgets the drawn path; the points stay, so the next drawing rebuilds it.
    void resetPath();
    // Forgets the path and every point.
    void reset();
    void setDrawnCount(unsigned int count);

    // Draws the stroke onto the image; board units times rate give image pixels.
    void drawImage(QImage *image, const double rate);
    // As drawImage, changing no pixel outside clip.
    void drawImage(QImage *image, const double rate, const QRect &clip);
    // True when the last drawing was at this rate and drew every point the stroke holds.
    bool drawnAt(double rate) const;
    // The image pixels the last drawing at this rate may have touched (pen, caps and smoothing
    // included); a stroke not drawn in full at this rate may be anywhere: every pixel then.
    QRect drawnArea(double rate) const;

    // Text strokes: the pixel size of the font at a rate, never below 1.
    static int textPixelSize(unsigned int penWidth, double rate);
    // The font family the whiteboard writes with.
    static QString textFamily();

private:
    Q_DISABLE_COPY(PointSet)

    void draw(QImage *image, double rate, const QRect *clip);
    void drawFreehand(QPainter &painter, double rate);
    void drawLine(QPainter &painter, double rate);
    void drawBox(QPainter &painter, double rate, bool ellipse);
    void drawLaser(QPainter &painter, double rate);
    void drawText(QPainter &painter, double rate);
    QPen commonPen(double rate) const;

    qint64 id = 0;
    QColor color;
    unsigned int penWidth = 0;
    unsigned int shape = 0;
    QPointF startPoint;
    QPointF endPoint;
    QString text;
    QList<QPointF> points;
    mutable QMutex mutex;
    unsigned int drawnCount = 0;
    QPainterPath drawnPath;
    // The rate drawnPath was begun at.
    double pathRate = 0.0;
};
