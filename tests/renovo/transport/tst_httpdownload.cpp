/*
 * Drives ZQ::HttpDownload against a local FaultyHttpPeer that serves two fixed files and can be
 * told to misbehave. init gives each test, and each data row, a fresh peer and temporary folder,
 * and cleanup deletes them. The cases cover URL parsing, the exact request sent, which response
 * heads are accepted, resuming after a dropped connection, deadlines and abort, start-up failures,
 * callbacks and nested calls, and the length query. Each download is judged by four things: the
 * code passed to the finish callback (0 on success; 1, 3 or 4 for the failures shown), the ranges
 * the peer saw, the bytes written, and the MD5 the downloader computed while writing.
 */
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include "faultyhttppeer.h"
#include "httpdownload.h"

using Fault = FaultyHttpPeer::Fault;
// Lets the Fault enum serve as a QTest data column type.
Q_DECLARE_METATYPE(FaultyHttpPeer::Fault)

namespace {

// Xorshift steps from a fixed seed, keeping the low byte of each state, give bytes with no short
// repeating pattern. So a chunk written at the wrong offset, or written twice, changes both the
// file and its digest.
std::string patterned(std::size_t size)
{
    std::string data(size, '\0');
    unsigned state = 2463534242u;
    for (char &c : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xff);
    }
    return data;
}

// The marker text makes a missing file differ from every expected content, the empty one included.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// 5000 bytes: several 1024-byte reads, and a half that falls inside one.
const std::string kContent = patterned(5000);

} // namespace

class TestHttpDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseUrl_data();
    void parseUrl();
    void requestFormat();
    void answers_data();
    void answers();
    void stalledServer_data();
    void stalledServer();
    void startFailures_data();
    void startFailures();
    void nothingListening();
    void callbacks();
    void busyObjectRefusesCalls();
    void fileLength_data();
    void fileLength();
    void fileLengthOfUnresolvableHost();

private:
    // Made anew in init and deleted in cleanup, so each test function and each data row gets a
    // fresh peer and folder.
    FaultyHttpPeer *m_peer = nullptr;
    QTemporaryDir *m_dir = nullptr;
    std::string localPath() const { return m_dir->filePath("f.binkvln").toStdString(); }
};

void TestHttpDownload::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_peer = new FaultyHttpPeer;
    QVERIFY(m_peer->start());
    // Only two paths exist: f.bin with the 5000 patterned bytes, and an empty empty.dll. Every
    // other path is missing.
    m_peer->setResource("/teacher/files/f.bin", kContent);
    m_peer->setResource("/teacher/files/empty.dll", std::string());
}

void TestHttpDownload::cleanup()
{
    delete m_peer;
    m_peer = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void TestHttpDownload::parseUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");

    QTest::newRow("port") << "http://127.0.0.1:8088/nubo/update//teacher/files/filelist.xml" << true
                          << "127.0.0.1" << 8088 << "/nubo/update//teacher/files/filelist.xml";
    QTest::newRow("no port") << "http://127.0.0.1/nubo/a.dll" << true << "127.0.0.1" << 80
                             << "/nubo/a.dll";
    // The host is stored as the resolved dotted address, not as the name.
    QTest::newRow("name resolved") << "http://localhost:18080/x" << true << "127.0.0.1" << 18080
                                   << "/x";
    QTest::newRow("scheme anywhere") << "junk http://127.0.0.1/x" << true << "127.0.0.1" << 80
                                     << "/x";
    // The path ends at the first blank, and likewise before a CR or LF, so nothing extra reaches
    // the request head.
    QTest::newRow("cut at blank") << "http://127.0.0.1/a b" << true << "127.0.0.1" << 80 << "/a";
    QTest::newRow("no header injection") << "http://127.0.0.1/a\r\nX-Evil: 1" << true
                                         << "127.0.0.1" << 80 << "/a";
    // Only a colon in the host part introduces a port.
    QTest::newRow("colon in path") << "http://127.0.0.1/a:b" << true << "127.0.0.1" << 80
                                   << "/a:b";
    QTest::newRow("empty") << "" << false << "" << 0 << "";
    QTest::newRow("no scheme") << "127.0.0.1:8088/a" << false << "" << 0 << "";
    QTest::newRow("other scheme") << "https://127.0.0.1/a" << false << "" << 0 << "";
    QTest::newRow("empty host") << "http://:8088/a" << false << "" << 0 << "";
    QTest::newRow("port not a number") << "http://127.0.0.1:http/a" << false << "" << 0 << "";
    QTest::newRow("port zero") << "http://127.0.0.1:0/a" << false << "" << 0 << "";
    QTest::newRow("port too big") << "http://127.0.0.1:65536/a" << false << "" << 0 << "";
    QTest::newRow("negative port") << "http://127.0.0.1:-80/a" << false << "" << 0 << "";
    // The path here is "/" plus 256 characters, 257 in all, and is refused.
    QTest::newRow("path too long") << "http://127.0.0.1/" + QString(256, 'p') << false << "" << 0
                                   << "";
}

