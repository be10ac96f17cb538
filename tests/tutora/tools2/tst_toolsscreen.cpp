// The classroom tools on a real X screen with a window manager and a compositor, driven by the
// pointer: the praise toast as the screen shows it, the points window closed with its ×, and
// the hand-up window listing the raised hands, calling one student onto the stage with the
// row's camera button and closed with its ×.
#include "toolsrig.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "testenv.h"
#include "windowmanager.h"

#include "message/tsprotocolanalysis.h"
#include "profession/boardtoolwindows.h"
#include "profession/handuplist.h"
#include "userinfo/userinfohanduplistview.h"
#include "userinfo/userinfolistmodel.h"
#include "view/praiseview.h"
#include "viewui/devicesetmini.h"
#include "viewui/integralview.h"
#include "window/titleview.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace PresenceJson;

namespace {

// Presses a button of the screen where it shows.
bool click(QWidget *button)
{
    return PointerInput::clickAt(button->mapToGlobal(button->rect().center()));
}

// Puts a shown window at a place of the screen and waits until the window manager has put it
// there, so a press aims at where its buttons really are.
bool placeAt(QWidget *window, const QPoint &at)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->move(at);
    for (int waited = 0; window->pos() != at && waited < 5000; waited += 50)
        QTest::qWait(50);
    QTest::qWait(200);
    return window->pos() == at && window->isVisible();
}

// The pixels of a region of the screenshot that the test's predicate accepts.
template<typename Accept>
int pixelsIn(const QImage &shot, const QRect &region, Accept accept)
{
    int n = 0;
    const QRect r = region.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += accept(QColor(shot.pixel(x, y)));
    return n;
}

} // namespace

class TstToolsScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void praiseToastOnScreen();
    void pointsWindowClosedWithThePointer();
    void handUpWindowCallsOntoTheStage();

private:
    WindowManager windowManager;
    int run = 0;
    QString id(const char *name) const { return QStringLiteral("%1-%2").arg(run).arg(name); }
};

void TstToolsScreen::initTestCase()
{
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    // The toast is a translucent window: shown through a compositor as a user sees it.
    QVERIFY2(windowManager.start(true), "openbox or xcompmgr is missing or does not start");
}

void TstToolsScreen::init()
{
    ++run;
    ToolsRig::signIn(id("L"), QStringLiteral("王老师"), id("L"));
}

void TstToolsScreen::praiseToastOnScreen()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    rig.host.move(40, 40);
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("s1"), "<i>张三</i>", "1")}));
    QTRY_COMPARE(rig.users->studentCount(), 1u);
    PraiseView *praise = BoardToolWindows::buildPraise(&rig.board, rig.users);

    QVERIFY(rig.forward("4", id("s1") + "@2@1"));
    QTRY_VERIFY(praise->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(praise));
    // Held at full strength while the screen is taken.
    praise->fade()->pause();
    praise->fade()->setCurrentTime(0);
    const QImage shot = ScreenCapture::rootWindow(QStringLiteral("praisetoast.png"));
    QVERIFY(!shot.isNull());
    const QRect toast(praise->mapToGlobal(QPoint(0, 0)), praise->size());
    // In the middle of the screen.
    QCOMPARE(toast.topLeft(), QPoint(shot.width() / 2 - 68, shot.height() / 2 - 109));
    // The medal: orange and gold over the whole picture.
    const QRect picture(praise->pictureLabel()->mapToGlobal(QPoint(0, 0)),
                        praise->pictureLabel()->size());
    const int gold = pixelsIn(shot, picture, [](const QColor &c) {
        return c.red() > 220 && c.green() > 150 && c.green() < 200 && c.blue() < 60;
    });
    QVERIFY2(gold > picture.width() * picture.height() / 6, qPrintable(QString::number(gold)));
    // The name in red below it, markup shown as typed.
    QCOMPARE(praise->textLabel()->text(), QStringLiteral("老师表扬了 <i>张三</i>"));
    const QRect text(praise->textLabel()->mapToGlobal(QPoint(0, 0)), praise->textLabel()->size());
    const int red = pixelsIn(shot, text, [](const QColor &c) {
        return c.red() > 180 && c.green() < 90 && c.blue() < 90;
    });
    QVERIFY2(red > 40, qPrintable(QString::number(red)));

    praise->fade()->resume();
    QTRY_VERIFY_WITH_TIMEOUT(!praise->isVisible(), 6000);
}

