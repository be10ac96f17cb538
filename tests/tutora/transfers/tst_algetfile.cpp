// Downloads against the loopback HTTP peer and nginx: temporary file, rename, copy, unpacking,
// path safety of server-given names and packages, the failures and the busy refusal.
#include "../storage/storagefixture.h"
#include "httppeer.h"
#include "nginxrunner.h"
#include "residentmemory.h"
#include "uploadpeer.h"
#include "ziptool.h"

#include "transferfile/algetfile.h"
#include "utils/globalvalues.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

// The cases share one QNetworkAccessManager and one loopback HTTP peer whose replies are
// programmed per path; each download builds its own ALGetFile for user "u1", which is why every
// checked file lies under fileRecv/u1, as fileRecv/u1/<id>/<name> once a download has succeeded.
class TstAlGetFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void requestUrl_data();
    void requestUrl();
    void zipUnpacks();
    void zipWithQueryInUrl();
    void unpack_data();
    void unpack();
    void refusedPackagesWriteNothingOutside_data();
    void refusedPackagesWriteNothingOutside();
    void notFoundKeepsTempUntilNextTry();
    void cutBodyIsNeverTakenWhole();
    void plainFileFromNginx();
    void bigDownloadKeepsMemoryFlat();
    void newDownloadReplacesOldCopy();
    void serverNamesMustBePlain_data();
    void serverNamesMustBePlain();
    void secondStartIsRefused();
    void encodedNameIsRequested();

private:
    // Returns the status of the one result signal as an int, -1 when no result comes within
    // timeoutMs, and -2 when more than one result came or the result carries another id.
    int download(const QString &id, const QString &name, const QString &url,
                 QList<qlonglong> *progress = nullptr, int timeoutMs = 20000);
    QByteArray zip(const QList<ZipTool::Entry> &entries);

    // Only a place to build archives in; each archive file is removed once its bytes are taken.
    QTemporaryDir m_scratch;
    HttpPeer m_peer;
    QNetworkAccessManager m_qnam;
    // Kept so serverNamesMustBePlain can list what landed in the application-data folder.
    QString m_home;
};

void TstAlGetFile::initTestCase()
{
    m_home = StorageFixture::enterAppDataFolder();
    QVERIFY(m_scratch.isValid());
}

void TstAlGetFile::init()
{
    // Every case starts without files from earlier cases, with no programmed replies (an
    // unprogrammed path answers 404) and no recorded requests, so requestCount and requests() see
    // this case only.
    QDir(QStringLiteral("fileRecv")).removeRecursively();
    m_peer.clearReplies();
    m_peer.clearRequests();
}

QByteArray TstAlGetFile::zip(const QList<ZipTool::Entry> &entries)
{
    // The file is removed straight away so the next call never meets an archive left from the
    // previous one.
    const QByteArray bytes = ZipTool::make(entries, m_scratch.filePath("scratch.zip"));
    QFile::remove(m_scratch.filePath("scratch.zip"));
    return bytes;
}

int TstAlGetFile::download(const QString &id, const QString &name, const QString &url,
                           QList<qlonglong> *progress, int timeoutMs)
{
    ALGetFile get("u1", &m_qnam);
    QSignalSpy result(&get, &ALGetFile::signalGetFileResult);
    QSignalSpy received(&get, &ALGetFile::signalDownloadProgress);
    get.start(id, name, url);
    // The result can already be there when start returns, as a refused start shows in
    // secondStartIsRefused; waiting then would only wait for a second signal and time out.
    if (result.isEmpty() && !result.wait(timeoutMs))
        return -1;
    // Gives a stray second result signal time to arrive, so the size check below catches a
    // download that reports twice.
    QTest::qWait(20);
    if (result.size() != 1 || result.first().at(0).toString() != id)
        return -2;
    if (progress) {
        // The second argument of each progress signal; plainFileFromNginx expects the last one to
        // equal the file's size.
        for (const auto &r : qAsConst(received))
            *progress << r.at(1).toLongLong();
    }
    return int(result.first().at(1).value<ALGetFile::GetFileStatus>());
}

