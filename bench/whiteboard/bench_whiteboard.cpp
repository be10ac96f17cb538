// Whiteboard figures: redrawing a page of strokes against one painter with prebuilt paths,
// the board's eraser step against the same reference, and a freehand stroke's point count
// after repeated redraws.
#include "message/drawsignal.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cmath>
#include <memory>
#include <vector>

namespace {
// Logical page size. Every image is this size times the rate, so rate 0.25 gives a 480x270 image
// and rate 4.0 a 7680x4320 one.
const QSize Page(1920, 1080);

// One stroke in board-independent form. Both the board's point set and the reference path are
// built from it, so both drawings cover the same page.
struct Stroke
{
    DrawSignal::ShapeType shape;
    QColor color;
    unsigned width;
    QPointF start;
    QPointF end;
    QList<QPointF> points;
};

// The fixed seed 42 gives every process the same strokes for a given count, which lets separate
// measuring children compare fairly. Kinds split 7 of 10 freehand, and one each of line, rectangle
// and ellipse.
std::vector<Stroke> makeStrokes(int count)
{
    QRandomGenerator random(42);
    std::vector<Stroke> strokes;
    strokes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Stroke s;
        const int kind = random.bounded(10);
        s.shape = kind < 7 ? DrawSignal::Irreg
                           : kind == 7 ? DrawSignal::Line
                                       : kind == 8 ? DrawSignal::Rectangle : DrawSignal::Ellipse;
        s.color = QColor::fromHsv(random.bounded(360), 200, 220, 128);
        // Pen widths run from 2 to 7 page pixels.
        s.width = 2 + unsigned(random.bounded(6));
        QPointF at(random.bounded(Page.width()), random.bounded(Page.height()));
        s.start = at;
        if (s.shape == DrawSignal::Irreg) {
            for (int p = 0; p < 20; ++p) {
                // Each freehand step moves at most 10 pixels on each axis, giving 20 points that
                // drift from a random start.
                at += QPointF(random.bounded(21) - 10, random.bounded(21) - 10);
                s.points.append(at);
            }
        }
        // The end lies within 100 pixels of the last point, or of the start for shapes without
        // points.
        s.end = at + QPointF(random.bounded(201) - 100, random.bounded(201) - 100);
        strokes.push_back(s);
    }
    return strokes;
}

// Takes a 64-bit id from the set and passes it to setId split into its low and high 32-bit halves.
// The new point set is then handed to addPointSet by every caller.
PointSet *toPointSet(GraphSet &set, const Stroke &s)
{
    auto *p = new PointSet;
    const quint64 id = quint64(set.nextPointId());
    p->setId(quint32(id & 0xffffffffu), quint32(id >> 32));
    p->setShape(s.shape);
    p->setColor(s.color);
    p->setPenWidth(s.width);
    p->setStartPoint(s.start);
    p->setEndPoint(s.end);
    for (const QPointF &point : s.points)
        p->appendPoint(point);
    return p;
}

// Scales every coordinate by rate. A freehand path runs start, points, end, matching what
// toPointSet gives the board. The default branch draws the ellipse.
QPainterPath toPath(const Stroke &s, double rate)
{
    QPainterPath path;
    switch (s.shape) {
    case DrawSignal::Irreg:
        path.moveTo(s.start * rate);
        for (const QPointF &point : s.points)
            path.lineTo(point * rate);
        path.lineTo(s.end * rate);
        break;
    case DrawSignal::Line:
        path.moveTo(s.start * rate);
        path.lineTo(s.end * rate);
        break;
    case DrawSignal::Rectangle:
        path.addRect(QRectF(s.start * rate, s.end * rate));
        break;
    default:
        path.addEllipse(QRectF(s.start * rate, s.end * rate));
        break;
    }
    return path;
}

std::vector<QPainterPath> toPaths(const std::vector<Stroke> &strokes, double rate)
{
    std::vector<QPainterPath> paths;
    paths.reserve(strokes.size());
    for (const Stroke &s : strokes)
        paths.push_back(toPath(s, rate));
    return paths;
}

// The reference drawing: one painter, paths built beforehand.
void drawReference(QImage &image, const std::vector<Stroke> &strokes,
                   const std::vector<QPainterPath> &paths, double rate)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (size_t i = 0; i < strokes.size(); ++i) {
        // The pen width is truncated after scaling, so width 3 at rate 0.25 becomes 0, which QPen
        // draws as a one-pixel cosmetic pen.
        painter.setPen(QPen(strokes[i].color, int(strokes[i].width * rate), Qt::SolidLine,
                            Qt::RoundCap, Qt::BevelJoin));
        painter.drawPath(paths[i]);
    }
}

// Returns the process's peak resident memory in kB from VmHWM. It returns 0 when the status file
// can't be opened or has no such line.
qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

