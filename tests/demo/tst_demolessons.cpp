// scripts/run with no arguments, as a newcomer meets it: under Xvfb with openbox and a private
// sound server, the script (pointed at this build tree) starts the demo classroom and the
// client; the test logs in by typing, enters the demo class of type 6, opens the demo course file
// from its tab, starts the lesson, draws and chats (both reach the demo class server, whose log
// the script keeps), ends the lesson (its recording is in the profile's "./media") and leaves by
// the board's × and "确定"; back in the class manager the recording is uploaded whole to the demo's
// web server and registered, 课程回看 lists the lesson and its recording plays in the review
// player; then enters the demo meeting (type 5), starts it, sees both students'
// pictures in its tiles, brings one in as the sub picture and hears its tone on the sound
// server's null sink, and leaves by the × and "确定". The class manager's × ends the client;
// afterwards every process the script started is gone. A second run enters every other lesson of
// the list (type 7 and the WebRTC types) and opens the HTML5 package in the first. Screenshots are
// kept in the test's home under shots/ (lesson.png and meeting.png are the README's pictures).
// How the script starts, refuses and stops is tst_demoscript's.
#include "demorunfixture.h"
#include "desktopinput.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace DesktopInput;


namespace {

// The colours the students' cameras publish (scripts/demo-servers).
const QRgb kFirstStudent = qRgb(0xd0, 0x30, 0x30);
const QRgb kSecondStudent = qRgb(0x30, 0x50, 0xd0);
// The lessons of the demo's class list (one of each type).
const int kLessonRows = 9;

// The icons on the tabs of the picture set and of the HTML5 package.
const QRgb kPictureSetIcon = qRgb(0xd8, 0x3a, 0x3a);
const QRgb kHtml5PackageIcon = qRgb(0xe2, 0x61, 0x2b);

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of about that colour inside the area.
int pixelsOf(const QImage &shot, const QRect &area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(shot.pixel(x, y), colour))
                ++n;
    return n;
}

// Distinct colours on a grid over the area: a page of the course file has many.
int coloursIn(const QImage &shot, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 6)
        for (int x = area.left(); x < area.right(); x += 6)
            colours.insert(shot.pixel(x, y) & 0xf0f0f0);
    return colours.size();
}

// Pixels that differ between two pictures of the same area.
int changedPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(a.pixel(x, y), b.pixel(x, y), 8))
                ++n;
    return n;
}

// The strip of course-file tabs under the course area, and the course area, of a board's frame.
QRect tabStrip(const QRect &board)
{
    return QRect(board.left() + 90, board.top() + 450, 900, board.height() - 450);
}
QRect courseAreaOf(const QRect &board)
{
    return QRect(board.left() + 90, board.top() + 50, 940, 430);
}

// The tab whose icon has that colour, once it is on the screen.
QRect tabIcon(const QRect &board, QRgb colour)
{
    QElapsedTimer timer;
    timer.start();
    QRect icon;
    while ((icon = firstBoxOfColour(screenshot(), tabStrip(board), colour, 40)).width() <= 10 && timer.elapsed() < 10000)
        QTest::qWait(300);
    return icon.width() > 10 ? icon : QRect();
}

} // namespace

class TestDemoLessons : public DemoRunFixture
{
    Q_OBJECT

private slots:
    void wholeLessonFromOneCommand();
    void everyListedLessonOpensItsBoard();

private:
    // Waits until the course file below the class's download folder is there with more than
    // moreThanBytes (-1: there at all); empty when it came, else what the client logged of its course files.
    QString courseFileMissing(const QString &path, qint64 moreThanBytes) const;
    // Screenshots are kept in the test's home: the next start of the demo empties its folder.
    static QString shotPath(const char *name)
    {
        QDir().mkpath(QDir::homePath() + QStringLiteral("/shots"));
        return QDir::homePath() + QStringLiteral("/shots/") + QLatin1String(name);
    }
    // The lines the demo class server received, as fields.
    QList<QStringList> received() const;
    QList<QStringList> receivedOfType(const QString &type) const;
    // The lessons' starts and ends (type 8 of six or seven fields; a recording's registration,
    // also of type 8, has five).
    QList<QStringList> lessonLines() const;
    int clientLog(const QString &text) const;
    // Seconds of the null sink's monitor: the mean volume in dB (-91 for silence).
    double sinkVolume();
    // Clicks the enter button of a row of the class list, found by its orange outline.
    bool enterRow(const QString &manager, int row);
    // Logs in as the demo teacher by typing; the class manager's window.
    QString logIn();
    // The board's ×, then "确定": back in the class manager (the leave line is the leaves-th).
    void leaveBoard(const QRect &frame, int leaves);
    // The script ends with 0 (the client's own exit); else the end of its output is shown.
    void expectCleanExit();
    // The class manager's 课程回看: the lesson just held is listed, and its recording plays in
    // the review player.
    void reviewLesson(const QString &recording);
    // The series list's export of its whole series (the review list's page of lessons shown).
    void exportSeries(const QRect &frame);
    // Requests of that path the demo's web server has answered.
    int receivedOfPath(const QString &path) const;
    // Waits until at least minimum pixels of about that colour are on the screen in the area.
    bool waitForColour(const QRect &area, QRgb colour, int minimum, int timeoutMs);
};

