// The real Tutora under Xvfb with a window manager, against the loopback class server: the
// class page's refresh tip, shown by a second click of the refresh button within its guard,
// read on a screenshot of the whole screen at several screen resolutions (the scale steps and
// a resolution between two steps). The tip's text must stand on one line inside its box. The
// screenshots are kept under screenshots/.
#include "../boards/boardclient.h"
#include "desktopinput.h"
#include "screencapture.h"

#include <QImage>
#include <QTest>

using namespace DesktopInput;

namespace {

const QRgb kTip = qRgb(0xff, 0x82, 0x14);

bool isTip(QRgb c)
{
    return qAbs(qRed(c) - qRed(kTip)) <= 6 && qAbs(qGreen(c) - qGreen(kTip)) <= 6
           && qAbs(qBlue(c) - qBlue(kTip)) <= 6;
}

// The filled orange box inside the area: pixels whose neighbours three pixels away are orange
// too, so the orange outlines of the class cards' buttons do not count.
QRect tipBox(const QImage &shot, const QRect &area)
{
    QRect box;
    const QRect inside = area.intersected(shot.rect().adjusted(3, 3, -3, -3));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isTip(shot.pixel(x, y)) && isTip(shot.pixel(x - 3, y)) && isTip(shot.pixel(x + 3, y))
                && isTip(shot.pixel(x, y - 3)) && isTip(shot.pixel(x, y + 3)))
                box = box.united(QRect(x - 3, y - 3, 7, 7));
    return box;
}

// The box around the tip's light text pixels.
QRect textBox(const QImage &shot, const QRect &box)
{
    QRect text;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qGreen(c) > 200 && qBlue(c) > 170)
                text = text.united(QRect(x, y, 1, 1));
        }
    return text;
}

// Rows of the text box without a single text pixel: a gap between two lines.
int emptyRows(const QImage &shot, const QRect &text)
{
    int empty = 0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        bool any = false;
        for (int x = text.left(); x <= text.right() && !any; ++x) {
            const QRgb c = shot.pixel(x, y);
            any = qGreen(c) > 200 && qBlue(c) > 170;
        }
        empty += any ? 0 : 1;
    }
    return empty;
}

} // namespace

class TestRefreshTipBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void tipReadsOnOneLine_data();
    void tipReadsOnOneLine();
};

void TestRefreshTipBinary::tipReadsOnOneLine_data()
{
    // The screen's resolution in dots per inch, and the scale step the client takes from it.
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("scale");
    QTest::newRow("96 dpi") << 96 << 1.0;
    QTest::newRow("120 dpi") << 120 << 1.25;
    QTest::newRow("134 dpi, between two steps") << 134 << 1.25;
    QTest::newRow("144 dpi") << 144 << 1.5;
    QTest::newRow("168 dpi") << 168 << 1.75;
    QTest::newRow("192 dpi") << 192 << 2.0;
}

void TestRefreshTipBinary::tipReadsOnOneLine()
{
    QFETCH(int, dpi);
    QFETCH(double, scale);
    // The resolution the client's fonts and its scale step follow.
    qputenv("QT_FONT_DPI", QByteArray::number(dpi));
    BoardClient client(QStringLiteral("tst_refreshtipbinary-shots"));
    QVERIFY(client.isReady());
    client.start();
    qunsetenv("QT_FONT_DPI");
    ClassServerPeer *peer = &client.peer();

    const QString login = findWindow(QStringLiteral("用户登录"));
    QVERIFY2(!login.isEmpty(), "no login window");
    QVERIFY(keys(login, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"}, {"key", "Return"}}));
    const QString manager = findWindow(QStringLiteral("我的课程"));
    QVERIFY2(!manager.isEmpty(), "no class manager");
    QTRY_VERIFY_WITH_TIMEOUT(client.count("slotRecvClassInfo") > 0, 10000);

    // The grey refresh arrow right of the page title; the class page stands right of the
    // window's tab column. A loaded machine may paint the page some time after the classes
    // arrived: the screen is looked at again until the arrow shows.
    QRect page;
    QRect refresh;
    const bool shown = QTest::qWaitFor(
        [&] {
            page = geometryOf(manager);
            refresh = firstBoxOfColour(screenshot(), QRect(page.left() + 180, page.top(), 500, 250),
                                       qRgb(0x99, 0x99, 0x99), 26);
            return refresh.width() >= 10 && refresh.width() <= 27;
        },
        30000);
    QVERIFY2(shown, "no refresh button on the screen");

    // The first click reloads; a second one within four seconds shows the tip for two seconds.
    // A screenshot that comes too late on a busy machine is taken again after the guard.
    const QString name = QStringLiteral("refresh-tip-%1dpi.png").arg(dpi);
    QImage shot;
    QRect box;
    for (int attempt = 0; attempt < 4 && !box.isValid(); ++attempt) {
        if (attempt > 0)
            QTest::qWait(4500);
        const int reloads = peer->receivedOfType(21).size();
        const int presses = client.count(QStringLiteral("SelectClassView::refreshList()"));
        QVERIFY(clickAt(refresh.center()));
        if (!peer->waitForType(21, reloads + 1, 10000)) {
            // A press the page took must have asked for the classes again; a click the page
            // never took (the loaded machine's) is given again after the guard.
            QCOMPARE(client.count(QStringLiteral("SelectClassView::refreshList()")), presses);
            qWarning() << "the page took no press of the click; clicking again";
            continue;
        }
        QVERIFY(clickAt(refresh.center()));
        shot = ScreenCapture::rootWindow(name);
        box = tipBox(shot, page);
    }
    QVERIFY2(box.isValid(), "no refresh tip on the screen");

    // At least the tip's own size at the scale step. The orange is its text label's, which
    // fills the tip but for the 20 and 10 pixels of its side margins.
    QVERIFY2(box.width() >= int(112 * scale) - 30 && box.height() >= int(35 * scale),
             qPrintable(QStringLiteral("%1x%2 (see %3)").arg(box.width()).arg(box.height()).arg(name)));
    // One line of text, clear of the box's edges: seven characters are far wider than high,
    // and no empty row parts the text into two lines.
    const QRect text = textBox(shot, box);
    const QString seen = QStringLiteral("text %1x%2 at %3,%4 in box %5x%6 at %7,%8 (see %9)")
                             .arg(text.width()).arg(text.height()).arg(text.left()).arg(text.top())
                             .arg(box.width()).arg(box.height()).arg(box.left()).arg(box.top()).arg(name);
    QVERIFY2(text.isValid() && text.width() > 4 * text.height(), qPrintable(seen));
    QVERIFY2(emptyRows(shot, text) == 0, qPrintable(seen));
    QVERIFY2(text.top() > box.top() + 1 && text.bottom() < box.bottom() - 1, qPrintable(seen));
    QVERIFY2(text.right() < box.right() - 1, qPrintable(seen));
}

QTEST_GUILESS_MAIN(TestRefreshTipBinary)
#include "tst_refreshtipbinary.moc"
