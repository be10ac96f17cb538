// The course area against the class-server peer and a tablet peer: files opened by the tablet
// reach the class and the view, files opened before they arrived open on arrival, the tab strip
// with delete mode and re-announcement, the lecturer coming and going, failed opens, and real
// HTML5 and video files followed through the area's own views, down to the package's player.
#include "../courseware/coursefixture.h"
#include "../courseware/html5fixture.h"
#include "../courseware/videofixture.h"
#include "areafixture.h"
#include "fakecourseviews.h"
#include "tabletpeer.h"
#include "tabletpool.h"

#include "container/coursefilehash.h"
#include "container/userinfohash.h"
#include "course/centerview.h"
#include "course/coursefilebutton.h"
#include "course/coursefileview.h"
#include "course/htmlcoursemanager.h"
#include "course/htmlcourseview.h"
#include "course/picturecoursemanager.h"
#include "course/picturecourseview.h"
#include "course/readcoursemessagemanager.h"
#include "course/toolbutton.h"
#include "course/videocoursemanager.h"
#include "course/videocourseview.h"
#include "maintool/padtcpmanager.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

using namespace AreaFixture;
using namespace CourseFixture;

namespace {

const QString kMid = QStringLiteral("MID0123456");
const QString kTag = QString::fromLatin1(PadTcpManager::kDefaultHeartBeatTag);

void writePages(const QString &folder, int count)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 1; i <= count; ++i)
        QVERIFY(writePicture(folder, QString("p_%1.png").arg(i), {400, 300}, colours[(i - 1) % 4], "PNG"));
}

int innerPage(CenterView &view)
{
    return view.findChild<QStackedWidget *>("courseStackedWidget")->currentIndex();
}

int outerPage(CenterView &view)
{
    return view.findChild<QStackedWidget *>("pageStackedWidget")->currentIndex();
}

PPtMessage pageMessage(const QString &fileIdAll, int page)
{
    PPtMessage message(PPtMessage::PageChange);
    DrawControl control;
    control.setFileId(fileIdAll);
    control.setPageId(quint32(page));
    control.setPageCount(3);
    message.setDrawControl(control);
    return message;
}

// The area on screen with a tab for each (fileIdAll, name).
bool showWithTabs(CenterView &view, const QList<QPair<QString, QString>> &files)
{
    view.resize(1000, 800);
    view.show();
    for (const auto &file : files)
        view.slotAddCourseFile(file.first, file.second);
    return QTest::qWaitForWindowExposed(&view);
}

// The course area wired to a tablet link as a main board wires them.
struct Board
{
    PadTcpManager pad{g_userId, g_userName};
    CenterView view;
    quint16 port = 0;

    Board()
    {
        QObject::connect(&pad, &PadTcpManager::readPPtMessageOut, &view,
                         &CenterView::signalReadPPtCourseMessage);
        QObject::connect(&view, &CenterView::signalSendPPtMessageOut, &pad,
                         &PadTcpManager::sendPPtMessageIn);
        port = pad.startTcpServer();
        view.resize(1000, 800);
        view.show();
    }
    bool loginTablet(TabletPeer &tablet)
    {
        if (port == 0 || !tablet.connectToPort(port))
            return false;
        tablet.sendLoginReq(kTag);
        if (!tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr))
            return false;
        tablet.sendLoginPwd(kMid, g_userId + kMid);
        return tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, nullptr);
    }
};

} // namespace

class TestCenterView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        g_machineId = kMid;
        VideoFixture::useSilentVlc();
    }
    void cleanup() { QVERIFY(settleTabletPool()); }
    void tabletOpensFilesAndTheClassFollows();
    void listenerTabletReachesNobody();
    void tabStripDeleteModeAndReannounce();
    void areaFollowsTheLecturer();
    void failedOpenShowsTheFileBefore();
    void failedTabletOpenMovesNoPage();
    void clearedStateRefusesOldFileMessages();
    void meetingStartsOnTheMeetingPage();
    void realViewsFollowTheClass();
    void classStepsMoveTheHtmlPlayer();
};

