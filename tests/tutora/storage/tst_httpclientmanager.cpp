// The web-API client and its requests against the loopback HTTP peer.
#include "httppeer.h"
#include "logcapture.h"
#include "networkfixture.h"

#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/httphash.h"
#include "utils/stringutil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The reply signals of HttpClientManager in SIGNAL() text form. Spies keeps its spies in this
// order, and of() matches by string compare, so a lookup must use the same signature text.
const char *const kSignals[] = {
    SIGNAL(signalReviewLessonProtocol(QString)), SIGNAL(signalReviewCourseProtocol(QString)),
    SIGNAL(signalReviewDeleteProtocol(QString)), SIGNAL(signalExportTable(QString)),
    SIGNAL(signalReviewUserList(QString)),       SIGNAL(signalGetVideoList(QString)),
    SIGNAL(signalGetProvider(QString)),          SIGNAL(signalLoginResult(QString, QString)),
    SIGNAL(signalCourseList(QString)),           SIGNAL(signalHttpElapsed(QString)),
    SIGNAL(signalGetPersonalData(QString)),      SIGNAL(signalSavePersonalData(QString)),
    SIGNAL(signalVerificationMobile(QString)),   SIGNAL(signalModifyUserPassWord(QString)),
    SIGNAL(signalVerification(QString)),         SIGNAL(signalVerificationResult(QString)),
};

// One spy per reply signal, to see that a result reaches exactly one of them.
struct Spies
{
    // spies[i] watches kSignals[i].
    std::vector<std::unique_ptr<QSignalSpy>> spies;

    // Built after the manager exists and before any request is sent, so no emission is missed.
    explicit Spies(HttpClientManager *manager)
    {
        for (const char *signal : kSignals)
            spies.emplace_back(new QSignalSpy(manager, signal));
    }

    // A linear search; an unknown signal text stops the run through qFatal instead of returning
    // some other spy.
    QSignalSpy &of(const char *signal)
    {
        for (size_t i = 0; i < spies.size(); ++i) {
            if (qstrcmp(kSignals[i], signal) == 0)
                return *spies[i];
        }
        qFatal("no spy for %s", signal);
    }

    // The sum over all spies; a total of 1 shows that the result reached only the expected signal.
    int total() const
    {
        int n = 0;
        for (const auto &s : spies)
            n += s->count();
        return n;
    }
};

// send calls one manager method; path and form are what the peer must receive, and signal is where
// the reply must come out.
struct RequestCase
{
    const char *name;
    std::function<void(HttpClientManager &)> send;
    QString path;
    QMap<QString, QString> form;
    const char *signal;
};

using Form = QMap<QString, QString>;

