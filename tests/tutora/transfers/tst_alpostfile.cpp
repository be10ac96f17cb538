// Uploads against the loopback HTTP peer: whole files and ranges with their exact Content-Range
// headers, resume, pause, busy refusals, path checks and every way a reply can fail.
#include "httppeer.h"
#include "testenv.h"
#include "uploadpeer.h"

#include "transferfile/alpostfile.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TstAlPostFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rangesOfTwoAndAHalfMiB();
    void exactMiBNeedsAnEmptyLastRange();
    void resumeSendsTheRest();
    void pauseEndsAfterTheRangeInFlight();
    void startWhileBusyIsRefused();
    void startChecks_data();
    void startChecks();
    void wholeFileUpload();
    void wholeFileNetworkErrorOnlyOnce();
    void rangeAnswers_data();
    void rangeAnswers();
    void escapedFileName();

private:
    struct Run
    {
        QList<int> results;
        QList<qlonglong> ends;
    };
    // Starts an upload and waits for its result.
    Run upload(ALPostFile &post, const QString &id, const QString &path, uint type,
               qlonglong position = 0, int timeoutMs = 10000);
    QString writeFile(const QString &name, const QByteArray &data);

    QTemporaryDir m_dir;
    HttpPeer m_peer;
    QNetworkAccessManager m_qnam;
};

void TstAlPostFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TstAlPostFile::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_dir.filePath(name);
    UploadPeer::writeFile(path, data);
    return path;
}

TstAlPostFile::Run TstAlPostFile::upload(ALPostFile &post, const QString &id, const QString &path,
                                         uint type, qlonglong position, int timeoutMs)
{
    Run run;
    QSignalSpy results(&post, &ALPostFile::signalPostFileResult);
    QSignalSpy ends(&post, &ALPostFile::signalPostRangeFinish);
    post.start(id, path, type, position);
    if (results.isEmpty())
        results.wait(timeoutMs);
    QTest::qWait(50); // a second, unwanted result would arrive now
    for (const auto &r : qAsConst(results)) {
        if (r.at(0).toString() == id)
            run.results << int(r.at(1).value<ALPostFile::PostFileStatus>());
    }
    for (const auto &e : qAsConst(ends))
        run.ends << e.at(1).toLongLong();
    return run;
}

// Data is 2621440 bytes, which is 2.5 × 1048576. It is cut into two full ranges of 1048576 bytes
// and a last range of 2621440 − 2097152 = 524288 bytes.
void TstAlPostFile::rangesOfTwoAndAHalfMiB()
{
    UploadPeer server(m_peer);
    const QByteArray data = UploadPeer::pattern(2621440);
    const QString path = writeFile("rec1.ts", data);
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    // The spy is made before upload() starts the transfer, so progress emitted during the first
    // range is not lost.
    QSignalSpy progress(&post, &ALPostFile::signalUploadProgress);
    const Run run = upload(post, "rec1.ts", path, 2);
    QCOMPARE(run.results, QList<int>({9}));
    // Each earlier range's header ends at start + 1048575. The last header ends at 2621440, the
    // file size, one past the last byte index.
    QCOMPARE(server.ranges(), QList<QByteArray>({"bytes 0-1048575/2621440",
                                                 "bytes 1048576-2097151/2621440",
                                                 "bytes 2097152-2621440/2621440"}));
    QCOMPARE(server.partSizes(), QList<int>({1048576, 1048576, 524288}));
    // Each finished-range value is one past its header's end, so the last is 2621440 + 1 =
    // 2621441, not the file size.
    QCOMPARE(run.ends, QList<qlonglong>({1048576, 2097152, 2621441}));
    QCOMPARE(UploadPeer::md5(server.assembled()), UploadPeer::md5(data));

    // The query and headers below are read from the first request, which is the first range.
    const auto request = m_peer.requests(UploadPeer::path()).first();
    QCOMPARE(request.query.value("userId"), QString("u1"));
    QCOMPARE(request.query.value("uploadType"), QString("2"));
    QCOMPARE(request.query.value("clientWidth"), QString("3000"));
    QCOMPARE(request.query.value("fileId"), QString("rec1.ts"));
    QCOMPARE(request.header("Content-Type"), QByteArray("multipart/form-data;boundary=*****"));
    QCOMPARE(request.header("Charset"), QByteArray("UTF-8"));
    QCOMPARE(request.parts.first().name, QString("file0"));
    QCOMPARE(request.parts.first().fileName, QString("rec1.ts"));

    // Progress counts file bytes only, never beyond the file.
    QVERIFY(!progress.isEmpty());
    for (const auto &p : qAsConst(progress)) {
        QVERIFY(p.at(1).toLongLong() >= 0);
        QVERIFY(p.at(1).toLongLong() <= 2621440);
        // The total reported with every progress step is the file size, not the size of a range or
        // request body.
        QCOMPARE(p.at(2).toLongLong(), qlonglong(2621440));
    }
    QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(2621440));
    m_peer.clearRequests();
}