void TestHttpDownload::parseUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    ZQ::HttpDownload download;
    // Host, port and path are read only when parsing succeeds.
    QCOMPARE(download.parseUrl(url.toStdString()), ok);
    if (!ok)
        return;
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(download.host()), host);
    QCOMPARE(download.port(), port);
    QCOMPARE(QString::fromStdString(download.path()), path);
}

void TestHttpDownload::requestFormat()
{
    ZQ::HttpDownload download;
    QVERIFY(download.download(m_peer->url("/teacher/files/f.bin"), localPath()));
    const auto requests = m_peer->requests();
    QCOMPARE(requests.size(), std::size_t(1));
    // The host header has the dotted address and no port; the range is open at the end.
    QCOMPARE(QString::fromStdString(requests[0]),
             QString("GET /teacher/files/f.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Range: bytes=0-\r\nConnection: close\r\n\r\n"));
}

void TestHttpDownload::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("faultCount");
    QTest::addColumn<QString>("rawHead");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::addColumn<QStringList>("ranges");

    const QString f = "/teacher/files/f.bin";
    const QByteArray whole = QByteArray::fromStdString(kContent);
    const QStringList once{"bytes=0-"};
    // twice is a failed first try followed by one retry from byte 0, since nothing of the first
    // try was kept. No row shows a third request.
    const QStringList twice{"bytes=0-", "bytes=0-"};

    QTest::newRow("ranged answer") << f << Fault::None << -1 << "" << 0 << whole << once;
    // With code 0 the expected empty content must equal the file, so an empty file has to be
    // created, not left missing.
    QTest::newRow("empty file as nginx answers it")
        << "/teacher/files/empty.dll" << Fault::None << -1 << "" << 0 << QByteArray() << once;
    // A total of 0 succeeds with an empty file, whatever bytes follow.
    QTest::newRow("total 0") << f << Fault::TotalZero << -1 << "" << 0 << QByteArray() << once;
    // Bytes beyond the announced total are dropped; the size check in answers also enforces this.
    QTest::newRow("more bytes than announced")
        << f << Fault::ExtraBytes << -1 << "" << 0 << whole << once;
    // The peer drops the link after 2500 bytes, half the body, and the retry asks for bytes=2500-
    // and completes the file. In the next row the retry is cut too, and the download fails with no
    // third request.
    QTest::newRow("close in the middle, resumed")
        << f << Fault::CloseMidBody << 1 << "" << 0 << whole
        << QStringList{"bytes=0-", QString("bytes=%1-").arg(kContent.size() / 2)};
    // The second close comes half-way through the rest: three quarters stay written.
    QTest::newRow("close in the middle twice")
        << f << Fault::CloseMidBody << 2 << "" << 1 << whole.left(int(kContent.size() * 3 / 4))
        << QStringList{"bytes=0-", QString("bytes=%1-").arg(kContent.size() / 2)};
    QTest::newRow("200 without Content-Range")
        << f << Fault::NoContentRange << -1 << "" << 1 << QByteArray() << twice;
    QTest::newRow("wrong start byte") << f << Fault::WrongStart << -1 << "" << 1 << QByteArray()
                                      << twice;
    QTest::newRow("header over the limit")
        << f << Fault::LongHeader << -1 << "" << 1 << QByteArray() << twice;
    QTest::newRow("missing file") << "/teacher/files/none.bin" << Fault::None << -1 << "" << 1
                                  << QByteArray() << twice;

    // Heads whose Content-Range cannot be trusted; the body that follows is the whole file.
    const QStringList badRanges{"bytes -1-4999/5000", "bytes 0-4999/-5000", "bytes 0-x/5000",
                                "bytes a-4999/5000",  "bytes 0-4999/",      "bytes 0-4999/5000x",
                                "bytes 0-4999/99999999999999999999999", "bytes 0-5000/5000",
                                "bytes */5000"};
    // Each of these is refused: a negative start or total, letters in a number, an empty total,
    // trailing junk, and a total that does not fit in 64 bits. So are an end equal to the total
    // (0-5000 is one byte too many) and the unsatisfied-range form.
    for (const QString &range : badRanges) {
        QTest::newRow(qPrintable("Content-Range: " + range))
            << f << Fault::RawHead << -1
            << "HTTP/1.1 206 Partial Content\r\nContent-Range: " + range + "\r\n\r\n" << 1
            << QByteArray() << twice;
    }
    // A 416 status fails even with a well-formed range.
    QTest::newRow("status 416") << f << Fault::RawHead << -1
                                << "HTTP/1.1 416 Range Not Satisfiable\r\n"
                                   "Content-Range: bytes 0-4999/5000\r\n\r\n"
                                << 1 << QByteArray() << twice;
    // A 200 is accepted when it carries Content-Range, whose name is matched in any case; an
    // HTTP/1.0 status line is accepted as well.
    QTest::newRow("200 with Content-Range, lower-case name")
        << f << Fault::RawHead << -1
        << "HTTP/1.0 200 OK\r\ncontent-range: bytes 0-4999/5000\r\n\r\n" << 0 << whole << once;
    // Content-Length alone is not enough: a 200 without Content-Range fails and is retried once.
    QTest::newRow("200 without Content-Range, body announced")
        << f << Fault::RawHead << -1 << "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" << 1
        << QByteArray() << twice;
    // The head must end before its 1024th byte.
    for (int size : {1023, 1024}) {
        const QString start = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/5000\r\n"
                              "X-Pad: ";
        // The padding is size minus the fixed start minus the closing four characters. So the
        // whole head is exactly 1023 or 1024 bytes, as the row name shows.
        const QString head = start + QString(size - start.size() - 4, 'p') + "\r\n\r\n";
        QTest::newRow(qPrintable(QString("head of %1 bytes").arg(head.size())))
            << f << Fault::RawHead << -1 << head << (size < 1024 ? 0 : 1)
            << (size < 1024 ? whole : QByteArray()) << (size < 1024 ? once : twice);
    }
    QTest::newRow("not HTTP") << f << Fault::RawHead << -1
                              << "ICY 206 OK\r\nContent-Range: bytes 0-4999/5000\r\n\r\n" << 1
                              << QByteArray() << twice;
}

