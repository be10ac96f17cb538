/*
 * Holds one stroke's style, end points and intermediate points, and draws it onto an image at a
 * zoom rate. Points arrive from a DrawSignal or appendPoint under the point mutex. Drawing picks
 * one helper by shape, and each helper scales board units by rate into drawnPath and records
 * pathRate. Line, box, laser and text helpers rebuild the path on every drawing, while freehand
 * strokes extend it and count the points used in drawnCount. drawnAt and drawnArea read that path
 * back to tell a caller which pixels the last drawing may have touched, or that the whole image
 * must be assumed.
 */
#include "paint/pointset.h"

#include "message/drawsignal.h"
#include "paint/strokeclock.h"
#include "utils/logentry.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>

namespace {
// Pixel coordinates and widths go through int: keep them far from overflow.
constexpr double PixelLimit = 1.0e6;

// Clamps before truncating toward zero, so 2.5e9 becomes 1000000 and never reaches an out-of-range
// int conversion, and -3.7 becomes -3.
int truncPixel(double value)
{
    return int(std::trunc(qBound(-PixelLimit, value, PixelLimit)));
}

QPointF scaled(const QPointF &point, double rate)
{
    return QPointF(point.x() * rate, point.y() * rate);
}
} // namespace

PointSet::PointSet() = default;

// The high half comes from the stroke clock at construction, and that clock never goes backwards,
// so a stroke built later never gets a smaller high half.
PointSet::PointSet(const DrawSignal &signal)
{
    setFromDrawSignal(signal);
    setId(signal.getId(), StrokeClock::now());
    resetPath();
}

PointSet::~PointSet()
{
    QMutexLocker locker(&mutex);
    points.clear();
}

