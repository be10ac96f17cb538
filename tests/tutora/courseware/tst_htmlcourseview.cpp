// The HTML5 course view over test-made packages, against the class-server peer: the player
// script is driven step by step as the user and the peer ask, the peer sees exact lines, the
// whiteboard keeps one page per slide, and a package's page cannot reach beyond its folder.
#include "html5fixture.h"

#include "../../support/logcapture.h"
#include "course/coursetoolview.h"
#include "course/htmlcoursemanager.h"
#include "course/htmlcourseview.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

using namespace CourseFixture;
using namespace Html5Fixture;

namespace {

// Every case uses this file id. Lines on the wire read "kind$type$file:page:step:pagecount", for
// example "0$1$901_2:0:1:3".
const QString kFile = QStringLiteral("901_2");

QVariant js(HtmlCourseView &view, const QString &expression)
{
    // The expression runs in the page's main frame, where the package's player script lives. This
    // lets the tests read and set Presentation directly.
    return view.webView()->page()->mainFrame()->evaluateJavaScript(expression);
}

QStringList moves(HtmlCourseView &view)
{
    // These are the calls the package's player has recorded. "JumpToAnim(s, p)" names the step and
    // the one-based slide: page 1, step 2 is "JumpToAnim(2, 2)".
    return js(view, "Presentation.moves").toStringList();
}

// The routing the course area will own: the peer's decoded messages to the view's entries.
void route(SocketClientManager &manager, HtmlCourseView &view)
{
    // Message types with no case here are dropped.
    QObject::connect(&manager, &SocketClientManager::readPPtMessage, &view,
                     [&view](const PPtMessage &m, GlobalEnum::PPMFromType from) {
                         const DrawControl c = m.getDrawControl();
                         switch (m.getPpmType()) {
                         case PPtMessage::PageChange:
                             // A page change carries both the page id and the step id.
                             emit view.signalChangeHtmlStep(int(c.getPageId()), int(c.getStepId()), from);
                             break;
                         case PPtMessage::rateChange:
                             emit view.signalChangeHtmlRate(m.getRate(), from);
                             break;
                         case PPtMessage::scrollAreaMove:
                             // The point is passed on as received, in unscaled units.
                             emit view.signalHtmlScrollAreaMove(m.getPoint().x(), m.getPoint().y(), from);
                             break;
                         case PPtMessage::online:
                             emit view.signalHtmlDrawGraph(m.getDrawSignal(), from);
                             break;
                         case PPtMessage::allTrans:
                             // The full catch-up message is passed as a whole.
                             emit view.signalHtmlDrawGraphAll(m);
                             break;
                         default:
                             break;
                         }
                     });
}

// Events go straight to the board widget, so no window focus or cursor is needed.
void drawStroke(QWidget *board, QPoint at)
{
    auto send = [board](QEvent::Type type, QPoint pos, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent event(type, pos, board->mapToGlobal(pos), b, bs, Qt::NoModifier);
        QApplication::sendEvent(board, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Six moves of 8 right and 3 down, 20 ms apart, give one stroke of several points.
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(20);
        at += QPoint(8, 3);
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

int strokesShown(HtmlCourseView &view)
{
    GraphSet *set = view.drawBoard()->graphSet();
    // -1 means the board has no graph set at all, as distinct from a page that has no strokes.
    return set ? set->count() : -1;
}

} // namespace

// Each slot starts its own lesson and view. Packages are written into the lesson's course folder
// before they are opened.
class TestHtmlCourseView : public QObject
{
    Q_OBJECT

private slots:
    void failedOpensInCheckOrderKeepWhatIsShown_data();
    void failedOpensInCheckOrderKeepWhatIsShown();
    void arrowsStepThroughThePlayer();
    void changesBeforeThePlayerAnswers();
    void peerLinesChangeTheView();
    void strokeStaysWithItsSlide();
    void listenerSendsNothing();
    void pageCannotLeaveItsPackage();
};

void TestHtmlCourseView::failedOpensInCheckOrderKeepWhatIsShown_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("warning");
    // The warning is the one the failed open must log. The checks run page, then picture, then
    // outline, so "all" stops at the page.
    QTest::newRow("no page") << "page" << "htmlFile is null!";
    QTest::newRow("page but no slide picture") << "picture" << "htmlSize = 0!";
    QTest::newRow("no outline") << "outline" << "pageCount = 0!";
    QTest::newRow("outline without declaration") << "declaration" << "pageCount = 0!";
    QTest::newRow("everything missing: the page is checked first") << "all" << "htmlFile is null!";
}

void TestHtmlCourseView::failedOpensInCheckOrderKeepWhatIsShown()
{
    QFETCH(QString, broken);
    QFETCH(QString, warning);
    Lesson lesson;
    QVERIFY(lesson.start(true));
    // The good package, with two slides, is shown first; the failed open must leave it as it is.
    QVERIFY(writePackage(lesson.folderOf(kFile), {1, 1}));
    const QString bad = QStringLiteral("902_2");
    const QString folder = lesson.folderOf(bad);
    // The bad package starts complete, so only the part removed below fails.
    QVERIFY(writePackage(folder, {0, 0, 0}));
    if (broken == "page" || broken == "all")
        QVERIFY(QFile::remove(folder + "/index.html"));
    if (broken == "picture" || broken == "all")
        QVERIFY(QFile::remove(folder + "/data/pres/sb1.jpg"));
    if (broken == "outline" || broken == "all")
        QVERIFY(QFile::remove(folder + "/data/pres/outline.xml"));
    if (broken == "declaration")
        QVERIFY(writeText(folder + "/data/pres/outline.xml", "<p><s/><s/><s/></p>"));

    HtmlCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openHtmlFile(kFile, "good", GlobalEnum::FromOwnUi));
    QTRY_VERIFY(view.manager()->isReady());
    // The good open sends two lines, the open and the zoom. They are awaited and cleared, so any
    // line from the failed open would stand out.
    QVERIFY(lesson.waitForPackets(2));
    lesson.session.peer.clearReceived();
    const QUrl shown = view.webView()->url();
    auto *pages = view.toolView()->findChild<QComboBox *>("pageComboBox");
    auto *name = view.toolView()->findChild<QLabel *>("courseNameLabel");
    const QString pageText = pages->itemText(0);

    // Capturing starts here, so only the failed open's warnings count.
    LogCapture log;
    QVERIFY(!view.openHtmlFile(bad, "bad", GlobalEnum::FromOwnUi));
    QVERIFY(log.warned(warning));
    // Exactly one warning: the checks stop at the first failure.
    for (const QString w : {"htmlFile is null!", "htmlSize = 0!", "pageCount = 0!"})
        QCOMPARE(log.warned(w), w == warning);
    // The wait gives any late line time to arrive before checking that none was sent.
    QTest::qWait(300);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList());
    QCOMPARE(view.webView()->url(), shown);
    QCOMPARE(pages->itemText(0), pageText);
    QVERIFY(name->text().contains("good"));
    QCOMPARE(view.manager()->getPageCount(), 2u);
    QVERIFY(view.manager()->isReady());
    // The shown package still steps, and its lines still name it.
    QTest::mouseClick(view.findChild<QPushButton *>("rightButton"), Qt::LeftButton);
    QVERIFY(lesson.waitForPackets(1));
    // Type 1 is a page change: slide 0, step 1, in a file of 2 slides.
    QCOMPARE(sentPackets(lesson.session.peer), QStringList({"0$1$901_2:0:1:2"}));
}