void TestCenterView::tabletOpensFilesAndTheClassFollows()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    registerFile("812_1", "lesson.pdf", true);
    writePages(lesson.folderOf("812_1"), 3);
    registerFile("95_1", "later.pdf", false);
    Board board;
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    TabletPeer tablet;
    QVERIFY(board.loginTablet(tablet));
    board.view.slotAddCourseFile("812_1", "lesson.pdf");
    board.view.slotAddCourseFile("95_1", "later.pdf");
    board.view.slotAddCourseFile("95_1", "later.pdf"); // announced twice: one tab
    QCOMPARE(board.view.courseTabs().size(), 2);
    QCOMPARE(innerPage(board.view), int(CenterView::DefaultPage));

    // The tablet opens the picture file on its second page: the view shows it and the class
    // is told in the open and page kinds.
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "812_1"}, {"pm", "1"}, {"dc", "3"}});
    QTRY_COMPARE(board.view.getCurrentCourseType(), 1);
    QCOMPARE(innerPage(board.view), int(CenterView::PicturePage));
    QCOMPARE(board.view.pictureView()->manager()->getPageId(), 1u);
    QVERIFY(board.view.courseTabs().at(0)->isChecked());
    QVERIFY(lesson.waitForPackets(1));
    QTRY_VERIFY(sentPackets(lesson.session.peer).contains("0$1$812_1:1:0:3"));
    QCOMPARE(sentPackets(lesson.session.peer).first().left(13), QString("0$0$812_1:0:0"));

    // A file not here yet: nothing changes until its download ends, then it opens.
    lesson.session.peer.clearReceived();
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "95_1"}, {"pm", "0"}, {"dc", "2"}});
    QTRY_COMPARE(board.view.readManager()->getCurrentFileIdAll(), QString("95_1"));
    QCOMPARE(board.view.getShownFileIdAll(), QString("812_1"));
    writePages(lesson.folderOf("95_1"), 2);
    registerFile("95_1", "later.pdf", true);
    emit board.view.courseFileView()->signalFileDownloadFinish("95_1");
    QCOMPARE(board.view.getShownFileIdAll(), QString("95_1"));
    QVERIFY(board.view.courseTabs().at(1)->isChecked());
    QVERIFY(!board.view.courseTabs().at(0)->isChecked());
    // The late open keeps the tablet's origin: the class hears of it.
    QVERIFY(lesson.waitForPackets(1));
    QVERIFY(sentPackets(lesson.session.peer).first().startsWith("0$0$95_1:0:0"));

    // A page from the class server for the file shown turns it and goes to the tablet.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$95_1:1:0:2"}));
    QTRY_COMPARE(board.view.pictureView()->manager()->getPageId(), 1u);
    TabletPeer::Frame frame;
    QVERIFY(tablet.waitForMessage(TabletPeer::Courseware, PPtMessage::PageChange, &frame));
    QCOMPARE(frame.json.value("fi").toString(), QString("95_1"));
}

void TestCenterView::listenerTabletReachesNobody()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    registerFile("813_1", "listen.pdf", true);
    writePages(lesson.folderOf("813_1"), 3);
    Board board;
    board.view.slotAddCourseFile("813_1", "listen.pdf");
    TabletPeer tablet;
    QVERIFY(board.loginTablet(tablet));
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "813_1"}, {"pm", "2"}, {"dc", "3"}});
    QTRY_COMPARE(board.view.getCurrentCourseType(), 1);
    QTRY_COMPARE(board.view.pictureView()->manager()->getPageId(), 2u);
    tablet.sendCourseware(PPtMessage::rateChange, {{"mi", kMid}, {"fi", "813_1"}, {"ra", "150"}});
    QTRY_COMPARE(board.view.pictureView()->manager()->getRate(), 150);
    emit board.view.signalReadPPtCourseMessage(PPtMessage(PPtMessage::OpenFile), GlobalEnum::FromPad);
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "AAAA_A"}, {"pm", "0"}, {"dc", "1"}});
    QTRY_COMPARE(board.view.getCurrentCourseType(), 0);
    QTest::qWait(200);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList());
}