void PointSet::setId(quint32 low, quint32 high)
{
    // Example: low 6 and high 3 give 0x0000000300000006; a high half with its top bit set makes
    // the qint64 negative.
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

bool PointSet::lastPoint(QPointF &out) const
{
    QMutexLocker locker(&mutex);
    if (points.isEmpty())
        return false;
    out = points.constLast();
    return true;
}

int PointSet::pointCount() const
{
    QMutexLocker locker(&mutex);
    return points.size();
}

void PointSet::setFromDrawSignal(const DrawSignal &signal)
{
    color = signal.getColor();
    // A negative signal width becomes 0 instead of wrapping to a huge unsigned value.
    penWidth = unsigned(qMax(0, signal.getPenWidth()));
    shape = unsigned(signal.getShapeType());
    text = signal.getText();
    startPoint = QPointF(signal.getStartPoint());
    endPoint = QPointF(signal.getEndPoint());
    const QList<quint32> &packed = signal.getPoints();
    QMutexLocker locker(&mutex);
    // Appends instead of replacing, so the pieces of one stroke accumulate; reserve covers the
    // combined size.
    points.reserve(points.size() + packed.size());
    for (quint32 value : packed)
        points.append(signal.unpackPoint(value));
}

void PointSet::copyFrom(const PointSet &other)
{
    // Copying from itself is excluded: locking the same non-recursive mutex twice would deadlock.
    Q_ASSERT(&other != this);
    id = other.id;
    color = other.color;
    penWidth = other.penWidth;
    shape = other.shape;
    text = other.text;
    startPoint = other.startPoint;
    endPoint = other.endPoint;
    // Both point mutexes are held while appending; drawnPath and drawnCount are not copied, so the
    // target keeps its own.
    QMutexLocker source(&other.mutex);
    QMutexLocker target(&mutex);
    points.append(other.points);
}

void PointSet::resetPath()
{
    drawnPath = QPainterPath();
    drawnCount = 0;
}

void PointSet::reset()
{
    resetPath();
    QMutexLocker locker(&mutex);
    points.clear();
}

// Zero means start over: the path is dropped too, so the next freehand drawing begins again at
// startPoint. A nonzero count resumes after that many points.
void PointSet::setDrawnCount(unsigned int count)
{
    if (count > 0)
        drawnCount = count;
    else
        resetPath();
}

int PointSet::textPixelSize(unsigned int width, double rate)
{
    // Example: width 2 at rate 1.5 gives (16 + 8) * 1.5 = 36 pixels; width 0 at rate 0.05 gives
    // 0.4, which truncates to 0 and is raised to 1.
    return qMax(1, truncPixel((8.0 * double(width) + 8.0) * rate));
}

QString PointSet::textFamily()
{
    return QStringLiteral("微软雅黑");
}

QPen PointSet::commonPen(double rate) const
{
    // The width is the board width times rate, truncated and never negative; 0 gives Qt's cosmetic
    // one-pixel pen.
    QPen pen(color, qMax(0, truncPixel(double(penWidth) * rate)), Qt::SolidLine, Qt::RoundCap,
             Qt::BevelJoin);
    return pen;
}

bool PointSet::drawnAt(double rate) const
{
    // Laser dots and unknown shapes never count as drawn, so drawnArea reports the whole image for
    // them.
    switch (shape) {
    case DrawSignal::Irreg:
    case DrawSignal::Line:
    case DrawSignal::Rectangle:
    case DrawSignal::Ellipse:
    case DrawSignal::Text:
        break;
    default:
        return false;
    }
    // The rate must match exactly, because the path's coordinates were scaled by pathRate.
    if (drawnPath.isEmpty() || pathRate != rate)
        return false;
    QMutexLocker locker(&mutex);
    // A freehand stroke is complete only once every stored point is in the path; the other shapes
    // rebuild the whole path on each drawing.
    return shape != DrawSignal::Irreg || int(drawnCount) == points.size();
}

QRect PointSet::drawnArea(double rate) const
{
    // Spans plus and minus PixelLimit on both axes, beyond any coordinate truncPixel can produce.
    if (!drawnAt(rate))
        return QRect(QPoint(-int(PixelLimit), -int(PixelLimit)), QPoint(int(PixelLimit), int(PixelLimit)));
    // Half the pen beyond the path, and the pixel that smoothing shades past that.
    const double margin = shape == DrawSignal::Text
                              ? 2.0
                              : qMax(0, truncPixel(double(penWidth) * rate)) / 2.0 + 2.0;
    // Example: pen 4 at rate 2 gives a margin of 8 / 2 + 2 = 6 pixels on each side; toAlignedRect
    // rounds outward to whole pixels.
    return drawnPath.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

void PointSet::drawImage(QImage *image, const double rate)
{
    draw(image, rate, nullptr);
}

void PointSet::drawImage(QImage *image, const double rate, const QRect &clip)
{
    draw(image, rate, &clip);
}

void PointSet::draw(QImage *image, double rate, const QRect *clip)
{
    // A null or empty image draws nothing and leaves the path as it was.
    if (!image || image->isNull())
        return;
    switch (shape) {
    case DrawSignal::Irreg:
    case DrawSignal::Line:
    case DrawSignal::Rectangle:
    case DrawSignal::Ellipse:
    case DrawSignal::Laser:
    case DrawSignal::Text:
        break;
    default:
        qWarning().noquote() << "PointSet::drawImage the shapeType error! shape:" << shape;
        return;
    }
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Every pixel outside clip stays unchanged, even though the whole path is painted.
    if (clip)
        painter.setClipRect(*clip);
    switch (shape) {
    case DrawSignal::Irreg:
        drawFreehand(painter, rate);
        break;
    case DrawSignal::Line:
        drawLine(painter, rate);
        break;
    case DrawSignal::Rectangle:
        drawBox(painter, rate, false);
        break;
    case DrawSignal::Ellipse:
        drawBox(painter, rate, true);
        break;
    case DrawSignal::Laser:
        drawLaser(painter, rate);
        break;
    default:
        // Only Text gets here, because the first switch already returned on any other shape.
        drawText(painter, rate);
        break;
    }
}

void PointSet::drawFreehand(QPainter &painter, double rate)
{
    {
        QMutexLocker locker(&mutex);
        // The end point closes the path once; a redraw of a finished stroke finds it already
        // there and leaves the points as they are.
        if (points.isEmpty() || points.constLast() != endPoint)
            points.append(endPoint);
        // A zero count starts a fresh path at startPoint, and pathRate records the scale that
        // drawnAt later compares.
        if (drawnCount == 0) {
            drawnPath.moveTo(scaled(startPoint, rate));
            pathRate = rate;
        }
        // Only points from drawnCount on are added. Example: with 10 drawn and 13 stored, segments
        // to points 10, 11 and 12 are appended.
        for (int i = int(drawnCount); i < points.size(); ++i) {
            drawnPath.lineTo(scaled(points.at(i), rate));
            ++drawnCount;
        }
    }
    painter.setPen(commonPen(rate));
    painter.setBrush(Qt::NoBrush);
    // The whole accumulated path is stroked every time, not just the new segments.
    painter.drawPath(drawnPath);
}

void PointSet::drawLine(QPainter &painter, double rate)
{
    resetPath();
    pathRate = rate;
    drawnPath.moveTo(scaled(startPoint, rate));
    drawnPath.lineTo(scaled(endPoint, rate));
    painter.setPen(commonPen(rate));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawnPath);
}

void PointSet::drawBox(QPainter &painter, double rate, bool ellipse)
{
    resetPath();
    pathRate = rate;
    // Corner and size are truncated separately. Example: start 1.6 and end 5.3 at rate 2 give x 3
    // and width trunc(10.6 - 3) = 7. An end left of or above the start gives a negative size.
    const int x = truncPixel(startPoint.x() * rate);
    const int y = truncPixel(startPoint.y() * rate);
    const int width = truncPixel(endPoint.x() * rate - x);
    const int height = truncPixel(endPoint.y() * rate - y);
    const QRectF box(x, y, width, height);
    if (ellipse)
        drawnPath.addEllipse(box);
    else
        drawnPath.addRect(box);
    painter.setPen(commonPen(rate));
    // The transparent brush leaves the inside unfilled.
    painter.setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
    painter.drawPath(drawnPath);
}

void PointSet::drawLaser(QPainter &painter, double rate)
{
    resetPath();
    pathRate = rate;
    // drawnAt never counts a laser dot as drawn, so drawnArea does not rely on this path.
    const int x = truncPixel(endPoint.x() * rate);
    const int y = truncPixel(endPoint.y() * rate);
    drawnPath.addEllipse(QRectF(x, y, 15, 15));
    const QColor dot(255, 0, 0, 150);
    painter.setPen(QPen(dot, 1, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.setBrush(QBrush(dot, Qt::SolidPattern));
    painter.drawEllipse(QPoint(x, y), 8, 8);
}

void PointSet::drawText(QPainter &painter, double rate)
{
    resetPath();
    pathRate = rate;
    QFont font(textFamily());
    font.setPixelSize(textPixelSize(penWidth, rate));
    const QFontMetrics metrics(font);
    const int x = truncPixel(startPoint.x() * rate);
    // The first baseline sits one ascent below startPoint, so startPoint is the top-left corner of
    // the text; each following line moves down one font height.
    int y = truncPixel(metrics.ascent() + startPoint.y() * rate);
    // Blank lines are kept, so "a\n\nb" takes three line heights.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString &line : lines) {
        drawnPath.addText(x, y, font, line);
        y += metrics.height();
    }
    QColor opaque = color;
    // Text is painted fully opaque whatever the colour's alpha; the zero-width pen outlines the
    // glyphs with a cosmetic pen.
    opaque.setAlpha(255);
    painter.setPen(QPen(opaque, 0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.setBrush(QBrush(opaque, Qt::SolidPattern));
    painter.drawPath(drawnPath);
}