void TestHtmlCourseView::arrowsStepThroughThePlayer()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(writePackage(lesson.folderOf(kFile), {2, 0, 1}));
    HtmlCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openHtmlFile(kFile, "slides", GlobalEnum::FromOwnUi));
    QVERIFY(lesson.waitForPackets(2));
    // Opening sends type 0, the position, and then type 9, the zoom, with the rate after "@".
    QCOMPARE(sentPackets(lesson.session.peer),
             QStringList({"0$0$901_2:0:0:3", "0$9$901_2:0:0:3@100"}));
    QTRY_VERIFY(view.manager()->isReady());
    QCOMPARE(moves(view), QStringList({"JumpToAnim(0, 1)"}));
    // Once the player is ready, the manager's poll timer has stopped.
    QVERIFY(!view.manager()->findChild<QTimer *>()->isActive());
    lesson.session.peer.clearReceived();

    auto *right = view.findChild<QPushButton *>("rightButton");
    auto *left = view.findChild<QPushButton *>("leftButton");
    auto *pages = view.toolView()->findChild<QComboBox *>("pageComboBox");
    // The display item reads the page number plus one, then the page count.
    QCOMPARE(pages->itemText(0), QString("1/3"));
    for (int i = 0; i < 6; ++i) // the fifth and sixth press find no step after
        QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(pages->itemText(0), QString("3/3"));
    // The presses walk through slide 1's steps 0 to 2, slide 2's only step, then slide 3's steps 0
    // and 1.
    QCOMPARE(moves(view), QStringList({"JumpToAnim(0, 1)", "JumpToAnim(1, 1)", "JumpToAnim(2, 1)",
                                       "JumpToAnim(0, 2)", "JumpToAnim(0, 3)", "JumpToAnim(1, 3)"}));
    QVERIFY(lesson.waitForPackets(5));
    QTest::qWait(100);
    // One line for each move that was made; a press that finds no step sends nothing.
    QCOMPARE(sentPackets(lesson.session.peer),
             QStringList({"0$1$901_2:0:1:3", "0$1$901_2:0:2:3", "0$1$901_2:1:0:3",
                          "0$1$901_2:2:0:3", "0$1$901_2:2:1:3"}));
    lesson.session.peer.clearReceived();

    // Back: from step 1 to the slide's start, over the boundary to the start of the slide
    // before, and not before the first step of all.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(left, Qt::LeftButton);
    // Back from step 1 jumps to step 0 rather than playing back. Then it jumps to the start of
    // each earlier slide, and the fourth press finds nothing.
    QCOMPARE(moves(view).mid(6), QStringList({"JumpToAnim(0, 3)", "JumpToAnim(0, 2)",
                                              "JumpToAnim(0, 1)"}));
    QCOMPARE(pages->itemText(0), QString("1/3"));
    QVERIFY(lesson.waitForPackets(3));
    QTest::qWait(100);
    QCOMPARE(sentPackets(lesson.session.peer),
             QStringList({"0$1$901_2:2:0:3", "0$1$901_2:1:0:3", "0$1$901_2:0:0:3"}));

    // Back from a later step plays one step back.
    lesson.session.peer.clearReceived();
    QTest::mouseClick(right, Qt::LeftButton);
    QTest::mouseClick(right, Qt::LeftButton);
    QTest::mouseClick(left, Qt::LeftButton);
    // From step 2, one step back is played with Prev(), not a jump.
    QCOMPARE(moves(view).mid(9), QStringList({"JumpToAnim(1, 1)", "JumpToAnim(2, 1)", "Prev()"}));
    // The manager's step follows the Prev(), to step 1.
    QCOMPARE(view.manager()->getStepId(), 1u);
    QVERIFY(lesson.waitForPackets(3));
    QCOMPARE(sentPackets(lesson.session.peer),
             QStringList({"0$1$901_2:0:1:3", "0$1$901_2:0:2:3", "0$1$901_2:0:1:3"}));

    // A slide picked in the combo opens at its first step; the zoom goes to the class.
    lesson.session.peer.clearReceived();
    // Index 3 is slide 3, since index 0 is the display item; it opens at step 0.
    pages->setCurrentIndex(3);
    QCOMPARE(pages->itemText(0), QString("3/3"));
    QCOMPARE(moves(view).last(), QString("JumpToAnim(0, 3)"));
    auto *rates = view.toolView()->findChild<QComboBox *>("rationComboBox");
    rates->setFocus();
    // Key_Down moves the zoom from 100% to 110%. The page line from the pick comes first, then the
    // zoom line.
    QTest::keyClick(rates, Qt::Key_Down);
    QVERIFY(lesson.waitForPackets(2));
    // Joined strings show both whole lists if the compare fails.
    QCOMPARE(sentPackets(lesson.session.peer).join(' '),
             QStringList({"0$1$901_2:2:0:3", "0$9$901_2:2:0:3@110"}).join(' '));
    QCOMPARE(view.manager()->getRate(), 110);

    // Close stops everything and blanks the page.
    QVERIFY(view.closeHtmlFile());
    // QTRY is needed because the blank page loads asynchronously.
    QTRY_COMPARE(view.webView()->url(), QUrl("about:blank"));
    QVERIFY(!view.manager()->isReady());
}