void TstAlGetFile::requestUrl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // Non-ASCII characters and the space are percent-encoded as UTF-8 bytes: 第 becomes %E7%AC%AC
    // and the space %20, while the rest of the url stays as given.
    QTest::newRow("chinese and space")
        << "第一 课.pdf" << "http://h/files/第一 课.pdf"
        << "http://h/files/%E7%AC%AC%E4%B8%80%20%E8%AF%BE.pdf";
    // A plain ASCII name leaves the url unchanged, whether the name appears in it (here "http", at
    // its very start) or not.
    QTest::newRow("begins with it") << "http" << "http://h/http.pdf" << "http://h/http.pdf";
    QTest::newRow("not in url") << "abc.zip" << "http://h/x.zip" << "http://h/x.zip";
    QTest::newRow("plain ascii") << "lesson.zip" << "http://h/lesson.zip" << "http://h/lesson.zip";
}

void TstAlGetFile::requestUrl()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(ALGetFile::requestUrl(name, url), expected);
}

void TstAlGetFile::zipUnpacks()
{
    // The package names the folder "a/" itself, unlike the undeclared folders of the unpack rows.
    m_peer.setReply("/pkg/lesson.zip",
                    HttpPeer::Reply::file(zip({{"index.html", "<html/>"}, {"a/", ""},
                                               {"a/b.txt", "bee"}})));
    QList<qlonglong> progress;
    // 9 is the status the tests expect from a completed download; during the download the package
    // sits in fileRecv/u1/77_2.zip_tmp and then fileRecv/u1/77_2.zip, and neither is left
    // afterwards.
    QCOMPARE(download("77_2", "lesson.zip", m_peer.url("/pkg/lesson.zip").toString(), &progress),
             9);
    QFile index("fileRecv/u1/77_2/index.html");
    QVERIFY(index.open(QIODevice::ReadOnly));
    QCOMPARE(index.readAll(), QByteArray("<html/>"));
    QFile b("fileRecv/u1/77_2/a/b.txt");
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("bee"));
    // The package and its temporary file are gone.
    QVERIFY(!QFileInfo::exists("fileRecv/u1/77_2.zip"));
    QVERIFY(!QFileInfo::exists("fileRecv/u1/77_2.zip_tmp"));
    QVERIFY(!progress.isEmpty());
}

void TstAlGetFile::zipWithQueryInUrl()
{
    m_peer.setReply("/pkg/lesson.zip", HttpPeer::Reply::file(zip({{"p1.png", "png"}})));
    // The name has no .zip and the url ends in a query, yet the entries are still unpacked into
    // the id's folder.
    QCOMPARE(download("78_1", "lesson", m_peer.url("/pkg/lesson.zip").toString() + "?v=1"), 9);
    QVERIFY(QFileInfo::exists("fileRecv/u1/78_1/p1.png"));
}

void TstAlGetFile::unpack_data()
{
    QTest::addColumn<QList<ZipTool::Entry>>("entries");
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("files");
    // Entries without their folder entry get their folders made.
    QTest::newRow("file in undeclared folder, with top file")
        << QList<ZipTool::Entry>{{"a/b/c.txt", "c"}, {"top.txt", "t"}} << false << 9
        << QStringList{"a/b/c.txt", "top.txt"};
    QTest::newRow("backslashes are separators")
        << QList<ZipTool::Entry>{{"d\\e.txt", "e"}, {"f.txt", "f"}} << false << 9
        << QStringList{"d/e.txt", "f.txt"};
    // Nothing directly in the folder: the package counts as failed.
    QTest::newRow("only a folder with a file")
        << QList<ZipTool::Entry>{{"a/", ""}, {"a/b.txt", "b"}} << false << 8
        << QStringList{"a/b.txt"};
    // The file written before the download (old.txt) lies directly in the folder, so the same
    // package that gives 8 in the row above now gives 9: the folder's content after unpacking
    // decides, not only what the package wrote.
    QTest::newRow("same, with a file left by an earlier download")
        << QList<ZipTool::Entry>{{"a/", ""}, {"a/b.txt", "b"}} << true << 9
        << QStringList{"a/b.txt", "old.txt"};
    // Packages with folders only, or with no entries at all, give 8 with nothing to check on disk.
    QTest::newRow("only folders") << QList<ZipTool::Entry>{{"a/", ""}, {"b/", ""}} << false << 8
                                  << QStringList{};
    QTest::newRow("no entries") << QList<ZipTool::Entry>{} << false << 8 << QStringList{};
}

