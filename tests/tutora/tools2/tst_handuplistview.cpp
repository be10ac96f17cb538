// The hand-up window's list: its form, a list replaced by the next one, a user named twice,
// and camera changes for listed, unlisted and unknown users.
#include "testenv.h"

#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "userinfo/userinfohanduplistview.h"
#include "userinfo/userinfolistmodel.h"
#include "userinfo/userinfolistview.h"
#include "userinfo/userinfowidget.h"
#include "utils/globalvalues.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Builds an online, hand-up student and stores it in g_userInfoHash before returning it, so the
// view finds the user when it is listed. A camera-enabled value of 3 marks a student who can go on
// stage; 0 marks one who cannot.
UserInfo student(const QString &uid, bool stageReady)
{
    UserInfo info(uid, QStringLiteral("学生") + uid, QStringLiteral("1"));
    info.setOnline(true);
    info.setHandUp(true);
    info.setCameraEnabled(stageReady ? 3 : 0);
    g_userInfoHash.insertUserInfo(info);
    return info;
}

// Reads each row's user id from the model's Qt::UserRole in row order, so comparisons check order
// as well as membership.
QStringList listed(UserInfoHandUpListView &view)
{
    QStringList ids;
    UserInfoListModel *model = view.listView()->listModel();
    for (int i = 0; i < model->rowCount(); ++i)
        ids << model->data(model->index(i), Qt::UserRole).toString();
    return ids;
}

} // namespace

class TstHandUpListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void eachListReplacesTheLast();
    void cameraChanges();
};

// Every case runs in a fresh home directory, and the scale factor is fixed at 1.0 for all of them.
void TstHandUpListView::initTestCase()
{
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    g_scaleFactor = 1.0;
}

void TstHandUpListView::form()
{
    UserInfoHandUpListView view;
    QCOMPARE(view.objectName(), QStringLiteral("UserInfoHandUpListView"));
    QCOMPARE(view.size(), QSize(300, 500));
    QCOMPARE(view.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(view.layout()->objectName(), QStringLiteral("verticalLayout"));
    UserInfoListView *list = view.listView();
    QCOMPARE(list->objectName(), QStringLiteral("listView"));
    QCOMPARE(list->frameShape(), QFrame::NoFrame);
    QVERIFY(!list->acceptDrops());
    QVERIFY(!list->dragEnabled());
    QVERIFY(!list->isWrapping());
    QVERIFY(!list->uniformItemSizes());
    const QString style = list->verticalScrollBar()->styleSheet();
    QVERIFY(style.contains("width:8px"));
    QVERIFY(style.contains("min-height:30px"));
}

// Each showUserInfoHandUpView call replaces the whole list and keeps the order it is given. With a
// duplicate, the first occurrence stays: {a, c, a} lists hu-a then hu-c.
void TstHandUpListView::eachListReplacesTheLast()
{
    const UserInfo a = student("hu-a", true);
    const UserInfo b = student("hu-b", true);
    const UserInfo c = student("hu-c", false);
    UserInfoHandUpListView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.showUserInfoHandUpView({c, a, b});
    QCOMPARE(listed(view), (QStringList{"hu-c", "hu-a", "hu-b"}));
    view.showUserInfoHandUpView({b});
    QCOMPARE(listed(view), QStringList{"hu-b"});
    // Named twice: one row.
    view.showUserInfoHandUpView({a, c, a});
    QCOMPARE(listed(view), (QStringList{"hu-a", "hu-c"}));
    // Row widgets may not exist right after the list is set, so this waits until the one for hu-c
    // is there before its button is checked.
    QTRY_VERIFY(view.listView()->rowWidget("hu-c"));
    // A student without a usable camera cannot be called onto the stage.
    QVERIFY(!view.listView()->rowWidget("hu-c")->form().cameraButton->isEnabled());
    QVERIFY(view.listView()->rowWidget("hu-a")->form().cameraButton->isEnabled());
}

// hu-e is stored but never listed, and hu-nobody is not stored at all. updateCameraState swaps a
// listed row's button image between camera_03 (off) and camera_04 (on).
void TstHandUpListView::cameraChanges()
{
    const UserInfo a = student("hu-d", true);
    student("hu-e", true);
    UserInfoHandUpListView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showUserInfoHandUpView({a});
    QTRY_VERIFY(view.listView()->rowWidget("hu-d"));
    // The button is fetched once and checked again after each update, so these checks assume the
    // row widget stays the same object.
    QPushButton *camera = view.listView()->rowWidget("hu-d")->form().cameraButton;
    QVERIFY(camera->styleSheet().contains("camera_03.png"));

    view.updateCameraState("hu-d", true);
    QVERIFY(camera->styleSheet().contains("camera_04.png"));
    view.updateCameraState("hu-d", false);
    QVERIFY(camera->styleSheet().contains("camera_03.png"));
    // Not listed, or not known at all: the list stays as it is.
    view.updateCameraState("hu-e", true);
    view.updateCameraState("hu-nobody", true);
    QCOMPARE(listed(view), QStringList{"hu-d"});
    QVERIFY(camera->styleSheet().contains("camera_03.png"));
    // The window shows, it does not store: the presence table keeps what the student list set.
    UserInfo stored;
    QVERIFY(g_userInfoHash.selectUserInfo("hu-e", stored));
    QVERIFY(!stored.getCameraOn());
}

QTEST_MAIN(TstHandUpListView)
#include "tst_handuplistview.moc"