void TestHtmlCourseView::changesBeforeThePlayerAnswers()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    // The last argument false makes the player wait; it becomes ready only once the test sets
    // Presentation.ready.
    QVERIFY(writePackage(lesson.folderOf(kFile), {1, 3, 0}, false));
    HtmlCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openHtmlFile(kFile, "slow", GlobalEnum::FromOwnUi));
    QTRY_VERIFY(js(view, "typeof Presentation").toString() == "object");
    // The poll is the manager's only QTimer child. It asks the player every 500 ms.
    QTimer *poll = view.manager()->findChild<QTimer *>();
    QVERIFY(poll->isActive());
    QCOMPARE(poll->interval(), 500);

    // Not ready: a received change is stored and sent on, but not played; the arrows refuse
    // (the player's step count is no number).
    LogCapture log;
    // Changes from the tablet, received before the player is ready. Each one is stored and sent to
    // the class; the second replaces the first.
    emit view.signalChangeHtmlStep(2, 0, GlobalEnum::FromPad);
    emit view.signalChangeHtmlStep(1, 2, GlobalEnum::FromPad);
    // Next is refused, because the player's step count cannot be read yet.
    QVERIFY(!view.manager()->nextHtmlStep(GlobalEnum::FromOwnUi));
    QTRY_VERIFY(log.anyContains("Invalid res"));
    QCOMPARE(moves(view), QStringList());
    QVERIFY(lesson.waitForPackets(4));
    // mid(2) skips the open and zoom lines. What remains are the two tablet changes.
    QCOMPARE(sentPackets(lesson.session.peer).mid(2),
             QStringList({"0$1$901_2:2:0:3", "0$1$901_2:1:2:3"}));

    // The first answer jumps to the stored position.
    js(view, "Presentation.ready = true");
    QTRY_VERIFY(view.manager()->isReady());
    QVERIFY(!poll->isActive());
    // Only the last stored position, page 1, step 2, is played.
    QCOMPARE(moves(view), QStringList({"JumpToAnim(2, 2)"}));

    // One step back on the same slide plays back; any other change jumps; a step beyond the
    // slide's steps is taken, a slide beyond the file is not.
    QVERIFY(view.manager()->changeHtmlStep(1, 1, GlobalEnum::FromPad));
    QVERIFY(view.manager()->changeHtmlStep(1, 7, GlobalEnum::FromPad));
    QVERIFY(view.manager()->changeHtmlStep(1, 5, GlobalEnum::FromPad));
    // Slide 3 is past the last of the three slides; negative page and step ids are refused too.
    QVERIFY(!view.manager()->changeHtmlStep(3, 0, GlobalEnum::FromPad));
    QVERIFY(!view.manager()->changeHtmlStep(-1, 0, GlobalEnum::FromPad));
    QVERIFY(!view.manager()->changeHtmlStep(0, -1, GlobalEnum::FromPad));
    QCOMPARE(moves(view).mid(1), QStringList({"Prev()", "JumpToAnim(7, 2)", "JumpToAnim(5, 2)"}));

    // An answer that is no number refuses both steps: nothing stored, sent or played.
    QVERIFY(lesson.waitForPackets(7));
    lesson.session.peer.clearReceived();
    // Step counts that are not numbers make readClickCount refuse them, so both arrows fail.
    js(view, "Presentation.clicks = ['x', 'x', 'x']");
    QVERIFY(!view.manager()->nextHtmlStep(GlobalEnum::FromOwnUi));
    QVERIFY(!view.manager()->frontHtmlStep(GlobalEnum::FromOwnUi));
    // The step stays at 5, and no move is added to the four so far.
    QCOMPARE(view.manager()->getStepId(), 5u);
    QCOMPARE(moves(view).size(), 4);
    // Zoom rates out of range are refused.
    QVERIFY(!view.manager()->changeHtmlRate(-5, GlobalEnum::FromServer));
    QVERIFY(!view.manager()->changeHtmlRate(401, GlobalEnum::FromServer));
    QTest::qWait(200);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList());
    // The rate is still the 100 it was opened with.
    QCOMPARE(view.manager()->getRate(), 100);

    // Closing while the player has not answered stops the poll and blanks the page.
    QVERIFY(view.closeHtmlFile());
    QVERIFY(view.openHtmlFile(kFile, "slow", GlobalEnum::FromOwnUi));
    // Reopening a package whose player is not ready starts the poll again.
    QVERIFY(poll->isActive());
    QVERIFY(view.closeHtmlFile());
    QVERIFY(!poll->isActive());
    QTRY_COMPARE(view.webView()->url(), QUrl("about:blank"));
    // Waiting past one poll interval shows that no late tick makes the closed view ready.
    QTest::qWait(700);
    QVERIFY(!view.manager()->isReady());
}

