// Chat pictures against the class-server peer and nginx serving the pictures: a picture notice
// is fetched, checked to be a picture, saved under a safe name and shown as a thumbnail row;
// failures show one warning at a time; each request object goes once handled; rows leaving the
// list take their own picture entry; clearing empties both picture lists. Hostile pictures from
// the HTTP peer (a decompression bomb, a body past the byte limit, a ".bat" link, a GIF and a
// ".jpeg" JPEG turned in the browser, redirects, an icon around a huge picture, a compressed
// body that inflates to 512 MiB, a flood of large pictures from one student) each meet their
// sound outcome while the board keeps answering, its memory and the data folder stay within
// their bounds, and an ordinary picture sent afterwards still shows.
#include "../storage/networkfixture.h"
#include "chatpanelrig.h"
#include "guithreadwatch.h"
#include "logcapture.h"
#include "httppeer.h"
#include "nginxrunner.h"
#include "residentmemory.h"

#include "chat/chatitemwidget.h"
#include "chat/chatpicturefile.h"
#include "chat/chatpictureimage.h"
#include "chat/picturebrowserwidget.h"
#include "utils/httprequest.h"
#include "window/titleview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPushButton>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <QtEndian>

#include <memory>

#include <zlib.h>

namespace {
QImage stripes(int width, int height, QRgb left, QRgb right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(right);
    QPainter(&image).fillRect(0, 0, width / 2, height, QColor(left));
    return image;
}

// One raw deflate stream of the data; Z_FULL_FLUSH ends it byte-aligned with nothing it
// refers back to, so that more blocks may follow it, Z_FINISH ends the whole stream.
QByteArray rawDeflate(const QByteArray &data, int flush)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out;
    char chunk[1 << 16];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    do {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        deflate(&z, flush);
        out.append(chunk, int(sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
    deflateEnd(&z);
    return out;
}

// That many zero bytes deflated: windowBits 15 gives a zlib stream, 31 a gzip member. Every
// mebibyte of zeros deflates alike on its own, so it is deflated once and repeated (deflating
// the whole gigabyte took seconds of a processor), the rest ends the stream.
QByteArray deflatedZeros(qint64 count, int windowBits)
{
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray block = rawDeflate(zeros, Z_FULL_FLUSH);
    const qint64 blocks = count / zeros.size();
    const QByteArray rest(int(count % zeros.size()), '\0');
    QByteArray out = windowBits == 31 ? QByteArray::fromHex("1f8b08000000000002ff") : QByteArray::fromHex("78da");
    out.reserve(int(blocks * block.size() + 1024));
    uLong crc = crc32(0, nullptr, 0);
    uLong adler = adler32(0, nullptr, 0);
    const uLong blockCrc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    const uLong blockAdler = adler32(adler, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    for (qint64 i = 0; i < blocks; ++i) {
        out += block;
        crc = crc32_combine(crc, blockCrc, zeros.size());
        adler = adler32_combine(adler, blockAdler, zeros.size());
    }
    out += rawDeflate(rest, Z_FINISH);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));
    adler = adler32(adler, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));
    QByteArray trailer(windowBits == 31 ? 8 : 4, '\0');
    if (windowBits == 31) {
        qToLittleEndian<quint32>(quint32(crc), trailer.data());
        qToLittleEndian<quint32>(quint32(count), trailer.data() + 4); // the length modulo 2^32
    } else {
        qToBigEndian<quint32>(quint32(adler), trailer.data());
    }
    return out + trailer;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()),
                                        uInt(body.size()))),
                          crc.data());
    return out + crc;
}

// A transparent RGBA PNG of width x height, every row deflated as it is made (about 1 MB for
// 16000 x 16000, a gigabyte once decoded).
QByteArray blankPng(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
           + pngChunk("IDAT", deflatedZeros(qint64(height) * (1 + 4 * qint64(width)), 15))
           + pngChunk("IEND", QByteArray());
}

