// The real Tutora's school-class board under Xvfb with a window manager, against the demo's
// class server script and nginx serving the course files: a picture course file is opened from
// its tab under the board, then the video course file from its own. The video must fill its area
// cleanly: nothing of the page shown before, no strip over the picture. Judged on the screen.
#include "../boards/boardclient.h"
#include "coursescreen.h"
#include "democlassroom.h"
#include "desktopinput.h"
#include "nginxrunner.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace CourseScreen;
using namespace DesktopInput;

namespace {

// The page of the picture course file and the video's picture: two plain colours no part of
// the board has.
const QRgb kPage = qRgb(0xe0, 0x20, 0xe0);
const QRgb kVideo = qRgb(0x20, 0xc0, 0x20);
// The icons on the tabs of a picture set (named .pdf) and of a video.
const QRgb kPictureSetIcon = qRgb(0xd8, 0x3a, 0x3a);
const QRgb kVideoIcon = qRgb(0x7b, 0x4a, 0xc4);

// The longest run of pixels of about that colour in one row of the area.
int longestRun(const QImage &shot, const QRect &area, QRgb colour)
{
    int longest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(), run = 0; x <= area.right(); ++x) {
            run = near(shot.pixel(x, y), colour) ? run + 1 : 0;
            longest = qMax(longest, run);
        }
    return longest;
}

// Pixels of the area that differ from the colour.
int otherThan(const QImage &shot, const QRect &area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += shot.pixel(x, y) != colour;
    return n;
}

bool runTool(const QString &program, const QStringList &args, const QString &folder = QString())
{
    QProcess tool;
    if (!folder.isEmpty())
        tool.setWorkingDirectory(folder);
    tool.start(program, args);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << program << "failed:" << tool.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace

class TestVideoCourseBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void videoFillsItsAreaAfterAPage();

private:
    // Clicks the tab with that icon until the course area shows the colour; the screen then.
    QImage openFromTab(QRgb icon, QRgb shown);

    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<BoardClient> client;
    DemoClassroom room;
    QRect frame;
};

void TestVideoCourseBinary::init()
{
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    // The demo's course files, each of one plain colour: a picture set of one 16:9 page and a
    // 16:9 video of six seconds.
    const QString files = nginx->wwwRoot() + "/files";
    const QString pages = nginx->wwwRoot() + "/pages";
    QVERIFY(QDir().mkpath(files) && QDir().mkpath(pages));
    QImage page(960, 540, QImage::Format_RGB32);
    page.fill(kPage);
    QVERIFY(page.save(pages + "/p_1.png"));
    QVERIFY(runTool("cmake", {"-E", "tar", "cf", files + "/801_1.zip", "--format=zip", "p_1.png"}, pages));
    QVERIFY(runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("color=c=0x%1:size=640x360:rate=25:duration=6")
                                   .arg(kVideo & 0xffffff, 6, 16, QLatin1Char('0')),
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                               "-movflags", "+faststart", files + "/802_3.mp4"}));
    room.filesUrl = nginx->httpUrl("/files/");
    // Only the page and the video.
    room.files = {room.files.at(0), room.files.at(1)};
    client = std::make_unique<BoardClient>(QStringLiteral("tst_videocoursebinary-shots"));
    QVERIFY(client->isReady());
    installDemoClassroom(client->peer(), ClassServerDemoAccount().userId, room);
}

void TestVideoCourseBinary::cleanup()
{
    client.reset();
    nginx.reset();
}

QImage TestVideoCourseBinary::openFromTab(QRgb icon, QRgb shown)
{
    return CourseScreen::openFromTab(frame, icon, [&](const QImage &shot) {
        int seen = 0;
        boxOf(shot, courseAreaOf(frame), shown, &seen);
        return seen > 10000;
    });
}

void TestVideoCourseBinary::videoFillsItsAreaAfterAPage()
{
    client->start();
    QVERIFY(client->loginAndJoin(0));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no board");
    frame = geometryOf(board);
    // Both files come down by themselves with the class.
    const QString cache = client->dataFolder() + "/fileRecv/" + BoardClient::user();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cache + "/801_1/p_1.png"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cache + QStringLiteral("/802_3/示例视频.mp4")).size() > 1000, 30000);
    const QRect area = courseAreaOf(frame);

    const QImage paged = openFromTab(kPictureSetIcon, kPage);
    QVERIFY2(!paged.isNull(), "the page did not open from its tab");
    client->shot("page");

    QImage shot = openFromTab(kVideoIcon, kVideo);
    QVERIFY2(!shot.isNull(), "the video did not open from its tab");
    // Several looks while it plays: each must be clean. At its end the video starts again in a
    // new window, so a look may find no picture for a moment; even then nothing of the page shows.
    QElapsedTimer playing;
    playing.start();
    for (int looks = 0; looks < 5; QTest::qWait(400)) {
        QVERIFY2(playing.elapsed() < 60000, "the video did not show for five looks");
        shot = screenshot();
        int pagePixels = 0;
        boxOf(shot, area, kPage, &pagePixels);
        int videoPixels = 0;
        const QRect video = boxOf(shot, area, kVideo, &videoPixels);
        client->shot(QStringLiteral("video-%1").arg(looks));
        // Nothing of the page anywhere in the course area.
        QVERIFY2(pagePixels == 0, qPrintable(QStringLiteral("%1 pixels of the page show").arg(pagePixels)));
        if (videoPixels < 10000)
            continue;
        ++looks;
        // The picture is one whole rectangle: no strip over it or across it.
        QVERIFY2(videoPixels == video.width() * video.height(),
                 qPrintable(QStringLiteral("the video's box %1x%2+%3+%4 holds %5 other pixels")
                                .arg(video.width()).arg(video.height()).arg(video.x()).arg(video.y())
                                .arg(video.width() * video.height() - videoPixels)));
        // It fills its area at its own proportions (16:9): at least the area's width less two
        // bars of the proportions' difference, and the bars beside it are plain, of one colour,
        // and alike.
        QVERIFY2(video.width() >= area.width() - 60, qPrintable(QString::number(video.width())));
        const QRect left(area.left(), video.top(), video.left() - area.left(), video.height());
        const QRect right(video.right() + 1, video.top(), area.right() - video.right(), video.height());
        QVERIFY2(qAbs(left.width() - right.width()) <= 2, qPrintable(QStringLiteral("bars of %1 and %2 pixels")
                                                                        .arg(left.width()).arg(right.width())));
        if (left.width() > 0) {
            const QRgb bar = shot.pixel(left.topLeft());
            QVERIFY2(otherThan(shot, left, bar) == 0 && otherThan(shot, right, bar) == 0,
                     qPrintable(QStringLiteral("the bars beside the video are not plain: %1 and %2 other pixels")
                                    .arg(otherThan(shot, left, bar)).arg(otherThan(shot, right, bar))));
        }
        // No dark strip over it, between the title line and the picture.
        const QRect above(area.left(), area.top(), area.width(), video.top() - area.top());
        QVERIFY2(longestRun(shot, above, qRgb(0, 0, 0)) < 100,
                 qPrintable(QStringLiteral("a dark strip of %1 pixels over the video").arg(longestRun(shot, above, qRgb(0, 0, 0)))));
    }
}

QTEST_MAIN(TestVideoCourseBinary)
#include "tst_videocoursebinary.moc"