void TestHtmlCourseView::peerLinesChangeTheView()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    QVERIFY(writePackage(lesson.folderOf(kFile), {0, 2, 0}));
    HtmlCourseView view;
    // Routing is set up before the open, so the peer's lines reach the view.
    route(lesson.session.manager, view);
    QVERIFY(showView(view));
    QSignalSpy tablet(&view, &HtmlCourseView::signalSendPPtMessageOut);
    // A file opened from the server sends nothing back to the class.
    QVERIFY(view.openHtmlFile(kFile, "slides", GlobalEnum::FromServer));
    QTRY_VERIFY(view.manager()->isReady());
    auto *pages = view.toolView()->findChild<QComboBox *>("pageComboBox");
    auto *rates = view.toolView()->findChild<QComboBox *>("rationComboBox");

    // Page 1, step 2 shows "2/3" and jumps the player to step 2 of slide 2.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$901_2:1:2:3"}));
    QTRY_COMPARE(pages->itemText(0), QString("2/3"));
    QCOMPARE(moves(view).last(), QString("JumpToAnim(2, 2)"));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$9$901_2:1:2:3@200"}));
    QTRY_COMPARE(rates->currentText(), QString("200%"));
    // At 200% the slide picture is drawn wider than 1000 pixels.
    QTRY_VERIFY(view.pictureLabel()->pixmap(Qt::ReturnByValue).width() > 1000);
    // The web view's zoom follows the manager's scale.
    QVERIFY(qAbs(view.webView()->zoomFactor() - view.manager()->getScale()) < 1e-5);
    auto *area = view.findChild<QScrollArea *>("courseCenterScrollArea");
    // The point 100:50 is in unscaled units. The bars stand at the point times the scale, cut to
    // whole pixels.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$8$901_2:1:2:3@100:50"}));
    const double scale = view.manager()->getScale();
    QTRY_COMPARE(area->horizontalScrollBar()->value(), int(std::trunc(100 * scale)));
    QCOMPARE(area->verticalScrollBar()->value(), int(std::trunc(50 * scale)));
    // Everything received goes to the tablet and nothing back to the class; the open message
    // of a received open reaches the tablet.
    QTest::qWait(200);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList());
    QList<int> kinds;
    for (const QList<QVariant> &args : tablet)
        kinds << args.at(0).value<PPtMessage>().getPpmType();
    // The tablet gets the open (0), the page (1), the zoom (9) and the scroll (8), in the order
    // they came.
    QCOMPARE(kinds, QList<int>({0, 1, 9, 8}));

    // A scroll from the tablet reaches the class with the tablet's point.
    emit view.signalHtmlScrollAreaMove(40, 30, GlobalEnum::FromPad);
    QVERIFY(lesson.waitForPackets(1));
    QCOMPARE(sentPackets(lesson.session.peer), QStringList({"0$8$901_2:1:2:3@40:30"}));

    // The late joiner gets the position, then the zoom.
    lesson.session.peer.clearReceived();
    // The joiner's personal lines give the current position as an open, then the zoom.
    emit view.signalSendHtmlLate("u7");
    QTRY_COMPARE(personalPackets(lesson.session.peer, "u7"),
                 QStringList({"0$0$901_2:1:2:3", "0$9$901_2:1:2:3@200"}));
}

