// The picture browser on its own (offscreen): paging through the chat pictures with its end
// tips, the zoom steps and their limits, quarter turns written into the file, a large picture
// turned and zoomed while the GUI thread keeps answering, and adding a
// picture to the courseware, which uploads it to the loopback file server through the transfer
// queue and a real SQLite transfer table.
#include "../storage/networkfixture.h"
#include "../storage/storagefixture.h"
#include "guithreadwatch.h"
#include "httppeer.h"
#include "residentmemory.h"

#include "chat/picturebrowserwidget.h"
#include "container/userinfohash.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The one path the loopback peer is told to answer; `init` sets its "ok" reply before each test,
// and the tests count requests to it to tell whether an upload took place.
const QString kUploadPath = QStringLiteral("/vSocket/socket/recevieClient/uploadFile");

// A picture whose left half is red and right half blue, so every turn can be read back.
QImage halves(int width, int height)
{
    // RGB32 keeps pixel reads as plain RGB. Blue fills the whole picture first, and then the left
    // columns are painted red. For a width of 80, columns 0 to 39 are red and 40 to 79 are blue;
    // for an odd width such as 5, width / 2 is 2, so the middle column stays blue.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// The bounds are loose so that a JPEG row, which does not keep exact colours, still reads as red
// or blue.
bool isRed(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

// Where the red half lies in the picture file: "left", "top", "right", "bottom".
QString redSide(const QString &path)
{
    // Samples two points at a quarter and three quarters along one axis through the centre. For a
    // 40x80 file it reads (10,40) and (30,40) first, then (20,20) and (20,60). It returns "?" when
    // no pair has one red and one blue point.
    const QImage image(path);
    const int w = image.width(), h = image.height();
    if (isRed(image.pixel(w / 4, h / 2)) && isBlue(image.pixel(3 * w / 4, h / 2)))
        return "left";
    if (isRed(image.pixel(3 * w / 4, h / 2)) && isBlue(image.pixel(w / 4, h / 2)))
        return "right";
    if (isRed(image.pixel(w / 2, h / 4)) && isBlue(image.pixel(w / 2, 3 * h / 4)))
        return "top";
    if (isRed(image.pixel(w / 2, 3 * h / 4)) && isBlue(image.pixel(w / 2, h / 4)))
        return "bottom";
    return "?";
}
} // namespace

// One browser is made in `init` and deleted in `cleanup` for each test. The peer, the temporary
// folder and the network engine live for the whole run.
class TestPictureBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void formAndWiring();
    void pagingTips();
    void zoomSteps();
    void turnsAreWrittenIntoTheFile();
    void largePictureLeavesTheBoardAnswering();
    void turnsThatCannotBeWritten_data();
    void turnsThatCannotBeWritten();
    void undecodableFileIsNotAdded();
    void courseRefusals_data();
    void courseRefusals();
    void addTips_data();
    void addTips();

private:
    // Writes the image into the shared folder; `QImage::save` picks the format from the name's
    // suffix.
    QString picture(const QString &name, const QImage &image);
    // A hidden label reads as an empty string, so an empty tip means no message is on show.
    QString tip() const;
    void click(const char *button);
    // Waits until the browser's worker has answered every request.
    bool settled();

    // Started in `initTestCase` and stopped in `cleanupTestCase`, so it spans every test.
    QThread *engine = nullptr;
    // A loopback HTTP server whose port becomes `g_filePort`, so course uploads land here.
    HttpPeer peer;
    // Shared by all tests; files saved through `picture` stay until the run ends.
    QTemporaryDir dir;
    PictureBrowserWidget *browser = nullptr;
};

// The app data folder comes first, then the SQLite database and the transfer table, then the
// network engine. The globals then point the file host at the loopback peer.
void TestPictureBrowser::initTestCase()
{
    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    engine = NetworkFixture::startNetworkEngine();
    g_userId = QStringLiteral("t1");
    g_fileHost = QStringLiteral("127.0.0.1");
    g_filePort = QString::number(peer.port());
    g_scaleFactor = 1.0;
    // Only s1 is entered, so `pagingTips` can read its name while s9 has none.
    UserInfo sender("s1", "张三", "1");
    g_userInfoHash.insertUserInfo(sender);
}

