// The real Tutora under Xvfb with a window manager, against the loopback class server and web
// API, driven by the pointer and the keyboard: 课程回看 → a series' 列表 → its export button.
// The export answered with 404 says "表格导出出错!" at once, in a box over the class manager; an
// export still unanswered when the teacher enters a class brings up no box over the class when
// its time-out comes. The screenshots are kept under screenshots/.
#include "../boards/boardclient.h"
#include "desktopinput.h"
#include "lessonjoin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace DesktopInput;

namespace {

const QRgb kOrange = qRgb(0xff, 0x82, 0x14);

QByteArray envelope(const QJsonArray &body)
{
    return QJsonDocument(QJsonObject{{"requestStatus", "success"}, {"requestBody", body}})
        .toJson(QJsonDocument::Compact);
}

// The first orange box inside the area, looked for until it shows.
QRect orangeBox(const QRect &area, int rowsDeep, int minimumWidth)
{
    QRect box;
    QElapsedTimer waited;
    waited.start();
    while ((box = firstBoxOfColour(screenshot(), area, kOrange, rowsDeep)).width() < minimumWidth
           && waited.elapsed() < 20000)
        QTest::qWait(300);
    return box.width() >= minimumWidth ? box : QRect();
}

} // namespace

class TestReviewExportBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void exportFailureSaidOverTheManager();
    void noBoxOverTheClassOnceManagerLeft();

private:
    // Logs in and opens the series list of the one reviewable course; the class manager's frame.
    QRect openSeries(BoardClient &client);
    // The series' export button (the orange button right of the course's name).
    QRect exportButton(const QRect &frame);
};