void TstAlGetFile::unpack()
{
    QFETCH(QList<ZipTool::Entry>, entries);
    QFETCH(bool, leftover);
    QFETCH(int, result);
    QFETCH(QStringList, files);
    if (leftover) {
        // Same id as the download below, so old.txt is in the folder the package unpacks into.
        QDir().mkpath("fileRecv/u1/90_1");
        UploadPeer::writeFile("fileRecv/u1/90_1/old.txt", "old");
    }
    m_peer.setReply("/p.zip", HttpPeer::Reply::file(zip(entries)));
    QCOMPARE(download("90_1", "p.zip", m_peer.url("/p.zip").toString()), result);
    for (const QString &f : files)
        QVERIFY2(QFileInfo::exists("fileRecv/u1/90_1/" + f), qPrintable(f));
    // The package file is removed also when unpacking fails.
    QVERIFY(!QFileInfo::exists("fileRecv/u1/90_1.zip"));
}

void TstAlGetFile::refusedPackagesWriteNothingOutside_data()
{
    QTest::addColumn<QList<ZipTool::Entry>>("entries");
    // Each row puts a harmless ok.txt beside one entry that would write outside the id's folder.
    QTest::newRow("parent folder")
        << QList<ZipTool::Entry>{{"ok.txt", "fine"}, {"../evil.txt", "bad"}};
    QTest::newRow("deep parent")
        << QList<ZipTool::Entry>{{"ok.txt", "fine"}, {"a/../../../evil.txt", "bad"}};
    QTest::newRow("backslash parent")
        << QList<ZipTool::Entry>{{"ok.txt", "fine"}, {"..\\evil.txt", "bad"}};
    QTest::newRow("absolute") << QList<ZipTool::Entry>{{"ok.txt", "fine"}, {"/tmp/evil.txt", "bad"}};
    QTest::newRow("drive") << QList<ZipTool::Entry>{{"ok.txt", "fine"}, {"C:/evil.txt", "bad"}};
    // The third field makes the entry a link to /etc instead of a file with that text.
    QTest::newRow("link") << QList<ZipTool::Entry>{{"ok.txt", "fine"}, {"evil", "/etc", true}};
}

void TstAlGetFile::refusedPackagesWriteNothingOutside()
{
    QFETCH(QList<ZipTool::Entry>, entries);
    m_peer.setReply("/bad.zip", HttpPeer::Reply::file(zip(entries)));
    // A refused package gives 8, the same status as a package with nothing in its folder.
    QCOMPARE(download("91_1", "bad.zip", m_peer.url("/bad.zip").toString()), 8);
    // The whole package is refused: not even its harmless entries are written.
    QVERIFY(!QFileInfo::exists("fileRecv/u1/91_1/ok.txt"));
    // Checks each level above the id's folder where a climbing entry could land, then the link's
    // own name.
    QVERIFY(!QFileInfo::exists("fileRecv/u1/evil.txt"));
    QVERIFY(!QFileInfo::exists("fileRecv/evil.txt"));
    QVERIFY(!QFileInfo::exists("evil.txt"));
    QVERIFY(!QFileInfo::exists("fileRecv/u1/91_1/evil"));
    QVERIFY(!QFileInfo::exists("fileRecv/u1/91_1.zip"));
}

void TstAlGetFile::notFoundKeepsTempUntilNextTry()
{
    // No reply programmed: the peer answers 404.
    QCOMPARE(download("92_1", "n.pdf", m_peer.url("/nothing/n.pdf").toString()), 7);
    // The partial file stays after the failure, and the next try with the same id goes through.
    QVERIFY(QFileInfo::exists("fileRecv/u1/92_1.pdf_tmp"));
    m_peer.setReply("/nothing/n.pdf", HttpPeer::Reply::file("pdf!"));
    // The retry ends with the file in its id folder; neither the temporary file nor the downloaded
    // file under the id's own name is left.
    QCOMPARE(download("92_1", "n.pdf", m_peer.url("/nothing/n.pdf").toString()), 9);
    QVERIFY(!QFileInfo::exists("fileRecv/u1/92_1.pdf_tmp"));
    QVERIFY(!QFileInfo::exists("fileRecv/u1/92_1.pdf"));
    QFile f("fileRecv/u1/92_1/n.pdf");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("pdf!"));
}