// An icon file whose one directory entry says 256 x 256 around the PNG it holds.
QByteArray iconAround(const QByteArray &png)
{
    QByteArray out = QByteArray::fromHex("0000" "0100" "0100"   // reserved, icon, one entry
                                         "00" "00" "00" "00"    // 256 x 256, no palette
                                         "0100" "2000");        // one plane, 32 bits
    QByteArray field(4, '\0');
    qToLittleEndian<quint32>(quint32(png.size()), field.data());
    out += field;
    qToLittleEndian<quint32>(quint32(out.size() + 4), field.data());
    out += field;
    return out + png;
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        total += file.size();
    return total;
}

QList<QMessageBox *> shownWarnings()
{
    QList<QMessageBox *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible())
            out << box;
    }
    return out;
}
} // namespace

class TestChatPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void nameParts_data();
    void nameParts();
    void noticeBecomesSavedPictureAndThumbnail();
    void sameSecondKeepsBothAndNamesStayInside();
    void refusedBodiesAndAddresses_data();
    void refusedBodiesAndAddresses();
    void failedDownloadsWarnOnceAtATime();
    void ownPictureAndUnknownSender();
    void rowsLeavingTakeTheirOwnEntry();
    void doubleClickOpensTheBrowser();
    void hostilePictures_data();
    void hostilePictures();
    void ownPicturesAreTrimmedToo();
    void aWholeClassSendingAtOnceIsServed();

private:
    QString serve(const QString &name, const QByteArray &data);
    void hostileInitial();
    static QByteArray encoded(const QImage &image, const char *format);
    int liveRequests() const { return rig->panel->findChildren<HttpRequest *>().size(); }
    QList<ChatItemWidget *> pictureRows() const;

    QThread *engine = nullptr;
    NginxRunner nginx;
    HttpPeer peer;
    QTemporaryDir work;
    QString home;
    ChatPanelRig *rig = nullptr;
    QByteArray png;
    QString floodUrl;
};

void TestChatPicture::initTestCase()
{
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    engine = NetworkFixture::startNetworkEngine();
    home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(stripes(80, 40, qRgb(255, 0, 0), qRgb(0, 0, 255)).save(&buffer, "PNG"));
    hostileInitial();
}

QByteArray TestChatPicture::encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

