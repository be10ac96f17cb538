// The picture course view over a generated course file, against the class-server peer: what
// the user does becomes exact type-11 lines, and lines from the peer change what is shown.
#include "coursefixture.h"

#include "course/coursetoolview.h"
#include "course/picturecoursemanager.h"
#include "course/picturecourseview.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace CourseFixture;

namespace {

// The course file id used by most cases; the fixture resolves its folder, and the id appears
// verbatim in every expected packet.
const QString kFile = QStringLiteral("812_1");

// Three pages, named so that text order differs from page order; the middle one is a PNG
// under a JPEG name.
void writeCourse(const QString &folder)
{
    // As text, p_10 sorts before p_2 and p_1. A red first page therefore shows the view orders
    // pages by their number. All three are encoded as PNG whatever their extension.
    QVERIFY(writePicture(folder, "p_10.png", {400, 300}, Qt::blue, "PNG"));
    QVERIFY(writePicture(folder, "p_2.jpg", {400, 300}, Qt::green, "PNG"));
    QVERIFY(writePicture(folder, "p_1.png", {400, 300}, Qt::red, "PNG"));
}

// The routing the course area will own: the peer's decoded messages to the view's entries.
void route(SocketClientManager &manager, PictureCourseView &view)
{
    // Dispatches each decoded message by its type to the matching view signal, passing the origin
    // along. The catch-up type hands over the whole message, and any other type is dropped. It
    // must be connected before the peer sends anything.
    QObject::connect(&manager, &SocketClientManager::readPPtMessage, &view,
                     [&view](const PPtMessage &m, GlobalEnum::PPMFromType from) {
                         switch (m.getPpmType()) {
                         case PPtMessage::PageChange:
                             emit view.signalChangePicturePage(int(m.getDrawControl().getPageId()), from);
                             break;
                         case PPtMessage::rateChange:
                             emit view.signalChangePictureRate(m.getRate(), from);
                             break;
                         case PPtMessage::scrollAreaMove:
                             emit view.signalPictureScrollAreaMove(m.getPoint().x(), m.getPoint().y(), from);
                             break;
                         case PPtMessage::online:
                             emit view.signalPictureDrawGraph(m.getDrawSignal(), from);
                             break;
                         case PPtMessage::allTrans:
                             emit view.signalPictureDrawGraphAll(m);
                             break;
                         default:
                             break;
                         }
                     });
}

// Renders the widget and samples its middle pixel, which tells which solid-colour page is on
// screen.
QColor centreColour(QWidget &view)
{
    const QImage shot = view.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

void sendMouse(QWidget *to, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The position is widget-local and the global one is derived from it. sendEvent delivers the
    // event synchronously, so the board has handled it before the next statement runs.
    QMouseEvent event(type, pos, to->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// A pointer at a fixed place on the screen, wherever the widget under it has moved.
void sendMouseAt(QWidget *to, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
                 Qt::MouseButtons buttons)
{
    // Recomputes the local position from a fixed global point on every call. When a drag scrolls
    // the board, the pointer stays put on screen while its board coordinates shift, as with a real
    // drag.
    QMouseEvent event(type, to->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

} // namespace

// Each case builds its own Lesson, course folder and view, so no case depends on another's state.
class TestPictureCourseView : public QObject
{
    Q_OBJECT

private slots:
    void userActionsBecomeExactLines();
    void strokeMessagesAreMergedAndComplete();
    void peerLinesChangeTheView();
    void listenerSendsNothing();
    void badInputsLeaveStateIntact();
    void boardImagesFollowEveryFit_data();
    void boardImagesFollowEveryFit();
};

void TestPictureCourseView::userActionsBecomeExactLines()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    writeCourse(lesson.folderOf(kFile));
    PictureCourseView view;
    QVERIFY(showView(view));

    // Opening as the teacher sends two packets: one with 0 as its second field and one carrying
    // the rate 100 after the "@". The course name's markup must come out escaped in the label, as
    // checked below.
    QVERIFY(view.openPictureFile(kFile, "<b>lesson</b>", GlobalEnum::FromOwnUi));
    QVERIFY(lesson.waitForPackets(2));
    QCOMPARE(sentPackets(lesson.session.peer),
             QStringList({"0$0$812_1:0:0:3", "0$9$812_1:0:0:3@100"}));
    const QList<ClassServerPeer::Received> lines = lesson.session.peer.receivedOfType(11);
    // The raw line holds tab-separated fields: 11 first, then the packet as the fourth field.
    QCOMPARE(lines.first().raw, QByteArray("11\t0\tC100\t0$0$812_1:0:0:3\t0"));
    QCOMPARE(centreColour(view), QColor(Qt::red)); // p_1 first: numeric order
    auto *nameLabel = view.toolView()->findChild<QLabel *>("courseNameLabel");
    QVERIFY(nameLabel->text().contains("&lt;b&gt;lesson"));

    auto *right = view.findChild<QPushButton *>("rightButton");
    auto *left = view.findChild<QPushButton *>("leftButton");
    auto *pages = view.toolView()->findChild<QComboBox *>("pageComboBox");
    auto *rates = view.toolView()->findChild<QComboBox *>("rationComboBox");
    // Cleared so that the next comparison sees only packets caused by the clicks and keys below.
    lesson.session.peer.clearReceived();

    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(pages->itemText(0), QString("2/3"));
    QCOMPARE(centreColour(view), QColor(Qt::green)); // PNG bytes under a .jpg name
    // Combo index 3 picks the third page. The view then moves the current index back to 0 and
    // rewrites item 0 as the new position.
    pages->setCurrentIndex(3); // the user picks "3"
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->itemText(0), QString("3/3"));
    // On the last page the right click sends nothing. The four expected packets are therefore:
    // page 1 (right), page 2 (combo), page 1 again (left), then the rate 110 on page 1.
    QTest::mouseClick(right, Qt::LeftButton); // on the last page: nothing
    QTest::mouseClick(left, Qt::LeftButton);
    rates->setFocus();
    QTest::keyClick(rates, Qt::Key_Down); // 100% -> 110%
    QVERIFY(lesson.waitForPackets(4));
    // The extra wait lets any unexpected fifth packet arrive before the exact list is compared.
    QTest::qWait(100);
    QCOMPARE(sentPackets(lesson.session.peer),
             QStringList({"0$1$812_1:1:0:3", "0$1$812_1:2:0:3", "0$1$812_1:1:0:3",
                          "0$9$812_1:1:0:3@110"}));

    // A drag with the drag tool scrolls; the last position reported is where the view stands.
    lesson.session.peer.clearReceived();
    // Zooming to 200% makes the page larger than the scroll area, so it can scroll. QTRY waits
    // until the four rate packets have arrived before they are cleared.
    QTest::keyClick(rates, Qt::Key_Down); // 125%
    QTest::keyClick(rates, Qt::Key_Down); // 150%
    QTest::keyClick(rates, Qt::Key_Down); // 175%
    QTest::keyClick(rates, Qt::Key_Down); // 200%
    QTRY_COMPARE(sentPackets(lesson.session.peer).size(), 4);
    lesson.session.peer.clearReceived();
    // Selects the drag tool, so the moves below scroll instead of drawing.
    QTest::mouseClick(view.toolView()->findChild<QPushButton *>("pullButton"), Qt::LeftButton);
    auto *area = view.findChild<QScrollArea *>("courseCenterScrollArea");
    QWidget *board = view.drawBoard();
    // The moves go up and left of this point, by (20,10) per step and finally by (110,55). The
    // board scrolls by the same amount, so the bars must end at 110 and 55.
    const QPoint start = board->mapToGlobal(QPoint(300, 300));
    sendMouseAt(board, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        // Spreading the moves over time allows more than one scroll packet, which the check below
        // requires.
        QTest::qWait(60);
        sendMouseAt(board, QEvent::MouseMove, start - QPoint(20 * i, 10 * i), Qt::NoButton,
                    Qt::LeftButton);
        QTest::qWait(5);
    }
    sendMouseAt(board, QEvent::MouseMove, start - QPoint(110, 55), Qt::NoButton, Qt::LeftButton);
    QTest::qWait(5);
    sendMouseAt(board, QEvent::MouseButtonRelease, start - QPoint(110, 55), Qt::LeftButton,
                Qt::NoButton);
    QTest::qWait(100);
    QCOMPARE(area->horizontalScrollBar()->value(), 110);
    QCOMPARE(area->verticalScrollBar()->value(), 55);
    // The outgoing scroll position is divided by the manager's scale and truncated. For example,
    // at scale 2.0 the bars at 110 and 55 would be sent as "@55:27".
    const double scale = view.manager()->getScale();
    const QStringList scrolls = sentPackets(lesson.session.peer);
    QVERIFY(scrolls.size() >= 2);
    QCOMPARE(scrolls.last(), QString("0$8$812_1:1:0:3@%1:%2")
                                 .arg(int(std::trunc(110 / scale)))
                                 .arg(int(std::trunc(55 / scale))));
}

void TestPictureCourseView::strokeMessagesAreMergedAndComplete()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    writeCourse(lesson.folderOf(kFile));
    PictureCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openPictureFile(kFile, "lesson", GlobalEnum::FromOwnUi));
    QVERIFY(lesson.waitForPackets(2));
    lesson.session.peer.clearReceived();

    // Counts every update the board emits while drawing. Fewer packets than emissions later proves
    // the manager merges updates.
    QSignalSpy drawn(view.drawBoard(), &DrawBoard::drawGraphOut);
    QWidget *board = view.drawBoard();
    QElapsedTimer clock;
    clock.start();
    QPoint at(100, 100);
    sendMouse(board, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Forty moves 12 ms apart, each 5 px to the right, with y stepping -1, 0, +1 in turn so that
    // consecutive points differ in both axes.
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(12);
        at += QPoint(5, (i % 3) - 1);
        sendMouse(board, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(board, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // The drawing time bounds how many in-progress messages are allowed below.
    const qint64 drawingMs = clock.elapsed();
    // Waits until the latest packet has a temp value of 0, which marks the stroke's closing
    // message.
    QTRY_VERIFY(!sentPackets(lesson.session.peer).isEmpty()
                && decode(sentPackets(lesson.session.peer).last()).getDrawSignal().getTemp() == 0);

    // The messages replayed on a second board rebuild exactly the stroke the sending board
    // stored, point for point: nothing added on either side, nothing lost in the merge.
    DrawBoard replay;
    // The replay board needs its own page so that drawGraphIn has somewhere to store the rebuilt
    // stroke.
    GraphSet replayPage;
    replay.setGraphSet(&replayPage);
    QList<quint32> sentPoints;
    const QStringList strokes = sentPackets(lesson.session.peer);
    int live = 0;
    // Every packet must be a live stroke message. Points are appended in send order, and messages
    // with a non-zero temp value are counted as in-progress updates.
    for (const QString &packet : strokes) {
        const PPtMessage m = decode(packet);
        QCOMPARE(m.getPpmType(), int(PPtMessage::online));
        sentPoints += m.getDrawSignal().getPoints();
        live += m.getDrawSignal().getTemp() != 0 ? 1 : 0;
        replay.drawGraphIn(m.getDrawSignal());
    }
    GraphSet *page = view.drawBoard()->graphSet();
    QVERIFY(page);
    QCOMPARE(page->count(), 1);
    QCOMPARE(replayPage.count(), 1);
    // The page is locked only while its first point set is converted back to packed points.
    page->lock();
    const QList<quint32> stored = DrawSignal(*page->pointSets().first()).getPoints();
    page->unlock();
    replayPage.lock();
    const QList<quint32> rebuilt = DrawSignal(*replayPage.pointSets().first()).getPoints();
    replayPage.unlock();
    QVERIFY(stored.size() > 2);
    // Equality of the concatenated points with the stored ones shows each point travelled in
    // exactly one message, in order.
    QCOMPARE(sentPoints, stored);
    QCOMPARE(rebuilt, stored);
    // The stroke ends where the pointer was released.
    QCOMPARE(DrawSignal().unpackPoint(stored.constLast()),
             QPointF((QPointF(at) / view.drawBoard()->getRate()).toPoint()));
    // At most one in-progress message per 100 ms, plus one. For example, 40 moves at 12 ms take at
    // least 480 ms, which allows 480 / 100 + 1 = 5.
    QVERIFY2(live <= drawingMs / 100 + 1, qPrintable(QString("%1 live in %2 ms").arg(live).arg(drawingMs)));
    QVERIFY(strokes.size() < drawn.size());
}

void TestPictureCourseView::peerLinesChangeTheView()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    writeCourse(lesson.folderOf(kFile));
    // A second course under another id, to receive the stroke sent before any file is open.
    writeCourse(lesson.folderOf("95_1"));
    PictureCourseView view;
    route(lesson.session.manager, view);
    QVERIFY(showView(view));
    // A stroke for page 3 of a file not yet open waits for it.
    DrawSignal line;
    line.setId(77);
    line.setShapeType(DrawSignal::Rectangle);
    line.setStartPoint({10, 10});
    line.setEndPoint({390, 290});
    line.setPenWidth(40);
    line.setColor(Qt::black);
    // Addresses page index 2 of 3 in file 95_1, which is not open yet. The view must hold the
    // message until that page is shown.
    PPtMessage catchUp(PPtMessage::allTrans);
    DrawControl control;
    control.setFileId("95_1");
    control.setPageId(2);
    control.setPageCount(3);
    catchUp.setDrawControl(control);
    catchUp.setDrawSignal(line);
    QString packet;
    // Encodes the message into the packet text; a false return would leave the packet unusable.
    QVERIFY(TSProtocolAnalysis::sendPPtMessage(catchUp, packet));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", packet}));

    QVERIFY(view.openPictureFile(kFile, "lesson", GlobalEnum::FromOwnUi));
    auto *pages = view.toolView()->findChild<QComboBox *>("pageComboBox");
    auto *rates = view.toolView()->findChild<QComboBox *>("rationComboBox");
    // Page index 2 from the peer selects the third page, p_10, which is blue.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$812_1:2:0:3"}));
    QTRY_COMPARE(pages->itemText(0), QString("3/3"));
    QCOMPARE(centreColour(view), QColor(Qt::blue));
    // Besides the combo text, the label's pixmap must really be rescaled, so its width is checked
    // as well.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$9$812_1:2:0:3@200"}));
    QTRY_COMPARE(rates->currentText(), QString("200%"));
    QTRY_VERIFY(view.pictureLabel()->pixmap(Qt::ReturnByValue).width() > 1000);
    auto *area = view.findChild<QScrollArea *>("courseCenterScrollArea");
    // The incoming position is in page units and is multiplied by the scale before it reaches the
    // bars, the reverse of the outgoing scroll packet. At scale 2.0, 100:50 would put the bars at
    // 200 and 100.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$8$812_1:2:0:3@100:50"}));
    const double scale = view.manager()->getScale();
    QTRY_COMPARE(area->horizontalScrollBar()->value(), int(std::trunc(100 * scale)));
    QCOMPARE(area->verticalScrollBar()->value(), int(std::trunc(50 * scale)));

    // A finished stroke from the peer lands on the page shown.
    line.setId(78);
    PPtMessage stroke(PPtMessage::online);
    control.setFileId(kFile);
    stroke.setDrawControl(control);
    stroke.setDrawSignal(line);
    QVERIFY(TSProtocolAnalysis::sendPPtMessage(stroke, packet));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", packet}));
    QTRY_COMPARE(view.drawBoard()->graphSet()->count(), 1);

    // The waiting catch-up stroke shows once its file and page are opened.
    QVERIFY(view.closePictureFile());
    QVERIFY(view.openPictureFile("95_1", "other", GlobalEnum::FromOwnUi));
    QVERIFY(view.manager()->changePicturePage(2, GlobalEnum::FromOwnUi));
    QCOMPARE(view.drawBoard()->graphSet()->count(), 1);
    QCOMPARE(view.drawBoard()->graphSet()->pointSets().first()->getShape(),
             unsigned(DrawSignal::Rectangle));
}

void TestPictureCourseView::listenerSendsNothing()
{
    Lesson lesson;
    // Starting with false makes this client a listener. The pen button is hidden, yet the page
    // combo stays visible.
    QVERIFY(lesson.start(false));
    writeCourse(lesson.folderOf(kFile));
    PictureCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openPictureFile(kFile, "lesson", GlobalEnum::FromOwnUi));
    QVERIFY(view.toolView()->findChild<QPushButton *>("penButton")->isHidden());
    QVERIFY(!view.toolView()->findChild<QComboBox *>("pageComboBox")->isHidden());
    QTest::mouseClick(view.findChild<QPushButton *>("rightButton"), Qt::LeftButton);
    // The page still changes locally, but neither this step nor the rate, scroll and text calls
    // that follow may send a packet.
    QCOMPARE(view.manager()->getPageId(), 1u);
    view.manager()->changePictureRate(200, GlobalEnum::FromOwnUi);
    view.manager()->slotScrollAreaMove(10, 10, GlobalEnum::FromOwnUi);
    DrawSignal text;
    text.setShapeType(DrawSignal::Text);
    text.setText("hi");
    view.manager()->slotDrawGraphOut(text);
    QVERIFY(lesson.session.peer.sendLine({"11", "13", "marker"}));
    // Gives any outgoing packet time to reach the peer before the empty list is checked.
    QTest::qWait(200);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList());
}

void TestPictureCourseView::badInputsLeaveStateIntact()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    writeCourse(lesson.folderOf(kFile));
    // 1_1 stays an empty folder. In 2_1 the file that sorts first holds two bytes that are not an
    // image, so both folders must fail to open.
    QVERIFY(QDir().mkpath(lesson.folderOf("1_1")));                   // empty folder
    QVERIFY(writePicture(lesson.folderOf("2_1"), "a_2.png", {50, 50}, Qt::red, "PNG"));
    QFile junk(lesson.folderOf("2_1") + "/a_1.png");                  // first one undecodable
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("ab");
    junk.close();
    PictureCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openPictureFile(kFile, "lesson", GlobalEnum::FromOwnUi));
    // After the click, three packets are expected: open, rate and page 1.
    QTest::mouseClick(view.findChild<QPushButton *>("rightButton"), Qt::LeftButton);
    QVERIFY(lesson.waitForPackets(3));
    lesson.session.peer.clearReceived();
    PictureCourseManager *m = view.manager();
    // Scale, rendered image and graph set are captured so that each rejected input below can be
    // shown to have changed none of them.
    const double scale = m->getScale();
    const QImage shown = view.grab().toImage();
    GraphSet *set = view.drawBoard()->graphSet();

    // Index 3 is past the last index 2, and -1 is negative. Both are refused whatever the origin,
    // as are the two out-of-range rates.
    QVERIFY(!m->changePicturePage(3, GlobalEnum::FromServer));
    QVERIFY(!m->changePicturePage(-1, GlobalEnum::FromPad));
    QVERIFY(!m->changePictureRate(100000, GlobalEnum::FromServer));
    QVERIFY(!m->changePictureRate(-5, GlobalEnum::FromPad));
    // This slot returns nothing. Its effect is checked through getRate, which must still read 100.
    m->slotSetPictureRate(1 << 30);
    QVERIFY(!view.openPictureFile("1_1", "empty", GlobalEnum::FromOwnUi));
    QVERIFY(!view.openPictureFile("2_1", "junk", GlobalEnum::FromOwnUi));
    QCOMPARE(m->getPageId(), 1u);
    QCOMPARE(m->getPageCount(), 3u);
    QCOMPARE(m->getRate(), 100);
    QCOMPARE(m->getScale(), scale);
    QCOMPARE(view.drawBoard()->graphSet(), set);
    QCOMPARE(view.toolView()->findChild<QComboBox *>("pageComboBox")->itemText(0), QString("2/3"));
    QCOMPARE(view.grab().toImage(), shown);
    // The still-open file must keep working: the next page is index 2, and it is sent as a single
    // packet.
    QVERIFY(m->nextPicturePage(GlobalEnum::FromOwnUi)); // the open file still works
    QVERIFY(lesson.waitForPackets(1));
    QCOMPARE(sentPackets(lesson.session.peer), QStringList({"0$1$812_1:2:0:3"}));

    // A stored page past the end opens on the first page.
    QVERIFY(view.closePictureFile());
    // A stored page of 7 lies past the three pages, so opening falls back to index 0.
    m->slotSetPicturePage(kFile, 7);
    QVERIFY(view.openPictureFile(kFile, "lesson", GlobalEnum::FromServer));
    QCOMPARE(m->getPageId(), 0u);

    // After the state is cleared, routed messages for the old file are refused.
    QVERIFY(view.clearPictureState());
    QVERIFY(!m->changePicturePage(1, GlobalEnum::FromServer));
    QVERIFY(!m->changePictureRate(50, GlobalEnum::FromServer));
    DrawSignal stray;
    stray.setShapeType(DrawSignal::Line);
    m->slotDrawGraphIn(stray, GlobalEnum::FromServer);
    QCOMPARE(view.drawBoard()->graphSet(), nullptr);
}