void TestCenterView::tabStripDeleteModeAndReannounce()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    registerFile("812_1", "p (2).png", true);
    writePages(lesson.folderOf("812_1"), 1);
    registerFile("95_0", "notes.pdf", true);
    registerFile("96_1", "coming.pdf", false);
    CenterView view;
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.slotAddCourseFile("812_1", "p (2).png");
    view.slotAddCourseFile("95_0", "notes.pdf");
    view.slotAddCourseFile("96_1", "coming.pdf");
    view.slotCourseFileStatus("96_1", 500); // still downloading
    const QList<CourseFileButton *> tabs = view.courseTabs();
    QCOMPARE(tabs.size(), 3);
    QVERIFY(!tabs.at(2)->isEnabled());

    // The class is told again which files are open: the server ids before the "_".
    lesson.session.peer.clearReceived();
    view.slotGetClassFile();
    QVERIFY(lesson.session.peer.waitForType(4, 3));
    QStringList ids;
    for (const ClassServerPeer::Received &line : lesson.session.peer.receivedOfType(4))
        ids << line.fields.value(3) + "/" + line.fields.value(5) + "/" + line.fields.value(6);
    QCOMPARE(ids, QStringList({"812/0/C100", "95/0/C100", "96/0/C100"}));

    // A right click shows the delete buttons of the enabled tabs; another hides them.
    QTest::mouseClick(tabs.at(1)->fileButton(), Qt::RightButton);
    QVERIFY(view.getDeleteFlag());
    QVERIFY(tabs.at(0)->deleteButton()->isVisible());
    QVERIFY(tabs.at(1)->deleteButton()->isVisible());
    QVERIFY(!tabs.at(2)->deleteButton()->isVisible());
    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::RightButton);
    QVERIFY(!view.getDeleteFlag());
    QVERIFY(!tabs.at(0)->deleteButton()->isVisible());
    // A press on the bare strip leaves delete mode.
    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::RightButton);
    QVERIFY(view.getDeleteFlag());
    auto *strip = view.findChild<QWidget *>("courseFileWidget");
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->width() - 150, 10));
    QVERIFY(!view.getDeleteFlag());
    QVERIFY(!tabs.at(1)->deleteButton()->isVisible());

    // With nobody in the user table, a removed tab leaves the chat pictures alone.
    QCOMPARE(g_userInfoHash.userCount(), 0);
    g_coursePictureList = QStringList{"/pics/notes.pdf"};
    view.slotRemoveCourseBtn("95_0");
    QCOMPARE(view.courseTabs().size(), 2);
    QCOMPARE(g_coursePictureList.size(), 1);

    // Open the picture tab, then remove it with its delete button: the default page returns,
    // the tab leaves the strip at once and its chat picture may be added again.
    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::LeftButton);
    QCOMPARE(view.getShownFileIdAll(), QString("812_1"));
    setOnline("s1", "1");
    g_coursePictureList = QStringList{"/pics/other.png", "/pics/p (2).png", "/pics/p (2)b.png"};
    QSignalSpy removed(&view, &CenterView::signalRemoveLocalFile);
    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::RightButton);
    QTest::mouseClick(tabs.at(0)->deleteButton(), Qt::LeftButton);
    QCOMPARE(view.courseTabs().size(), 1);
    QCOMPARE(view.getCurrentCourseType(), 0);
    QCOMPARE(innerPage(view), int(CenterView::DefaultPage));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().first().toString(), QString("812_1"));
    QCOMPARE(g_coursePictureList, QStringList({"/pics/other.png", "/pics/p (2)b.png"}));
    // The manager's echo of the removal finds no tab left; an empty name frees nothing.
    view.slotRemoveCourseBtn("812_1");
    view.slotDeletePicHash("");
    QCOMPARE(view.courseTabs().size(), 1);
    QCOMPARE(g_coursePictureList.size(), 2);
    g_coursePictureList.clear();

    // The download still running ends without a report of 1000: its tab turns clickable once
    // the file is local, whatever the progress said.
    QVERIFY(!tabs.at(2)->isEnabled());
    registerFile("96_1", "coming.pdf", true);
    emit view.courseFileView()->signalFileDownloadFinish("96_1");
    QVERIFY(tabs.at(2)->isEnabled());
}