QImage pageImage(double rate)
{
    QImage image(int(Page.width() * rate), int(Page.height() * rate), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Writes one tab-separated BENCH line: name, ours, reference, ratio with two decimals, and goal.
// The flush makes each line appear while later children are still running.
void bench(QTextStream &out, const QString &path, const QString &ours, const QString &reference,
           double ratio, const QString &goal = QStringLiteral("-"))
{
    out << "BENCH\t" << path << '\t' << ours << '\t' << reference << '\t'
        << QString::number(ratio, 'f', 2) << '\t' << goal << '\n';
    out.flush();
}

// One measured drawing in this process: "ours" or "reference", strokes, rate. Prints the
// mean time per redraw in ns and the process's peak memory in kB.
int measureOne(const QString &which, int count, double rate)
{
    const std::vector<Stroke> strokes = makeStrokes(count);
    // A single timed redraw for large pages, three otherwise. 10000 strokes at rate 1.0 gives
    // 10000, so one rep; 1000 strokes at rate 4.0 gives exactly 4000, so three.
    const int reps = count * rate > 4000 ? 1 : 3;
    QImage image = pageImage(rate);
    qint64 ns = 0;
    if (which == QLatin1String("ours")) {
        GraphSet set;
        for (const Stroke &s : strokes)
            set.addPointSet(toPointSet(set, s));
        // The warm-up draw is not timed, and the image is cleared before each timed redraw so
        // every redraw starts from an empty page.
        set.drawAll(&image, rate); // warm-up
        for (int r = 0; r < reps; ++r) {
            image.fill(Qt::transparent);
            QElapsedTimer timer;
            timer.start();
            set.drawAll(&image, rate);
            ns += timer.nsecsElapsed();
        }
    } else {
        const std::vector<QPainterPath> paths = toPaths(strokes, rate);
        auto draw = [&] { drawReference(image, strokes, paths, rate); };
        draw(); // warm-up
        for (int r = 0; r < reps; ++r) {
            image.fill(Qt::transparent);
            QElapsedTimer timer;
            timer.start();
            draw();
            ns += timer.nsecsElapsed();
        }
    }
    // Prints the integer mean in nanoseconds and the peak in kB. runOne expects exactly these two
    // space-separated fields.
    QTextStream(stdout) << ns / reps << ' ' << peakKb() << '\n';
    return 0;
}

// Each drawing runs in a process of its own, so its peak memory is its own.
bool runOne(const QString &which, int count, double rate, double &ms, double &peakMb)
{
    // Restarts this executable with "--one" and waits up to ten minutes. A timeout, a non-zero
    // exit or any output other than two fields counts as failure.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), which, QString::number(count), QString::number(rate)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2)
        return false;
    // Converts nanoseconds to milliseconds and kB to MB.
    ms = fields.at(0).toLongLong() / 1e6;
    peakMb = fields.at(1).toLongLong() / 1024.0;
    return true;
}

void redrawFigures(QTextStream &out)
{
    // Covers 3 counts by 4 rates, 12 cases, each taking two child processes. A case with a failed
    // child prints one line and writes no BENCH lines.
    for (int count : {100, 1000, 10000}) {
        for (double rate : {0.25, 1.0, 2.0, 4.0}) {
            double oursMs = 0, oursPeak = 0, refMs = 0, refPeak = 0;
            const QString name = QStringLiteral("whiteboard redraw %1 strokes rate %2").arg(count).arg(rate);
            if (!runOne(QStringLiteral("ours"), count, rate, oursMs, oursPeak)
                || !runOne(QStringLiteral("reference"), count, rate, refMs, refPeak)) {
                out << name << ": a measuring process failed\n";
                continue;
            }
            bench(out, name + QStringLiteral(" time"), QStringLiteral("%1 ms").arg(oursMs, 0, 'f', 2),
                  QStringLiteral("%1 ms").arg(refMs, 0, 'f', 2), refMs > 0 ? oursMs / refMs : 0.0);
            bench(out, name + QStringLiteral(" peak memory"), QStringLiteral("%1 MB").arg(oursPeak, 0, 'f', 1),
                  QStringLiteral("%1 MB").arg(refPeak, 0, 'f', 1), refPeak > 0 ? oursPeak / refPeak : 0.0);
        }
    }
}

// One eraser step of the board on a page of 1,000 strokes whose sweep crosses `hits` of them:
// the hit test, the removal, the announcements and the redraw that follow one pointer move,
// against one painter redrawing the same page from prebuilt paths; the goal is the 50 ms step.
void eraserFigures(QTextStream &out)
{
    // The first round warms up what the first pointer event on a widget sets up once.
    const QList<int> rounds{1, 1, 10, 50};
    // The first round, with one hit, is measured but not reported (see the skip below), so its
    // one-time set-up cost stays out of the figures.
    for (int round = 0; round < rounds.size(); ++round) {
        const int hits = rounds.at(round);
        // Background strokes that stay clear of the sweep's band.
        std::vector<Stroke> strokes;
        // The band spans y 500 to 620. A background stroke is kept only if its bounding box,
        // padded by 10 pixels, misses the band, so the sweep along y 560 can meet only the placed
        // lines. Candidates come from 4000 strokes until 1000 minus hits are kept.
        const QRectF band(0, 500, Page.width(), 120);
        for (const Stroke &s : makeStrokes(4000)) {
            if (int(strokes.size()) == 1000 - hits)
                break;
            if (!band.intersects(toPath(s, 1.0).boundingRect().adjusted(-10, -10, 10, 10)))
                strokes.push_back(s);
        }
        // Vertical lines from y 540 to 580, 30 pixels apart. With 10 hits they stand at x 100 to
        // 370, and the move to x 400 crosses them all.
        for (int i = 0; i < hits; ++i) {
            Stroke s{DrawSignal::Line, QColor(0, 0, 255, 128), 2, QPointF(100 + i * 30, 540),
                     QPointF(100 + i * 30, 580), {}};
            strokes.push_back(s);
        }
        // The set lives outside the board's block, so its count can still be read after the board
        // is destroyed.
        auto set = std::make_unique<GraphSet>(); // the board never owns its page
        for (const Stroke &s : strokes)
            set->addPointSet(toPointSet(*set, s));

        QImage image = pageImage(1.0);
        const std::vector<QPainterPath> paths = toPaths(strokes, 1.0);
        drawReference(image, strokes, paths, 1.0); // warm-up
        image.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        // The reference page is timed once, after its own warm-up.
        drawReference(image, strokes, paths, 1.0);
        const double referenceMs = timer.nsecsElapsed() / 1e6;

        double ms = 0;
        {
            // The board is sized to the page at rate 1.0 and switched to the eraser. Then press, a
            // pause, one timed move and release are sent directly, and only the move's dispatch is
            // measured.
            DrawBoard board;
            board.setDefaultSize(Page);
            board.resize(Page);
            board.onRateChange(1.0);
            board.setGraphSet(set.get());
            board.onEraserPushButtonClicked();
            board.show();
            const QPoint from(50, 560);
            const QPoint to(100 + hits * 30, 560);
            QMouseEvent press(QEvent::MouseButtonPress, from, board.mapToGlobal(from), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&board, &press);
            QThread::msleep(60); // the board takes an eraser step once per 50 ms
            QMouseEvent move(QEvent::MouseMove, to, board.mapToGlobal(to), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            timer.restart();
            QApplication::sendEvent(&board, &move);
            ms = timer.nsecsElapsed() / 1e6;
            QMouseEvent release(QEvent::MouseButtonRelease, to, board.mapToGlobal(to), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&board, &release);
        }
        // The erased count is the strokes placed minus those left in the set. It can differ from
        // hits if the step erased more or fewer.
        const int erased = int(strokes.size()) - set->count();
        if (round == 0)
            continue;
        bench(out, QStringLiteral("whiteboard eraser step hitting %1 of 1000 strokes (%2 erased)").arg(hits).arg(erased),
              QStringLiteral("%1 ms").arg(ms, 0, 'f', 2), QStringLiteral("%1 ms").arg(referenceMs, 0, 'f', 2),
              referenceMs > 0 ? ms / referenceMs : 0.0, QStringLiteral("< 50 ms"));
    }
}

// Checks that redrawing does not change a freehand stroke's stored points; the goal ratio is 1.00.
// The shape is forced to freehand and given a point if it has none.
void pointCountFigure(QTextStream &out)
{
    GraphSet set;
    const std::vector<Stroke> strokes = makeStrokes(1);
    Stroke s = strokes.front();
    s.shape = DrawSignal::Irreg;
    if (s.points.isEmpty())
        s.points.append(s.start + QPointF(5, 5));
    set.addPointSet(toPointSet(set, s));
    QImage image = pageImage(0.25);
    set.drawAll(&image, 0.25);
    // The set's list is read between lock and unlock. The first count is taken after one draw, so
    // any change made by a first draw is in the baseline.
    set.lock();
    PointSet *p = set.pointSets().first();
    set.unlock();
    const int first = p->pointCount();
    for (int i = 0; i < 1000; ++i)
        set.drawAll(&image, 0.25);
    const int after = p->pointCount();
    bench(out, QStringLiteral("whiteboard freehand points after 1000 redraws"),
          QStringLiteral("%1 points").arg(after), QStringLiteral("%1 points").arg(first),
          double(after) / double(first), QStringLiteral("1.00"));
}
} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform is set unconditionally, for parent and children alike.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A measuring child needs no widgets: its peak memory stays that of the drawing.
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String("--one")) {
        QGuiApplication app(argc, argv);
        const QStringList args = app.arguments();
        return measureOne(args.at(2), args.at(3).toInt(), args.at(4).toDouble());
    }
    QApplication app(argc, argv);
    // Discards every Qt log message for the parent process.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTextStream out(stdout);
    out << "Whiteboard on a " << Page.width() << "x" << Page.height()
        << " page; reference: one QPainter drawing prebuilt paths into an image of the same size\n";
    // "--eraser" measures the eraser step alone.
    const bool eraserOnly = app.arguments().contains(QStringLiteral("--eraser"));
    // With "--eraser" only the eraser figures run. They still follow the header line.
    if (!eraserOnly)
        redrawFigures(out);
    eraserFigures(out);
    if (!eraserOnly)
        pointCountFigure(out);
    return 0;
}