void TestHtmlCourseView::strokeStaysWithItsSlide()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    // Three slides with one step each, so every right press changes the slide.
    QVERIFY(writePackage(lesson.folderOf(kFile), {0, 0, 0}));
    HtmlCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openHtmlFile(kFile, "slides", GlobalEnum::FromOwnUi));
    QTRY_VERIFY(view.manager()->isReady());
    auto *right = view.findChild<QPushButton *>("rightButton");
    auto *left = view.findChild<QPushButton *>("leftButton");
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(view.manager()->getPageId(), 1u);
    // The open, the zoom and the page change.
    QVERIFY(lesson.waitForPackets(3));
    lesson.session.peer.clearReceived();

    drawStroke(view.drawBoard(), QPoint(60, 60));
    QCOMPARE(strokesShown(view), 1);
    QTRY_VERIFY(!sentPackets(lesson.session.peer).isEmpty());
    // The stroke's messages carry the slide, its step and the zoom.
    QVERIFY2(sentPackets(lesson.session.peer).first().startsWith("0$2$")
                 && sentPackets(lesson.session.peer).first().endsWith("@901_2:1:0:3"),
             qPrintable(sentPackets(lesson.session.peer).join(' ')));

    QTest::mouseClick(right, Qt::LeftButton);
    // Slide 3 shows no stroke, slide 2 shows its one stroke again, and slide 1 has none.
    QCOMPARE(strokesShown(view), 0);
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(strokesShown(view), 1);
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(strokesShown(view), 0);
    // The test ends on slide 2 before closing.
    QTest::mouseClick(right, Qt::LeftButton);

    // Close and open again: back on slide 2 with its stroke.
    QVERIFY(view.closeHtmlFile());
    QVERIFY(view.openHtmlFile(kFile, "slides", GlobalEnum::FromOwnUi));
    // Reopening restores slide 2 and its stroke at once, before the player is ready.
    QCOMPARE(view.manager()->getPageId(), 1u);
    QCOMPARE(strokesShown(view), 1);
    QTRY_VERIFY(view.manager()->isReady());
    QCOMPARE(moves(view), QStringList({"JumpToAnim(0, 2)"}));

    // A late joiner receives the stroke filed under slide 2, step 0.
    lesson.session.peer.clearReceived();
    quint32 count = 0;
    // count is set to the number of strokes sent to the joiner.
    emit view.signalSendBoardLate("u9", count);
    QCOMPARE(count, 1u);
    QTRY_COMPARE(personalPackets(lesson.session.peer, "u9").size(), 1);
    const QString packet = personalPackets(lesson.session.peer, "u9").first();
    // The catch-up stroke is type 3 and is filed under slide 2, step 0.
    QVERIFY2(packet.startsWith("0$3$") && packet.endsWith("@901_2:1:0:3"), qPrintable(packet));
}