void TestCenterView::areaFollowsTheLecturer()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    g_lectId = "L1";
    registerFile("814_1", "pages.pdf", true);
    writePages(lesson.folderOf("814_1"), 2);
    registerFile("33_1", "clip.mp4", true);
    registerFile("22_1", "deck.pptx", true);
    CenterView view;
    auto *html = new FakeHtmlView;
    auto *video = new FakeVideoView;
    view.setHtmlCourseView(html);
    view.setVideoCourseView(video);
    view.resize(1000, 800);
    view.show();
    view.slotAddCourseFile("814_1", "pages.pdf");
    view.slotAddCourseFile("33_1", "clip.mp4");
    view.slotAddCourseFile("22_1", "deck.pptx");
    QCOMPARE(outerPage(view), int(CenterView::CourseWarePage));
    auto *contents = view.findChild<QWidget *>("selectCourseScrollAreaWidgetContents");
    auto *left = view.pictureView()->findChild<QPushButton *>("leftButton");

    // The lecturer comes: a listener's controls are given up to the lecturer.
    view.slotLectOnline(UserInfo("L1", "老师", "0"));
    QVERIFY(!contents->isEnabled());
    QVERIFY(!left->isEnabled());
    QCOMPARE(html->calls, QStringList({"enable 0"}));
    QCOMPARE(video->calls, QStringList({"enable 0"}));

    // The class server opens the video; the whiteboard page pauses it, the meeting page too.
    VideoCourseMessage state;
    state.setFileIdAll("33_1");
    state.setVideoTime(1500);
    QString packet;
    QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(state, packet));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", packet}));
    QTRY_COMPARE(view.getCurrentCourseType(), 3);
    QCOMPARE(innerPage(view), int(CenterView::VideoPage));
    QCOMPARE(video->calls.mid(1), QStringList({"open 33_1 clip.mp4 1", "videoPause 0 1", "videoTime 1500 1"}));
    video->calls.clear();
    // Maximized, the video view leaves the area as a frameless full-screen window on top;
    // un-maximized it is back in its page.
    emit video->signalMaximizeButtonToggled(true);
    QVERIFY(video->isWindow());
    QVERIFY(video->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(video->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    emit video->signalMaximizeButtonToggled(false);
    QVERIFY(!video->isWindow());
    QCOMPARE(video->parentWidget()->objectName(), QString("videoPage"));
    // A late joiner gets the shown file's state from its view.
    view.sendLateState("J5");
    QCOMPARE(video->calls, QStringList({"videoLate J5"}));
    video->calls.clear();
    view.slotPageChange(3); // no such page: nothing
    QCOMPARE(outerPage(view), int(CenterView::CourseWarePage));
    view.slotPageChange(1);
    QCOMPARE(outerPage(view), int(CenterView::PainterPage));
    QCOMPARE(video->calls, QStringList({"pause 1"}));
    view.slotPageChange(0);

    // HTML5 messages reach the HTML5 view: opened, then a step for it.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$0$22_1:4:2:9"}));
    QTRY_COMPARE(view.getCurrentCourseType(), 2);
    QCOMPARE(html->calls.mid(1), QStringList({"open 22_1 deck.pptx 1", "step 4 2 1"}));
    QCOMPARE(video->calls.last(), QString("close"));

    // The lecturer goes: the default page, all state cleared, the controls back.
    html->calls.clear();
    video->calls.clear();
    view.slotLectOffline(UserInfo("L1", "老师", "0"));
    QCOMPARE(view.getCurrentCourseType(), 0);
    QCOMPARE(innerPage(view), int(CenterView::DefaultPage));
    QCOMPARE(html->calls, QStringList({"close", "clear", "enable 1"}));
    QCOMPARE(video->calls, QStringList({"clear", "enable 1"}));
    QVERIFY(contents->isEnabled());
    QVERIFY(left->isEnabled());

    // The end of class does the same.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$0$814_1:1:0:2"}));
    QTRY_COMPARE(view.getCurrentCourseType(), 1);
    emit lesson.session.manager.signalEndClass();
    QCOMPARE(view.getCurrentCourseType(), 0);
    QVERIFY(!view.pictureView()->manager()->isFileOpen());
    g_lectId.clear();
}

void TestCenterView::failedOpenShowsTheFileBefore()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    registerFile("815_1", "good.pdf", true);
    writePages(lesson.folderOf("815_1"), 2);
    registerFile("816_1", "empty.pdf", true);
    QVERIFY(QDir().mkpath(lesson.folderOf("816_1")));
    registerFile("23_1", "broken.pptx", true);
    CenterView view;
    auto *html = new FakeHtmlView;
    html->openResult = false;
    view.setHtmlCourseView(html);
    view.resize(1000, 800);
    view.show();
    for (const QString id : {"815_1", "816_1", "23_1"})
        view.slotAddCourseFile(id, id == "815_1" ? "good.pdf" : id == "816_1" ? "empty.pdf" : "broken.pptx");
    QList<CourseFileButton *> tabs = view.courseTabs();
    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::LeftButton);
    QCOMPARE(view.getShownFileIdAll(), QString("815_1"));
    QVERIFY(view.pictureView()->manager()->changePicturePage(1, GlobalEnum::FromOwnUi));

    // An empty folder cannot be opened: the file before shows again, on its page.
    QTest::mouseClick(tabs.at(1)->fileButton(), Qt::LeftButton);
    QCOMPARE(view.getShownFileIdAll(), QString("815_1"));
    QCOMPARE(view.getCurrentCourseType(), 1);
    QVERIFY(view.pictureView()->manager()->isFileOpen());
    QCOMPARE(view.pictureView()->manager()->getPageId(), 1u);
    QVERIFY(tabs.at(0)->isChecked());
    QVERIFY(!tabs.at(1)->isChecked());
    QCOMPARE(view.readManager()->getOpenedFileIdAll(), QString("815_1"));

    // Nothing shown before: the default page, and the class is told.
    view.slotOpenDefaultView(GlobalEnum::FromServer);
    lesson.session.peer.clearReceived();
    QTest::mouseClick(tabs.at(2)->fileButton(), Qt::LeftButton);
    QCOMPARE(view.getCurrentCourseType(), 0);
    QCOMPARE(innerPage(view), int(CenterView::DefaultPage));
    QTRY_VERIFY(!sentPackets(lesson.session.peer).isEmpty()
                && sentPackets(lesson.session.peer).last() == QString("0$0$AAAA_A:0:0:1"));
    QCOMPARE(view.readManager()->getOpenedFileIdAll(), QString("AAAA_A"));
    // Maximizing with nothing shown does nothing.
    view.slotMaximizeButtonToggled(true);
    QVERIFY(!view.pictureView()->isWindow());
}