void TestChatPicture::hostileInitial()
{
    // A decompression bomb: 16000 x 16000 pixels in a few kilobytes (one bit a pixel, all zero).
    QImage bomb(16000, 16000, QImage::Format_Mono);
    bomb.fill(0);
    const QByteArray bombBytes = encoded(bomb, "PNG");
    QVERIFY2(bombBytes.size() < 1024 * 1024, qPrintable(QString::number(bombBytes.size())));
    peer.setReply("/bomb.png", HttpPeer::Reply::text(bombBytes, 200, "image/png"));
    // A body past the byte limit that starts as a picture.
    QByteArray huge = png;
    huge.append(int(ChatPictureImage::maxBytes) + 1024 - png.size(), '\0');
    peer.setReply("/huge.png", HttpPeer::Reply::text(huge, 200, "image/png"));
    peer.setReply("/run.bat", HttpPeer::Reply::text(png, 200, "image/png"));
    // A GIF of two pixels, red and blue (Qt reads GIF but cannot write it).
    const QByteArray gif = QByteArray::fromHex("474946383961" "0200" "0100" "800000" // screen
                                               "ff0000" "0000ff"                         // colours
                                               "2c" "0000" "0000" "0200" "0100" "00"     // image
                                               "02" "02440a" "00" "3b");                 // pixels
    QCOMPARE(QImage::fromData(gif).size(), QSize(2, 1));
    peer.setReply("/anim.gif", HttpPeer::Reply::text(gif, 200, "image/gif"));
    peer.setReply("/photo.jpeg",
                  HttpPeer::Reply::text(encoded(stripes(80, 40, qRgb(255, 0, 0),
                                                        qRgb(0, 0, 255)), "JPEG"),
                                        200, "image/jpeg"));
    // A 12-megapixel photo: the row keeps a thumbnail, not the picture.
    peer.setReply("/camera.jpg",
                  HttpPeer::Reply::text(encoded(stripes(4000, 3000, qRgb(0, 160, 0),
                                                        qRgb(250, 250, 250)), "JPEG"),
                                        200, "image/jpeg"));
    peer.setReply("/p.png", HttpPeer::Reply::text(png, 200, "image/png"));
    peer.setReply("/moved", HttpPeer::Reply::redirect(peer.url("/p.png")));
    peer.setReply("/moved-twice", HttpPeer::Reply::redirect(peer.url("/moved"), 301));
    peer.setReply("/loop", HttpPeer::Reply::redirect(peer.url("/loop")));
    peer.setReply("/to-file", HttpPeer::Reply::redirect(QByteArray("file:///etc/hostname")));

    // An icon whose directory names a 256 x 256 picture around a 16000 x 16000 PNG.
    const QByteArray icon = iconAround(blankPng(16000, 16000));
    QVERIFY2(icon.size() < 2 * 1024 * 1024, qPrintable(QString::number(icon.size())));
    QBuffer iconBuffer;
    iconBuffer.setData(icon);
    QCOMPARE(QImageReader(&iconBuffer).size(), QSize(256, 256));
    peer.setReply("/face.ico", HttpPeer::Reply::text(icon, 200, "image/x-icon"));
    // About half a megabyte sent gzip-encoded whatever the client asked for, 512 MiB inflated.
    const QByteArray gzipped = deflatedZeros(qint64(512) * 1024 * 1024, 31);
    QVERIFY2(gzipped.size() < 1024 * 1024, qPrintable(QString::number(gzipped.size())));
    peer.setReply("/zipped.png", HttpPeer::Reply::text(gzipped, 200, "image/png")
                                     .withHeader("Content-Encoding", "gzip"));
    peer.setReply("/moved-zipped", HttpPeer::Reply::redirect(peer.url("/zipped.png")));
    // A valid 5000 x 5000 photo of about 30 MB, inside every bound, for the flood; served by
    // nginx, so the memory measured is the client's alone.
    QImage photo(5000, 5000, QImage::Format_RGB888);
    photo.fill(qRgb(90, 140, 200));
    auto *noise = reinterpret_cast<quint32 *>(photo.bits());
    QRandomGenerator(56).fillRange(noise, int(photo.bytesPerLine() * 2000 / 4));
    QByteArray photoBytes;
    QBuffer photoBuffer(&photoBytes);
    photoBuffer.open(QIODevice::WriteOnly);
    QVERIFY(photo.save(&photoBuffer, "PNG", 85));
    QVERIFY2(photoBytes.size() > 25 * 1000 * 1000 && photoBytes.size() < ChatPictureImage::maxBytes,
             qPrintable(QString::number(photoBytes.size())));
    floodUrl = serve("flood.png", photoBytes);
}

void TestChatPicture::cleanupTestCase()
{
    QDir::setCurrent(home);
    NetworkFixture::stopNetworkEngine(engine);
}

void TestChatPicture::init()
{
    g_chatPictureList.clear();
    g_coursePictureList.clear();
    QDir(work.filePath("fileRecv")).removeRecursively();
    rig = new ChatPanelRig;
    QVERIFY(rig->start(360, 640));
    ChatPanelRig::addUser("s3", "../../evil/name", "1");
    rig->panel->onUserWidgetChange(1);
}

void TestChatPicture::cleanup()
{
    for (QMessageBox *box : shownWarnings())
        box->done(QMessageBox::Ok);
    delete rig;
    rig = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestChatPicture::serve(const QString &name, const QByteArray &data)
{
    QFile file(nginx.wwwRoot() + "/" + name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return nginx.httpUrl("/" + name);
}

QList<ChatItemWidget *> TestChatPicture::pictureRows() const
{
    QList<ChatItemWidget *> out;
    QListWidget *list = rig->list();
    for (int i = 0; i < list->count(); ++i) {
        auto *row = qobject_cast<ChatItemWidget *>(list->itemWidget(list->item(i)));
        if (row && (row->dialogType() == ChatItemWidget::OtherPicture
                    || row->dialogType() == ChatItemWidget::SelfPicture))
            out << row;
    }
    return out;
}

void TestChatPicture::nameParts_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("token");
    // The suffix is the decoder's format, whatever the link ended in.
    QTest::newRow("png") << QByteArray("png") << "张三" << "png" << "张三";
    QTest::newRow("jpeg stays jpeg") << QByteArray("jpeg") << "Ann Lee" << "jpeg" << "Ann_Lee";
    QTest::newRow("upper case") << QByteArray("GIF") << "../../x" << "gif" << "______x";
    QTest::newRow("odd signs") << QByteArray("x/../y") << "a/b\\c" << "x____y" << "a_b_c";
    QTest::newRow("no format") << QByteArray() << "" << "img" << "user";
}

void TestChatPicture::nameParts()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(QString, token);
    QCOMPARE(ChatPictureFile::suffix(format), suffix);
    QCOMPARE(ChatPictureFile::token(name), token);
}