QString TestDemoLessons::courseFileMissing(const QString &path, qint64 moreThanBytes) const
{
    // Generous: a loaded machine may be slow to fetch and unpack, and a missing file fails anyway.
    const QString file = dataFolder() + QStringLiteral("/fileRecv/10001/") + path;
    if (QTest::qWaitFor([&] { return QFileInfo::exists(file) && QFileInfo(file).size() > moreThanBytes; }, 60000))
        return QString();
    static const QRegularExpression courseFileLine(
        QStringLiteral("ALGetFile|TransferFile|CourseFileManager|sendWebFile|the reply ended"));
    const QStringList lines = TestEnv::readLogs(dataFolder()).split(QLatin1Char('\n')).filter(courseFileLine);
    return path + QStringLiteral(" did not come; the client's course file lines:\n")
           + lines.mid(qMax(0, lines.size() - 60)).join(QLatin1Char('\n'));
}

QList<QStringList> TestDemoLessons::received() const
{
    QList<QStringList> out;
    QFile log(demoFolder() + QStringLiteral("/logs/classserver.log"));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("< ")))
            out << line.mid(2).split(QStringLiteral("\\t"));
    return out;
}

QList<QStringList> TestDemoLessons::receivedOfType(const QString &type) const
{
    QList<QStringList> out;
    for (const QStringList &fields : received())
        if (fields.value(0) == type)
            out << fields;
    return out;
}

QList<QStringList> TestDemoLessons::lessonLines() const
{
    QList<QStringList> out;
    for (const QStringList &fields : receivedOfType(QStringLiteral("8")))
        if (fields.size() >= 6)
            out << fields;
    return out;
}

int TestDemoLessons::clientLog(const QString &text) const
{
    return TestEnv::readLogs(dataFolder()).count(text);
}

double TestDemoLessons::sinkVolume()
{
    QProcess listen;
    listen.start(QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-f", "pulse", "-i", sound->monitorName(), "-t",
                                            "2", "-af", "volumedetect", "-f", "null", "-"});
    if (!listen.waitForFinished(20000)) {
        listen.kill();
        listen.waitForFinished(3000);
        return -91;
    }
    const QString out = QString::fromUtf8(listen.readAllStandardError());
    const int at = out.indexOf(QStringLiteral("mean_volume: "));
    if (at < 0) {
        qInfo().noquote() << out.right(800);
        return -91;
    }
    return out.mid(at + 13).section(QLatin1Char(' '), 0, 0).toDouble();
}

