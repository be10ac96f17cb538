/*
 * Draws a picture verification code of four digits. chooseCode seeds one random generator and
 * picks the digits. buildGlyphs turns them into outline paths centred on the origin and flags a
 * redraw. paintEvent then paints the whole picture once into an off-screen image and copies out
 * the exposed part. Rotation, scale, colour and noise take their numbers from the same generator,
 * so one seed always yields the same picture.
 */
#include "login/codearea.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTime>

CodeArea::CodeArea(QWidget *parent)
    : QWidget(parent)
    , alphabet(QStringLiteral("0,1,2,3,4,5,6,7,8,9").split(QLatin1Char(','), Qt::KeepEmptyParts))
    , colours({Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow,
               Qt::darkGray})
    , buffer(1000, 300, QImage::Format_ARGB32)
{
    buffer.fill(Qt::white);
    refresh();
    setAttribute(Qt::WA_MouseTracking);
}

CodeArea::~CodeArea()
{
    qDeleteAll(glyphs);
}

quint32 CodeArea::seedNow()
{
    const QTime now = QTime::currentTime();
    // The result is at most 59999; 12 s 345 ms gives 12345.
    return quint32(now.second() * 1000 + now.msec());
}

bool CodeArea::checkCode(const QString &text)
{
    // The code text is rebuilt from the chosen digits at each check, so "0","7","3","9" gives
    // "0739"; the comparison is exact.
    codeText = chosen.join(QString());
    return text == codeText;
}

void CodeArea::refresh()
{
    refresh(seedNow());
}

void CodeArea::refresh(quint32 seed)
{
    chooseCode(seed);
    buildGlyphs();
}

void CodeArea::chooseCode(quint32 seed)
{
    chosen.clear();
    // The drawing below goes on with the same generator, so one seed gives one picture.
    random.seed(seed);
    for (int i = 0; i < codeLen; ++i)
        chosen.append(alphabet.at(roll() % alphabet.size()));
}

void CodeArea::buildGlyphs()
{
    qDeleteAll(glyphs);
    glyphs.clear();
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(40);
    const QFontMetrics metrics(font);
    for (const QString &c : qAsConst(chosen)) {
        auto *path = new QPainterPath(QPointF(0, 0));
        const QRect box = metrics.boundingRect(c);
        // Each glyph is shifted by half its bounding box, so the digit's centre sits at the path's
        // origin and the rotation turns it about that centre.
        path->addText(-(box.left() + box.right()) / 2, -(box.top() + box.bottom()) / 2, font, c);
        glyphs.append(path);
    }
    redraw = true;
    update();
}

void CodeArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        refresh();
    QWidget::mousePressEvent(event);
}

void CodeArea::paintBuffer(const QRect &rect)
{
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, Qt::white);

    painter.save();
    const int cx = (rect.left() + rect.right()) / 2;
    const int cy = (rect.top() + rect.bottom()) / 2;
    // The transforms accumulate. With four glyphs, drawing starts 12 px left of centre, and each
    // glyph moves 14 px right in the frame already rotated and scaled by the glyphs before it.
    painter.translate(cx - (glyphs.size() / 2) * 6, cy);
    for (QPainterPath *path : qAsConst(glyphs)) {
        if (roll() % 2 == 0)
            painter.rotate(-(roll() % maxRotation));
        else
            painter.rotate(roll() % maxRotation);
        // Scale factors lie between 0.85 and 0.99: roll() % 15 gives 0 to 14, plus 85, divided by
        // 100.
        const qreal sy = (roll() % scaleSpread + 85) / 100.0;
        const qreal sx = (roll() % scaleSpread + 85) / 100.0;
        painter.scale(sx, sy);
        painter.fillPath(*path, QBrush(colours.at(roll() % colours.size())));
        painter.translate(14, 0);
    }
    painter.restore();

    // Black, one pixel: only the style of the pen is set.
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);

    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (int i = 0; i < noisePoints; ++i) {
        // qMax keeps the modulo from dividing by a zero width or height.
        const int x = roll() % qMax(1, width());
        const int y = roll() % qMax(1, height());
        painter.drawPoint(x, y);
    }
}

void CodeArea::paintEvent(QPaintEvent *event)
{
    if (redraw) {
        redraw = false;
        // The whole picture, whatever part this paint covers: painted into a part only, the
        // code would be centred on that part and cut off, and stay so until a new code.
        paintBuffer(rect());
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), buffer, event->rect());
}