void TestChatPicture::noticeBecomesSavedPictureAndThumbnail()
{
    const QString url = serve("class/p1.png", png);
    const QTime before = QTime::currentTime();
    QVERIFY(rig->pictureNotice("s1$whatever$in the middle$" + url));
    QTRY_COMPARE(g_chatPictureList.size(), 1);
    const QString path = g_chatPictureList.first().first;
    QCOMPARE(g_chatPictureList.first().second, QString("s1"));
    const QFileInfo saved(path);
    QCOMPARE(saved.absolutePath(), QDir(work.path()).absoluteFilePath("fileRecv/t1/picture"));
    QVERIFY2(QRegularExpression("^张三_\\d{6}\\.png$").match(saved.fileName()).hasMatch(),
             qPrintable(saved.fileName()));
    const QTime stamp = QTime::fromString(saved.fileName().mid(3, 6), "hhmmss");
    QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
    QCOMPARE(QFile(path).size(), qint64(png.size()));

    QTRY_COMPARE(pictureRows().size(), 1);
    ChatItemWidget *row = pictureRows().first();
    QCOMPARE(row->dialogType(), ChatItemWidget::OtherPicture);
    QCOMPARE(row->picturePath(), path);
    const auto *thumb = row->findChild<QLabel *>("chatThumbnail");
    QVERIFY(!thumb->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(thumb->pixmap(Qt::ReturnByValue).size(), QSize(80, 40)); // the saved picture itself
    QVERIFY(thumb->width() > thumb->height()); // shown in its own wide shape
    QCOMPARE(rig->list()->currentRow(), rig->list()->count() - 1);
    QTRY_COMPARE(liveRequests(), 0); // released once handled
}

void TestChatPicture::sameSecondKeepsBothAndNamesStayInside()
{
    const QString url = serve("p2.png", png);
    QVERIFY(rig->pictureNotice("s3$" + url));
    QVERIFY(rig->pictureNotice("s3$" + url));
    QVERIFY(rig->pictureNotice("s3$" + url));
    QTRY_COMPARE(g_chatPictureList.size(), 3);
    QSet<QString> paths;
    const QString folder = QDir(work.path()).absoluteFilePath("fileRecv/t1/picture");
    for (const auto &entry : qAsConst(g_chatPictureList)) {
        paths << entry.first;
        QCOMPARE(QFileInfo(entry.first).absolutePath(), folder);
        QVERIFY(QFileInfo(entry.first).fileName().startsWith("______evil_name_"));
        QCOMPARE(QFile(entry.first).size(), qint64(png.size()));
    }
    QCOMPARE(paths.size(), 3); // none overwritten
    QVERIFY(!QDir(work.filePath("evil")).exists());
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
}

void TestChatPicture::refusedBodiesAndAddresses_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("text body") << "s1$@text.png" << "does not decode";
    QTest::newRow("empty body") << "s1$@empty.png" << "does not decode";
    QTest::newRow("cut picture") << "s1$@cut.png" << "does not decode";
    QTest::newRow("file address") << "s1$file:///etc/hostname" << "no web address";
    QTest::newRow("ftp address") << "s1$ftp://127.0.0.1/p.png" << "no web address";
    QTest::newRow("no address") << "s1" << "no web address";
}

