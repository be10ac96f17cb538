// The meeting's per-user main and sub picture widget without a window manager: frames routed by
// user id, starts and stops by user id, refusals that keep the state, own frames dropped
// silently, the reset when the main user goes.
#include "logcapture.h"
#include "pictures.h"

#include "container/userinfohash.h"
#include "media/videoview3.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"

#include <QtTest>

using namespace Pictures;

// Each test runs on a new shown VideoView3 and checks which user holds the main and the sub
// picture and where each user's frames are painted.
class TestVideoView3 : public QObject
{
    Q_OBJECT

private slots:
    // Sets the own user id to "me" and registers B and A with names, so the sub picture can carry
    // B's name; D and E stay unregistered.
    void initTestCase();
    void init();
    void emptyViewShowsNoCamera();
    void framesRoutedByUserId();
    void refusalsKeepState();
    void changeHandsInOneCall();
    void stoppingMainClearsSub();
    void resizeWithoutMainResets();
    void swappedRouting();

private:
    // Recreated in init for every test, so no holder or swap carries over.
    std::unique_ptr<VideoView3> view;
    // At 600 x 420 the sub picture is 200 x 140, one third of each side.
    static constexpr QSize viewSize{600, 420};
};

void TestVideoView3::initTestCase()
{
    g_userId = QStringLiteral("me");
    g_userInfoHash.insertUserInfo(UserInfo(QStringLiteral("B"), QStringLiteral("Zhang Wei Ming"), QStringLiteral("1")));
    g_userInfoHash.insertUserInfo(UserInfo(QStringLiteral("A"), QStringLiteral("Lecturer"), QStringLiteral("2")));
}