// A file of exactly 1048576 bytes fills its first range completely, yet a second range with zero
// payload and start equal to the size is still sent before the result arrives.
void TstAlPostFile::exactMiBNeedsAnEmptyLastRange()
{
    UploadPeer server(m_peer);
    const QByteArray data = UploadPeer::pattern(1048576);
    const QString path = writeFile("mib.ts", data);
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    const Run run = upload(post, "mib.ts", path, 2);
    QCOMPARE(run.results, QList<int>({9}));
    QCOMPARE(server.ranges(), QList<QByteArray>({"bytes 0-1048575/1048576",
                                                 "bytes 1048576-1048576/1048576"}));
    QCOMPARE(server.partSizes(), QList<int>({1048576, 0}));
    QCOMPARE(UploadPeer::md5(server.assembled()), UploadPeer::md5(data));
    m_peer.clearRequests();
}

// Position 2097151 makes the only range start at 2097152, one byte further on. Earlier bytes are
// never sent, so only the tail of the assembled data is compared.
void TstAlPostFile::resumeSendsTheRest()
{
    UploadPeer server(m_peer);
    const QByteArray data = UploadPeer::pattern(2621440);
    const QString path = writeFile("resume.ts", data);
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    const Run run = upload(post, "resume.ts", path, 2, 2097151);
    QCOMPARE(run.results, QList<int>({9}));
    QCOMPARE(server.ranges(), QList<QByteArray>({"bytes 2097152-2621440/2621440"}));
    QCOMPARE(server.assembled().mid(2097152), data.mid(2097152));
    m_peer.clearRequests();
}

// With a 300 ms reply delay, the pause is set while the second range is in flight. That range
// still completes, giving a second end of 2097152, but no third range is sent and the result is
// 25.
void TstAlPostFile::pauseEndsAfterTheRangeInFlight()
{
    UploadPeer server(m_peer);
    server.setDelay(300);
    const QString path = writeFile("pause.ts", UploadPeer::pattern(2621440));
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    QSignalSpy results(&post, &ALPostFile::signalPostFileResult);
    QSignalSpy ends(&post, &ALPostFile::signalPostRangeFinish);
    post.start("pause.ts", path, 2, 0);
    QVERIFY(m_peer.waitForRequests(2, 5000, UploadPeer::path()));
    post.setIsPostFilePause(true);
    QVERIFY(results.wait(5000));
    QCOMPARE(int(results.first().at(1).value<ALPostFile::PostFileStatus>()), 25);
    QCOMPARE(ends.size(), 2);
    QCOMPARE(ends.last().at(1).toLongLong(), qlonglong(2097152));
    QCOMPARE(server.ranges().size(), 2);
    m_peer.clearRequests();
}

// 1500000 bytes gives two ranges, 1048576 and 451424. Each refused start emits result 0 carrying
// its own id and leaves the running upload untouched.
void TstAlPostFile::startWhileBusyIsRefused()
{
    UploadPeer server(m_peer);
    server.setDelay(300);
    const QString path = writeFile("busy.ts", UploadPeer::pattern(1500000));
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    QSignalSpy results(&post, &ALPostFile::signalPostFileResult);
    post.start("busy.ts", path, 2, 0);
    bool busy = false;
    post.getIsPostFileStart(busy);
    QVERIFY(busy);
    post.start("other", path, 1, 0);
    // This is checked without waiting: the refusal is emitted from within start() itself.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().at(0).toString(), QString("other"));
    QCOMPARE(int(results.first().at(1).value<ALPostFile::PostFileStatus>()), 0);
    // Still busy between the ranges: a start there would mix two uploads.
    QVERIFY(m_peer.waitForRequests(2, 5000, UploadPeer::path()));
    // A start between the two ranges, after the second request has arrived, is refused as well.
    post.start("third", path, 2, 0);
    QCOMPARE(int(results.last().at(1).value<ALPostFile::PostFileStatus>()), 0);
    // The three results are the two refusals followed by the result of busy.ts, the running
    // upload.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 5000);
    QCOMPARE(results.last().at(0).toString(), QString("busy.ts"));
    QCOMPARE(int(results.last().at(1).value<ALPostFile::PostFileStatus>()), 9);
    // Neither refused start reached the server: only busy.ts's two ranges arrived.
    QCOMPARE(server.ranges().size(), 2);
    post.getIsPostFileStart(busy);
    QVERIFY(!busy);
    m_peer.clearRequests();
}