void TestHtmlCourseView::listenerSendsNothing()
{
    Lesson lesson;
    // false starts the lesson as a listener.
    QVERIFY(lesson.start(false));
    QVERIFY(writePackage(lesson.folderOf(kFile), {1, 0}));
    HtmlCourseView view;
    QVERIFY(showView(view));
    QSignalSpy tablet(&view, &HtmlCourseView::signalSendPPtMessageOut);
    QVERIFY(view.openHtmlFile(kFile, "slides", GlobalEnum::FromOwnUi));
    QTRY_VERIFY(view.manager()->isReady());
    // A listener gets no pen.
    QVERIFY(view.toolView()->findChild<QPushButton *>("penButton")->isHidden());
    QTest::mouseClick(view.findChild<QPushButton *>("rightButton"), Qt::LeftButton);
    QTest::mouseClick(view.findChild<QPushButton *>("rightButton"), Qt::LeftButton);
    QCOMPARE(view.manager()->getPageId(), 1u);
    // The listener still steps the view locally.
    QCOMPARE(moves(view).last(), QString("JumpToAnim(0, 2)"));
    QTest::qWait(300);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList());
    // Nothing goes to the class, and nothing goes to the tablet either.
    QCOMPARE(tablet.count(), 0);

    // Disabled arrows ignore the click, so the page stays 1.
    view.setHtmlEnable(false);
    QVERIFY(!view.findChild<QPushButton *>("leftButton")->isEnabled());
    QTest::mouseClick(view.findChild<QPushButton *>("leftButton"), Qt::LeftButton);
    QCOMPARE(view.manager()->getPageId(), 1u);
}