void TestVideoView3::init()
{
    view = std::make_unique<VideoView3>();
    view->resize(viewSize);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TestVideoView3::emptyViewShowsNoCamera()
{
    // With nobody on the main picture, the view shows the no-camera picture, not a default one.
    QVERIFY(looksLike(view->mainLabelImage(), resourceAt(noCameraPicture, viewSize)));
    QVERIFY(!view->isSubLabelVisible());
    QVERIFY(view->mainUserId().isEmpty() && view->subUserId().isEmpty());
    LogCapture log;
    // Both ids empty: nothing happens, nothing is warned.
    view->showVideoChangeIn(QString(), QString(), true);
    view->showVideoChangeIn(QString(), QString(), false);
    QVERIFY(log.warnings().isEmpty());
    QVERIFY(view->mainUserId().isEmpty());
}

void TestVideoView3::framesRoutedByUserId()
{
    // The third argument picks the picture: true for main, false for sub.
    view->showVideoChangeIn(QString(), QStringLiteral("A"), true);
    view->showVideoChangeIn(QString(), QStringLiteral("B"), false);
    QCOMPARE(view->mainUserId(), QStringLiteral("A"));
    QCOMPARE(view->subUserId(), QStringLiteral("B"));
    // The sub name comes from the user table, by B's id.
    QCOMPARE(view->subName(), QStringLiteral("Zhang Wei Ming"));
    QVERIFY(view->containsUserId(QStringLiteral("A")) && view->containsUserId(QStringLiteral("B")));
    QVERIFY(!view->containsUserId(QStringLiteral("C")));
    QVERIFY(view->isSubLabelVisible());

    view->showVideoImageIn(QStringLiteral("A"), halves(Qt::red, Qt::green));
    view->showVideoImageIn(QStringLiteral("B"), solid(Qt::white));
    const QImage large = rgb(view->mainLabelImage());
    QVERIFY(near(large.pixel(10, 10), Qt::red) && near(large.pixel(590, 10), Qt::green));
    const QImage small = rgb(view->subLabelImage());
    QCOMPARE(small.size(), QSize(200, 140));
    QVERIFY(darkPixels(small, QRect(0, 0, 200, 25)) > 10); // the name, top-left
    QVERIFY(near(small.pixel(150, 120), Qt::white));
    QCOMPARE(darkPixels(view->subImage(), view->subImage().rect()), 0);

    LogCapture log;
    // The own user's frames that no picture shows go silently; unknown users' with a warning.
    view->showVideoImageIn(QStringLiteral("me"), solid(Qt::blue));
    QVERIFY(log.warnings().isEmpty());
    // A frame from an unknown user is warned about with both holders and does not touch either
    // picture.
    view->showVideoImageIn(QStringLiteral("X"), solid(Qt::blue));
    QVERIFY(log.warned(QStringLiteral("showMainUserId: A showSubUserId: B uid: X")));
    QVERIFY(near(rgb(view->mainLabelImage()).pixel(10, 10), Qt::red));
    QVERIFY(near(rgb(view->subLabelImage()).pixel(150, 120), Qt::white));

    // The own user on a picture is shown like any other.
    view->showVideoChangeIn(QStringLiteral("B"), QStringLiteral("me"), false);
    view->showVideoImageIn(QStringLiteral("me"), solid(Qt::blue));
    QVERIFY(near(rgb(view->subLabelImage()).pixel(150, 120), Qt::blue));
}

void TestVideoView3::refusalsKeepState()
{
    view->setShowMainImage(QStringLiteral("A"), true);
    LogCapture log;
    // The main picture is held by A, so C's start is refused with a warning and A stays.
    view->setShowMainImage(QStringLiteral("C"), true);
    QVERIFY(log.warned(QStringLiteral("VideoView3::setShowMainImage showMainUserId: A uid: C")));
    QCOMPARE(view->mainUserId(), QStringLiteral("A"));
    // A stop from a user who does not hold the main picture is ignored.
    view->setShowMainImage(QStringLiteral("C"), false); // not the holder
    QCOMPARE(view->mainUserId(), QStringLiteral("A"));
    // An empty id changes nothing.
    view->setShowMainImage(QString(), true);
    QCOMPARE(view->mainUserId(), QStringLiteral("A"));

    log.clear();
    // Stopping the sub when no one holds it warns with an empty holder.
    view->setShowSubImage(QStringLiteral("C"), false);
    QVERIFY(log.warned(QStringLiteral("showSubUserId:  uid: C")));
    view->setShowSubImage(QStringLiteral("B"), true);
    // D is refused while B holds the sub picture.
    view->setShowSubImage(QStringLiteral("D"), true);
    QCOMPARE(view->subUserId(), QStringLiteral("B"));
    // Nothing stops one user from holding both pictures.
    view->setShowSubImage(QStringLiteral("B"), false);
    view->setShowSubImage(QStringLiteral("A"), true);
    QCOMPARE(view->subUserId(), QStringLiteral("A"));
    QCOMPARE(view->mainUserId(), QStringLiteral("A"));
}

void TestVideoView3::changeHandsInOneCall()
{
    view->showVideoChangeIn(QString(), QStringLiteral("A"), true);
    view->showVideoChangeIn(QString(), QStringLiteral("B"), false);
    // One call moves the sub picture from B to D without going through an empty state.
    view->showVideoChangeIn(QStringLiteral("B"), QStringLiteral("D"), false);
    QCOMPARE(view->subUserId(), QStringLiteral("D"));
    QCOMPARE(view->subName(), QString()); // D is not in the user table
    QVERIFY(view->isSubLabelVisible());
    view->showVideoImageIn(QStringLiteral("D"), solid(Qt::white));
    // D has no name in the table, so nothing dark is drawn on the white frame.
    QCOMPARE(darkPixels(rgb(view->subLabelImage()), QRect(0, 0, 200, 140)), 0);
    // B no longer holds a picture, so its late frame is dropped.
    view->showVideoImageIn(QStringLiteral("B"), solid(Qt::blue)); // B's late frame: dropped
    QVERIFY(near(rgb(view->subLabelImage()).pixel(100, 70), Qt::white));

    // A stopping on the main picture resets the whole view before E starts, so the sub holder is
    // cleared as well.
    view->showVideoChangeIn(QStringLiteral("A"), QStringLiteral("E"), true);
    QCOMPARE(view->mainUserId(), QStringLiteral("E"));
    // Stopping the main user reset the view, so D lost the sub picture on the way.
    QVERIFY(view->subUserId().isEmpty());
}

void TestVideoView3::stoppingMainClearsSub()
{
    view->showVideoChangeIn(QString(), QStringLiteral("A"), true);
    view->showVideoChangeIn(QString(), QStringLiteral("B"), false);
    view->showVideoImageIn(QStringLiteral("A"), solid(Qt::red));
    // The swap must be undone by the reset below along with both holders.
    view->showFlipVideoImage();
    QVERIFY(view->isFlipped());
    // Stopping the main user clears the sub user, the swap and the sub label, and shows the
    // no-camera picture.
    view->showVideoChangeIn(QStringLiteral("A"), QString(), true);
    QVERIFY(view->mainUserId().isEmpty());
    QVERIFY(view->subUserId().isEmpty());
    QVERIFY(!view->isFlipped());
    QVERIFY(!view->isSubLabelVisible());
    QVERIFY(looksLike(view->mainLabelImage(), resourceAt(noCameraPicture, viewSize)));
    // B's frame arrives after the reset and is not painted.
    view->showVideoImageIn(QStringLiteral("B"), solid(Qt::blue));
    QVERIFY(looksLike(view->mainLabelImage(), resourceAt(noCameraPicture, viewSize)));
}

void TestVideoView3::resizeWithoutMainResets()
{
    view->setShowSubImage(QStringLiteral("B"), true);
    QCOMPARE(view->subUserId(), QStringLiteral("B"));
    // A resize while no one holds the main picture resets the view and drops the sub holder.
    view->resize(450, 300);
    // QTRY_VERIFY waits until the resize event is handled.
    QTRY_VERIFY(view->subUserId().isEmpty());
    QVERIFY(!view->isSubLabelVisible());
    QVERIFY(looksLike(view->mainLabelImage(), resourceAt(noCameraPicture, QSize(450, 300))));
}

void TestVideoView3::swappedRouting()
{
    view->showVideoChangeIn(QString(), QStringLiteral("A"), true);
    view->showVideoChangeIn(QString(), QStringLiteral("B"), false);
    view->showVideoImageIn(QStringLiteral("A"), solid(Qt::red));
    view->showVideoImageIn(QStringLiteral("B"), solid(Qt::white));
    // A click in the lower-right third swaps, another swaps back.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 380));
    QVERIFY(view->isFlipped());
    // Swapped, the main user's frames go to the small picture.
    QVERIFY(near(rgb(view->subLabelImage()).pixel(100, 70), Qt::red));
    view->showVideoImageIn(QStringLiteral("A"), solid(Qt::green));
    QVERIFY(near(rgb(view->subLabelImage()).pixel(100, 70), Qt::green));
    view->showVideoImageIn(QStringLiteral("B"), solid(Qt::white));
    const QImage large = rgb(view->mainLabelImage());
    // The sub user's frame now fills the view and carries the name at the larger, swapped size.
    QVERIFY(darkPixels(large, QRect(0, 0, 300, 30)) > 10); // named, at the flipped size
    QVERIFY(near(large.pixel(300, 300), Qt::white));
    // The sub user leaves: no longer swapped, the main user's picture is back.
    view->showVideoChangeIn(QStringLiteral("B"), QString(), false);
    QVERIFY(!view->isFlipped());
    QVERIFY(near(rgb(view->mainLabelImage()).pixel(300, 300), Qt::green));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 380));
    // With no sub user, a click in the region does not swap.
    QVERIFY(!view->isFlipped()); // no sub user: the region does not react
}

// QTEST_MAIN builds a QApplication and runs each private slot as a test.
QTEST_MAIN(TestVideoView3)
#include "tst_videoview3.moc"
