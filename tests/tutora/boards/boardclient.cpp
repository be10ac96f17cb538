#include "boardclient.h"

#include "desktopinput.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QTest>

using namespace DesktopInput;


void BoardBinaryTest::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
}

QStringList BoardClient::packetsTo(const ClassServerPeer &peer, const QString &uid)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.value(1) == "1" && line.fields.value(2) == uid)
            out << line.fields.value(3);
    return out;
}

QStringList BoardClient::presence(const QStringList &students)
{
    QJsonArray list;
    list.append(QJsonObject{{"userId", user()}, {"userName", QStringLiteral("王老师")}, {"userType", "0"},
                            {"classCode", "C101"}, {"accountId", "20001"}, {"isMainAccount", 1},
                            {"loginDevice", 2}});
    for (const QString &uid : students)
        list.append(QJsonObject{{"userId", uid}, {"userName", QStringLiteral("学生") + uid},
                                {"userType", "1"}, {"classCode", "C101"}, {"accountId", "A" + uid},
                                {"isMainAccount", 1}, {"loginDevice", 2}});
    return {"3", QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))};
}

BoardClient::BoardClient(const QString &shotsFolder, const ClassServerDemoAccount &account)
    : home(TestEnv::freshHome()),
      shots(QDir::cleanPath(home + "/../" + shotsFolder)),
      classServer(std::make_unique<ClassServerPeer>()),
      webApi(std::make_unique<HttpPeer>())
{
    QDir().mkpath(shots);
    classServer->installDemoScript(account);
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
        config.setValue("DeviceSet/initial", "1");
        for (const auto &setting : settings)
            config.setValue(setting.first, setting.second);
    }
    tutora = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    if (!QTest::qWaitFor([this] { return count("slotRecvClassInfo") > 0; }, 10000)) {
        qWarning() << "the class list did not arrive";
        return false;
    }
    // Every card down to the row's on one screenshot: a card above that has not shown yet makes
    // the search start over on a fresh one, so the click never lands on another row's button.
    QList<QRect> buttons;
    const bool shown = QTest::qWaitFor(
        [&] {
            buttons = enterButtons(screenshot(), geometryOf(manager), row + 1);
            return buttons.size() == row + 1;
        },
        30000);
    if (!shown) {
        shot(QStringLiteral("no-enter-button-%1").arg(row));
        qWarning() << "the enter button of row" << row << "is not on the screen; cards seen:" << buttons.size();
        return false;
    }
    const int joins = classServer->receivedOfType(6).size();
    if (!clickAt(buttons.last().center()) || !classServer->waitForType(6, joins + 1, 10000)) {
        qWarning() << "no join line after the click on row" << row;
        return false;
    }
    QString why;
    if (!joinedRow(*classServer, row, &why)) {
        qWarning().noquote() << why;
        return false;
    }
    return true;
}

QList<QRect> BoardClient::enterButtons(const QImage &shot, const QRect &page, int count)
{
    QList<QRect> buttons;
    QRect area = page;
    while (buttons.size() < count) {
        // The button's orange outline; a box narrower than the button is a card still being drawn.
        const QRect box = firstBoxOfColour(shot, area, qRgb(0xff, 0x82, 0x14), 31);
        if (box.width() < 60)
            break;
        buttons << box;
        area.setTop(box.bottom() + 5);
    }
    return buttons;
}

QList<BoardClient::ListedLesson> BoardClient::servedLessons(const ClassServerPeer &peer)
{
    const QList<ClassServerPeer::Received> asked = peer.receivedOfType(21);
    const ClassServerPeer::Script script = peer.replyScript(21);
    QList<ListedLesson> lessons;
    if (asked.isEmpty() || !script)
        return lessons;
    for (const QStringList &line : script(asked.first().fields)) {
        if (line.value(0) != QLatin1String("21"))
            continue;
        for (const QJsonValue &value : QJsonDocument::fromJson(line.value(2).toUtf8()).array()) {
            const QJsonObject row = value.toObject();
            lessons << ListedLesson{row.value("id").toVariant().toString(), row.value("tClass").toString(),
                                    row.value("lessonType").toInt(-1), row.value("title").toString()};
        }
    }
    return lessons;
}

namespace {

QString describe(const BoardClient::ListedLesson &lesson)
{
    return QStringLiteral("id %1 (class %2, type %3, %4)")
        .arg(lesson.id, lesson.classCode, QString::number(lesson.lessonType), lesson.title);
}

// A join line "6 uid classCode title lessonType groupId lessonTitle" names a listed lesson by its
// class and type, and by its id as the group (a type-0 lesson's group is its class).
bool joinNames(const QStringList &join, const BoardClient::ListedLesson &lesson)
{
    return join.value(2) == lesson.classCode && join.value(4) == QString::number(lesson.lessonType)
           && (join.value(5) == lesson.id || join.value(5) == lesson.classCode);
}

} // namespace

bool BoardClient::joinedRow(const ClassServerPeer &peer, int row, QString *why)
{
    const QList<ListedLesson> lessons = servedLessons(peer);
    const QList<ClassServerPeer::Received> joins = peer.receivedOfType(6);
    QString problem;
    if (row < 0 || row >= lessons.size()) {
        problem = QStringLiteral("row %1 was asked, but the class list served has %2 rows").arg(row).arg(lessons.size());
    } else if (joins.isEmpty()) {
        problem = QStringLiteral("row %1, %2, was asked, but no join line came").arg(row).arg(describe(lessons.at(row)));
    } else if (!joinNames(joins.last().fields, lessons.at(row))) {
        const QStringList &join = joins.last().fields;
        QString joined = QStringLiteral("a lesson not on the list (\"%1\")").arg(QString::fromUtf8(joins.last().raw));
        for (int i = 0; i < lessons.size(); ++i)
            if (joinNames(join, lessons.at(i)))
                joined = QStringLiteral("row %1, %2").arg(i).arg(describe(lessons.at(i)));
        problem = QStringLiteral("row %1, %2, was asked, but the client joined %3")
                      .arg(row)
                      .arg(describe(lessons.at(row)), joined);
    }
    if (why)
        *why = problem;
    return problem.isEmpty();
}

int BoardClient::count(const QString &text) const
{
    int n = 0;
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
        if (screenshot().copy(area) != before.copy(area))
            return true;
        QTest::qWait(200);
    }
    return false;
}