// Built once on first use; the data function and the tests refer to the cases by their index.
const QList<RequestCase> &requestCases()
{
    // The login values set in initTestCase appear in the forms. In the export cases the
    // tab-separated info fills lessonType, parentId, id and videoId in that order, missing parts
    // become empty, and type 2 uses a different path from types 0 and 1. The password values with
    // +, &, = and % and non-ASCII text must arrive decoded unchanged.
    static const QList<RequestCase> cases = {
        {"course review", [](HttpClientManager &m) { m.sendCourseReview("3", 2); }, "/mobile/courseReview",
         Form{{"lessonType", "3"}, {"pageIndex", "2"}, {"loginSignId", "sign-1"}, {"userId", "u1"}},
         SIGNAL(signalReviewCourseProtocol(QString))},
        {"lesson list", [](HttpClientManager &m) { m.sendLessonList("id1", "3", "1", "0", 1, 10, "desc"); },
         "/mobile/lessonList",
         Form{{"id", "id1"}, {"lessonType", "3"}, {"status", "1"}, {"isParent", "0"}, {"loginSignId", "sign-1"},
              {"userId", "u1"}, {"pageIndex", "1"}, {"countIndex", "10"}, {"sortByTimes", "desc"}},
         SIGNAL(signalReviewLessonProtocol(QString))},
        {"delete video", [](HttpClientManager &m) { m.sendDeleteVideo("v9"); }, "/mobile/delVideo",
         Form{{"videoId", "v9"}, {"loginSignId", "sign-1"}, {"userId", "u1"}}, SIGNAL(signalReviewDeleteProtocol(QString))},
        {"video url", [](HttpClientManager &m) { m.sendGetVideoUrl("v9", g_userId, g_loginSignId); },
         "/lesson/review/getVideoUrl", Form{{"videoId", "v9"}, {"userId", "u1"}, {"loginSignId", "sign-1"}},
         SIGNAL(signalGetVideoList(QString))},
        {"export type 2", [](HttpClientManager &m) { m.sendDataExportRequest(2, "a\tb\tc\td"); },
         "/mobile/exportCfxyStatistics",
         Form{{"userId", "u1"}, {"lessonType", "a"}, {"loginSignId", "sign-1"}, {"videoId", "d"}, {"id", "c"},
              {"parentId", "b"}, {"exportType", "2"}},
         SIGNAL(signalExportTable(QString))},
        {"export type 0, empty part", [](HttpClientManager &m) { m.sendDataExportRequest(0, "a\tb\t\tnull"); },
         "/mobile/exportStatistics",
         Form{{"userId", "u1"}, {"lessonType", "a"}, {"loginSignId", "sign-1"}, {"videoId", "null"}, {"id", ""},
              {"parentId", "b"}, {"exportType", "0"}},
         SIGNAL(signalExportTable(QString))},
        {"export type 1, short info", [](HttpClientManager &m) { m.sendDataExportRequest(1, "a"); },
         "/mobile/exportStatistics",
         Form{{"userId", "u1"}, {"lessonType", "a"}, {"loginSignId", "sign-1"}, {"videoId", ""}, {"id", ""},
              {"parentId", ""}, {"exportType", "1"}},
         SIGNAL(signalExportTable(QString))},
        {"course user list", [](HttpClientManager &m) { m.sendRequestUserList(g_userId, "c7", "5"); },
         "/mobile/httpGetCourseUserList",
         Form{{"userId", "u1"}, {"courseId", "c7"}, {"loginSignId", "sign-1"}, {"lessonType", "5"}},
         SIGNAL(signalReviewUserList(QString))},
        {"change password", [](HttpClientManager &m) { m.sendSavePersonalData("old+pw&1", "new pw=2%"); },
         "/mobile/httpModifyNewPassByOldPass",
         Form{{"accountId", "acc-1"}, {"loginSignId", "sign-1"}, {"userId", "u1"}, {"oldPassWord", "old+pw&1"},
              {"newPassWord", "new pw=2%"}},
         SIGNAL(signalSavePersonalData(QString))},
        {"mobile of user", [](HttpClientManager &m) { m.sendVerificationMobile("t01"); },
         "/mobile/httpVerificationMobilePhone", Form{{"userCode", "t01"}, {"roleType", "21579"}},
         SIGNAL(signalVerificationMobile(QString))},
        {"send code", [](HttpClientManager &m) { m.sendGetVerificationCode("13800000000"); },
         "/personalInfo/getPostVerificationCode",
         Form{{"mobilePhone", "13800000000"}, {"roleType", "21579"}, {"verificationType", "10"}},
         SIGNAL(signalVerification(QString))},
        {"check code", [](HttpClientManager &m) { m.sendCheckVerificationCode("13800000000", "4321"); },
         "/personalInfo/checkPostVerificationCode",
         Form{{"mobilePhone", "13800000000"}, {"roleType", "21579"}, {"verificationType", "10"},
              {"verificationCode", "4321"}},
         SIGNAL(signalVerificationResult(QString))},
        {"reset password", [](HttpClientManager &m) { m.sendModifyUserPassWord("t01", "4321", QStringLiteral("中文 pass+1")); },
         "/mobile/httpForgetModifyUserPassWord",
         Form{{"userCode", "t01"}, {"roleType", "21579"}, {"vCode", "4321"}, {"passWord", QStringLiteral("中文 pass+1")}},
         SIGNAL(signalModifyUserPassWord(QString))},
    };
    return cases;
}