void TestPictureBrowser::cleanupTestCase()
{
    NetworkFixture::stopNetworkEngine(engine);
}

// The globals are cleared and the peer's log and reply reset, because all of them outlive a single
// test. Without this, a list left by one test would change paging or adding in the next.
void TestPictureBrowser::init()
{
    g_chatPictureList.clear();
    g_coursePictureList.clear();
    peer.clearRequests();
    peer.setReply(kUploadPath, HttpPeer::Reply::text("ok"));
    browser = new PictureBrowserWidget(nullptr);
    browser->show();
    // Waiting for exposure lets the size and visibility checks see a laid-out, shown window.
    QVERIFY(QTest::qWaitForWindowExposed(browser));
}

void TestPictureBrowser::cleanup()
{
    delete browser;
    browser = nullptr;
}

QString TestPictureBrowser::picture(const QString &name, const QImage &image)
{
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

QString TestPictureBrowser::tip() const
{
    auto *label = browser->findChild<QLabel *>("pictureTipLabel");
    return label->isVisible() ? label->text() : QString();
}

void TestPictureBrowser::click(const char *button)
{
    QTest::mouseClick(browser->findChild<QPushButton *>(button), Qt::LeftButton);
}

bool TestPictureBrowser::settled()
{
    // `qWaitFor` processes events while it polls, so the worker's results are delivered to the GUI
    // thread. It gives false if work is still under way after 60 s.
    return QTest::qWaitFor([this] { return !browser->isWorking(); }, 60000);
}

void TestPictureBrowser::formAndWiring()
{
    QCOMPARE(browser->size(), QSize(640, 480));
    QCOMPARE(browser->findChild<QWidget *>("toolWidget")->height(), 50);
    const QStringList small{"leftBtn", "rightBtn", "zoomInBtn", "zoomOutBtn", "rotateBtn"};
    for (const QString &name : small)
        QCOMPARE(browser->findChild<QPushButton *>(name)->size(), QSize(32, 32));
    QCOMPARE(browser->findChild<QPushButton *>("addToSubjectBtn")->size(), QSize(102, 34));
    QCOMPARE(browser->findChild<QPushButton *>("zoomInBtn")->toolTip(), QString("缩小"));
    QCOMPARE(browser->findChild<QPushButton *>("zoomOutBtn")->toolTip(), QString("放大"));
    QCOMPARE(browser->findChild<QPushButton *>("rotateBtn")->toolTip(), QString("旋转"));
    // Every button's pictures are in the resources.
    for (const char *name : {"left", "right", "in", "out", "rotate", "op"})
        for (int state : {1, 2})
            QVERIFY2(!QImage(QString(":/image/chat/%1_%2.png").arg(name).arg(state)).isNull(), name);
    // The label's horizontal centre is 260 + 120 / 2 = 320, half the 640-pixel width checked
    // above.
    auto *label = browser->findChild<QLabel *>("pictureTipLabel");
    QCOMPARE(label->width(), 120);
    QCOMPARE(label->pos(), QPoint(260, 220));
    QVERIFY(!label->isVisible());
}

void TestPictureBrowser::pagingTips()
{
    const QString a = picture("a.png", halves(60, 30));
    const QString b = picture("b.png", halves(30, 60));
    const QString c = picture("c.png", halves(50, 50));
    // Each entry pairs a picture path with its sender id; the name comes from `g_userInfoHash`
    // through that id.
    g_chatPictureList = {{a, "s1"}};
    QSignalSpy names(browser, &PictureBrowserWidget::signalUserNameOut);
    browser->onOpenImage(a);
    QCOMPARE(names.count(), 1);
    QCOMPARE(names.first().first().toString(), QString("张三"));
    click("leftBtn");
    QCOMPARE(tip(), QString("已经是第一张图片！"));
    click("rightBtn");
    QCOMPARE(tip(), QString("已经是最后一张图片！"));

    // The list is replaced while the browser stays open. Each step looks the current path up in
    // the list as it is now, so a now shows it is first of three.
    g_chatPictureList = {{a, "s1"}, {b, "s1"}, {c, "s9"}};
    click("leftBtn");
    QCOMPARE(tip(), QString("已经是第一张图片！"));
    // Called directly rather than by the button; the turn is written into a.png. Paging on to b
    // then resets the count to 0.
    browser->rotateImage();
    QVERIFY(settled());
    QCOMPARE(browser->rotationCount(), 1);
    click("rightBtn");
    QCOMPARE(browser->currentPath(), b);
    QCOMPARE(browser->rotationCount(), 0);
    click("rightBtn");
    QCOMPARE(browser->currentPath(), c);
    QCOMPARE(names.last().first().toString(), QString()); // a sender gone from the class
    QCOMPARE(browser->senderId(), QString("s9"));
    click("rightBtn");
    QCOMPARE(tip(), QString("已经是最后一张图片！"));
    QCOMPARE(browser->currentPath(), c);
    click("leftBtn");
    QCOMPARE(browser->currentPath(), b);

    // A picture no longer in the list: the steps do nothing.
    const QString gone = picture("gone.png", halves(40, 40));
    browser->onOpenImage(gone);
    click("leftBtn");
    click("rightBtn");
    QCOMPARE(browser->currentPath(), gone);
}

void TestPictureBrowser::zoomSteps()
{
    const QString path = picture("wide.png", halves(400, 200));
    browser->onOpenImage(path);
    QVERIFY(settled());
    // The fitted size keeps the 400x200 shape, so the width is exactly twice the height.
    const QSize fitted = browser->currentSize();
    QVERIFY(fitted.width() > 100);
    QCOMPARE(fitted.width(), 2 * fitted.height());

    QSize size = fitted;
    // Each step is measured against the size just shown, so rounding does not build up. For a
    // fitted width of 500 the widths would run 400, 320, 256, 204.
    for (int i = 0; i < 4; ++i) {
        click("zoomInBtn"); // "缩小": smaller
        QVERIFY(settled());
        // The picture's own shape may cost a pixel against the multiplied width.
        QVERIFY(qAbs(browser->currentSize().width() - int(size.width() * 0.8)) <= 1);
        size = browser->currentSize();
        QVERIFY(tip().isEmpty());
    }
    // Four steps down end at -1, and six steps up from the fitted size end at 9, so the fitted
    // size sits at level 3 of -1..9.
    QCOMPARE(browser->zoomLevel(), -1);
    // A fifth step down is refused: the tip shows and the size stays as it was.
    click("zoomInBtn");
    QVERIFY(settled());
    QCOMPARE(tip(), QString("已缩至最小!"));
    QCOMPARE(browser->currentSize(), size);

    // Reopening the picture goes back to the fitted level 3.
    browser->onOpenImage(path);
    QVERIFY(settled());
    size = fitted;
    for (int i = 0; i < 6; ++i) {
        click("zoomOutBtn"); // "放大": larger
        QVERIFY(settled());
        QVERIFY(qAbs(browser->currentSize().width() - int(size.width() * 1.2)) <= 1);
        size = browser->currentSize();
    }
    QCOMPARE(browser->zoomLevel(), 9);
    click("zoomOutBtn");
    QVERIFY(settled());
    QCOMPARE(tip(), QString("已放至最大!"));
    QCOMPARE(browser->currentSize(), size);

    // Through the fitted level by reloading, not by multiplying: back to the same size.
    browser->onOpenImage(path);
    QVERIFY(settled());
    // Level 3 to 2 and back to 3 must give exactly `fitted`; multiplying 0.8 by 1.2 would give
    // 0.96 of it instead.
    click("zoomInBtn");
    QVERIFY(settled());
    click("zoomOutBtn");
    QVERIFY(settled());
    QCOMPARE(browser->currentSize(), fitted);
    click("zoomOutBtn");
    QVERIFY(settled());
    click("zoomInBtn");
    QVERIFY(settled());
    QCOMPARE(browser->currentSize(), fitted);
}

void TestPictureBrowser::turnsAreWrittenIntoTheFile()
{
    const QString path = picture("turn.png", halves(80, 40));
    browser->onOpenImage(path);
    auto shown = [&] { return browser->findChild<QLabel *>("imgLabel")->pixmap(Qt::ReturnByValue).size(); };
    // A quarter turn clockwise: the red left half moves to the top and 80x40 becomes 40x80, in the
    // file and in the label's pixmap.
    click("rotateBtn");
    QVERIFY(settled());
    QCOMPARE(QImage(path).size(), QSize(40, 80));
    QCOMPARE(redSide(path), QString("top"));
    QVERIFY(shown().height() > shown().width());

    // A zoom step through the fitted level reads the turned file back; the next turn still
    // turns by one quarter only.
    click("zoomInBtn");
    QVERIFY(settled());
    click("zoomOutBtn");
    QVERIFY(settled());
    click("rotateBtn");
    QVERIFY(settled());
    // The second turn takes red from the top to the right and brings back the 80x40 shape.
    QCOMPARE(QImage(path).size(), QSize(80, 40));
    QCOMPARE(redSide(path), QString("right"));
    click("rotateBtn");
    QVERIFY(settled());
    QCOMPARE(redSide(path), QString("bottom"));
    click("rotateBtn");
    QVERIFY(settled());
    // The count wraps to 0 after four quarter turns.
    QCOMPARE(browser->rotationCount(), 0);
    QCOMPARE(redSide(path), QString("left")); // upright again after four turns
    QCOMPARE(QImage(path).size(), QSize(80, 40));
    QVERIFY(shown().width() > shown().height());
}

void TestPictureBrowser::largePictureLeavesTheBoardAnswering()
{
    // 48.3 megapixels, inside the pixel bound, and a few hundred KB as PNG: red left, blue right.
    const QSize own(7000, 6900);
    QString path;
    {
        QImage large(own, QImage::Format_RGB32);
        large.fill(Qt::blue);
        QPainter(&large).fillRect(0, 0, own.width() / 2, own.height(), Qt::red);
        path = picture("large.png", large);
    }
    // Under 1 MiB on disk, so only the pixel count makes the picture heavy to decode and turn.
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    auto shown = [&] { return browser->findChild<QLabel *>("imgLabel")->pixmap(Qt::ReturnByValue); };

    // Watches the GUI thread from the opening through the turn; `stop` gives the longest stretch
    // with no answer.
    GuiThreadWatch watch;
    QElapsedTimer took;
    took.start();
    browser->onOpenImage(path);
    QVERIFY(settled());
    const qint64 openMs = took.elapsed();
    const QSize fitted = browser->currentSize();
    QVERIFY(fitted.width() > 100);
    QVERIFY(fitted.width() <= 700);

    // The zoom steps scale what the opening decoded: a file that no longer decodes (the same
    // size and time, so it looks unchanged) does not stop them.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    QVERIFY(file.seek(0));
    // Zeros of the same length replace the PNG. The modification time is restored afterwards, so
    // size and time both match the file that was opened.
    QCOMPARE(file.write(QByteArray(bytes.size(), '\0')), qint64(bytes.size()));
    file.close();
    // The time is set on a fresh open, after the write's close, so the write cannot move it again.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    took.restart();
    QSize size = fitted;
    for (int i = 0; i < 6; ++i) {
        click("zoomOutBtn");
        QVERIFY(settled());
        QVERIFY(qAbs(browser->currentSize().width() - int(size.width() * 1.2)) <= 1);
        size = browser->currentSize();
    }
    const qint64 zoomMs = took.elapsed();
    QCOMPARE(shown().size(), size);
    // Six clicks with no wait between them are queued and all applied, so the size lands back on
    // `fitted`.
    for (int i = 0; i < 6; ++i)
        click("zoomInBtn");
    QVERIFY(settled());
    QCOMPARE(browser->currentSize(), fitted);
    // The real bytes go back before the turn, because the turn reads and rewrites the file.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    // A turn with zoom steps asked while it is under way.
    took.restart();
    // No wait between the clicks. A count of 1 and level 3 + 2 = 5 show that the zoom steps asked
    // during the turn were kept.
    click("rotateBtn");
    click("zoomOutBtn");
    click("zoomOutBtn");
    QVERIFY(settled());
    const qint64 turnMs = took.elapsed();
    const qint64 longestGap = watch.stop();
    QCOMPARE(browser->rotationCount(), 1);
    QCOMPARE(browser->zoomLevel(), 5);
    QVERIFY2(longestGap < 1000, qPrintable(QString("the GUI thread was silent for %1 ms")
                                               .arg(longestGap)));
    qInfo() << "open" << openMs << "ms, six zoom steps" << zoomMs << "ms, turn and two steps"
            << turnMs << "ms, longest GUI gap" << longestGap << "ms, resident peak"
            << ResidentMemory::peak() / 1048576 << "MiB";

    // The file holds the turned picture whole, in its own format; the view shows it turned.
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), own.transposed());
    QCOMPARE(redSide(path), QString("top"));
    const QImage view = shown().toImage();
    QVERIFY(view.height() > view.width());
    QVERIFY(isRed(view.pixel(view.width() / 2, view.height() / 4)));
    QVERIFY(isBlue(view.pixel(view.width() / 2, 3 * view.height() / 4)));
    // Only large.png is left, so no side file from writing the turn remains in the folder.
    QCOMPARE(QDir(dir.path()).entryList({"large*"}, QDir::Files | QDir::Hidden),
             QStringList{"large.png"});
}