void TestHttpDownload::answers()
{
    QFETCH(QString, path);
    QFETCH(Fault, fault);
    QFETCH(int, faultCount);
    QFETCH(QString, rawHead);
    QFETCH(int, code);
    QFETCH(QByteArray, fileContent);
    QFETCH(QStringList, ranges);

    m_peer->setFault(fault, faultCount);
    m_peer->setRawHead(rawHead.toStdString());

    ZQ::HttpDownload download;
    QList<int> codes;
    // Exactly one finish call, carrying its code, is expected per download.
    download.setFinishCallback([&](int c) { codes << c; });
    const bool ok = download.download(m_peer->url(path.toStdString()), localPath());
    QCOMPARE(codes, QList<int>{code});
    QCOMPARE(ok, code == 0);

    QStringList got;
    for (const std::string &r : m_peer->ranges())
        got << QString::fromStdString(r);
    QCOMPARE(got, ranges);
    const QByteArray written = readAll(QString::fromStdString(localPath()));
    // On failure with no partial data expected, the content is not compared. The digest check
    // below still reads the file, though, so a missing one, read as the marker, would not match.
    if (code == 0)
        QCOMPARE(written, fileContent);
    else if (!fileContent.isEmpty())
        QCOMPARE(written, fileContent); // partial data stays for the caller to remove
    // Never more than the announced total, whatever the server sent.
    QVERIFY(written.size() <= int(kContent.size()));
    // The digest taken while receiving is the written file's, resumed tries included.
    QCOMPARE(QByteArray::fromStdString(download.writtenMd5()),
             QCryptographicHash::hash(written, QCryptographicHash::Md5).toHex());
}