QByteArray envelopeFor(const QString &path)
{
    // A success envelope naming the path, so each reply differs by request and a received text
    // shows which request it answers.
    return "{\"requestStatus\":\"success\",\"requestBody\":[{\"path\":\"" + path.toUtf8() + "\"}]}";
}

} // namespace

class TstHttpClientManager : public QObject
{
    Q_OBJECT

    QThread *networkThread = nullptr;
    // Both are recreated for each test in init; cleanup resets the manager first, then the peer.
    std::unique_ptr<HttpPeer> peer;
    std::unique_ptr<HttpClientManager> manager;

private slots:
    void initTestCase()
    {
        // Started once for the whole run; the three globals are the values the request forms
        // carry.
        networkThread = NetworkFixture::startNetworkEngine();
        g_userId = "u1";
        g_loginSignId = "sign-1";
        g_accountId = "acc-1";
    }

    void cleanupTestCase()
    {
        NetworkFixture::stopNetworkEngine(networkThread);
    }

    void init()
    {
        peer.reset(new HttpPeer);
        g_httpHost = "127.0.0.1";
        // The peer listens on a free port, and the manager's base URL is built from these globals,
        // so they are set before the manager is created, as the QCOMPARE confirms.
        g_httpPort = QString::number(peer->port());
        manager.reset(new HttpClientManager);
        QCOMPARE(manager->getBaseUrl(), "http://127.0.0.1:" + g_httpPort);
    }

    void cleanup()
    {
        manager.reset();
        peer.reset();
    }

    void requestsArriveAndReplyOnTheirSignal_data()
    {
        QTest::addColumn<int>("index");
        // One row per request case, named after it.
        for (int i = 0; i < requestCases().size(); ++i)
            QTest::newRow(requestCases().at(i).name) << i;
    }

    void requestsArriveAndReplyOnTheirSignal()
    {
        QFETCH(int, index);
        const RequestCase &c = requestCases().at(index);
        peer->setReply(c.path, HttpPeer::Reply::json(envelopeFor(c.path)));
        // The spies exist before the request goes out.
        Spies spies(manager.get());
        c.send(*manager);
        QVERIFY(spies.of(c.signal).wait(5000));
        QCOMPARE(spies.total(), 1);
        // The signal carries the reply body unchanged.
        QCOMPARE(spies.of(c.signal).first().first().toString(), QString::fromUtf8(envelopeFor(c.path)));

        const auto requests = peer->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(requests.first().path, c.path);
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // One form-encoded POST whose decoded fields equal the expected form.
        QCOMPARE(requests.first().form, c.form);
    }