bool TestDemoLessons::enterRow(const QString &manager, int row)
{
    const QRect frame = geometryOf(manager);
    const QRgb orange = qRgb(0xff, 0x82, 0x14);
    const QRgb handleGrey = qRgb(0xc6, 0xc6, 0xca);
    const QRect scrollBar(frame.right() - 45, frame.top() + 150, 45, frame.height() - 150);
    // The enter buttons wholly on the screen, top to bottom, and the list's scroll-bar handle.
    QImage shot;
    const auto buttons = [&frame, &shot, orange](int fullHeight) {
        QList<QRect> out;
        QRect area = frame;
        for (QRect box; (box = firstBoxOfColour(shot, area, orange, 31)).isValid(); area.setTop(box.bottom() + 5))
            if (box.width() >= 60 && box.height() >= fullHeight)
                out << box;
        return out;
    };
    // A wheel step may move the list by several rows; the screen is read once it has settled.
    const auto wheel = [&frame, &shot](const char *button, int clicks) {
        if (!xdotoolOk({"mousemove", QString::number(frame.left() + 700), QString::number(frame.top() + 450),
                        "click", "--repeat", QString::number(clicks), "--delay", "30", button}))
            return false;
        QTest::qWait(500);
        for (QImage before = screenshot(); (QTest::qWait(300), shot = screenshot()) != before; before = shot) {
        }
        return true;
    };
    // At the top of the list: where the rows start, their pitch, the handle's place.
    if (!wheel("4", 30))
        return false;
    const QList<QRect> top = buttons(20);
    if (top.size() < 2)
        return false;
    const int first = top.at(0).center().y();
    const int pitch = top.at(1).center().y() - first;
    const int height = top.at(0).height();
    const auto clickRow = [&](int shift) {
        for (const QRect &box : buttons(height - 1))
            if (qAbs(box.center().y() - (first + row * pitch - shift)) < pitch / 4)
                return clickAt(box.center());
        return false;
    };
    if (clickRow(0))
        return true;
    const int handleTop = firstBoxOfColour(shot, scrollBar, handleGrey, 1000).top();
    // At the bottom: the last row's button tells how far the list scrolls.
    if (!wheel("5", 30))
        return false;
    const QList<QRect> bottom = buttons(height - 1);
    const int handleBottom = firstBoxOfColour(shot, scrollBar, handleGrey, 1000).top();
    if (bottom.isEmpty() || handleBottom <= handleTop)
        return false;
    const int maxShift = first + (kLessonRows - 1) * pitch - bottom.last().center().y();
    if (clickRow(maxShift))
        return true;
    // From the top again, a wheel step at a time: the handle's place gives how far the list has
    // moved, a button's place gives it exactly.
    if (!wheel("4", 30))
        return false;
    for (int step = 0; step < 10; ++step) {
        if (!wheel("5", 1))
            return false;
        const int handle = firstBoxOfColour(shot, scrollBar, handleGrey, 1000).top();
        const double estimate = double(handle - handleTop) / (handleBottom - handleTop) * maxShift;
        const QList<QRect> shown = buttons(height - 1);
        if (shown.isEmpty())
            continue;
        int shift = 0;
        for (int r = 0; r < kLessonRows; ++r) {
            const int candidate = first + r * pitch - shown.first().center().y();
            if (qAbs(candidate - estimate) < qAbs(shift - estimate))
                shift = candidate;
        }
        if (clickRow(shift))
            return true;
    }
    return false;
}

bool TestDemoLessons::waitForColour(const QRect &area, QRgb colour, int minimum, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (pixelsOf(screenshot(), area, colour) >= minimum)
            return true;
        QTest::qWait(300);
    }
    qInfo() << "pixels of" << Qt::hex << colour << Qt::dec << pixelsOf(screenshot(), area, colour);
    return false;
}

void TestDemoLessons::expectCleanExit()
{
    QVERIFY(script->waitForFinished(30000));
    const QString output = QString::fromUtf8(script->readAll());
    if (script->exitCode() != 0)
        qInfo().noquote() << "script output:\n" << output.right(6000);
    QCOMPARE(script->exitCode(), 0);
    // A quiet run prints the demo's own lines only: the client's output is in its log file.
    QStringList others;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("demo: ")))
            others << line;
    QVERIFY2(others.isEmpty(), qPrintable(QStringLiteral("%1 other lines, the first: %2").arg(others.size()).arg(others.value(0))));
    QVERIFY(output.contains(QStringLiteral("demo: log in as")));
    QFile clientOutput(demoFolder() + QStringLiteral("/logs/client.log"));
    QVERIFY(clientOutput.open(QIODevice::ReadOnly));
    QVERIFY(clientOutput.size() > 0);
}