void TstToolsScreen::pointsWindowClosedWithThePointer()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    IntegralView *view = nullptr;
    TitleView *frame = BoardToolWindows::buildIntegral(&rig.board, view);
    QVERIFY(rig.link.peer.sendLine({"19", "5"}));
    QTRY_VERIFY(frame->isVisible());
    QVERIFY(placeAt(frame, QPoint(400, 200)));
    QCOMPARE(view->integralLabel()->text(), QStringLiteral("+5"));

    QPushButton *exit = frame->form().exitButton;
    QVERIFY(exit->isVisible());
    QVERIFY(!frame->form().minButton->isVisible());
    QVERIFY(!frame->form().maxButton->isVisible());
    QVERIFY(click(exit));
    QTRY_VERIFY(!frame->isVisible());

    // The next result opens it again.
    QVERIFY(rig.link.peer.sendLine({"19", "0"}));
    QTRY_VERIFY(frame->isVisible());
    QVERIFY(placeAt(frame, QPoint(500, 300)));
    QVERIFY(!view->integralLabel()->isVisible());
    QCOMPARE(view->info2Label()->text(), QStringLiteral("感谢您的付出!"));
    QVERIFY(click(frame->form().exitButton));
    QTRY_VERIFY(!frame->isVisible());
}

void TstToolsScreen::handUpWindowCallsOntoTheStage()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    rig.host.move(20, 20);
    DeviceSetMini *check = nullptr;
    BoardToolWindows::buildDeviceCheck(&rig.board, nullptr, rig.users, check);
    DeviceLists none;
    none.audioInputs = [] { return QStringList(); };
    none.cameras = [] { return QStringList(); };
    check->setDeviceLists(none);
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("a"), "Anna", "1"),
                         user(id("b"), "Bob", "1"), user(id("c"), "Cid", "1")}));
    QTRY_COMPARE(rig.users->studentCount(), 3u);
    // The students' device replies: Anna and Bob have microphones, so their stage buttons work.
    for (const char *who : {"a", "b"})
        QVERIFY(rig.forward("0", QStringLiteral("4$1$%1$1$1").arg(id(who))));
    QTRY_COMPARE(ToolsRig::stored(id("b")).getCameraEnabled(), 3);
    QTRY_COMPARE(ToolsRig::stored(id("a")).getCameraEnabled(), 3);

    // The hand-up window as the school-class board keeps it: hands from the class server, the
    // list shown when the teacher presses the hand control, in its frame "举手".
    HandUpList hands;
    QObject::connect(&rig.link.manager, &SocketClientManager::signalHandUp, &rig.board,
                     [&hands](const QString &uid, bool up) {
                         if (up)
                             hands.raise(ToolsRig::stored(uid));
                         else
                             hands.lower(uid);
                     });
    auto *view = new UserInfoHandUpListView(nullptr);
    view->setFixedSize(260, 300);
    QPointer<TitleView> frame = new TitleView(view, QStringLiteral("举手"), 0x46, nullptr);
    BoardToolWindows::deleteWithBoard(&rig.board, frame);
    QObject::connect(view, &UserInfoHandUpListView::signalCameraButtonClicked, rig.users,
                     &UserInfoView::slotCameraButtonClicked);
    QObject::connect(rig.users, &UserInfoView::signalCameraButtonChanged, view,
                     &UserInfoHandUpListView::updateCameraState);
    QSignalSpy stageRequests(rig.users, &UserInfoView::signalSendAVRequest);

    for (const char *who : {"b", "c", "a"})
        QVERIFY(rig.forward("3", id(who) + "@1"));
    QVERIFY(rig.forward("3", id("c") + "@0"));
    QTRY_COMPARE(hands.count(), 2);
    view->showUserInfoHandUpView(hands.list());
    frame->show();
    QVERIFY(placeAt(frame, rig.host.geometry().topRight() + QPoint(50, 50)));

    // The raised hands, in the order they went up.
    UserInfoListModel *model = view->listView()->listModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(0), Qt::UserRole).toString(), id("b"));
    QCOMPARE(model->data(model->index(1), Qt::UserRole).toString(), id("a"));
    QTRY_VERIFY(view->listView()->rowWidget(id("a")));
    UserInfoWidget *row = view->listView()->rowWidget(id("a"));
    QPushButton *camera = row->form().cameraButton;
    QTRY_VERIFY(camera->isVisible());
    QVERIFY(camera->isEnabled());

    // The teacher calls Anna onto the stage with the row's camera button.
    QVERIFY(click(camera));
    QTRY_COMPARE(stageRequests.count(), 1);
    QCOMPARE(stageRequests.at(0).at(0).toString(), id("a"));
    // Her stream comes up: the stage takes her, and the hand-up row shows her camera on.
    rig.users->slotCameraButtonChanged(id("a"), true);
    QTRY_VERIFY(camera->styleSheet().contains("camera_04.png"));
    QStringList staged;
    for (UserInfoWidget *stageRow : rig.users->stageRows())
        staged << stageRow->userId();
    QCOMPARE(staged, (QStringList{id("L"), id("a")}));
    QVERIFY(view->listView()->rowWidget(id("b"))->form().cameraButton->styleSheet().contains("camera_03.png"));
    ScreenCapture::rootWindow(QStringLiteral("handupwindow.png"));

    QVERIFY(click(frame->form().exitButton));
    QTRY_VERIFY(!frame->isVisible());
}

QTEST_MAIN(TstToolsScreen)
#include "tst_toolsscreen.moc"