void TestChatPicture::refusedBodiesAndAddresses()
{
    QFETCH(QString, notice);
    QFETCH(QString, logLine);
    serve("text.png", "<html>not a picture</html>");
    serve("empty.png", QByteArray());
    serve("cut.png", png.left(60));
    notice.replace("@", nginx.httpUrl("/"));
    LogCapture log;
    QVERIFY(rig->pictureNotice(notice));
    QTRY_VERIFY_WITH_TIMEOUT(log.anyContains(logLine), 5000);
    QTRY_COMPARE(liveRequests(), 0);
    QVERIFY(g_chatPictureList.isEmpty());
    QVERIFY(pictureRows().isEmpty());
    QVERIFY(shownWarnings().isEmpty());
    QCOMPARE(QDir(work.filePath("fileRecv/t1/picture")).entryList(QDir::Files).size(), 0);
}

void TestChatPicture::failedDownloadsWarnOnceAtATime()
{
    QVERIFY(rig->pictureNotice("s1$" + nginx.httpUrl("/missing1.png")));
    QVERIFY(rig->pictureNotice("s1$" + nginx.httpUrl("/missing2.png")));
    QTRY_COMPARE(liveRequests(), 0);
    QTest::qWait(100);
    QList<QMessageBox *> boxes = shownWarnings();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first()->windowTitle(), QString("警告"));
    QCOMPARE(boxes.first()->text(), QString("图片下载超时失败!"));
    boxes.first()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(shownWarnings().isEmpty());

    // Once the box is gone, the next failure shows it again; nothing was saved.
    QVERIFY(rig->pictureNotice("s1$" + nginx.httpUrl("/missing3.png")));
    QTRY_COMPARE(shownWarnings().size(), 1);
    QVERIFY(g_chatPictureList.isEmpty());
    QVERIFY(pictureRows().isEmpty());
}

void TestChatPicture::ownPictureAndUnknownSender()
{
    const QString url = serve("p3.png", png);
    peer.setReply("/stranger.png", HttpPeer::Reply::text(png, 200, "image/png"));
    QVERIFY(rig->pictureNotice("x9$" + peer.url("/stranger.png").toString())); // not in the class
    QVERIFY(rig->pictureNotice("t1$" + url));
    QTRY_COMPARE(pictureRows().size(), 1);
    QCOMPARE(peer.requestCount("/stranger.png"), 0); // nothing fetched for a stranger
    QCOMPARE(pictureRows().first()->dialogType(), ChatItemWidget::SelfPicture);
    QCOMPARE(g_chatPictureList.size(), 1);
    QCOMPARE(g_chatPictureList.first().second, QString("t1"));
}

void TestChatPicture::rowsLeavingTakeTheirOwnEntry()
{
    // Two pictures, each behind text rows, then enough text to push out only the first.
    const QString url = serve("p4.png", png);
    QVERIFY(rig->pictureNotice("s1$" + url));
    QTRY_COMPARE(g_chatPictureList.size(), 1);
    QVERIFY(rig->studentSays("s2", "between"));
    QTRY_COMPARE(rig->list()->count(), 3); // picture, time line, text
    QVERIFY(rig->pictureNotice("s2$" + url));
    QTRY_COMPARE(g_chatPictureList.size(), 2);
    const auto second = g_chatPictureList.at(1);
    // A picture entry that belongs to no row stays where it is.
    g_chatPictureList.prepend(qMakePair(QStringLiteral("/elsewhere/a.png"), QStringLiteral("s9")));
    for (int i = 0; i < ChatView::rowLimit - 3; ++i)
        rig->panel->addSchoolClassMessage([&] {
            ChatMessage m;
            m.setCmType(ChatMessage::Class);
            m.setFromId("s1");
            m.setToId("C100");
            m.setContent(QString::number(i));
            m.setRecvTime(QDateTime::currentDateTime());
            return m;
        }());
    QCOMPARE(rig->list()->count(), ChatView::rowLimit);
    QCOMPARE(pictureRows().size(), 1);
    QCOMPARE(g_chatPictureList.size(), 2);
    QCOMPARE(g_chatPictureList.at(0).first, QString("/elsewhere/a.png"));
    QCOMPARE(g_chatPictureList.at(1), second);

    // Clearing empties both lists.
    g_coursePictureList << second.first;
    QTest::mouseClick(rig->button("chatClearButton"), Qt::LeftButton);
    QVERIFY(g_chatPictureList.isEmpty());
    QVERIFY(g_coursePictureList.isEmpty());
    QCOMPARE(rig->list()->count(), 0);
}

