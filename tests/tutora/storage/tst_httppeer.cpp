// The shared HTTP peer, driven by Qt's own network access manager and by a bare socket.
#include "httppeer.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

// Each slot builds its own HttpPeer, so the replies it programs and the requests it records start
// empty in every test. Only the QNetworkAccessManager is shared between slots.
class TstHttpPeer : public QObject
{
    Q_OBJECT

private:
    // Runs one request to its end and returns the reply (owned by the manager).
    QNetworkReply *run(QNetworkReply *reply, int timeoutMs = 5000)
    {
        // The spy is made before checking isFinished so that a finish in between is still caught.
        // A reply that has already finished is returned at once, because finished would not fire
        // again. A wait that runs out still returns the unfinished reply and leaves the failure to
        // the caller's checks.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(timeoutMs);
        return reply;
    }

    QNetworkAccessManager nam;

private slots:
    void recordsFormPost()
    {
        HttpPeer peer;
        peer.setReply("/mobile/lessonList", HttpPeer::Reply::json(R"({"requestStatus":"success"})"));
        // The query "x=1" is recorded apart from the form body, while requests are looked up by
        // the path alone.
        QNetworkRequest request(peer.url("/mobile/lessonList?x=1"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The body checks decoding: "%2B" must come back as "+", a bare "+" as a space, and
        // "empty=" as a key that is present with an empty value.
        QNetworkReply *reply = run(nam.post(request, "userId=u%2B1&name=a+b&empty="));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), QByteArray(R"({"requestStatus":"success"})"));

        const auto requests = peer.requests("/mobile/lessonList");
        QCOMPARE(requests.size(), 1);
        const HttpPeer::Request &r = requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.query.value("x"), QString("1"));
        QCOMPARE(r.form.value("userId"), QString("u+1"));
        QCOMPARE(r.form.value("name"), QString("a b"));
        QVERIFY(r.form.contains("empty"));
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void recordsMultipartAndContentRange()
    {
        HttpPeer peer;
        peer.setReply("/up", HttpPeer::Reply::json("{}"));
        QNetworkRequest request(peer.url("/up"));
        // The boundary is set by hand. The part header below puts filename straight after a
        // semicolon with no space and holds a space in the name, so the parser must cope with
        // both.
        request.setRawHeader("Content-Type", "multipart/form-data;boundary=*****");
        // A request's Content-Range is kept raw, as the text that was sent.
        request.setRawHeader("Content-Range", "bytes 0-3/10");
        // The part data holds a CRLF of its own; only the CRLF before "--*****" ends the part, so
        // "ab\r\ncd" keeps its inner line break.
        const QByteArray body = "--*****\r\nContent-Disposition: form-data; name=\"file0\";filename=\"a b.mp4\"\r\n"
                                "\r\nab\r\ncd\r\n--*****--\r\n";
        run(nam.post(request, body));

        QCOMPARE(peer.requestCount("/up"), 1);
        const HttpPeer::Request r = peer.requests("/up").first();
        QCOMPARE(r.contentRange, QByteArray("bytes 0-3/10"));
        QCOMPARE(r.parts.size(), 1);
        QCOMPARE(r.parts.first().name, QString("file0"));
        QCOMPARE(r.parts.first().fileName, QString("a b.mp4"));
        QCOMPARE(r.parts.first().data, QByteArray("ab\r\ncd"));

        // Qt's own multipart writer, two parts, one of them empty.
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart text;
        text.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"note\"");
        text.setBody("hello");
        QHttpPart empty;
        empty.setHeader(QNetworkRequest::ContentDispositionHeader,
                        "form-data; name=\"f\"; filename=\"e.bin\"");
        multi->append(text);
        multi->append(empty);
        QNetworkReply *reply = nam.post(QNetworkRequest(peer.url("/up")), multi);
        // Parenting the multipart to the reply frees it along with the reply; it has to stay alive
        // until the upload is sent.
        multi->setParent(reply);
        run(reply);
        // last() picks this second post, since the first post to "/up" is still recorded.
        const HttpPeer::Request r2 = peer.requests("/up").last();
        QCOMPARE(r2.parts.size(), 2);
        QCOMPARE(r2.parts.at(0).name, QString("note"));
        QCOMPARE(r2.parts.at(0).data, QByteArray("hello"));
        QCOMPARE(r2.parts.at(1).fileName, QString("e.bin"));
        // A part with headers but no body still counts as a part, with empty data.
        QVERIFY(r2.parts.at(1).data.isEmpty());
    }

    // Each row pairs a reply kind with the status, body and error Qt reports. "none" programs
    // nothing, so the peer's default 404 with "not found" applies. A dropped link gives status 0
    // because no status line arrives.
    void repliesAsProgrammed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::newRow("404 default") << "none" << 404 << QByteArray("not found")
                                     << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << "500" << 500 << QByteArray() << int(QNetworkReply::InternalServerError);
        QTest::newRow("redirect") << "redirect" << 302 << QByteArray() << int(QNetworkReply::NoError);
        QTest::newRow("drop") << "drop" << 0 << QByteArray() << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("drop in body") << "dropAfter" << 200 << QByteArray("abc")
                                      << int(QNetworkReply::RemoteHostClosedError);
    }

    void repliesAsProgrammed()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        HttpPeer peer;
        if (kind == "500")
            peer.setReply("/p", HttpPeer::Reply::empty(500));
        else if (kind == "redirect")
            peer.setReply("/p", HttpPeer::Reply::redirect(QByteArray("/elsewhere")));
        else if (kind == "drop")
            peer.setReply("/p", HttpPeer::Reply::drop());
        else if (kind == "dropAfter")
            peer.setReply("/p", HttpPeer::Reply::text("abcdefgh").withDropAfter(3));
        QNetworkReply *reply = run(nam.get(QNetworkRequest(peer.url("/p"))));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(int(reply->error()), error);
        // The reply cut after three bytes has its body left unchecked; only its status and error
        // are compared.
        if (kind != "dropAfter")
            QCOMPARE(reply->readAll(), body);
        // The target comes back as the relative Location that was sent, not resolved against the
        // peer.
        if (kind == "redirect")
            QCOMPARE(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(),
                     QUrl("/elsewhere"));
    }

    void delayStallQueueAndHandler()
    {
        HttpPeer peer;
        peer.setReply("/slow", HttpPeer::Reply::text("late").withDelay(400));
        peer.setReply("/never", HttpPeer::Reply::stall());
        peer.setReply("/q", HttpPeer::Reply::text("standing"));
        // A queued reply is used once, ahead of the standing reply for the same path, so the first
        // GET gets "first" and the next one "standing".
        peer.queueReply("/q", HttpPeer::Reply::text("first"));
        // The reply is built from the request: posting "v=x" gives "x" + "POST" = "xPOST".
        peer.setHandler("/echo", [](const HttpPeer::Request &r) {
            return HttpPeer::Reply::text(r.form.value("v").toUtf8() + r.method);
        });

        QElapsedTimer clock;
        clock.start();
        // This request is sent first and never answered; the later requests must still be served
        // while it hangs.
        QNetworkReply *stalled = nam.get(QNetworkRequest(peer.url("/never")));
        QNetworkReply *slow = run(nam.get(QNetworkRequest(peer.url("/slow"))));
        // 380 rather than 400 leaves room for timer slack.
        QVERIFY(clock.elapsed() >= 380);
        QCOMPARE(slow->readAll(), QByteArray("late"));

        QCOMPARE(run(nam.get(QNetworkRequest(peer.url("/q"))))->readAll(), QByteArray("first"));
        QCOMPARE(run(nam.get(QNetworkRequest(peer.url("/q"))))->readAll(), QByteArray("standing"));

        QNetworkRequest echo(peer.url("/echo"));
        echo.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QCOMPARE(run(nam.post(echo, "v=x"))->readAll(), QByteArray("xPOST"));

        QVERIFY(!stalled->isFinished());
        QCOMPARE(peer.requestCount("/never"), 1);
        // Dropping the links ends the stalled request (Qt retries once on a fresh link).
        peer.dropConnections();
        // Either outcome passes: the reply ends with an error, or Qt sends the request again and
        // the peer counts a second one.
        QTRY_VERIFY_WITH_TIMEOUT(stalled->isFinished() || peer.requestCount("/never") == 2, 5000);
        // Ends a resent request that is still stalled.
        stalled->abort();
    }

    void rangesAndBareSocket()
    {
        HttpPeer peer;
        peer.setReply("/f", HttpPeer::Reply::file("0123456789"));
        QNetworkRequest request(peer.url("/f"));
        // The range is inclusive: bytes 2 to 5 are the four bytes "2345", with Content-Range
        // "bytes 2-5/10".
        request.setRawHeader("Range", "bytes=2-5");
        QNetworkReply *reply = run(nam.get(request));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(reply->rawHeader("Content-Range"), QByteArray("bytes 2-5/10"));
        QCOMPARE(reply->readAll(), QByteArray("2345"));

        // Start 20 lies past the 10-byte file, so the peer answers 416.
        request.setRawHeader("Range", "bytes=20-");
        reply = run(nam.get(request));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 416);

        // A blocking client on this thread: the peer answers from its own thread.
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", peer.port());
        QVERIFY(socket.waitForConnected(3000));
        // "bytes=7-" runs to the last byte, giving "789" and "bytes 7-9/10". With Connection:
        // close the peer closes after the body, so the loop below ends when waitForReadyRead
        // fails.
        socket.write("GET /f HTTP/1.1\r\nHost: x\r\nRange: bytes=7-\r\nConnection: close\r\n\r\n");
        QByteArray all;
        while (socket.waitForReadyRead(3000))
            all += socket.readAll();
        // On failure the whole raw answer is printed.
        QVERIFY2(all.startsWith("HTTP/1.1 206 "), all.constData());
        QVERIFY(all.contains("Content-Range: bytes 7-9/10\r\n"));
        // The body must follow the blank line directly, with nothing after the three bytes.
        QVERIFY(all.endsWith("\r\n\r\n789"));
    }
};

QTEST_GUILESS_MAIN(TstHttpPeer)
#include "tst_httppeer.moc"
