#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QString>

class PointSet;

// One whiteboard stroke or action as it travels: points and colour are kept packed.
class DrawSignal
{
public:
    enum ShapeType : int {
        None = 0,
        Irreg = 1,
        Line = 2,
        Rectangle = 3,
        Ellipse = 4,
        Laser = 5,
        Text = 6,
        Undo = 7,
        Clear = 8,
        Eraser = 9
    };
    static constexpr quint32 ShapeTypeMax = Eraser;

    DrawSignal();
    explicit DrawSignal(const PointSet &pointSet);
    virtual ~DrawSignal();

    // Assigns every field and appends the other's packed points to this record's list.
    void copy(const DrawSignal &other);

    quint32 getId() const { return id; }
    void setId(quint32 value) { id = value; }
    QPoint getStartPoint() const { return startPoint; }
    void setStartPoint(const QPoint &value) { startPoint = value; }
    QPoint getEndPoint() const { return endPoint; }
    void setEndPoint(const QPoint &value) { endPoint = value; }
    QString getText() const { return text; }
    void setText(const QString &value) { text = value; }
    QColor getColor() const { return color; }
    void setColor(const QColor &value) { color = value; }
    int getPenWidth() const { return penWidth; }
    void setPenWidth(int value) { penWidth = value; }
    ShapeType getShapeType() const { return shapeType; }
    void setShapeType(ShapeType value) { shapeType = value; }
    quint32 getTemp() const { return temp; }
    void setTemp(quint32 value) { temp = value; }
    quint32 getCoordBase() const { return coordBase; }
    void setCoordBase(quint32 value) { coordBase = value; }
    quint32 getColorBase() const { return colorBase; }
    void setColorBase(quint32 value) { colorBase = value; }
    const QList<quint32> &getPoints() const { return points; }

    quint32 getShapeTypeUInt() const;
    void setShapeTypeUInt(quint32 value);

    quint32 packStartPoint() const { return packPoint(startPoint); }
    quint32 packEndPoint() const { return packPoint(endPoint); }
    void setStartPointPacked(quint32 packed) { startPoint = unpackPoint(packed).toPoint(); }
    void setEndPointPacked(quint32 packed) { endPoint = unpackPoint(packed).toPoint(); }

    quint32 packColor() const;
    void setColorPacked(quint32 packed);

    void appendPoint(const QPoint &point) { points.append(packPoint(point)); }
    void appendPackedPoint(quint32 packed) { points.append(packed); }
    void clearPoints() { points.clear(); }
    bool isPointsEmpty() const { return points.isEmpty(); }

    // Point packing: (x + B/2) * B + (y + B/2) with B = coordBase. Coordinates outside
    // -B/2 .. B/2-1 cannot make the trip; they are clamped to that range with a warning.
    quint32 packPoint(const QPoint &point) const;
    // Exact integer inverse of packPoint for every value below B * B.
    QPointF unpackPoint(quint32 packed) const;
    // Whether a packed value is one that packPoint can produce.
    bool isPackedPointValid(quint32 packed) const;

    bool operator==(const DrawSignal &other) const;

private:
    quint32 id = 0;
    QPoint startPoint{1, 1};
    QPoint endPoint{1, 1};
    QString text{QStringLiteral("0")};
    QColor color{Qt::red};
    int penWidth = 5;
    ShapeType shapeType = None;
    quint32 temp = 0;
    quint32 coordBase = 10000;
    quint32 colorBase = 256;
    QList<quint32> points;
};

Q_DECLARE_METATYPE(DrawSignal)