void TestHttpDownload::stalledServer_data()
{
    QTest::addColumn<bool>("abortIt");
    QTest::newRow("overall deadline") << false;
    QTest::newRow("aborted from another thread") << true;
}

void TestHttpDownload::stalledServer()
{
    QFETCH(bool, abortIt);
    // The peer sends 10 bytes and then nothing. One row relies on a 1500 ms deadline. The other
    // sets 60 s, so only the abort from a second thread after 300 ms can end it within the 3000 ms
    // bound.
    m_peer->setFault(Fault::Stall);
    ZQ::HttpDownload download;
    download.setDeadline(std::chrono::milliseconds(abortIt ? 60000 : 1500));
    QList<int> codes;
    download.setFinishCallback([&](int c) { codes << c; });
    std::thread aborter;
    if (abortIt) {
        // abort() runs on another thread while download() blocks here, so the two calls overlap.
        aborter = std::thread([&download] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            download.abort();
        });
    }
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!download.download(m_peer->url("/teacher/files/f.bin"), localPath()));
    const qint64 elapsed = timer.elapsed();
    if (aborter.joinable())
        aborter.join();
    QCOMPARE(codes, QList<int>{1});
    // Both end well before the idle limits (six 2-second waits per try) would.
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QCOMPARE(readAll(QString::fromStdString(localPath())),
             QByteArray::fromStdString(kContent.substr(0, 10)));
    if (abortIt) {
        // An aborted object refuses later calls without touching the file.
        QFile::remove(QString::fromStdString(localPath()));
        // Even this refused call reports code 1 through the finish callback, unlike the refusal on
        // a busy object.
        QVERIFY(!download.download(m_peer->url("/teacher/files/f.bin"), localPath()));
        QCOMPARE(codes, (QList<int>{1, 1}));
        QVERIFY(!QFile::exists(QString::fromStdString(localPath())));
    }
}

void TestHttpDownload::startFailures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("badLocalPath");
    QTest::addColumn<int>("code");
    QTest::newRow("no http://") << "127.0.0.1/teacher/files/f.bin" << false << 3;
    QTest::newRow("empty url") << "" << false << 3;
    QTest::newRow("local folder missing") << "PEER/teacher/files/f.bin" << true << 4;
}

void TestHttpDownload::startFailures()
{
    QFETCH(QString, url);
    QFETCH(bool, badLocalPath);
    QFETCH(int, code);
    // PEER becomes the peer's base URL, so in that row only the local path is wrong.
    url.replace("PEER", QString::fromStdString(m_peer->url("")));
    ZQ::HttpDownload download;
    QList<int> codes;
    download.setFinishCallback([&](int c) { codes << c; });
    const std::string local = badLocalPath ? m_dir->filePath("no/such/dir/f").toStdString()
                                           : localPath();
    QVERIFY(!download.download(url.toStdString(), local));
    QCOMPARE(codes, QList<int>{code});
    QVERIFY(m_peer->requests().empty()); // no connection was made
}

void TestHttpDownload::nothingListening()
{
    // The URL is taken while the peer still runs, so it names the port that stop() then closes.
    const std::string url = m_peer->url("/teacher/files/f.bin");
    m_peer->stop(); // the port is closed now
    ZQ::HttpDownload download;
    QList<int> codes;
    download.setFinishCallback([&](int c) { codes << c; });
    QVERIFY(!download.download(url, localPath()));
    // A refused connection gives code 1, and getFileLength fails too.
    QCOMPARE(codes, QList<int>{1});
    unsigned long long length = 0;
    QVERIFY(!download.getFileLength(&length, url));
}