void TestPictureBrowser::turnsThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome"); // "turned", or the tip when the file is kept
    // Encodes the same 80x40 picture in memory in the given format, with nothing written to disk.
    auto encoded = [](const char *format) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        halves(80, 40).save(&buffer, format);
        return out;
    };
    // Two pixels, red and blue: Qt reads GIF but cannot write it.
    const QByteArray gif = QByteArray::fromHex("474946383961" "0200" "0100" "800000"
                                               "ff0000" "0000ff"
                                               "2c" "0000" "0000" "0200" "0100" "00"
                                               "02" "02440a" "00" "3b");
    QTest::newRow("gif") << "a.gif" << gif << "该格式的图片不能旋转！";
    // The content decides, not the suffix: GIF bytes under a .png name are refused the same way.
    QTest::newRow("gif named png") << "b.png" << gif << "该格式的图片不能旋转！";
    // Written in the format the file holds, whatever its name says.
    QTest::newRow("jpeg named peg") << "c.peg" << encoded("JPEG") << "turned";
    QTest::newRow("jpeg named jpeg") << "d.jpeg" << encoded("JPEG") << "turned";
    QTest::newRow("png with an unknown suffix") << "e.xyz" << encoded("PNG") << "turned";
    // An empty file and a PNG cut to 60 bytes cannot be turned and saved; the file must stay byte
    // for byte as it was.
    QTest::newRow("emptied file") << "f.png" << QByteArray() << "旋转后的图片保存失败！";
    QTest::newRow("cut picture") << "g.png" << encoded("PNG").left(60) << "旋转后的图片保存失败！";
}

