/*
 * Gives each client a fresh home, a class server peer scripted for the account, and a web API that
 * answers the enrolled-student list with one student, then starts the client pointed at both
 * loopback ports. Call start before loginAndJoin, count or boardFrame, since these read the
 * client's windows and log. Progress is judged by what reached the class server peer and by lines
 * counted in the client's log. Screenshots go to a folder beside the home.
 */
#include "boardclient.h"

#include "desktopinput.h"
#include "lessonjoin.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

using namespace DesktopInput;


// The test fails here when TUTORA_BIN gives no program path, before openbox is started.
void BoardBinaryTest::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
}

QStringList BoardClient::packetsTo(const ClassServerPeer &peer, const QString &uid)
{
    QStringList out;
    // Keeps the type-11 lines whose second field is "1" and whose third is the user id, taking the
    // fourth field from each in the peer's receive order.
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.value(1) == "1" && line.fields.value(2) == uid)
            out << line.fields.value(3);
    return out;
}

QStringList BoardClient::presence(const QStringList &students)
{
    QJsonArray list;
    // The lecturer comes first with userType "0". Each student follows with userType "1" and
    // accountId "A" plus its id, so presence({"S1"}) holds two entries.
    list.append(QJsonObject{{"userId", user()}, {"userName", QStringLiteral("王老师")}, {"userType", "0"},
                            {"classCode", "C101"}, {"accountId", "20001"}, {"isMainAccount", 1},
                            {"loginDevice", 2}});
    for (const QString &uid : students)
        list.append(QJsonObject{{"userId", uid}, {"userName", QStringLiteral("学生") + uid},
                                {"userType", "1"}, {"classCode", "C101"}, {"accountId", "A" + uid},
                                {"isMainAccount", 1}, {"loginDevice", 2}});
    // The line's type field is "3", followed by the whole list as compact JSON in one field.
    return {"3", QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))};
}

// shots is the named folder in home's parent, with the "/../" cleaned away.
BoardClient::BoardClient(const QString &shotsFolder, const ClassServerDemoAccount &account)
    : home(TestEnv::freshHome()),
      shots(QDir::cleanPath(home + "/../" + shotsFolder)),
      classServer(std::make_unique<ClassServerPeer>()),
      webApi(std::make_unique<HttpPeer>())
{
    QDir().mkpath(shots);
    classServer->installDemoScript(account);
    // The listen result is kept rather than checked; isReady reports it.
    listening = classServer->listen();
    webApi->setReply("/mobile/httpGetCourseUserList",
                     HttpPeer::Reply::json(R"({"requestStatus":"success","requestBody":[)"
                                           R"({"userId":31,"accountId":41,"userName":"李雷"}]})"));
}

BoardClient::~BoardClient()
{
    if (tutora)
        TestEnv::stopProcess(*tutora);
    qInfo() << "screenshots in" << shots;
}

void BoardClient::start(const QList<QPair<QString, QString>> &settings, const QStringList &options)
{
    QDir().mkpath(dataFolder());
    {
        QSettings config(dataFolder() + "/config.ini", QSettings::IniFormat);
        // This is written before the caller's settings, so a caller may override it.
        config.setValue("DeviceSet/initial", "1");
        for (const auto &setting : settings)
            config.setValue(setting.first, setting.second);
    }
    tutora = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME set to the fresh home, the client's data lands where dataFolder looks for it.
    env.insert("HOME", home);
    tutora->setProcessEnvironment(env);
    tutora->setWorkingDirectory(home);
    tutora->start(TestEnv::programPath("TUTORA_BIN"),
                  QStringList{"--host-socket-addr", "127.0.0.1", "--host-socket-port",
                              QString::number(classServer->port()), "--host-http-addr", "127.0.0.1",
                              "--host-http-port", QString::number(webApi->port())}
                      + options);
    QVERIFY(tutora->waitForStarted(10000));
}

bool BoardClient::loginAndJoin(int row)
{
    const QString window = findWindow(QStringLiteral("用户登录"));
    if (window.isEmpty()) {
        qWarning() << "no login window";
        return false;
    }
    if (!keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", "123456"}, {"key", "Return"}})
        || !classServer->waitForType(0, 1, 10000))
        return false;
    const QString manager = findWindow(QStringLiteral("我的课程"));
    if (manager.isEmpty() || !classServer->waitForType(21, 1, 10000)) {
        qWarning() << "no class manager";
        return false;
    }
    // Waiting for the class-list handler's log line means a row is picked only after the list has
    // arrived.
    if (!QTest::qWaitFor([this] { return count("slotRecvClassInfo") > 0; }, 10000)) {
        qWarning() << "the class list did not arrive";
        return false;
    }
    QString why;
    // On failure a screenshot named after the row is kept, for example join-row-0.png.
    if (!LessonJoin::enterRow(*classServer, manager, row, &why)) {
        shot(QStringLiteral("join-row-%1").arg(row));
        qWarning().noquote() << why;
        return false;
    }
    return true;
}

int BoardClient::count(const QString &text) const
{
    int n = 0;
    // Counts lines that hold the text, not occurrences, so a line holding it twice counts once.
    for (const QString &line : TestEnv::readLogs(dataFolder()).split(QStringLiteral("\r\n")))
        if (line.contains(text))
            ++n;
    return n;
}

QString BoardClient::boardFrame()
{
    const QString board = findWindow(QStringLiteral("Tutora.exe"));
    if (board.isEmpty())
        return board;
    QElapsedTimer timer;
    timer.start();
    // Polls every 100 ms for up to 5 s; the frame is returned even when it never reaches 1280×800.
    while (geometryOf(board).size() != QSize(1280, 800) && timer.elapsed() < 5000)
        QTest::qWait(100);
    return board;
}

void BoardClient::shot(const QString &name) const
{
    screenshot().save(QStringLiteral("%1/%2.png").arg(shots, name));
}

bool BoardClient::changes(const QImage &before, const QRect &area, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Only the area is compared, every 200 ms. It gives false after timeoutMs, and at once
        // when timeoutMs is zero or less.
        if (screenshot().copy(area) != before.copy(area))
            return true;
        QTest::qWait(200);
    }
    return false;
}