// Each row gives the page sizes to open in turn, the centre area size, and a point in page
// coordinates inside the band to test.
void TestPictureCourseView::boardImagesFollowEveryFit_data()
{
    QTest::addColumn<QList<QSize>>("pages");
    QTest::addColumn<QSize>("centre");
    QTest::addColumn<QPoint>("at");
    // Both files fit at 0.75: the second page is taller, its bottom band lies below the first.
    QTest::newRow("same scale, taller page")
        << QList<QSize>{{1600, 900}, {1600, 1000}} << QSize(1200, 900) << QPoint(800, 950);
    // The board starts at rate 1.0 with its default page; a first fit at exactly 1.0 is no
    // change of rate, yet the page is larger than the default one.
    QTest::newRow("first open at scale 1.0, bottom band")
        << QList<QSize>{{1600, 900}} << QSize(1600, 900) << QPoint(800, 850);
    // x = 1400 lies near the right edge of a 1600-wide page fitted at scale 1.0.
    QTest::newRow("first open at scale 1.0, right band")
        << QList<QSize>{{1600, 900}} << QSize(1600, 900) << QPoint(1400, 300);
}

void TestPictureCourseView::boardImagesFollowEveryFit()
{
    QFETCH(QList<QSize>, pages);
    QFETCH(QSize, centre);
    QFETCH(QPoint, at);
    Lesson lesson;
    QVERIFY(lesson.start(true));
    DrawBoard board;
    QLabel label;
    // The manager runs on a bare board and label without the view, so only the manager's own
    // fitting is tested. The centre size is set before any file opens.
    PictureCourseManager manager(&board, &label);
    manager.slotCenterWidgetResize(centre);
    for (int i = 0; i < pages.size(); ++i) {
        // Files are named 900_1, 901_1, and so on, one per row entry, each opened in turn.
        const QString file = QString("%1_1").arg(900 + i);
        QVERIFY(writePicture(lesson.folderOf(file), "p_1.png", pages.at(i), Qt::white, "PNG"));
        QVERIFY(manager.openPictureFile(file, GlobalEnum::FromOwnUi));
    }
    const double scale = manager.getScale();
    QCOMPARE(board.getRate(), scale);
    const QSize page = pages.last();
    // The expected size is the last page times the scale, truncated. For example, 1600x1000 at
    // 0.75 gives 1200x750.
    const QSize expected(int(std::trunc(page.width() * scale)), int(std::trunc(page.height() * scale)));
    QCOMPARE(board.getWorkImage().size(), expected);

    // The teacher draws a short line through the band: it is stored and on both images.
    const QPoint from = ((QPointF(at) - QPointF(100, 0)) * scale).toPoint();
    const QPoint to = ((QPointF(at) + QPointF(100, 0)) * scale).toPoint();
    sendMouse(&board, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) {
        QTest::qWait(60);
        sendMouse(&board, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(&board, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QVERIFY(board.graphSet());
    QCOMPARE(board.graphSet()->count(), 1);
    // Both the work and the committed image must contain the line's centre and hold a
    // non-transparent pixel there. This shows neither image kept the size of an earlier page.
    const QPoint mid = (QPointF(at) * scale).toPoint();
    for (const QImage *image : {&board.getWorkImage(), &board.getCommittedImage()}) {
        QVERIFY2(image->rect().contains(mid),
                 qPrintable(QString("image %1x%2").arg(image->width()).arg(image->height())));
        QVERIFY(image->pixelColor(mid).alpha() > 0);
    }
}

// Creates the application and runs each private slot as a test case.
QTEST_MAIN(TestPictureCourseView)
#include "tst_picturecourseview.moc"