    void secretsStayOutOfTheLog()
    {
        for (const RequestCase &c : requestCases())
            peer->setReply(c.path, HttpPeer::Reply::json(envelopeFor(c.path)));
        Spies spies(manager.get());
        QStringList captured;
        {
            // The network engine and the peer log from their own threads while this runs.
            LogCapture capture;
            for (const RequestCase &c : requestCases())
                c.send(*manager);
            // All requests reached the peer. The 200 ms wait lets the replies arrive and be logged
            // while the capture is still active; done is checked only after that.
            const bool done = peer->waitForRequests(requestCases().size());
            QTest::qWait(200);
            QVERIFY(done);
            captured = capture.messages();
        }
        // A non-empty capture shows the messages were really collected.
        QVERIFY(!captured.isEmpty());
        const QString log = captured.join('\n');
        // None of these values may appear in any captured message.
        for (const QString &secret : {QString("sign-1"), QString("old+pw&1"), QString("new pw=2%"), QString("4321"),
                                      QStringLiteral("中文 pass+1")})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    void getCarriesTheFormInTheQuery()
    {
        peer->setReply("/mobile/courseReview", HttpPeer::Reply::json("{}"));
        Spies spies(manager.get());
        // Method 1 sends a GET, as the checks below show. The reply signal follows from the URL's
        // ending, which is why a known path is used.
        manager->sendHttpRequest(manager->getBaseUrl() + "/mobile/courseReview", {{"k", "a+b&c"}, {"n", "1"}}, 1);
        QVERIFY(spies.of(SIGNAL(signalReviewCourseProtocol(QString))).wait(5000));
        const HttpPeer::Request r = peer->requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        // The query decodes back to the same map, so "+" and "&" were encoded.
        QCOMPARE(r.query, Form({{"k", "a+b&c"}, {"n", "1"}}));
    }

    // Each request has its own time-out: a later answer does not keep an earlier request waiting.
    void stalledRequestTimesOutWhileLaterOneSucceeds()
    {
        // The stalled path never answers; the other path answers at once.
        peer->setReply("/mobile/lessonList", HttpPeer::Reply::stall());
        peer->setReply("/mobile/delVideo", HttpPeer::Reply::json(envelopeFor("/mobile/delVideo")));
        Spies spies(manager.get());
        QSignalSpy &lessons = spies.of(SIGNAL(signalReviewLessonProtocol(QString)));
        QSignalSpy &deleted = spies.of(SIGNAL(signalReviewDeleteProtocol(QString)));
        QElapsedTimer clock;
        clock.start();
        // The fourth argument is this request's time-out in milliseconds.
        manager->sendHttpRequest(manager->getBaseUrl() + "/mobile/lessonList", {}, 0, 800);
        manager->sendDeleteVideo("v1");
        QVERIFY(deleted.wait(3000));
        // The second reply comes well before the first request's 800 ms time-out.
        QVERIFY(clock.elapsed() < 700);
        QCOMPARE(lessons.count(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^httpRequest timeout!"));
        QVERIFY(lessons.wait(3000));
        // At least 750 ms allows a little timer slack against the 800 ms time-out.
        QVERIFY(clock.elapsed() >= 750);
        // A time-out reaches the signal as the text "error".
        QCOMPARE(lessons.first().first().toString(), QString("error"));
        QTest::qWait(300);
        // After a further 300 ms there is still no second emission: one per request.
        QCOMPARE(spies.total(), 2);
    }

    void failuresEndInErrorOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404") << "404";
        QTest::newRow("late answer") << "late";
        QTest::newRow("redirect loop") << "loop";
        QTest::newRow("redirect to ftp") << "ftp";
        QTest::newRow("dropped link") << "drop";
        QTest::newRow("unknown method") << "method";
    }

    void failuresEndInErrorOnce()
    {
        QFETCH(QString, kind);
        const QString path = "/mobile/courseReview";
        // Method 7 is not a known method, so no request is sent and the call can only end at its
        // time-out.
        int method = 0;
        if (kind == "404")
            peer->setReply(path, HttpPeer::Reply::text("gone", 404));
        else if (kind == "late")
            peer->setReply(path, HttpPeer::Reply::json("{}").withDelay(900));
        else if (kind == "loop")
            peer->setReply(path, HttpPeer::Reply::redirect(path.toUtf8()));
        else if (kind == "ftp")
            peer->setReply(path, HttpPeer::Reply::redirect(QByteArray("ftp://127.0.0.1/x")));
        else if (kind == "drop")
            peer->setReply(path, HttpPeer::Reply::drop());
        else
            method = 7;
        // An answer that has not come ends at the time-out; every other failure ends at once,
        // long before its time-out.
        const bool atTimeout = kind == "late" || kind == "method";
        if (kind == "loop" || kind == "ftp")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^redirect refused!"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(atTimeout ? "^httpRequest timeout!" : "^http error!"));
        Spies spies(manager.get());
        QSignalSpy &spy = spies.of(SIGNAL(signalReviewCourseProtocol(QString)));
        QElapsedTimer clock;
        clock.start();
        // Failures that end at once get a 10000 ms time-out, so an answer within the 3000 ms wait
        // proves they did not wait for it.
        manager->sendHttpRequest(manager->getBaseUrl() + path, {{"a", "1"}}, method, atTimeout ? 500 : 10000);
        QVERIFY(spy.wait(3000));
        if (atTimeout)
            QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(spy.first().first().toString(), QString("error"));
        // The late answer comes 900 ms after sending. The time-out fires at 500 ms, and the 700 ms
        // wait runs to about 1200 ms, so the answer has arrived and has been shown to cause no
        // second result.
        QTest::qWait(kind == "late" ? 700 : 200);
        QCOMPARE(spies.total(), 1);
        if (kind == "loop")
            QVERIFY(peer->requestCount(path) <= NetworkEngine::maxRedirects + 1);
        if (kind == "method")
            QCOMPARE(peer->requestCount(), 0);
    }

    void redirectIsFollowedAndReportedUnderTheFirstUrl()
    {
        // The redirect is followed to /moved/here. That body comes out on the delete-video signal,
        // and the follow-up is a GET.
        peer->setReply("/mobile/delVideo", HttpPeer::Reply::redirect(QByteArray("/moved/here")));
        peer->setReply("/moved/here", HttpPeer::Reply::json(envelopeFor("/moved/here")));
        Spies spies(manager.get());
        manager->sendDeleteVideo("v1");
        QSignalSpy &spy = spies.of(SIGNAL(signalReviewDeleteProtocol(QString)));
        QVERIFY(spy.wait(3000));
        QCOMPARE(spy.first().first().toString(), QString::fromUtf8(envelopeFor("/moved/here")));
        QCOMPARE(peer->requests("/moved/here").first().method, QByteArray("GET"));
        QTest::qWait(100);
        QCOMPARE(spies.total(), 1);
    }

    // A reply that is not the JSON envelope reaches its signal as it is and the readers refuse it.
    void repliesOutsideTheEnvelope_data()
    {
        // dropped marks the row whose link is cut partway through the body.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("html") << QByteArray("<html>oops</html>") << false;
        QTest::newRow("no envelope") << QByteArray("{\"foo\":1}") << false;
        QTest::newRow("body not a list") << QByteArray("{\"requestStatus\":\"success\",\"requestBody\":\"x\"}") << false;
        QTest::newRow("truncated json") << QByteArray("{\"requestStatus\":\"succ") << false;
        QTest::newRow("link dropped in the body") << QByteArray("{\"requestStatus\":\"success\",\"requestBody\":[]}") << true;
    }

    void repliesOutsideTheEnvelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, dropped);
        HttpPeer::Reply reply = HttpPeer::Reply::json(body);
        if (dropped) {
            // The link closes after 5 bytes of the body, so the client sees a network error and
            // "error" comes out instead of the body.
            reply = reply.withDropAfter(5);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^http error!"));
        }
        peer->setReply("/mobile/lessonList", reply);
        Spies spies(manager.get());
        QSignalSpy &spy = spies.of(SIGNAL(signalReviewLessonProtocol(QString)));
        manager->sendLessonList("1", "1", "1", "0", 1, 10, "");
        QVERIFY(spy.wait(3000));
        const QString received = spy.first().first().toString();
        QCOMPARE(received, dropped ? QString("error") : QString::fromUtf8(body));
        RecordList list;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^json parse error! jsonerror:"));
        // The JSON reader refuses every received text, "error" included, and leaves the list
        // empty.
        QVERIFY(!StringUtil::httpJsonToList(received, list));
        QVERIFY(list.isEmpty());
    }