void TestChatPicture::doubleClickOpensTheBrowser()
{
    QVERIFY(rig->pictureNotice("s1$" + serve("p5.png", png)));
    QTRY_COMPARE(pictureRows().size(), 1);
    TitleView *preview = rig->panel->previewWindow();
    QVERIFY(!preview->isVisible());
    QVERIFY(preview->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(preview->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QLabel *thumb = pictureRows().first()->findChild<QLabel *>("chatThumbnail");
    QTest::mouseDClick(thumb, Qt::LeftButton);
    QTRY_VERIFY(preview->isVisible());
    QCOMPARE(rig->panel->pictureBrowser()->currentPath(), g_chatPictureList.first().first);
    QCOMPARE(preview->windowTitle(), QString("张三"));
    preview->hide();

    // A name holding markup is shown as its characters.
    const QString markup = "<b>粗</b><img src=\"" + work.filePath("x.png") + "\">";
    ChatPanelRig::addUser("s5", markup, "1");
    QVERIFY(rig->pictureNotice("s5$" + serve("p6.png", png)));
    QTRY_COMPARE(pictureRows().size(), 2);
    QTest::mouseDClick(pictureRows().last()->findChild<QLabel *>("chatThumbnail"), Qt::LeftButton);
    QTRY_VERIFY(preview->isVisible());
    auto *title = preview->findChild<QLabel *>("titleName");
    QCOMPARE(title->text().trimmed(), markup);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    preview->hide();
}

void TestChatPicture::hostilePictures_data()
{
    QTest::addColumn<QString>("link");      // a path of the HTTP peer, or "nginx:" and a file
    QTest::addColumn<QString>("logLine");   // written when the picture is refused
    QTest::addColumn<bool>("warned");       // the download warning box is shown
    QTest::addColumn<QString>("suffix");    // the saved file's, when the picture is kept
    QTest::addColumn<QSize>("thumbnail");   // what the row keeps
    QTest::addColumn<QString>("turn");      // the browser's quarter turn: "", "turned", "kept"
    QTest::addColumn<int>("notices");       // sent 0.25 s apart by one student
    QTest::newRow("decompression bomb") << "/bomb.png" << "past its pixel limit" << false
                                        << QString() << QSize() << QString() << 1;
    QTest::newRow("body past the byte limit") << "/huge.png" << "past its byte limit" << false
                                              << QString() << QSize() << QString() << 1;
    QTest::newRow(".bat link") << "/run.bat" << QString() << false << "png" << QSize(80, 40)
                               << QString() << 1;
    QTest::newRow("gif turned") << "/anim.gif" << QString() << false << "gif" << QSize(2, 1)
                                << "kept" << 1;
    QTest::newRow(".jpeg turned") << "/photo.jpeg" << QString() << false << "jpeg"
                                  << QSize(80, 40) << "turned" << 1;
    QTest::newRow("12 megapixels") << "/camera.jpg" << QString() << false << "jpeg"
                                   << QSize(200, 150) << QString() << 1;
    QTest::newRow("redirect") << "/moved" << QString() << false << "png" << QSize(80, 40)
                              << QString() << 1;
    QTest::newRow("two redirects") << "/moved-twice" << QString() << false << "png"
                                   << QSize(80, 40) << QString() << 1;
    QTest::newRow("endless redirects") << "/loop" << QString() << true << QString() << QSize()
                                       << QString() << 1;
    QTest::newRow("redirect to a file") << "/to-file" << QString() << true << QString()
                                        << QSize() << QString() << 1;
    QTest::newRow("icon around a huge picture") << "/face.ico" << "format is not taken" << false
                                                << QString() << QSize() << QString() << 1;
    QTest::newRow("gzip body of 512 MiB") << "/zipped.png" << "compressed" << false << QString()
                                          << QSize() << QString() << 1;
    QTest::newRow("redirect to the gzip body") << "/moved-zipped" << "compressed" << false
                                               << QString() << QSize() << QString() << 1;
    QTest::newRow("flood of one student") << "nginx:flood.png" << "dropped!" << false << "png"
                                          << QSize(200, 200) << QString() << 40;
}

void TestChatPicture::hostilePictures()
{
    QFETCH(QString, link);
    QFETCH(QString, logLine);
    QFETCH(bool, warned);
    QFETCH(QString, suffix);
    QFETCH(QSize, thumbnail);
    QFETCH(QString, turn);
    QFETCH(int, notices);
    const QString folder = work.filePath("fileRecv/t1/picture");
    const QString url = link.startsWith("nginx:") ? nginx.httpUrl("/" + link.mid(6))
                                                  : peer.url(link).toString();
    // What one student's burst may take of the memory and of the data folder.
    const qint64 burstBound = 300 * 1000 * 1000;

    auto log = std::make_unique<LogCapture>();
    const bool peakMeasured = ResidentMemory::resetPeak();
    const qint64 residentBefore = ResidentMemory::current();
    // The GUI thread's longest silence while the picture is handled.
    GuiThreadWatch watch;
    for (int i = 0; i < notices; ++i) {
        if (i > 0)
            QTest::qWait(250);
        QVERIFY(rig->pictureNotice(QString("s1$%1?n=%2").arg(url).arg(i)));
    }
    const auto dropped = [&] { return int(log->messages().filter("dropped!").size()); };
    if (notices > 1) // every notice ends in a row or in one line saying it was dropped
        QTRY_COMPARE_WITH_TIMEOUT(pictureRows().size() + dropped(), notices, 120000);
    else if (!logLine.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(log->anyContains(logLine), 20000);
    else if (warned)
        QTRY_COMPARE_WITH_TIMEOUT(shownWarnings().size(), 1, 20000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(pictureRows().size(), 1, 20000);
    QTRY_COMPARE(liveRequests(), 0);
    if (logLine == "compressed") // asked for as it is, though the server compressed all the same
        QCOMPARE(peer.requests("/zipped.png").last().header("Accept-Encoding"),
                 QByteArray("identity"));
    const int droppedCount = dropped();
    const bool dropsNameTheSender = log->messages().filter("dropped! sender:").size() > 0;
    log.reset();
    const qint64 longestGap = watch.stop();
    QVERIFY2(longestGap < 1000, qPrintable(QString("the board was silent %1 ms").arg(longestGap)));
    const qint64 residentRise = ResidentMemory::peak() - residentBefore;
    qInfo() << "resident rise" << residentRise / 1000000 << "MB, data folder"
            << folderBytes(folder) / 1000000 << "MB," << pictureRows().size() << "kept,"
            << droppedCount << "dropped";
#if defined(__SANITIZE_ADDRESS__)
    Q_UNUSED(peakMeasured)
    qInfo() << "the address sanitizer keeps freed blocks resident: the memory bound is not judged";
#else
    if (peakMeasured)
        QVERIFY2(residentRise <= burstBound,
                 qPrintable(QString("resident memory rose by %1 MB").arg(residentRise / 1000000)));
    else
        qInfo() << "the resident peak cannot be started over here: the memory bound is not judged";
#endif
    QVERIFY2(folderBytes(folder) <= burstBound,
             qPrintable(QString("the data folder holds %1 MB").arg(folderBytes(folder) / 1000000)));

    // Whatever came before, an ordinary picture from another student still shows.
    const auto ordinaryPictureShows = [&] {
        const int rowsBefore = pictureRows().size();
        QVERIFY(rig->pictureNotice("s2$" + peer.url("/p.png").toString()));
        QTRY_COMPARE_WITH_TIMEOUT(pictureRows().size(), rowsBefore + 1, 20000);
        QCOMPARE(g_chatPictureList.last().second, QString("s2"));
        const auto *thumb = pictureRows().last()->findChild<QLabel *>("chatThumbnail");
        QCOMPARE(thumb->pixmap(Qt::ReturnByValue).size(), QSize(80, 40));
    };

    if (notices > 1) {
        // Some of the flood is kept, the rest dropped with a line each, within the bounds above.
        QVERIFY(!pictureRows().isEmpty());
        QVERIFY(droppedCount > 0);
        QVERIFY(dropsNameTheSender);
        QCOMPARE(g_chatPictureList.size(), pictureRows().size());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), pictureRows().size());
        for (ChatItemWidget *row : pictureRows()) {
            QCOMPARE(QFileInfo(row->picturePath()).suffix(), suffix);
            const auto *thumb = row->findChild<QLabel *>("chatThumbnail");
            QCOMPARE(thumb->pixmap(Qt::ReturnByValue).size(), thumbnail);
        }
        QVERIFY(shownWarnings().isEmpty());
        ordinaryPictureShows();
        return;
    }
    if (suffix.isEmpty()) {
        QVERIFY(g_chatPictureList.isEmpty());
        QVERIFY(pictureRows().isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
        QCOMPARE(shownWarnings().size(), warned ? 1 : 0);
        for (QMessageBox *box : shownWarnings())
            box->done(QMessageBox::Ok);
        ordinaryPictureShows();
        return;
    }
    QVERIFY(shownWarnings().isEmpty());
    QCOMPARE(g_chatPictureList.size(), 1);
    const QString path = g_chatPictureList.first().first;
    QCOMPARE(QFileInfo(path).suffix(), suffix);
    const QImage full(path);
    QVERIFY(!full.isNull());
    const auto *thumb = pictureRows().first()->findChild<QLabel *>("chatThumbnail");
    QCOMPARE(thumb->pixmap(Qt::ReturnByValue).size(), thumbnail);
    if (turn.isEmpty()) {
        ordinaryPictureShows();
        return;
    }

    // Turned in the browser by its button.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    PictureBrowserWidget *browser = rig->panel->pictureBrowser();
    browser->show();
    browser->onOpenImage(path);
    QTest::mouseClick(browser->findChild<QPushButton *>("rotateBtn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!browser->isWorking(), 20000);
    const QString tip = browser->findChild<QLabel *>("pictureTipLabel")->text();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    if (turn == "kept") {
        QCOMPARE(after, before);
        QCOMPARE(tip, QString("该格式的图片不能旋转！"));
        QCOMPARE(browser->rotationCount(), 0);
    } else {
        QCOMPARE(QImage(path).size(), full.size().transposed());
        QCOMPARE(QImageReader(path).format(), QByteArray("jpeg"));
        QCOMPARE(browser->rotationCount(), 1);
    }
    // The folder holds the picture alone: no file left half written beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    browser->hide();
    ordinaryPictureShows();
}

void TestChatPicture::ownPicturesAreTrimmedToo()
{
    for (int i = 0; i < ChatView::rowLimit; ++i)
        rig->panel->onInsertPicture("s1", work.filePath("none.png"));
    QCOMPARE(rig->list()->count(), ChatView::rowLimit);
    const QString url = serve("own.png", png);
    QVERIFY(rig->pictureNotice("t1$" + url));
    QTRY_COMPARE(g_chatPictureList.size(), 1);
    QCOMPARE(rig->list()->count(), ChatView::rowLimit);
    auto *last = qobject_cast<ChatItemWidget *>(
        rig->list()->itemWidget(rig->list()->item(ChatView::rowLimit - 1)));
    QCOMPARE(last->dialogType(), ChatItemWidget::SelfPicture);
}

void TestChatPicture::aWholeClassSendingAtOnceIsServed()
{
    // Forty students each send a photo in the same moment: every one is fetched and shown.
    const int students = 40;
    const QString url = serve("class-photo.jpg", encoded(stripes(1600, 1200, qRgb(0, 160, 0),
                                                                qRgb(250, 250, 250)), "JPEG"));
    LogCapture log;
    for (int i = 0; i < students; ++i) {
        const QString id = QString("c%1").arg(i);
        ChatPanelRig::addUser(id, id, "1");
        QVERIFY(rig->pictureNotice(id + "$" + url + "?n=" + QString::number(i)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(pictureRows().size(), students, 60000);
    QCOMPARE(g_chatPictureList.size(), students);
    QSet<QString> senders;
    for (const auto &entry : qAsConst(g_chatPictureList))
        senders << entry.second;
    QCOMPARE(senders.size(), students);
    QVERIFY(log.messages().filter("dropped!").isEmpty());
    QTRY_COMPARE(liveRequests(), 0);
}

QTEST_MAIN(TestChatPicture)
#include "tst_chatpicture.moc"
