// The lesson review's "录屏上传" button of the class manager on a real X server with a window
// manager, judged on screenshots of the whole screen (kept under the build folder's
// screenshots/): the recording's upload that starts by itself fills the button with its
// progress, and when the file server reads a range and never answers, the upload fails at the
// stall limit (shortened to a few seconds) and its fill goes with it, the button saying 上传失败
// on its empty ground.
#include "../review/reviewfixture.h"
#include "../storage/storagefixture.h"
#include "../transfers/modalhelper.h"
#include "../transfers/transferfixture.h"
#include "../transfers/uploadpeer.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "class/uploadbutton.h"
#include "class/videobackview.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"

#include <QDir>
#include <QtTest>

using namespace ReviewFixture;

namespace {

// Pixels of that colour within the rectangle of the screen.
int pixelsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (screen.pixel(x, y) & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
    return n;
}

// The stall limit of the test: the running button is captured while the stalled upload waits it
// out, so it leaves the capture time to spare.
constexpr int kLimit = 5000;

const QRgb kFill = qRgb(101, 173, 87);
const QRgb kGround = qRgb(160, 203, 253);

} // namespace

class TestUploadButtonScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fillGoesWithAStalledUpload();

private:
    WindowManager windowManager;
    ReviewServer server;
    Client client;
    // A disk with 5 GB or less free warns at every listing of the recordings; the test goes on.
    ModalHelper lowDiskWarning{QStringLiteral("OK"), QStringLiteral("警告")};
};

void TestUploadButtonScreen::initTestCase()
{
    QVERIFY(NetworkEngine::setStallLimitMs(kLimit));
    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    client.start(server.peer);
    g_fileHost = QStringLiteral("127.0.0.1");
    g_filePort = QString::number(server.peer.port());
    g_scaleFactor = 1.0;
}

void TestUploadButtonScreen::cleanupTestCase()
{
    server.peer.dropConnections();
}

void TestUploadButtonScreen::fillGoesWithAStalledUpload()
{
    QDir().mkpath("media");
    const QString record = QStringLiteral("1_s9_u1_20210306080910.ts");
    QVERIFY(UploadPeer::writeFile("media/" + record, UploadPeer::pattern(3 * 1048576 + 1000)));
    QVERIFY(TransferFixture::saveRecorderRow(record, g_userId));
    UploadPeer files(server.peer);
    files.stallRequest(record, 2);

    VideobackView view;
    view.resize(1000, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // What the class manager does when it is shown: the recordings go up by themselves.
    view.setUploadActive(true);
    UploadButton *button = view.uploadButton();
    QVERIFY(server.peer.waitForRequests(2, 20000, UploadPeer::path()));
    QElapsedTimer sinceStall;
    sinceStall.start();
    QTRY_VERIFY_WITH_TIMEOUT(button->text().endsWith('%') && button->average() > 0
                                 && button->average() < 1000, 10000);
    // The inside of the button, off its rounded corners and its text.
    const QRect onScreen(button->mapToGlobal(QPoint(4, 4)), button->size() - QSize(8, 8));

    const QImage running = ScreenCapture::rootWindow("upload-button-running.png");
    QVERIFY(!running.isNull());
    qInfo() << "captured" << sinceStall.elapsed() << "ms after the stall began";
    QVERIFY2(button->text().endsWith('%'), "the upload failed before the capture was done: the capture took"
                                           " longer than the stall limit");
    QVERIFY2(pixelsOf(running, onScreen, kFill) > onScreen.width() / 10,
             "no progress fill on the running upload's button");
    QVERIFY(pixelsOf(running, onScreen, kGround) > 0);

    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString("上传失败"), kLimit + 20000);
    const QImage failed = ScreenCapture::rootWindow("upload-button-failed.png");
    QVERIFY(!failed.isNull());
    QCOMPARE(pixelsOf(failed, onScreen, kFill), 0);
    QVERIFY(pixelsOf(failed, onScreen, kGround) > onScreen.width() * onScreen.height() / 2);
}

QTEST_MAIN(TestUploadButtonScreen)
#include "tst_uploadbuttonscreen.moc"