void TestPictureBrowser::turnsThatCannotBeWritten()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    // A folder for each row, so the closing check sees only this row's file.
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    auto contents = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Decoded from the bytes in memory. It may be null for the broken rows, but it is read only in
    // the turned branch.
    const QImage before = QImage::fromData(bytes);
    browser->onOpenImage(path);
    click("rotateBtn");
    QVERIFY(settled());
    if (outcome == "turned") {
        // The decoded file has its width and height swapped, 80x40 to 40x80.
        QCOMPARE(QImage::fromData(contents()).size(), before.size().transposed());
        QBuffer original(&bytes);
        original.open(QIODevice::ReadOnly);
        // Both formats come from content, so a JPEG named .peg must still be written as JPEG.
        QCOMPARE(QImageReader(path).format(), QImageReader(&original).format());
        QCOMPARE(browser->rotationCount(), 1);
        QVERIFY(tip().isEmpty());
    } else {
        QCOMPARE(contents(), bytes); // the file as it was, not emptied
        QCOMPARE(tip(), outcome);
        QCOMPARE(browser->rotationCount(), 0);
    }
    // Nothing left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestPictureBrowser::undecodableFileIsNotAdded()
{
    const QString path = dir.filePath("broken.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A real PNG signature followed by text, so both suffix and signature say PNG, yet decoding
    // fails.
    file.write("\x89PNG\r\n\x1a\n not really");
    file.close();
    browser->onOpenImage(path);
    click("addToSubjectBtn");
    QVERIFY(settled());
    QCOMPARE(tip(), QString("图片无法打开，不能添加！"));
    QVERIFY(g_coursePictureList.isEmpty());
    // The pause gives any upload that was queued time to reach the peer before the count.
    QTest::qWait(300);
    QCOMPARE(peer.requestCount(kUploadPath), 0);
}

void TestPictureBrowser::courseRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("refusal");
    // 26 + 4 = 30 characters is accepted and 31 refused, so the limit counts the suffix.
    QTest::newRow("30 characters") << QString(26, 'a') + ".png" << qint64(10) << QString();
    QTest::newRow("31 characters") << QString(27, 'a') + ".png" << qint64(10) << "文件名太长";
    // 209715200 is 200 × 1048576; one byte more is refused.
    QTest::newRow("exactly 200 MiB") << "big.png" << qint64(209715200) << QString();
    QTest::newRow("200 MiB and a byte") << "big2.png" << qint64(209715201)
                                        << "文件大小不能超过200M";
    QTest::newRow("comma in the name") << "a,b.png" << qint64(10) << "文件名不允许包含特殊字符";
    // Only the part before the first dot is checked for a comma.
    QTest::newRow("comma after the first dot") << "ab.x,y.png" << qint64(10) << QString();
}