// The tokens are replaced with real paths in startChecks, where m_dir is known. "DIR/" becomes the
// temporary directory's path followed by a slash.
void TstAlPostFile::startChecks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<int>("result");
    QTest::newRow("empty path") << "" << true << 1;
    QTest::newRow("no server") << "FILE" << false << 2;
    QTest::newRow("ends in slash") << "DIR/" << true << 3;
    QTest::newRow("empty file") << "EMPTY" << true << 5;
    QTest::newRow("missing file") << "MISSING" << true << 5;
}

void TstAlPostFile::startChecks()
{
    QFETCH(QString, path);
    QFETCH(bool, withServer);
    QFETCH(int, result);
    // All four replacement arguments are evaluated for every row, so some.pdf and empty.pdf are
    // written even where their token is absent.
    path.replace("FILE", writeFile("some.pdf", "abc"))
        .replace("DIR", m_dir.path())
        .replace("EMPTY", writeFile("empty.pdf", QByteArray()))
        .replace("MISSING", m_dir.filePath("missing.pdf"));
    ALPostFile post("u1", &m_qnam);
    if (withServer)
        post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    // The same object is reused for both types. A failed check must leave it idle, or the second
    // start would be refused instead of checked.
    for (uint type : {1u, 2u}) {
        const Run run = upload(post, "id", path, type);
        QCOMPARE(run.results, QList<int>({result}));
        bool busy = true;
        post.getIsPostFileStart(busy);
        QVERIFY(!busy);
    }
    // None of these checks produced a request to the peer.
    QCOMPARE(m_peer.requestCount(UploadPeer::path()), 0);
}

// Type 1 sends the file in a single request without Content-Range, even at 3 MiB + 17 bytes. The
// plain-text reply "whatever" still yields result 9.
void TstAlPostFile::wholeFileUpload()
{
    m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::text("whatever"));
    const QByteArray data = UploadPeer::pattern(3 * 1048576 + 17);
    const QString path = writeFile("课件 一.pdf", data);
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    const Run run = upload(post, "W1", path, 1);
    QCOMPARE(run.results, QList<int>({9}));
    const auto requests = m_peer.requests(UploadPeer::path());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().contentRange, QByteArray());
    QCOMPARE(requests.first().query.value("uploadType"), QString("1"));
    // A name with non-ASCII characters and a space arrives unchanged as the part's filename.
    QCOMPARE(requests.first().parts.first().fileName, QString("课件 一.pdf"));
    QCOMPARE(requests.first().parts.first().data, data);
    m_peer.clearRequests();
}

void TstAlPostFile::wholeFileNetworkErrorOnlyOnce()
{
    // A 500 reply must give result 7 exactly once; upload()'s extra wait would catch a second
    // emission.
    m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::text("oops", 500));
    const QString path = writeFile("fail.pdf", "abc");
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    const Run run = upload(post, "W2", path, 1);
    QCOMPARE(run.results, QList<int>({7}));
    m_peer.clearRequests();
}