    void unknownEndingIsDropped()
    {
        peer->setReply("/mobile/other", HttpPeer::Reply::json("{}"));
        Spies spies(manager.get());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^unknow url"));
        // The ending matches no signal, so the reply is dropped with a warning.
        manager->sendHttpRequest(manager->getBaseUrl() + "/mobile/other", {}, 0, 400);
        QVERIFY(peer->waitForRequests(1));
        // 700 ms is past the 400 ms time-out, so neither the reply nor the time-out gives any
        // emission.
        QTest::qWait(700);
        QCOMPARE(spies.total(), 0);
    }

    void registry()
    {
        HttpHash hash;
        // Two engines under the same id: the second insert only warns and keeps the first, so the
        // test deletes the second itself.
        auto *first = new HttpEngine("id1", "u", {}, 0, nullptr);
        auto *second = new HttpEngine("id1", "u", {}, 0, nullptr);
        QSignalSpy firstGone(first, &QObject::destroyed);
        QSignalSpy secondGone(second, &QObject::destroyed);
        hash.insertHttpNetwork("id1", first);
        QTest::ignoreMessage(QtWarningMsg, "id exist! \"id1\"");
        hash.insertHttpNetwork("id1", second);
        delete second;
        // The id is still present after the second engine was deleted, so the first one is held.
        QVERIFY(hash.containsHttpNetWork("id1"));
        QVERIFY(hash.deleteHttpNetWork("id1"));
        // wait runs the event loop, so a deletion deferred to it also counts.
        QVERIFY(firstGone.wait(1000));
        QVERIFY(!hash.containsHttpNetWork("id1"));
        QTest::ignoreMessage(QtWarningMsg, "id not exist! \"id1\"");
        // A second delete of the same id fails with a warning.
        QVERIFY(!hash.deleteHttpNetWork("id1"));
    }

