// Under X11 libVLC draws the video course into the view's own native window: the picture is
// read back from the screen, not from the widget.
#include "videofixture.h"

#include "course/videocoursemanager.h"
#include "course/videocourseview.h"
#include "platform/vlcvideowidget.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace CourseFixture;
using namespace VideoFixture;

class TestVideoNativeWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void videoShowsInTheNativeWindow();
};

void TestVideoNativeWindow::initTestCase()
{
    useSilentVlc();
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
}

void TestVideoNativeWindow::videoShowsInTheNativeWindow()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    const QString fia = QStringLiteral("711_3");
    QVERIFY(makeVideo(lesson.folderOf(fia) + "/red.mp4", 6, "red"));
    VideoCourseView view;
    QVERIFY(showView(view));
    QSignalSpy playing(view.manager(), &VideoCourseManager::signalMediaPlayerPlaying);
    QVERIFY(view.openVideoFile(fia, "red", GlobalEnum::FromOwnUi));
    VlcVideoWidget *output = view.manager()->outputWidget();
    QVERIFY(output);
    QVERIFY(VlcVideoWidget::nativeOutput());
    QVERIFY(output->testAttribute(Qt::WA_NativeWindow));
    QTRY_VERIFY_WITH_TIMEOUT(playing.count() >= 1, 15000);

    // The output window is made again when the media loops: always ask for the current one.
    auto screenCentre = [&] {
        VlcVideoWidget *shown = view.manager()->outputWidget();
        if (!shown)
            return QColor();
        const QRect area(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return shot.pixelColor(area.center());
    };
    // One grab per look, and the first red look counts: a check retried by the test macros is
    // looked at again after it held, and a look between two of the player's pictures failed it.
    QColor seen;
    bool red = false;
    for (QDeadlineTimer deadline(15000); !red && !deadline.hasExpired(); QTest::qWait(50)) {
        seen = screenCentre();
        red = seen.red() > 180 && seen.green() < 80 && seen.blue() < 80;
    }
    QVERIFY2(red, qPrintable(seen.name()));
    QVERIFY(!view.manager()->outputWidget()->hasPicture()); // nothing went through memory

    // Pausing and closing leave the window cleanly: the player stops before it goes.
    QTest::mouseClick(view.findChild<QPushButton *>("videoControlPauseButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view.manager()->isPaused(), 10000);
    view.closeVideoFile();
    QCOMPARE(view.manager()->outputWidget(), nullptr);
    QVERIFY(view.openVideoFile(fia, "red", GlobalEnum::FromOwnUi));
    QTRY_VERIFY_WITH_TIMEOUT(view.manager()->isStarted(), 15000);
}

QTEST_MAIN(TestVideoNativeWindow)
#include "tst_videonativewindow.moc"