void TestPictureBrowser::courseRefusals()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size)); // sparse: no disk blocks written
    file.close();
    QFETCH(QString, refusal);
    // A static check on the path alone; an empty string means the file would be accepted.
    QCOMPARE(PictureBrowserWidget::courseRefusal(file.fileName()), refusal);
}

void TestPictureBrowser::addTips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QString>("firstTip");
    QTest::addColumn<QString>("secondTip");
    // A size of 0 leaves the saved PNG as it is; a size above 0 resizes it past the 200 MiB bound.
    QTest::newRow("plain") << "lesson.png" << qint64(0) << "已成功添加至课件！" << "该图片已添加！";
    QTest::newRow("31 characters") << QString(27, 'n') + ".png" << qint64(0) << "文件名太长"
                                   << "文件名太长";
    QTest::newRow("over 200 MiB") << "huge.png" << qint64(209715201) << "文件大小不能超过200M"
                                  << "文件大小不能超过200M";
    QTest::newRow("comma") << "x,y.png" << qint64(0) << "文件名不允许包含特殊字符"
                           << "文件名不允许包含特殊字符";
}

void TestPictureBrowser::addTips()
{
    QFETCH(QString, name);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, firstTip);
    const QString path = picture(name, halves(40, 20));
    if (sparseSize > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(sparseSize));
    }
    // The bytes are kept only for unresized files, to compare with the uploaded part.
    const QByteArray bytes = sparseSize > 0 ? QByteArray() : [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    browser->onOpenImage(path);
    click("addToSubjectBtn");
    QVERIFY(settled());
    // An accepted picture is told added once its upload has ended.
    QTRY_COMPARE_WITH_TIMEOUT(tip(), firstTip, 10000);
    const bool accepted = firstTip == QString("已成功添加至课件！");
    // An accepted picture appears in the course list once, by its full path.
    QCOMPARE(g_coursePictureList, accepted ? QStringList{path} : QStringList());
    click("addToSubjectBtn"); // a refused picture may be tried again and is refused again
    QVERIFY(settled());
    QFETCH(QString, secondTip);
    QCOMPARE(tip(), secondTip);
    // A second click on an accepted picture gives the "already added" tip and adds no duplicate.
    QCOMPARE(g_coursePictureList.size(), accepted ? 1 : 0);

    if (accepted) {
        // The upload carries `uploadType` 1 in its query, and its first multipart part holds the
        // file's bytes unchanged.
        QVERIFY(peer.waitForRequests(1, 10000, kUploadPath));
        const HttpPeer::Request upload = peer.requests(kUploadPath).first();
        QCOMPARE(upload.query.value("uploadType"), QString("1"));
        QVERIFY(!upload.parts.isEmpty());
        QCOMPARE(upload.parts.first().data, bytes);
    }
    // After the pause the count must still be exactly one, so the second click started no second
    // upload.
    QTest::qWait(300);
    QCOMPARE(peer.requestCount(kUploadPath), accepted ? 1 : 0);
}

QTEST_MAIN(TestPictureBrowser)
#include "tst_picturebrowser.moc"