QString TestDemoLessons::logIn()
{
    const QString login = findWindow(QStringLiteral("用户登录"));
    if (login.isEmpty()) {
        qWarning().noquote() << "no login window; the script's output:" << script->readAll();
        for (const char *name : {"/pids", "/logs/nginx.log", "/logs/classserver.log"}) {
            QFile file(demoFolder() + QLatin1String(name));
            if (file.open(QIODevice::ReadOnly))
                qWarning().noquote() << name << ":\n" << file.readAll().right(2000);
        }
        return QString();
    }
    if (!keys(login, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"}, {"key", "Return"}}))
        return QString();
    const QString manager = findWindow(QStringLiteral("我的课程"));
    if (manager.isEmpty()) {
        qWarning() << "no class manager";
        return QString();
    }
    QElapsedTimer timer;
    timer.start();
    while ((receivedOfType("21").isEmpty() || clientLog("slotRecvClassInfo") == 0) && timer.elapsed() < 20000)
        QTest::qWait(200);
    return clientLog("slotRecvClassInfo") > 0 ? manager : QString();
}

void TestDemoLessons::leaveBoard(const QRect &frame, int leaves)
{
    QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
    const QString question = findWindow(QStringLiteral("晨帆学苑"), 10000);
    QVERIFY2(!question.isEmpty(), "no exit question");
    const QRect asked = geometryOf(question);
    QVERIFY(clickAt(QPoint(asked.left() + 72, asked.top() + 122)));
    QTRY_VERIFY_WITH_TIMEOUT(receivedOfType("25").size() >= leaves, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("Tutora.exe")), 10000);
}

void TestDemoLessons::wholeLessonFromOneCommand()
{
    startScript();

    const QString manager = logIn();
    QVERIFY(!manager.isEmpty());

    // The demo class of type 6 is the first row: its enter button.
    QVERIFY(enterRow(manager, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!receivedOfType("6").isEmpty(), 10000);
    QCOMPARE(receivedOfType("6").last().value(2), QStringLiteral("C101"));
    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    QVERIFY2(!board.isEmpty(), "no board");
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 10000);
    const QRect frame = geometryOf(board);
    // The users present came with the class.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedOfType("3").isEmpty(), 10000);
    QTest::qWait(1500);
    screenshot().save(shotPath("board.png"));

    // The demo course file comes down by itself and shows as a tab under the course area; a
    // click on it opens its first page there.
    const QRect courseArea = courseAreaOf(frame);
    // All three kinds come down: the picture set, the video and the sound.
    const QList<QPair<QString, qint64>> courseFiles = {{QStringLiteral("801_1/p_1.png"), -1},
                                                        {QStringLiteral("802_3/示例视频.mp4"), 1000},
                                                        {QStringLiteral("803_4/示例音频.mp3"), 1000}};
    for (const auto &courseFile : courseFiles) {
        const QString missing = courseFileMissing(courseFile.first, courseFile.second);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
    QTest::qWait(1000);
    const int before = coloursIn(screenshot(), courseArea);
    // The picture set's tab is found by its red icon in the strip under the course area. Under
    // load the tab may come after its file: click again while the page has not opened.
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        const QRect icon = tabIcon(frame, kPictureSetIcon);
        QVERIFY(icon.isValid());
        QVERIFY(clickAt(icon.center()));
        QElapsedTimer waited;
        waited.start();
        while (!opened && waited.elapsed() < 10000) {
            opened = coloursIn(screenshot(), courseArea) > before + 20;
            if (!opened)
                QTest::qWait(500);
        }
    }
    QVERIFY2(opened, "the course page did not open from its tab");

    // "点击上课": the lesson starts (the class line), pushed and recorded.
    QVERIFY(clickAt(QPoint(frame.left() + 1078, frame.top() + 233)));
    QTRY_VERIFY_WITH_TIMEOUT(!lessonLines().isEmpty(), 30000);
    QCOMPARE(lessonLines().first().mid(0, 4), QStringList({"8", "10001", "0", "C101"}));

    // A stroke with the pen (the course tools' default) across the page reaches the class
    // server as drawing packets on the open course file.
    const auto strokes = [this] {
        int n = 0;
        for (const QStringList &line : receivedOfType("11"))
            if (line.value(3).startsWith(QLatin1String("0$2$pi:")) && line.value(3).endsWith(QLatin1String("@801_1:0:0:3")))
                ++n;
        return n;
    };
    QCOMPARE(strokes(), 0);
    QVERIFY(xdotoolOk({"mousemove", "--sync", QString::number(frame.left() + 420), QString::number(frame.top() + 300),
                       "mousedown", "1", "mousemove", "--sync", QString::number(frame.left() + 480),
                       QString::number(frame.top() + 320), "mousemove", "--sync", QString::number(frame.left() + 560),
                       QString::number(frame.top() + 360), "mouseup", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(strokes() > 0, 10000);

    // A chat line typed in the chat tab and sent reaches the class server.
    QVERIFY(clickAt(QPoint(frame.left() + 1213, frame.top() + 258)));
    QTest::qWait(500);
    QVERIFY(clickAt(QPoint(frame.left() + 1150, frame.top() + 665)));
    QVERIFY(xdotoolOk({"type", "--delay", "40", "hello demo"}));
    QVERIFY(clickAt(QPoint(frame.left() + 1236, frame.top() + 726)));
    const auto chatted = [this] {
        for (const QStringList &line : receivedOfType("11")) {
            const QStringList packet = line.value(3).split(QLatin1Char('$'));
            if (packet.value(0) == QLatin1String("1") && packet.value(2) == QLatin1String("10001")
                && QByteArray::fromBase64(packet.value(5).toLatin1()) == "hello demo")
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(chatted(), 10000);
    QTest::qWait(1500);
    // The picture of the lesson the README shows.
    screenshot().save(shotPath("lesson.png"));

    // "点击下课": the lesson ends, and its recording is kept under "./media".
    QVERIFY(clickAt(QPoint(frame.left() + 1078, frame.top() + 233)));
    QTRY_VERIFY_WITH_TIMEOUT(lessonLines().size() >= 2, 30000);
    QCOMPARE(lessonLines().at(1).mid(0, 4), QStringList({"8", "10001", "1", "C101"}));
    const auto recordings = [this] {
        return QDir(dataFolder() + "/media").entryInfoList({"*.ts", "*.mp4", "*.flv"}, QDir::Files);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!recordings().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(recordings().first().size() > 100000, 30000);

    const QString recording = recordings().first().fileName();

    // The board's ×, then "确定": back in the class manager.
    leaveBoard(frame, 1);
    if (QTest::currentTestFailed())
        return;

    // Back in the class manager the recording is uploaded: the demo's web server takes it whole,
    // the class server checks and registers it, and the client moves it to its finished folder.
    const QString finished = dataFolder() + "/mediaUploadFinish/" + recording;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(finished), 120000);
    QVERIFY(!QFileInfo::exists(dataFolder() + "/media/" + recording));
    const auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(QFileInfo(finished).size() > 100000);
    QVERIFY(contents(demoFolder() + "/servers/www/review/" + recording) == contents(finished));
    QVERIFY(!receivedOfType("27").isEmpty());
    QCOMPARE(receivedOfType("27").last().value(3), recording);
    screenshot().save(shotPath("manager-after-upload.png"));
    reviewLesson(recording);
    if (QTest::currentTestFailed())
        return;

    // The meeting (type 5): "开始会议" starts it, and the rotation brings both students'
    // pictures into the tiles above the own camera's.
    QVERIFY(enterRow(findWindow(QStringLiteral("我的课程"), 10000), 1));
    QTRY_VERIFY_WITH_TIMEOUT(receivedOfType("6").size() >= 2, 10000);
    QCOMPARE(receivedOfType("6").last().value(2), QStringLiteral("M103"));
    const QString meeting = findWindow(QStringLiteral("Tutora.exe"));
    QVERIFY2(!meeting.isEmpty(), "no meeting board");
    QTRY_COMPARE_WITH_TIMEOUT(geometryOf(meeting).size(), QSize(1280, 800), 10000);
    const QRect room = geometryOf(meeting);
    QTRY_VERIFY_WITH_TIMEOUT(!receivedOfType("18").isEmpty(), 10000);
    QVERIFY(clickAt(QPoint(room.left() + 42, room.top() + 755)));
    QTRY_VERIFY_WITH_TIMEOUT(lessonLines().size() >= 3, 30000);
    QCOMPARE(lessonLines().at(2).mid(0, 6), QStringList({"8", "10001", "0", "M103", lessonLines().at(2).value(4), "5"}));
    // The own camera (the capture layer's test pattern where the machine has none) is pushed and
    // shown as the main picture.
    const QRect mainPicture(room.left() + 140, room.top() + 215, 540, 480);
    QTRY_VERIFY_WITH_TIMEOUT(coloursIn(screenshot(), mainPicture) > 20, 30000);
    const QRect tiles(room.left() + 140, room.top() + 45, 825, 160);
    QVERIFY2(waitForColour(tiles, kFirstStudent, 5000, 60000), "李明's picture is not on the screen");
    QVERIFY2(waitForColour(tiles, kSecondStudent, 5000, 30000), "赵敏's picture is not on the screen");

    // 李明's camera button in the list (its enabled picture): the sub picture over the own
    // camera's, with sound: his tone reaches the client's speaker, the sound server's null sink.
    const double silent = sinkVolume();
    QVERIFY(clickAt(QPoint(room.left() + 1251, room.top() + 121)));
    const QRect sub(room.left() + 800, room.top() + 600, 60, 60);
    QVERIFY2(waitForColour(sub, kFirstStudent, 1000, 30000), "李明 is not the sub picture");
    const double heard = sinkVolume();
    qInfo() << "mean volume of the speaker before:" << silent << "dB, with 李明 on:" << heard << "dB";
    QVERIFY2(heard > -80, qPrintable(QString::number(heard)));
    screenshot().save(shotPath("meeting.png"));

    // "结束会议", then the board's × and "确定".
    QVERIFY(clickAt(QPoint(room.left() + 42, room.top() + 755)));
    QTRY_VERIFY_WITH_TIMEOUT(lessonLines().size() >= 4, 30000);
    leaveBoard(room, 2);
    if (QTest::currentTestFailed())
        return;

    // The class manager's × ends the client, and with it the whole demo.
    const QList<qint64> pids = startedPids();
    QVERIFY(pids.size() >= 5);
    for (qint64 pid : pids)
        QVERIFY2(!processGone(pid), qPrintable(QString::number(pid)));
    const QRect managerFrame = geometryOf(findWindow(QStringLiteral("我的课程"), 10000));
    QVERIFY(clickAt(QPoint(managerFrame.right() - 22, managerFrame.top() + 18)));
    expectCleanExit();
    for (qint64 pid : pids)
        QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
}

void TestDemoLessons::reviewLesson(const QString &recording)
{
    const QString manager = findWindow(QStringLiteral("我的课程"), 10000);
    QVERIFY(!manager.isEmpty());
    const QRect frame = geometryOf(manager);
    const QRgb orange = qRgb(0xff, 0x82, 0x14);
    // 课程回看 in the left column: its course tab asks for the review list, which holds the
    // lesson just held (a card with its "列表" button).
    const int asked = clientLog("sendCourseReview");
    QVERIFY(clickAt(QPoint(frame.left() + 92, frame.top() + 136)));
    QTRY_VERIFY_WITH_TIMEOUT(clientLog("sendCourseReview") > asked, 10000);
    QRect card;
    QElapsedTimer waited;
    waited.start();
    while (!(card = firstBoxOfColour(screenshot(), frame, orange, 31)).isValid() && waited.elapsed() < 15000)
        QTest::qWait(300);
    screenshot().save(shotPath("review.png"));
    QVERIFY2(card.width() > 60, "the review list shows no lesson");
    // Its lessons: the recording's row, and its "回看" button.
    QVERIFY(clickAt(card.center()));
    QTRY_VERIFY_WITH_TIMEOUT(clientLog("sendLessonList") > 0, 10000);
    const QRect rows(frame.left() + 840, frame.top() + 280, 100, 300);
    QRect play;
    waited.restart();
    while (!(play = firstBoxOfColour(screenshot(), rows, orange, 20)).isValid() && waited.elapsed() < 15000)
        QTest::qWait(300);
    screenshot().save(shotPath("review-lessons.png"));
    QVERIFY2(play.isValid(), "the lesson has no row to play");
    exportSeries(frame);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(clickAt(play.center()));
    // The review player opens and plays the uploaded recording: the lesson's own screen fills
    // its picture where there was one plain colour.
    const QString player = findWindow(QStringLiteral("课程回看"), 15000);
    QVERIFY2(!player.isEmpty(), "no review player");
    const QRect shown = geometryOf(player);
    const QRect picture(shown.left() + 10, shown.top() + 40, shown.width() - 20, shown.height() - 140);
    QTRY_VERIFY_WITH_TIMEOUT(coloursIn(screenshot(), picture) > 20, 30000);
    QVERIFY(TestEnv::readLogs(dataFolder()).contains(QStringLiteral("review/") + recording));
    screenshot().save(shotPath("review-player.png"));
    // The player's × brings the class manager back; its class list again for the next lesson.
    QVERIFY(clickAt(QPoint(shown.right() - 16, shown.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("课程回看")), 10000);
    const QString back = findWindow(QStringLiteral("我的课程"), 10000);
    QVERIFY(!back.isEmpty());
    QVERIFY(clickAt(QPoint(geometryOf(back).left() + 92, geometryOf(back).top() + 86)));
    QTest::qWait(1000);
}

void TestDemoLessons::exportSeries(const QRect &frame)
{
    // The series' export above its lessons (filled orange, where the rows' buttons are
    // outlined): the demo's web server makes the table, the list downloads it and, through the
    // save dialog, keeps it on the desktop under the series' name.
    const QRgb orange = qRgb(0xff, 0x82, 0x14);
    const QRect button = firstBoxOfColour(screenshot(), QRect(frame.left() + 300, frame.top() + 100, frame.width() - 300, 180),
                                          orange, 60);
    QVERIFY2(button.width() > 80 && button.height() > 20, "no export button");
    const int asked = receivedOfPath("/mobile/exportStatistics");
    QVERIFY(clickAt(button.center()));
    const QString dialog = findWindow(QStringLiteral("SaveAs"), 20000);
    QVERIFY2(!dialog.isEmpty(), "no save dialog: the export was not answered");
    QVERIFY(receivedOfPath("/mobile/exportStatistics") > asked);
    QVERIFY(keys(dialog, {{"key", "Return"}}));
    const QString saved = QDir::homePath() + QStringLiteral("/Desktop/七年级 家长会-总点赞数表.xlsx");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(saved).size() > 0, 20000);
    // The dialog's own state is kept in the demo's configuration folder, not the user's.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(demoFolder() + QStringLiteral("/config/QtProject.conf")), 20000);
    // A spreadsheet whose sheet lists the lesson held.
    const QString sheet = run("unzip", {"-p", saved, "xl/worksheets/sheet1.xml"}, 10000);
    QVERIFY2(sheet.contains(QStringLiteral("七年级 家长会 (1)")), qPrintable(sheet));
}

int TestDemoLessons::receivedOfPath(const QString &path) const
{
    QFile log(demoFolder() + QStringLiteral("/logs/nginx-access.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(QStringLiteral(" ") + path + QStringLiteral(" ")) : 0;
}

// The other lessons of the list, one of each type (7, then the WebRTC types 0 to 4 and 8 on the
// tests' SDK library): each opens its board for its own class; in the first the HTML5 package
// opens from its tab; the × and "确定" lead back to the list.
void TestDemoLessons::everyListedLessonOpensItsBoard()
{
    startScript();
    const QString manager = logIn();
    QVERIFY(!manager.isEmpty());
    const QList<QPair<int, QString>> rows = {{2, "C102"}, {3, "C104"}, {4, "C105"}, {5, "C106"},
                                             {6, "C107"}, {7, "C108"}, {8, "C109"}};
    int leaves = 0;
    for (const auto &row : rows) {
        const int joins = receivedOfType("6").size();
        QVERIFY2(enterRow(findWindow(QStringLiteral("我的课程"), 10000), row.first), qPrintable(row.second));
        QTRY_VERIFY_WITH_TIMEOUT(receivedOfType("6").size() > joins, 10000);
        QCOMPARE(receivedOfType("6").last().value(2), row.second);
        const QString board = findWindow(QStringLiteral("Tutora.exe"));
        QVERIFY2(!board.isEmpty(), qPrintable(row.second));
        QTRY_COMPARE_WITH_TIMEOUT(geometryOf(board).size(), QSize(1280, 800), 10000);
        const QRect frame = geometryOf(board);
        QTest::qWait(1500);
        screenshot().save(shotPath(qPrintable(QStringLiteral("board-%1.png").arg(row.second))));
        if (row.second == QLatin1String("C102")) {
            // The HTML5 package opens from its tab: its page, the scripted player's, fills the
            // course area.
            const QString missing = courseFileMissing(QStringLiteral("804_2/player.js"), -1);
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
            const QRect icon = tabIcon(frame, kHtml5PackageIcon);
            QVERIFY(icon.isValid());
            const QImage before = screenshot();
            QVERIFY(clickAt(icon.center()));
            QTRY_VERIFY_WITH_TIMEOUT(changedPixels(before, screenshot(), courseAreaOf(frame)) > 20000, 20000);
            QTest::qWait(1000);
            screenshot().save(shotPath("board-html5.png"));
        }
        leaveBoard(frame, ++leaves);
        if (QTest::currentTestFailed())
            return;
    }
    const QRect managerFrame = geometryOf(findWindow(QStringLiteral("我的课程"), 10000));
    QVERIFY(clickAt(QPoint(managerFrame.right() - 22, managerFrame.top() + 18)));
    expectCleanExit();
}

QTEST_GUILESS_MAIN(TestDemoLessons)
#include "tst_demolessons.moc"