// A server that closes the link before the announced length has come: the toolkit finishes
// some such replies without an error (most of those that announce the close), and a cut file
// must never be kept as the course file. Several tries, as the toolkit does not do it each time.
void TstAlGetFile::cutBodyIsNeverTakenWhole()
{
    // Announces 512 KiB but drops the link after 100 KiB, saying it will close.
    m_peer.setReply("/cut.pdf", HttpPeer::Reply::file(QByteArray(512 * 1024, 'c'))
                                    .withDropAfter(100 * 1024)
                                    .withHeader("Connection", "close"));
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(download("98_1", "cut.pdf", m_peer.url("/cut.pdf").toString()), 7);
        QVERIFY(!QFileInfo::exists("fileRecv/u1/98_1/cut.pdf"));
        QVERIFY(!QFileInfo::exists("fileRecv/u1/98_1.pdf"));
    }
    // After twenty refused tries the same id still downloads when the whole body comes, to exactly
    // 524288 bytes.
    m_peer.setReply("/cut.pdf", HttpPeer::Reply::file(QByteArray(512 * 1024, 'w')));
    QCOMPARE(download("98_1", "cut.pdf", m_peer.url("/cut.pdf").toString()), 9);
    QCOMPARE(QFileInfo("fileRecv/u1/98_1/cut.pdf").size(), qint64(512 * 1024));
}

void TstAlGetFile::plainFileFromNginx()
{
    NginxRunner nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    // An odd size, so the last piece is not a whole buffer.
    const QByteArray data = UploadPeer::pattern(5 * 1048576 + 12345);
    QVERIFY(UploadPeer::writeFile(nginx.wwwRoot() + "/video.mp4", data));
    QList<qlonglong> progress;
    QCOMPARE(download("93_3", "video.mp4", nginx.httpUrl("/video.mp4"), &progress), 9);
    QFile f("fileRecv/u1/93_3/video.mp4");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(UploadPeer::md5(f.readAll()), UploadPeer::md5(data));
    // The last progress value is the whole size, so the final partial piece is reported too.
    QCOMPARE(progress.last(), qlonglong(data.size()));
}

// 200 MB from nginx with the resident size sampled all along: the reply's buffer and the blocks
// moved to the file are all the download holds, whatever the size of the file. Halfway the
// thread that takes the data stalls for 0.8 s, as a busy thread does: the server goes on sending,
// and without the bound the reply would hold what came in meanwhile (80 MB).
//
// The file comes at 100 MB/s, a fast network's speed. The toolkit passes the reply's bound to
// its network thread by a queued call, so what arrives before that call runs is taken unbounded,
// and the bound then grows by as much for the rest of the reply. Straight after the request
// that gap is microseconds, but a loaded machine may stop the thread there: at the loopback's
// own speed a stop of 100 ms there held 82 MB, and loaded runs held up to 42 MB more.
void TstAlGetFile::bigDownloadKeepsMemoryFlat()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer holds freed blocks in quarantine: resident size says nothing of our buffers");
#endif
    NginxRunner nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    // 200,000,000 bytes in 1 MiB blocks: 190 whole blocks (199,229,440 bytes) and a last one of
    // 770,560 bytes, hence the qMin.
    const qint64 size = 200 * 1000 * 1000;
    const QByteArray block = UploadPeer::pattern(1048576);
    // Hashed while writing, so the received file is compared without ever holding 200 MB.
    QCryptographicHash sent(QCryptographicHash::Md5);
    {
        QVERIFY(QDir().mkpath(nginx.wwwRoot() + "/paced"));
        QFile served(nginx.wwwRoot() + "/paced/lesson.mp4");
        QVERIFY(served.open(QIODevice::WriteOnly));
        for (qint64 done = 0; done < size; done += block.size()) {
            const int n = int(qMin<qint64>(block.size(), size - done));
            sent.addData(block.constData(), n);
            QCOMPARE(served.write(block.constData(), n), qint64(n));
        }
    }
    // The resident size before the download, the base that the growth is measured from.
    const qint64 before = ResidentMemory::current();
    QVERIFY(before > 0);
    qint64 highest = before;
    int samples = 0;
    QTimer sampler;
    bool stalled = false;
    // The timer runs on this thread, the one whose event loop hands the reply's data to ALGetFile,
    // so the sleep stalls the taking of data while nginx keeps sending.
    connect(&sampler, &QTimer::timeout, [&] {
        highest = qMax(highest, ResidentMemory::current());
        ++samples;
        // Stalls once, when the temporary file has reached half the size (100,000,000 bytes).
        if (!stalled && QFileInfo("fileRecv/u1/97_1.mp4_tmp").size() >= size / 2) {
            stalled = true;
            QThread::msleep(800);
            // Sampled straight after the stall, when whatever the reply took in meanwhile is held.
            highest = qMax(highest, ResidentMemory::current());
        }
    });
    sampler.start(5);
    // Up to 180 s for the 200 MB, well above the default of 20 s.
    QCOMPARE(download("97_1", "lesson.mp4", nginx.httpUrl("/paced/lesson.mp4"), nullptr, 180000), 9);
    sampler.stop();
    // The served file and the received one below are removed to give back about 400 MB of disk.
    QFile::remove(nginx.wwwRoot() + "/paced/lesson.mp4");

    QFile got("fileRecv/u1/97_1/lesson.mp4");
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCryptographicHash received(QCryptographicHash::Md5);
    QVERIFY(received.addData(&got));
    got.remove();
    QCOMPARE(received.result(), sent.result());
    // At least ten samples, so the highest value rests on real measurements and not on the base
    // alone.
    QVERIFY2(samples >= 10, qPrintable(QString::number(samples)));
    QVERIFY(stalled);
    // Growth must stay under 32 MiB, far below the 80 MB the stall would pile up unbounded.
    QVERIFY2(highest - before < 32 * 1048576,
             qPrintable(QStringLiteral("resident grew by %1 MiB").arg((highest - before) / 1048576)));
}