void TestCenterView::failedTabletOpenMovesNoPage()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    registerFile("818_1", "good.pdf", true);
    writePages(lesson.folderOf("818_1"), 3);
    registerFile("819_1", "corrupt.pdf", true);
    QVERIFY(QDir().mkpath(lesson.folderOf("819_1")));
    QFile junk(lesson.folderOf("819_1") + "/p_1.png"); // not a picture at all
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    registerFile("27_1", "broken.pptx", true);
    Board board;
    auto *html = new FakeHtmlView;
    html->openResult = false;
    board.view.setHtmlCourseView(html);
    QVERIFY(QTest::qWaitForWindowExposed(&board.view));
    for (const QString id : {"818_1", "819_1", "27_1"})
        board.view.slotAddCourseFile(id, id == "818_1" ? "good.pdf" : id == "819_1" ? "corrupt.pdf" : "broken.pptx");
    TabletPeer tablet;
    QVERIFY(board.loginTablet(tablet));
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "818_1"}, {"pm", "0"}, {"dc", "3"}});
    QTRY_COMPARE(board.view.getShownFileIdAll(), QString("818_1"));
    QVERIFY(lesson.waitForPackets(1));
    QTest::qWait(100);
    lesson.session.peer.clearReceived();

    // The tablet opens files that cannot be shown, on other pages: the file before shows again
    // on its own page, and neither it nor the class is turned to the page the tablet named.
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "819_1"}, {"pm", "2"}, {"dc", "3"}});
    QTRY_COMPARE(board.view.readManager()->getCurrentFileIdAll(), QString("819_1"));
    tablet.sendCourseware(PPtMessage::OpenFile, {{"mi", kMid}, {"fi", "27_1"}, {"pm", "4"}, {"dc", "9"}});
    QTRY_COMPARE(board.view.readManager()->getCurrentFileIdAll(), QString("27_1"));
    QCOMPARE(board.view.getShownFileIdAll(), QString("818_1"));
    QCOMPARE(board.view.readManager()->getOpenedFileIdAll(), QString("818_1"));
    QCOMPARE(board.view.pictureView()->manager()->getPageId(), 0u);
    QCOMPARE(html->calls, QStringList({"open 27_1 broken.pptx 0"}));

    // The tablet's next page for the file shown is the first line the class hears.
    tablet.sendCourseware(PPtMessage::PageChange, {{"mi", kMid}, {"fi", "818_1"}, {"pm", "1"}, {"dc", "3"}});
    QVERIFY(lesson.waitForPackets(1));
    QTest::qWait(100);
    QCOMPARE(sentPackets(lesson.session.peer), QStringList({"0$1$818_1:1:0:3"}));
    QCOMPARE(board.view.pictureView()->manager()->getPageId(), 1u);
}