void TestHtmlCourseView::pageCannotLeaveItsPackage()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    // Two local listeners count any connection the page makes. Both must stay at 0.
    QTcpServer http;
    QTcpServer socket;
    QVERIFY(http.listen(QHostAddress::LocalHost));
    QVERIFY(socket.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&http, &QTcpServer::newConnection, [&] { ++connections; });
    QObject::connect(&socket, &QTcpServer::newConnection, [&] { ++connections; });

    const QString folder = lesson.folderOf(kFile);
    const QByteArray httpUrl = "http://127.0.0.1:" + QByteArray::number(http.serverPort());
    const QByteArray wsUrl = "ws://127.0.0.1:" + QByteArray::number(socket.serverPort());
    // Each probe stores a status and body, or "refused" when the request throws. r.done marks the
    // end of the script.
    const QByteArray script =
        "var r = {};\n"
        "function get(u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
        " return x.status + ':' + x.responseText; } catch (e) { return 'refused'; } }\n"
        "r.inside = get('data/inside.txt');\n"
        "r.up = get('../secret.txt');\n"
        "r.escaped = get('data/%2e%2e/%2e%2e/secret.txt');\n"
        "r.link = get('link.txt');\n"
        "r.absolute = get('file:///etc/hostname');\n"
        "r.http = get('" + httpUrl + "/probe');\n"
        "var img = new Image(); img.src = '" + httpUrl + "/img.png';\n"
        "r.ws = typeof WebSocket;\n"
        "try { new WebSocket('" + wsUrl + "'); r.wsMade = 'made'; } catch (e) { r.wsMade = 'no'; }\n"
        "var f = document.createElement('iframe'); document.body.appendChild(f);\n"
        "try { new f.contentWindow.WebSocket('" + wsUrl + "'); r.frameWs = 'made'; }"
        " catch (e) { r.frameWs = 'no'; }\n"
        "try { r.storage = window.localStorage ? 'on' : 'off'; } catch (e) { r.storage = 'off'; }\n"
        "try { r.database = window.openDatabase ? (openDatabase('d','1','d',1000) ? 'on' : 'off') : 'off'; }"
        " catch (e) { r.database = 'off'; }\n"
        "r.done = true;\n";
    QVERIFY(writePackage(folder, {0}, true, script));
    QVERIFY(writeText(folder + "/data/inside.txt", "mine"));
    // folderOf("") is the folder above the package, so secret.txt lies outside the package.
    QVERIFY(writeText(lesson.folderOf("") + "/secret.txt", "secret"));
    // The link lies inside the package but points at the outside file.
    QVERIFY(QFile::link(lesson.folderOf("") + "/secret.txt", folder + "/link.txt"));

    HtmlCourseView view;
    QVERIFY(showView(view));
    QVERIFY(view.openHtmlFile(kFile, "guarded", GlobalEnum::FromOwnUi));
    QTRY_VERIFY(view.manager()->isReady());
    // The script runs after the page loads, so its results are awaited.
    QTRY_VERIFY(js(view, "r.done").toBool());
    // Reading a local file gives status 0. The file inside the package is read in full.
    QCOMPARE(js(view, "r.inside").toString(), QString("0:mine"));
    for (const char *name : {"up", "escaped", "link", "absolute", "http"}) {
        const QString result = js(view, QString("r.") + name).toString();
        // No probe may return the secret or the host name.
        QVERIFY2(!result.contains("secret") && !result.contains(QSysInfo::machineHostName())
                     && (result == "refused" || result.startsWith("0:")),
                 qPrintable(QString(name) + " " + result));
        // Each probe is either refused or ends with status 0 and an empty body.
        QVERIFY2(result == "refused" || result == "0:", qPrintable(QString(name) + " " + result));
    }
    // WebSocket is missing both in the page and in an iframe's window.
    QCOMPARE(js(view, "r.ws").toString(), QString("undefined"));
    QCOMPARE(js(view, "r.wsMade").toString(), QString("no"));
    QCOMPARE(js(view, "r.frameWs").toString(), QString("no"));
    // Local storage and openDatabase are both off.
    QCOMPARE(js(view, "r.storage").toString(), QString("off"));
    QCOMPARE(js(view, "r.database").toString(), QString("off"));
    // The wait leaves time for the image load, or any other request, to reach a listener.
    QTest::qWait(500);
    QCOMPARE(connections, 0);
}

// QTEST_MAIN makes a QApplication, which the web view needs.
QTEST_MAIN(TestHtmlCourseView)
#include "tst_htmlcourseview.moc"