    // The school lookup goes to the typed domain on port 8766, with its own 5000 ms time-out.
    void schoolLookup()
    {
        std::unique_ptr<HttpPeer> lookup;
        // Port 8766 may still be busy for a moment; the peer is recreated every 200 ms, up to 50
        // times, until it gets that port.
        for (int attempt = 0; attempt < 50 && !(lookup && lookup->port() == 8766); ++attempt) {
            if (attempt > 0)
                QTest::qWait(200);
            lookup.reset(new HttpPeer(8766));
        }
        QCOMPARE(lookup->port(), quint16(8766));
        const QString path = "/mobile/getSchoolNameByDomainName";
        lookup->setReply(path, HttpPeer::Reply::json("{\"requestStatus\":\"success\",\"requestBody\":\"School\"}"));
        // After setDnsUrl the base URL is the host alone, without a port.
        manager->setDnsUrl("127.0.0.1");
        QCOMPARE(manager->getBaseUrl(), QString("http://127.0.0.1"));
        Spies spies(manager.get());
        QSignalSpy &spy = spies.of(SIGNAL(signalGetProvider(QString)));
        manager->sendGetProviderRequest("127.0.0.1");
        QVERIFY(spy.wait(3000));
        // The domain is sent in the doMainName field.
        QCOMPARE(lookup->requests(path).first().form, Form({{"doMainName", "127.0.0.1"}}));

        lookup->setReply(path, HttpPeer::Reply::stall());
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^httpRequest timeout!"));
        manager->sendGetProviderRequest("127.0.0.1");
        QVERIFY(spy.wait(8000));
        // At least 4700 ms against the 5000 ms time-out, allowing timer slack; the 8000 ms wait
        // leaves room past it.
        QVERIFY(clock.elapsed() >= 4700);
        QCOMPARE(spy.last().first().toString(), QString("error"));
    }
};

// A GUI-less main for this test class.
QTEST_GUILESS_MAIN(TstHttpClientManager)
#include "tst_httpclientmanager.moc"
