/*
 * Drives a test's X display through external tools run as child processes: xdotool for windows,
 * keys and clicks, and ImageMagick's import for screenshots. Every wait goes through finishes,
 * which keeps the caller's event loop running. The pixel searches then scan a screenshot for exact
 * colour matches.
 */
#include "desktopinput.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTest>

namespace DesktopInput {

bool finishes(QProcess &p, int timeoutMs)
{
    // waitForStarted blocks without the event loop; the whole wait can take up to twice timeoutMs.
    if (!p.waitForStarted(timeoutMs))
        return false;
    return QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
}

QString run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!finishes(p, timeoutMs)) {
        // A timed-out process is killed and reaped before returning empty.
        p.kill();
        p.waitForFinished();
        return QString();
    }
    // A crash or a non-zero exit counts as failure, just like empty output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &args, int timeoutMs)
{
    // A search may print several window ids, one per line; only the first is kept.
    return run(QStringLiteral("xdotool"), args, timeoutMs).section(QLatin1Char('\n'), 0, 0);
}

bool xdotoolOk(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    // Output is ignored; only the exit code decides.
    return finishes(p, 15000) && p.exitCode() == 0;
}

// A search can fail while another window comes or goes, so it is simply asked again.
QString findWindow(const QString &title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        // --name takes a regular expression; ^ and $ require the whole title to match.
        const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (!found.isEmpty())
            return found;
        // The event loop keeps running between tries.
        QTest::qWait(100);
    } while (timer.elapsed() < timeoutMs);
    return QString();
}

bool isVisibleWindow(const QString &title)
{
    return !xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).isEmpty();
}

QRect geometryOf(const QString &window)
{
    // --shell prints lines such as "WIDTH=800". A missing key reads as 0, so a failed query gives
    // an empty rectangle.
    const QString out = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    QHash<QString, int> v;
    for (const QString &line : out.split(QLatin1Char('\n')))
        v.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

bool keys(const QString &window, const QList<QStringList> &actions)
{
    // --sync waits until the window is actually active before any key is sent.
    if (!xdotoolOk({"windowactivate", "--sync", window}))
        return false;
    for (const QStringList &action : actions) {
        QStringList args{action.first()};
        // Typed text goes 20 ms per character; other actions, such as {"key", "Return"}, pass
        // their arguments unchanged.
        if (action.first() == QLatin1String("type"))
            args << "--delay" << "20";
        args += action.mid(1);
        if (!xdotoolOk(args))
            return false;
    }
    return true;
}

QImage screenshot()
{
    QProcess import;
    import.start(QStringLiteral("import"), {"-window", "root", "png:-"});
    // The PNG arrives on standard output and stays buffered in the QProcess until read.
    if (!finishes(import, 15000))
        return QImage();
    // RGB32 makes pixel() return opaque 0xffRRGGBB values, which the exact comparisons in the
    // searches rely on.
    return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

bool clickAt(const QPoint &at)
{
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    QProcess p;
    // One xdotool run chains the move, a 0.3 s pause, and the click.
    p.start(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                        "sleep", "0.3", "click", "1"});
    return finishes(p, 15000) && p.exitCode() == 0;
}

QRect firstBoxOfColour(const QImage &shot, const QRect &area, QRgb colour, int rowsDeep)
{
    QRect box;
    int top = -1;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // Example: the first match on row 100 with rowsDeep 5 limits the scan to rows 100–105.
        if (top >= 0 && y > top + rowsDeep)
            break;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (shot.pixel(x, y) != colour)
                continue;
            if (top < 0)
                top = y;
            // Matches are united, not traced as one shape: separate pixels on those rows widen the
            // box too. With no match, the box stays null.
            box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

QRect firstLineOfColour(const QImage &shot, const QRect &area, QRgb colour, int minimumLength)
{
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int first = -1;
        int last = -1;
        int n = 0;
        // Matching pixels are counted anywhere in the row, not as one unbroken run, so the span
        // may include other colours.
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (shot.pixel(x, y) != colour)
                continue;
            if (first < 0)
                first = x;
            last = x;
            ++n;
        }
        if (n >= minimumLength)
            return QRect(QPoint(first, y), QPoint(last, y));
    }
    // A null rectangle when no row reaches minimumLength.
    return QRect();
}

} // namespace DesktopInput
