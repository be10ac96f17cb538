/*
 * Turns a drawn PointSet into a compact stroke message and decodes its parts again: each point is
 * packed into one 32-bit number with coordBase, the colour into one number with colorBase, and the
 * shape type is checked on its way out and in. Both ends must use the same bases, since a packed
 * number only decodes correctly with the base it was made with.
 */
#include "message/drawsignal.h"

#include "paint/pointset.h"

#include <QDebug>

DrawSignal::DrawSignal() = default;

// Only the low 32 bits of the point set's id are kept, and an empty text is sent as "0".
DrawSignal::DrawSignal(const PointSet &pointSet)
    : id(quint32(quint64(pointSet.getId()) & 0xffffffffu)),
      startPoint(pointSet.getStartPoint().toPoint()),
      endPoint(pointSet.getEndPoint().toPoint()),
      text(pointSet.getText().isEmpty() ? QStringLiteral("0") : pointSet.getText()),
      color(pointSet.getColor()),
      penWidth(int(pointSet.getPenWidth())),
      shapeType(ShapeType(pointSet.getShape())),
      temp(0)
{
    // Each point is rounded to integers by toPoint and packed with the coordBase this object holds
    // when the body runs.
    const QList<QPointF> drawn = pointSet.getPoints();
    points.reserve(drawn.size());
    for (const QPointF &point : drawn)
        points.append(packPoint(point.toPoint()));
}

DrawSignal::~DrawSignal() = default;

void DrawSignal::copy(const DrawSignal &other)
{
    id = other.id;
    startPoint = other.startPoint;
    endPoint = other.endPoint;
    text = other.text;
    color = other.color;
    penWidth = other.penWidth;
    shapeType = other.shapeType;
    temp = other.temp;
    coordBase = other.coordBase;
    colorBase = other.colorBase;
    // Appending lets a receiver collect a stroke that arrives in several pieces.
    points.append(other.points);
}

quint32 DrawSignal::getShapeTypeUInt() const
{
    const int value = int(shapeType);
    // Values outside None..Eraser are logged and reported as 0.
    if (value < int(None) || value > int(Eraser)) {
        qWarning().noquote() << "the shape type error! shape:" << value;
        return 0;
    }
    return quint32(value);
}

void DrawSignal::setShapeTypeUInt(quint32 value)
{
    // Values above ShapeTypeMax are ignored, leaving the old shape in place.
    if (value <= ShapeTypeMax)
        shapeType = ShapeType(value);
}

quint32 DrawSignal::packColor() const
{
    const quint64 base = colorBase;
    // With a base of 256, alpha 255, red 1, green 2, blue 3 gives ((255*256+1)*256+2)*256+3 =
    // 0xFF010203; the cast keeps the low 32 bits.
    const quint64 packed = ((quint64(color.alpha()) * base + quint64(color.red())) * base
                            + quint64(color.green())) * base
                           + quint64(color.blue());
    return quint32(packed);
}

void DrawSignal::setColorPacked(quint32 packed)
{
    // A zero colorBase falls back to 256 here, so decoding never divides by zero.
    const quint64 base = colorBase ? colorBase : 256;
    const quint64 value = packed;
    // Each digit is bounded to 0..255 because a base above 256 can give larger digits.
    const int red = int(value / (base * base) % base);
    const int green = int(value / base % base);
    const int blue = int(value % base);
    const int alpha = int(value / (base * base * base) % base);
    color = QColor(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255),
                   qBound(0, alpha, 255));
}

quint32 DrawSignal::packPoint(const QPoint &point) const
{
    const qint64 base = coordBase;
    // For a coordBase of 10000: half is 5000, the range is -5000..4999, and (10, -20) packs to
    // 5010 * 10000 + 4980 = 50104980.
    const qint64 half = base / 2;
    const qint64 low = -half;
    const qint64 high = base - half - 1;
    qint64 x = point.x();
    qint64 y = point.y();
    // Points out of range are clamped, not dropped, so the stroke keeps its point count.
    if (x < low || x > high || y < low || y > high) {
        qWarning().noquote() << "the point out of range error! x:" << x << "y:" << y;
        x = qBound(low, x, high);
        y = qBound(low, y, high);
    }
    return quint32((x + half) * base + (y + half));
}

QPointF DrawSignal::unpackPoint(quint32 packed) const
{
    // A zero base would divide by zero, so it yields the origin.
    if (coordBase == 0)
        return QPointF();
    const qint64 base = coordBase;
    const qint64 half = base / 2;
    const qint64 value = packed;
    // Reverses packPoint: 50104980 / 10000 - 5000 = 10 and 50104980 % 10000 - 5000 = -20.
    return QPointF(double(value / base - half), double(value % base - half));
}

bool DrawSignal::isPackedPointValid(quint32 packed) const
{
    // Valid values lie below base squared, one past the largest number packPoint can produce.
    return quint64(packed) < quint64(coordBase) * quint64(coordBase);
}

// Equality covers the bases and every packed point as well, so the same stroke packed with other
// bases does not match.
bool DrawSignal::operator==(const DrawSignal &other) const
{
    return id == other.id && startPoint == other.startPoint && endPoint == other.endPoint
           && text == other.text && color == other.color && penWidth == other.penWidth
           && shapeType == other.shapeType && temp == other.temp && coordBase == other.coordBase
           && colorBase == other.colorBase && points == other.points;
}