// status goes into the peer's answer and answerId replaces its fileId. A non-empty raw replaces
// the whole body. httpStatus 204 marks an empty body sent with HTTP 200.
void TstAlPostFile::rangeAnswers_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("answerId");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("result");
    QTest::newRow("upload failure") << "Upload failure" << "" << QByteArray() << 200 << 13;
    QTest::newRow("insufficient") << "Insufficient space" << "" << QByteArray() << 200 << 21;
    QTest::newRow("no user info") << "No transmission of user information was obtained" << ""
                                  << QByteArray() << 200 << 10;
    QTest::newRow("pdf timeout") << "Turn PDF file timeout" << "" << QByteArray() << 200 << 20;
    // Only the case differs from "success", the status used in the "another file" row, where only
    // the fileId is changed.
    QTest::newRow("case matters") << "Success" << "" << QByteArray() << 200 << 22;
    QTest::newRow("another file") << "success" << "other.ts" << QByteArray() << 200 << 24;
    // The first element matches fully, yet the answer still gives 24 because the array holds two
    // entries.
    QTest::newRow("two results") << "" << ""
                                 << QByteArray(R"({"result":[{"fileId":"r.ts","fileName":"a","status":"success"},{}]})")
                                 << 200 << 24;
    QTest::newRow("no status") << "" << ""
                               << QByteArray(R"({"result":[{"fileId":"r.ts","fileName":"a"}]})")
                               << 200 << 24;
    QTest::newRow("not json") << "" << "" << QByteArray("<html>") << 200 << 24;
    QTest::newRow("empty body") << "" << "" << QByteArray() << 204 << 24;
    QTest::newRow("server error 500 with body") << "" << "" << QByteArray("{}") << 500 << 7;
    QTest::newRow("unknown server error, empty") << "" << "" << QByteArray() << 599 << 7;
    QTest::newRow("unknown server error, answer") << "Upload failure" << "" << QByteArray()
                                                  << 599 << 13;
}

void TstAlPostFile::rangeAnswers()
{
    QFETCH(QString, status);
    QFETCH(QString, answerId);
    QFETCH(QByteArray, raw);
    QFETCH(int, httpStatus);
    QFETCH(int, result);
    const QString path = writeFile("r.ts", UploadPeer::pattern(3000));
    // UploadPeer builds the answer for 200, and for 599 with a status. Other rows set a raw reply
    // on the peer directly.
    if (httpStatus == 200 || (httpStatus == 599 && !status.isEmpty())) {
        UploadPeer server(m_peer);
        server.setStatus(status);
        server.setAnswerFileId(answerId);
        server.setRawAnswer(raw);
        // For 599 the answer is rebuilt by hand with that status. The "answer" row then expects
        // 13, the same as the 200 "upload failure" row, while the empty 599 row gives 7.
        if (httpStatus == 599) {
            const QByteArray body = QStringLiteral(R"({"result":[{"fileId":"r.ts","fileName":"a","status":"%1"}]})")
                                        .arg(status).toUtf8();
            m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::json(body, 599));
        }
    } else if (httpStatus == 204) {
        m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::empty(200));
    } else {
        // The raw body is sent with its own status, for example "{}" with 500, which gives 7.
        m_peer.setReply(UploadPeer::path(), HttpPeer::Reply::json(raw, httpStatus));
    }
    ALPostFile post("u1", &m_qnam);
    post.setServerAddrBase(m_peer.url(UploadPeer::path()).toString());
    // Exactly one result: an upload that fails never stays running.
    const Run run = upload(post, "r.ts", path, 2);
    QCOMPARE(run.results, QList<int>({result}));
    // A failing first range never signals a finished range.
    QVERIFY(run.ends.isEmpty());
    bool busy = true;
    post.getIsPostFileStart(busy);
    QVERIFY(!busy);
    // Replies are cleared here because the following rows and tests depend on the peer's default
    // handling of the path.
    m_peer.clearReplies();
    m_peer.clearRequests();
}

// The multipart body uses boundary "*****", the same value the Content-Type header announces. A
// quote becomes %22 and CR LF becomes %0D%0A, so a name cannot end the Content-Disposition line.
void TstAlPostFile::escapedFileName()
{
    QCOMPARE(ALPostFile::multipartBody("a\"b\r\nc.pdf", "DATA"),
             QByteArray("--*****\r\nContent-Disposition: form-data; name=\"file0\";"
                        "filename=\"a%22b%0D%0Ac.pdf\"\r\n\r\nDATA\r\n--*****--\r\n"));
    // Empty data still gets its CRLF before the closing boundary.
    QCOMPARE(ALPostFile::multipartBody("plain.ts", ""),
             QByteArray("--*****\r\nContent-Disposition: form-data; name=\"file0\";"
                        "filename=\"plain.ts\"\r\n\r\n\r\n--*****--\r\n"));
}

// Every private slot runs in the order declared, after initTestCase. Each test must leave the
// shared peer as it found it.
QTEST_MAIN(TstAlPostFile)
#include "tst_alpostfile.moc"
