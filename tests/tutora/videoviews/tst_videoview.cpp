// The school-class picture widget without a window manager: placeholders, frames, names, the
// swap region and click rule, swaps and their undoing; the full-screen holder and the fixed
// placeholder label.
#include "pictures.h"

#include "media/defaultview.h"
#include "media/videopicture.h"
#include "media/videoview.h"
#include "media/videoviewfull.h"
#include "media/videoviewresources.h"

#include <QVBoxLayout>
#include <QtTest>

using namespace Pictures;

class TestVideoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void swapRegion_data();
    void swapRegion();
    void clickRule();
    void namePixelSize_data();
    void namePixelSize();
    void idleShowsDefaultPicture();
    void framesNeedStartedMain();
    void subPictureWithName();
    void swapAndUndo();
    void clicksOnTheWidget();
    void fullHolderMinimumSize_data();
    void fullHolderMinimumSize();
    void fullHolderTakesAndGivesBack();
    void defaultViewStretchesItsPicture();

private:
    static constexpr QSize viewSize{600, 420};
};

void TestVideoView::initTestCase()
{
    videoViewResourcesInitial();
    QVERIFY(!QImage(defaultPicture).isNull());
    QVERIFY(!QImage(noCameraPicture).isNull());
    QVERIFY(!QImage(tilePlaceholder).isNull());
}

void TestVideoView::swapRegion_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    // 436 x 304: tx = round(872 / 3) = 291, ty = round(608 / 3) = 203.
    QTest::newRow("on both lines") << QSize(436, 304) << QPoint(291, 203) << false;
    QTest::newRow("on the vertical line") << QSize(436, 304) << QPoint(291, 250) << false;
    QTest::newRow("on the horizontal line") << QSize(436, 304) << QPoint(350, 203) << false;
    QTest::newRow("one pixel further") << QSize(436, 304) << QPoint(292, 204) << true;
    QTest::newRow("bottom-right corner") << QSize(436, 304) << QPoint(435, 303) << true;
    QTest::newRow("upper right") << QSize(436, 304) << QPoint(400, 100) << false;
    QTest::newRow("lower left") << QSize(436, 304) << QPoint(100, 280) << false;
    // 100 x 101: tx = round(66.67) = 67, ty = round(67.33) = 67.
    QTest::newRow("rounded up") << QSize(100, 101) << QPoint(67, 68) << false;
    QTest::newRow("rounded up, inside") << QSize(100, 101) << QPoint(68, 68) << true;
    QTest::newRow("rounded down") << QSize(100, 101) << QPoint(68, 67) << false;
    QTest::newRow("empty widget") << QSize(0, 0) << QPoint(0, 0) << false;
}

void TestVideoView::swapRegion()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QCOMPARE(VideoPicture::inSwapRegion(size, point), inside);
}

void TestVideoView::clickRule()
{
    const QSize size(436, 304);
    const QPoint in(400, 280);
    VideoPicture::SwapClick click;
    // Press and release in the region with a sub picture: a swap, once.
    click.press(true, true, size, in);
    QVERIFY(click.release(true, true, size, in));
    QVERIFY(!click.release(true, true, size, in));
    // A move in between cancels it.
    click.press(true, true, size, in);
    click.move();
    QVERIFY(!click.release(true, true, size, in));
    // No sub picture: neither press nor release count.
    click.press(true, false, size, in);
    QVERIFY(!click.isArmed());
    click.press(true, true, size, in);
    QVERIFY(!click.release(true, false, size, in));
    // Right button, or a release outside the region, do not swap.
    click.press(true, true, size, in);
    QVERIFY(!click.release(false, true, size, in));
    QVERIFY(!click.release(true, true, size, QPoint(10, 10)));
    QVERIFY(click.release(true, true, size, in)); // still armed from the press
    // A press outside leaves the flag as it was.
    click.press(true, true, size, in);
    click.press(true, true, size, QPoint(10, 10));
    QVERIFY(click.isArmed());
}

void TestVideoView::namePixelSize_data()
{
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pixels");
    QTest::newRow("600 flipped") << true << 600 << 13;
    QTest::newRow("600 small") << false << 600 << 23;
    QTest::newRow("narrow") << false << 0 << 30;
    // Wide labels: the formula reaches zero and below, the size stays readable.
    QTest::newRow("1050 flipped") << true << 1050 << VideoPicture::minimumNamePixelSize;
    QTest::newRow("1920 flipped") << true << 1920 << VideoPicture::minimumNamePixelSize;
    QTest::newRow("1200 small") << false << 1200 << 15;
    QTest::newRow("1920 small") << false << 1920 << VideoPicture::minimumNamePixelSize;
    QTest::newRow("9000 small") << false << 9000 << VideoPicture::minimumNamePixelSize;
}