void TstAlGetFile::newDownloadReplacesOldCopy()
{
    // A copy under the same id and name, which the download must overwrite.
    QDir().mkpath("fileRecv/u1/94_1");
    UploadPeer::writeFile("fileRecv/u1/94_1/doc.pdf", "old");
    m_peer.setReply("/doc.pdf", HttpPeer::Reply::file("new"));
    QCOMPARE(download("94_1", "doc.pdf", m_peer.url("/doc.pdf").toString()), 9);
    QFile f("fileRecv/u1/94_1/doc.pdf");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
}

void TstAlGetFile::serverNamesMustBePlain_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // The served path is always /a.pdf and has a reply, so only the id or the name can cause the
    // refusal.
    QTest::newRow("id climbs") << "../../escape" << "a.pdf" << "/a.pdf";
    QTest::newRow("id with slash") << "x/y" << "a.pdf" << "/a.pdf";
    QTest::newRow("name climbs") << "95_1" << "../../../escape.pdf" << "/a.pdf";
    QTest::newRow("name with backslash") << "95_1" << "..\\x.pdf" << "/a.pdf";
    QTest::newRow("empty id") << "" << "a.pdf" << "/a.pdf";
}

void TstAlGetFile::serverNamesMustBePlain()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, path);
    m_peer.setReply(path, HttpPeer::Reply::file("x"));
    // Status 2, and the peer never sees a request: the id and the name are checked before anything
    // goes out.
    QCOMPARE(download(id, name, m_peer.url(path).toString()), 2);
    QCOMPARE(m_peer.requestCount(), 0);
    // Lists the application-data folder itself, where "../../escape" would land relative to
    // fileRecv/u1.
    const QStringList written = QDir(m_home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(!written.contains("escape") && !written.contains("escape.pdf"),
             qPrintable(written.join(',')));
}

void TstAlGetFile::secondStartIsRefused()
{
    // The 400 ms delay keeps the first download running when the second start comes.
    m_peer.setReply("/slow.pdf", HttpPeer::Reply::file("slow").withDelay(400));
    ALGetFile get("u1", &m_qnam);
    QSignalSpy result(&get, &ALGetFile::signalGetFileResult);
    get.start("96_1", "slow.pdf", m_peer.url("/slow.pdf").toString());
    get.start("97_1", "other.pdf", m_peer.url("/slow.pdf").toString());
    // The refusal comes right away, before any event loop runs, and only for the second id.
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().at(0).toString(), QString("97_1"));
    QCOMPARE(int(result.first().at(1).value<ALGetFile::GetFileStatus>()), 1);
    // The first download then finishes normally with 9.
    QVERIFY(result.wait(5000));
    QCOMPARE(result.last().at(0).toString(), QString("96_1"));
    QCOMPARE(int(result.last().at(1).value<ALGetFile::GetFileStatus>()), 9);
    QVERIFY(QFileInfo::exists("fileRecv/u1/96_1/slow.pdf"));
}

void TstAlGetFile::encodedNameIsRequested()
{
    m_peer.setReply("/files/第一 课.pdf", HttpPeer::Reply::file("pdf"));
    // The url is given unencoded; requestUrl encodes its Chinese characters and space before the
    // request.
    QCOMPARE(download("98_1", "第一 课.pdf", m_peer.url("/").toString() + "files/第一 课.pdf"), 9);
    // The peer matched the programmed path, so the encoded request reached the right reply.
    QCOMPARE(m_peer.requests().first().path, QString("/files/第一 课.pdf"));
    QVERIFY(QFileInfo::exists("fileRecv/u1/98_1/第一 课.pdf"));
}

QTEST_MAIN(TstAlGetFile)
#include "tst_algetfile.moc"