QRect TestReviewExportBinary::openSeries(BoardClient &client)
{
    HttpPeer &web = client.web();
    web.setReply("/mobile/courseReview",
                 HttpPeer::Reply::json(envelope({QJsonObject{
                     {"id", 25}, {"title", QStringLiteral("数学")}, {"planBeginTime", "2019-03-01 08:00:00"},
                     {"planEndTime", "2019-06-30 08:00:00"}, {"teacherName", QStringLiteral("王老师")},
                     {"status", 1}, {"isParent", 1}, {"isCanLook", 1}, {"lessonType", 4}}})));
    web.setReply("/mobile/lessonList",
                 HttpPeer::Reply::json(envelope({QJsonObject{
                     {"id", 101}, {"title", QStringLiteral("第1课")}, {"actualTime", "45"},
                     {"beginTime", "2019-03-01 08:00"}, {"videoId", "v1"}, {"isCanLook", 1}, {"lessonType", 4},
                     {"parentId", 25}, {"status", 3}, {"isParent", 0}}})));
    client.start();
    const QString login = findWindow(QStringLiteral("用户登录"));
    if (login.isEmpty()
        || !keys(login, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"}, {"key", "Return"}})) {
        qWarning() << "no login";
        return QRect();
    }
    const QString manager = findWindow(QStringLiteral("我的课程"));
    if (manager.isEmpty())
        return QRect();
    const QRect frame = geometryOf(manager);
    // 课程回看 in the left column; its course tab asks for the review list.
    const int asked = client.count("sendCourseReview");
    if (!clickAt(QPoint(frame.left() + 92, frame.top() + 136)))
        return QRect();
    QElapsedTimer waited;
    waited.start();
    while (client.count("sendCourseReview") == asked && waited.elapsed() < 10000)
        QTest::qWait(200);
    // The course card's 列表 button.
    const QRect card = orangeBox(frame, 31, 60);
    if (!card.isValid()) {
        client.shot("no-card");
        qWarning() << "no course card on the screen";
        return QRect();
    }
    if (!clickAt(card.center()))
        return QRect();
    waited.restart();
    while (client.count("sendLessonList") == 0 && waited.elapsed() < 10000)
        QTest::qWait(200);
    return client.count("sendLessonList") > 0 ? frame : QRect();
}

QRect TestReviewExportBinary::exportButton(const QRect &frame)
{
    // Above the lesson rows, right of the course's name: the first orange from the top right of
    // the page (the left column holds none).
    return orangeBox(QRect(frame.left() + frame.width() / 2, frame.top(), frame.width() / 2, frame.height()), 20,
                     40);
}

void TestReviewExportBinary::exportFailureSaidOverTheManager()
{
    BoardClient client(QStringLiteral("tst_reviewexportbinary-shots"));
    QVERIFY(client.isReady());
    client.web().setReply("/mobile/exportStatistics", HttpPeer::Reply::empty(404));
    const QRect frame = openSeries(client);
    QVERIFY2(frame.isValid(), "the series list did not open");
    const QRect exportAll = exportButton(frame);
    client.shot("series");
    QVERIFY2(exportAll.isValid(), "no export button on the screen");

    QVERIFY(clickAt(exportAll.center()));
    QVERIFY(client.web().waitForRequests(1, 10000, "/mobile/exportStatistics"));
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    // The 404 is the failure: its box comes at once, not at the web API's 30 s time-out.
    const QString box = findWindow(QStringLiteral("提示"), 10000);
    client.shot("export-failed");
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no failure box %1 ms after the 404").arg(sinceAnswer.elapsed())));
    QVERIFY(client.count(QStringLiteral("httpRequest timeout!")) == 0);
    // Over the class manager, which is still on the screen.
    const QRect shown = geometryOf(box);
    QVERIFY2(frame.contains(shown.center()), qPrintable(QStringLiteral("box at %1,%2 %3x%4")
                                                           .arg(shown.left()).arg(shown.top())
                                                           .arg(shown.width()).arg(shown.height())));
    QVERIFY(isVisibleWindow(QStringLiteral("我的课程")));
    QVERIFY(keys(box, {{"key", "Return"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("提示")), 10000);
}

void TestReviewExportBinary::noBoxOverTheClassOnceManagerLeft()
{
    BoardClient client(QStringLiteral("tst_reviewexportbinary-shots"));
    QVERIFY(client.isReady());
    // The export is not answered while the class manager is up; it fails once the class is on
    // the screen (its link closed: the client reports a failure to the asking window as it
    // reports a time-out, which is proven on its own in the web-API tests, so the 30 s wait for
    // one would prove nothing more here).
    client.web().setReply("/mobile/exportStatistics", HttpPeer::Reply::stall());
    const QRect frame = openSeries(client);
    QVERIFY2(frame.isValid(), "the series list did not open");
    const QRect exportAll = exportButton(frame);
    QVERIFY2(exportAll.isValid(), "no export button on the screen");
    QVERIFY(clickAt(exportAll.center()));
    QVERIFY(client.web().waitForRequests(1, 10000, "/mobile/exportStatistics"));

    // Meanwhile the teacher goes to 我的课程 and enters a class: the board takes the screen
    // and the class manager goes.
    // The class page reloads its list: the search waits for it, so the review page's orange
    // buttons still on the screen are not taken for a card's.
    const int lists = client.count("slotRecvClassInfo");
    QVERIFY(clickAt(QPoint(frame.left() + 92, frame.top() + 86)));
    QTRY_VERIFY_WITH_TIMEOUT(client.count("slotRecvClassInfo") > lists, 10000);
    QString why;
    QVERIFY2(LessonJoin::enterRow(client.peer(), findWindow(QStringLiteral("我的课程")), 0, &why), qPrintable(why));
    QVERIFY2(!client.boardFrame().isEmpty(), "no board");
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("我的课程")), 10000);

    // The export's failure comes while the class is on the screen: no box over it. A second
    // send of the request (the network manager sends once more on a closed link) fails too.
    client.web().setReply("/mobile/exportStatistics", HttpPeer::Reply::drop());
    client.web().dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(client.count(QStringLiteral("http error!")) > 0, 20000);
    QCOMPARE(client.count(QStringLiteral("httpRequest timeout!")), 0);
    QTest::qWait(2000);
    client.shot("class-after-export-timeout");
    QVERIFY2(!isVisibleWindow(QStringLiteral("提示")), "a failure box over the class");
    QVERIFY(client.count(QStringLiteral("the window that asked is closed")) > 0);
}

QTEST_GUILESS_MAIN(TestReviewExportBinary)
#include "tst_reviewexportbinary.moc"