void TestCenterView::clearedStateRefusesOldFileMessages()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    registerFile("817_1", "old.pdf", true);
    writePages(lesson.folderOf("817_1"), 3);
    CenterView view;
    view.resize(1000, 800);
    view.show();
    view.slotAddCourseFile("817_1", "old.pdf");
    emit view.signalReadPPtCourseMessage(pageMessage("817_1", 0), GlobalEnum::FromPad);
    PPtMessage open = pageMessage("817_1", 1);
    open.setPpmType(PPtMessage::OpenFile);
    emit view.signalReadPPtCourseMessage(open, GlobalEnum::FromPad);
    QCOMPARE(view.getShownFileIdAll(), QString("817_1"));
    view.resetToDefaultView();
    view.clearCourseState();
    // The tablet still pages the old file: refused, nothing shown, nothing freed is touched.
    for (int page : {2, 0, 7}) {
        emit view.signalReadPPtCourseMessage(pageMessage("817_1", page), GlobalEnum::FromPad);
        PPtMessage rate = pageMessage("817_1", page);
        rate.setPpmType(PPtMessage::rateChange);
        rate.setRate(200);
        emit view.signalReadPPtCourseMessage(rate, GlobalEnum::FromPad);
    }
    QCOMPARE(view.getCurrentCourseType(), 0);
    QVERIFY(!view.pictureView()->manager()->isFileOpen());
    // The file opens again cleanly afterwards.
    emit view.signalReadPPtCourseMessage(open, GlobalEnum::FromPad);
    QCOMPARE(view.getCurrentCourseType(), 1);
    QCOMPARE(view.pictureView()->manager()->getPageId(), 1u);
}

void TestCenterView::meetingStartsOnTheMeetingPage()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    g_classType = 5;
    CenterView meeting;
    QCOMPARE(outerPage(meeting), int(CenterView::ConferencePage));
    auto *tiles = new QWidget;
    meeting.addConferenceWidget(tiles);
    QCOMPARE(tiles->parentWidget()->objectName(), QString("conferencePage"));
    g_classType = 1;
    CenterView lessonArea;
    QCOMPARE(outerPage(lessonArea), int(CenterView::CourseWarePage));
    QCOMPARE(innerPage(lessonArea), int(CenterView::DefaultPage));
}

void TestCenterView::realViewsFollowTheClass()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    registerFile("24_1", "deck.pptx", true);
    QVERIFY(Html5Fixture::writePackage(lesson.folderOf("24_1"), {1, 2}));
    registerFile("34_1", "clip.mp4", true);
    QVERIFY(VideoFixture::makeVideo(lesson.folderOf("34_1") + "/clip.mp4", 10));
    CenterView view;
    QVERIFY(showWithTabs(view, {{"24_1", "deck.pptx"}, {"34_1", "clip.mp4"}}));
    auto *html = view.findChild<HtmlCourseView *>();
    auto *video = view.findChild<VideoCourseView *>();
    QVERIFY(html && video);

    // The class server opens the package: the area's own HTML5 view shows it.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$0$24_1:1:0:2"}));
    QTRY_COMPARE(view.getCurrentCourseType(), 2);
    QCOMPARE(innerPage(view), int(CenterView::HtmlPage));
    QVERIFY(html->isVisible());
    QTRY_VERIFY(html->manager()->isReady());
    // The view's own signals reach the area's outside.
    QSignalSpy out(&view, &CenterView::signalSendPPtMessageOut);
    emit html->signalSendPPtMessageOut(pageMessage("24_1", 1));
    QCOMPARE(out.count(), 1);
    emit html->signalMaximizeButtonToggled(true);
    QVERIFY(html->isWindow());
    emit html->signalMaximizeButtonToggled(false);
    QCOMPARE(html->parentWidget()->objectName(), QString("htmlPage"));

    // The class server opens the video two seconds in, playing; then pauses it.
    VideoCourseMessage state;
    state.setFileIdAll("34_1");
    state.setVideoTime(2000);
    QString packet;
    QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(state, packet));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", packet}));
    QTRY_COMPARE(view.getCurrentCourseType(), 3);
    QCOMPARE(innerPage(view), int(CenterView::VideoPage));
    QVERIFY(video->isVisible());
    QVERIFY(!html->manager()->isReady());
    QTRY_VERIFY_WITH_TIMEOUT(video->manager()->isStarted(), 20000);
    QVERIFY(!video->manager()->isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(video->manager()->getVideoTime() >= 2000, 20000);
    state.setIsPause(true);
    QVERIFY(TSProtocolAnalysis::sendVideoCourseMessage(state, packet));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", packet}));
    QTRY_VERIFY_WITH_TIMEOUT(video->manager()->isPaused(), 20000);
    view.slotEndClass();
    QCOMPARE(view.getCurrentCourseType(), 0);
}