void TestVideoView::namePixelSize()
{
    QFETCH(bool, flipped);
    QFETCH(int, width);
    QFETCH(int, pixels);
    QCOMPARE(VideoPicture::namePixelSize(flipped, width), pixels);
    QVERIFY(VideoPicture::minimumNamePixelSize > 0);
}

void TestVideoView::idleShowsDefaultPicture()
{
    VideoView view;
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(looksLike(view.mainLabelImage(), resourceAt(defaultPicture, viewSize)));
    QVERIFY(!view.isSubLabelVisible());
    // Every resize while idle reloads it at the new size.
    view.resize(300, 200);
    QTRY_VERIFY(looksLike(view.mainLabelImage(), resourceAt(defaultPicture, QSize(300, 200))));

    // A started main stream shows the no-camera picture until its first frame...
    view.setMainImageStart();
    QVERIFY(looksLike(view.mainLabelImage(), resourceAt(noCameraPicture, QSize(300, 200))));
    view.showVideoImage(true, halves(Qt::red, Qt::green));
    // ...and the default picture again once reset, with all three flags cleared at once.
    view.setSubImageStart(QStringLiteral("Li"));
    view.showFlipVideoImage();
    QVERIFY(view.isMainStarted() && view.isSubShown() && view.isFlipped());
    view.setDefaultImage();
    QVERIFY(!view.isMainStarted() && !view.isSubShown() && !view.isFlipped());
    QVERIFY(looksLike(view.mainLabelImage(), resourceAt(defaultPicture, QSize(300, 200))));
    view.setMainImageStart();
    QVERIFY(looksLike(view.mainLabelImage(), resourceAt(noCameraPicture, QSize(300, 200))));
}

void TestVideoView::framesNeedStartedMain()
{
    VideoView view;
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showVideoImage(true, solid(Qt::red));
    view.showVideoImage(false, solid(Qt::blue));
    QVERIFY(view.mainImage().isNull());
    QVERIFY(view.subImage().isNull());
    QVERIFY(looksLike(view.mainLabelImage(), resourceAt(defaultPicture, viewSize)));

    view.setMainImageStart();
    view.showVideoImage(true, halves(Qt::red, Qt::green));
    const QImage shown = rgb(view.mainLabelImage());
    QCOMPARE(shown.size(), viewSize);
    QVERIFY(near(shown.pixel(10, 200), Qt::red));
    QVERIFY(near(shown.pixel(590, 200), Qt::green));
    // A sub frame with no sub picture is stored but painted nowhere.
    view.showVideoImage(false, solid(Qt::blue));
    QVERIFY(near(view.subImage().pixel(5, 5), Qt::blue));
    QVERIFY(near(rgb(view.mainLabelImage()).pixel(10, 200), Qt::red));
    QVERIFY(!view.isSubLabelVisible());
}

void TestVideoView::subPictureWithName()
{
    VideoView view;
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMainImageStart();
    view.setSubImageStart(QStringLiteral("Wang Fang"));
    QCOMPARE(view.subName(), QStringLiteral("Wang Fang"));
    QVERIFY(view.isSubLabelVisible());
    QTRY_COMPARE(rgb(view.subLabelImage()).size(), QSize(200, 140));
    view.showVideoImage(true, solid(Qt::red));
    view.showVideoImage(false, solid(Qt::white));
    // The small picture carries the name at its top-left corner; the stored frame does not.
    const QImage small = rgb(view.subLabelImage());
    QCOMPARE(small.size(), QSize(200, 140));
    QVERIFY(darkPixels(small, QRect(0, 0, 100, 20)) > 20);
    QCOMPARE(darkPixels(small, QRect(0, 70, 200, 70)), 0);
    QCOMPARE(darkPixels(view.subImage(), view.subImage().rect()), 0);
    // The main picture is untouched.
    QVERIFY(near(rgb(view.mainLabelImage()).pixel(300, 10), Qt::red));
    // The sub picture sits in the lower-right third.
    QCOMPARE(view.findChildren<QLabel *>().size(), 2);
}