void TestHttpDownload::callbacks()
{
    ZQ::HttpDownload download;
    long long sum = 0;
    unsigned long long lastOffset = 0;
    unsigned long long size = 0;
    int calls = 0;
    // The callback gets the bytes of this read, the offset after it, and the total. After the last
    // read, offset and total are both 5000.
    download.setProgressCallback([&](int &chunk, unsigned long long &offset,
                                     unsigned long long &total) {
        QVERIFY(chunk > 0 && chunk <= 64 * 1024); // never more than one 64 KiB block
        sum += chunk;
        lastOffset = offset;
        size = total;
        ++calls;
    });
    // The finish callback runs once the object is idle, so it may start the next call on it.
    unsigned long long length = 0;
    bool nested = false;
    // Inside the finish callback the object is no longer busy, so the length query made here
    // succeeds.
    download.setFinishCallback([&](int c) {
        QCOMPARE(c, 0);
        QVERIFY(!download.isBusy());
        nested = download.getFileLength(&length, m_peer->url("/teacher/files/f.bin"));
    });
    QVERIFY(download.download(m_peer->url("/teacher/files/f.bin"), localPath()));
    QCOMPARE(sum, static_cast<long long>(kContent.size()));
    QCOMPARE(lastOffset, static_cast<unsigned long long>(kContent.size()));
    QCOMPARE(size, static_cast<unsigned long long>(kContent.size()));
    QVERIFY(calls >= 1); // 5000 bytes may come as one 64 KiB read or several
    QVERIFY(nested);
    QCOMPARE(length, static_cast<unsigned long long>(kContent.size()));
}

void TestHttpDownload::busyObjectRefusesCalls()
{
    ZQ::HttpDownload download;
    int finishes = 0;
    bool checked = false;
    bool refusedDownload = false;
    bool refusedLength = false;
    download.setFinishCallback([&](int) { ++finishes; });
    // The first progress call happens while the download runs, so both calls made from it must be
    // refused. No second file appears, and no second request reaches the peer. Unlike an aborted
    // object, the refusal does not call the finish callback, which counts only the one download.
    download.setProgressCallback([&](int &, unsigned long long &, unsigned long long &) {
        if (checked)
            return;
        checked = true;
        unsigned long long length = 0;
        refusedDownload = !download.download(m_peer->url("/teacher/files/f.bin"),
                                             m_dir->filePath("other").toStdString());
        refusedLength = !download.getFileLength(&length, m_peer->url("/teacher/files/f.bin"));
    });
    QVERIFY(download.download(m_peer->url("/teacher/files/f.bin"), localPath()));
    QVERIFY(refusedDownload);
    QVERIFY(refusedLength);
    QCOMPARE(finishes, 1);
    QVERIFY(!QFile::exists(m_dir->filePath("other")));
    QCOMPARE(m_peer->requests().size(), std::size_t(1));
}

void TestHttpDownload::fileLength_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qulonglong>("length");
    QTest::newRow("file") << "/teacher/files/f.bin" << Fault::None << true
                          << qulonglong(kContent.size());
    QTest::newRow("empty file") << "/teacher/files/empty.dll" << Fault::None << true
                                << qulonglong(0);
    QTest::newRow("no Content-Range") << "/teacher/files/f.bin" << Fault::NoContentRange << false
                                      << qulonglong(0);
    QTest::newRow("missing") << "/teacher/files/none" << Fault::None << false << qulonglong(0);
}

void TestHttpDownload::fileLength()
{
    QFETCH(QString, path);
    QFETCH(Fault, fault);
    QFETCH(bool, ok);
    QFETCH(qulonglong, length);
    m_peer->setFault(fault);
    ZQ::HttpDownload download;
    int finishes = 0;
    download.setFinishCallback([&](int) { ++finishes; });
    // Starting at 12345 shows that a successful query of the empty file really writes 0.
    unsigned long long got = 12345;
    QCOMPARE(download.getFileLength(&got, m_peer->url(path.toStdString())), ok);
    if (ok)
        QCOMPARE(got, static_cast<unsigned long long>(length));
    // getFileLength does not call the finish callback, whatever its result.
    QCOMPARE(finishes, 0);
}

void TestHttpDownload::fileLengthOfUnresolvableHost()
{
    ZQ::HttpDownload download;
    int finishes = 0;
    download.setFinishCallback([&](int) { ++finishes; });
    unsigned long long length = 0;
    // A label over 63 characters is refused by the resolver itself, without any query.
    const std::string host(70, 'h');
    QVERIFY(!download.getFileLength(&length, "http://" + host + ".invalid:8088/a.dll"));
    QCOMPARE(finishes, 0);
}

QTEST_GUILESS_MAIN(TestHttpDownload)
#include "tst_httpdownload.moc"