void TestCenterView::classStepsMoveTheHtmlPlayer()
{
    Lesson lesson;
    QVERIFY(lesson.start(false));
    registerFile("25_1", "late.pptx", false);
    registerFile("26_1", "here.pptx", true);
    QVERIFY(Html5Fixture::writePackage(lesson.folderOf("26_1"), {0, 2, 1}));
    CenterView view;
    QVERIFY(showWithTabs(view, {{"25_1", "late.pptx"}, {"26_1", "here.pptx"}}));
    auto *html = view.findChild<HtmlCourseView *>();
    QVERIFY(html);
    // Where the package's player is, read back from its page: "slide.step".
    auto player = [html] {
        return html->webView()->page()->mainFrame()->evaluateJavaScript(
            "Presentation.slide + '.' + Presentation.step").toString();
    };

    // The lecturer opens a package on its second slide, first step, before it is here: the
    // download's end opens it there, as the class sees it.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$0$25_1:1:1:2"}));
    QTRY_COMPARE(view.readManager()->getCurrentFileIdAll(), QString("25_1"));
    QCOMPARE(view.getCurrentCourseType(), 0);
    QVERIFY(Html5Fixture::writePackage(lesson.folderOf("25_1"), {0, 3}));
    registerFile("25_1", "late.pptx", true);
    emit view.courseFileView()->signalFileDownloadFinish("25_1");
    QCOMPARE(view.getShownFileIdAll(), QString("25_1"));
    QCOMPARE(innerPage(view), int(CenterView::HtmlPage));
    QTRY_VERIFY_WITH_TIMEOUT(html->manager()->isReady(), 20000);
    QCOMPARE(player(), QString("2.1"));
    // Its next steps, forward and one back, move the player.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$25_1:1:2:2"}));
    QTRY_COMPARE(player(), QString("2.2"));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$25_1:1:1:2"}));
    QTRY_COMPARE(player(), QString("2.1"));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$25_1:0:0:2"}));
    QTRY_COMPARE(player(), QString("1.0"));

    // A package here, opened with a step right behind the open line while its page loads:
    // the player lands on the step once it answers, and follows the next one.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$0$26_1:0:0:3"}));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$26_1:1:2:3"}));
    QTRY_COMPARE(view.getShownFileIdAll(), QString("26_1"));
    QTRY_VERIFY_WITH_TIMEOUT(html->manager()->isReady(), 20000);
    QTRY_COMPARE(player(), QString("2.2"));
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$1$26_1:2:1:3"}));
    QTRY_COMPARE(player(), QString("3.1"));
    QCOMPARE(html->webView()->page()->mainFrame()->evaluateJavaScript(
                 "document.getElementById('slide').textContent").toString(),
             QString("3.1"));

    // Back to the first package: it reopens where the class left it.
    QVERIFY(lesson.session.peer.sendLine({"11", "0", "0$0$25_1:1:2:2"}));
    QTRY_COMPARE(view.getShownFileIdAll(), QString("25_1"));
    QTRY_VERIFY_WITH_TIMEOUT(html->manager()->isReady(), 20000);
    QTRY_COMPARE(player(), QString("2.2"));
    // A late joiner is told where the package stands: the position, then the zoom.
    view.sendLateState("J7");
    QTRY_COMPARE(Html5Fixture::personalPackets(lesson.session.peer, "J7"),
                 QStringList({"0$0$25_1:1:2:2", "0$9$25_1:1:2:2@100"}));
}

QTEST_MAIN(TestCenterView)
#include "tst_centerview.moc"