void TestVideoView::swapAndUndo()
{
    VideoView view;
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMainImageStart();
    view.setSubImageStart(QStringLiteral("Wang Fang"));
    view.showVideoImage(true, solid(Qt::red));
    view.showVideoImage(false, solid(Qt::white));

    // Swapped: the stored sub image fills the widget (no name until the next sub frame).
    view.showFlipVideoImage();
    QVERIFY(view.isFlipped());
    QImage large = rgb(view.mainLabelImage());
    QCOMPARE(large.size(), viewSize);
    QCOMPARE(darkPixels(large, large.rect()), 0);
    QVERIFY(near(rgb(view.subLabelImage()).pixel(100, 70), Qt::red));
    // Frames keep their roles: a main frame goes to the small picture, a sub frame (named) fills it.
    view.showVideoImage(true, solid(Qt::green));
    QVERIFY(near(rgb(view.subLabelImage()).pixel(100, 70), Qt::green));
    view.showVideoImage(false, solid(Qt::white));
    large = rgb(view.mainLabelImage());
    QVERIFY(darkPixels(large, QRect(0, 0, 200, 30)) > 20);
    // Resizing keeps the swap.
    view.resize(450, 300);
    QTRY_COMPARE(rgb(view.mainLabelImage()).size(), QSize(450, 300));
    QCOMPARE(rgb(view.subLabelImage()).size(), QSize(150, 100));
    QVERIFY(near(rgb(view.subLabelImage()).pixel(75, 50), Qt::green));

    // The sub picture ends on a swapped view: the main image is back, no longer swapped.
    view.setSubImageEnd();
    QVERIFY(!view.isFlipped());
    QVERIFY(!view.isSubShown());
    QVERIFY(!view.isSubLabelVisible());
    QVERIFY(near(rgb(view.mainLabelImage()).pixel(200, 150), Qt::green));

    // A swap with no sub picture shows the default picture (the next click ends it).
    view.showFlipVideoImage();
    QVERIFY(looksLike(view.mainLabelImage(), resourceAt(defaultPicture, QSize(450, 300))));
}

void TestVideoView::clicksOnTheWidget()
{
    VideoView view;
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMainImageStart();
    view.showVideoImage(true, solid(Qt::red));
    const QPoint region(500, 380);
    // No sub picture: nothing swaps.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, region);
    QVERIFY(!view.isFlipped());
    view.setSubImageStart(QStringLiteral("Li"));
    // Outside the region and with the right button: nothing.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, region);
    QVERIFY(!view.isFlipped());
    // On the sub picture (the click lands on its label and passes up): swap, and back.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, region);
    QVERIFY(view.isFlipped());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, region);
    QVERIFY(!view.isFlipped());
}

void TestVideoView::fullHolderMinimumSize_data()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<QSize>("size");
    QTest::newRow("400") << 400 << QSize(825, 600);
    QTest::newRow("7") << 7 << QSize(13, 10);
    QTest::newRow("300") << 300 << QSize(618, 450);
    QTest::newRow("0") << 0 << QSize(0, 0);
}

void TestVideoView::fullHolderMinimumSize()
{
    QFETCH(int, h);
    QFETCH(QSize, size);
    VideoViewFull full(h);
    QCOMPARE(full.minimumSize(), size);
}

void TestVideoView::fullHolderTakesAndGivesBack()
{
    QWidget panel;
    auto *panelLayout = new QVBoxLayout(&panel);
    auto *first = new VideoView;
    auto *second = new QWidget;
    panelLayout->addWidget(first);
    panelLayout->addWidget(second);
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    VideoViewFull full(100);
    QSignalSpy shown(&full, &VideoViewFull::signalShowOut);
    full.setShow(first);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(first->parentWidget(), &full);
    QVERIFY(full.holds(first));
    // A second widget replaces the first, which is released and hidden.
    full.setShow(second);
    QCOMPARE(shown.count(), 2);
    QVERIFY(!full.holds(first));
    QVERIFY(full.holds(second));
    QVERIFY(first->isHidden());
    QCOMPARE(full.heldWidget(), second);
    // Giving back neither hides nor reparents: the owner puts it back in its layout.
    full.setHide();
    QVERIFY(!full.holds(second));
    QCOMPARE(full.heldWidget(), nullptr);
    QCOMPARE(second->parentWidget(), &full);
    panelLayout->addWidget(second);
    panelLayout->addWidget(first);
    first->show();
    QCOMPARE(second->parentWidget(), &panel);
    QCOMPARE(first->parentWidget(), &panel);
}

void TestVideoView::defaultViewStretchesItsPicture()
{
    DefaultView view(tilePlaceholder);
    view.resize(210, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(looksLike(view.pixmap(Qt::ReturnByValue).toImage(), resourceAt(tilePlaceholder, QSize(210, 150))));
    view.resize(90, 300);
    QTRY_VERIFY(looksLike(view.pixmap(Qt::ReturnByValue).toImage(), resourceAt(tilePlaceholder, QSize(90, 300))));

    DefaultView missing(QStringLiteral(":/no/such/picture.png"));
    missing.resize(200, 100);
    missing.show();
    QVERIFY(QTest::qWaitForWindowExposed(&missing));
    QVERIFY(missing.pixmap(Qt::ReturnByValue).isNull());
    missing.resize(50, 50);
    QTest::qWait(20);
    QVERIFY(missing.pixmap(Qt::ReturnByValue).isNull());
}

QTEST_MAIN(TestVideoView)
#include "tst_videoview.moc"
