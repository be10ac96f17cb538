// The remote device check, built as the main boards build it, against the class-server peer
// through the real server link: the saved devices handed to the push, the request or reply on
// the lecturer's arrival, the personal answer to every request, and replies that enable or
// disable the students' camera (stage) buttons. Device lists are fixed by the test.
#include "toolsrig.h"
#include "testenv.h"

#include "media/mediaviewinterface.h"
#include "media/pushstreaminterface.h"
#include "message/tsprotocolanalysis.h"
#include "profession/boardtoolwindows.h"
#include "utils/settingconfig.h"
#include "viewui/devicesetmini.h"
#include "window/titleview.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace PresenceJson;

namespace {

// A push that records which devices it was told to open, in order.
class RecordingPush : public QObject, public PushStreamInterface
{
public:
    QStringList calls;
    QString streamId;
    void setAudioDeviceName(const QString &name) override { calls << "audio:" + name; }
    void setVideoDeviceName(const QString &name) override { calls << "video:" + name; }
    void setPushVideoSize(GlobalEnum::VideoQualityType) override {}
    void setPushVideoSize(const QSize &) override {}
    const QString &getPushStreamId() override { return streamId; }
    bool isPushStreamBusy() override { return false; }
};

// The media panel of a board, as far as the device check asks it.
class PanelWithPush : public MediaViewInterface
{
public:
    RecordingPush push;
    void initialLater() override {}
    int getPushStreamState() override { return 0; }
    void stopAllPullStream() override {}
    void stopPullStream(const QString &) override {}
    PushStreamInterface *getPushStreamInterface() override { return &push; }
    void sendLateState(const QString &) override {}
    void stopPushStreamLect() override {}
    void stopPushStreamListener() override {}
    void lectOnline(const QString &) override {}
};

DeviceLists fixedLists(const QStringList &audio, const QStringList &cameras)
{
    DeviceLists lists;
    lists.audioInputs = [audio] { return audio; };
    lists.cameras = [cameras] { return cameras; };
    return lists;
}

// A device message in a server-forward from the class server.
QString devicePacket(int type, const QString &from, const QString &micros, const QString &cams)
{
    return QStringLiteral("4$%1$%2$%3$%4").arg(type).arg(from, micros, cams);
}

// The device messages the client sent: (scope, target, decoded message).
struct SentDevice
{
    QString scope; // "0" whole class, "1" personal
    QString target;
    DeviceMessage message;
};

QList<SentDevice> sentDevices(const ClassroomLink &link)
{
    QList<SentDevice> out;
    for (const QStringList &f : link.forwards()) {
        SentDevice s{f.value(0), f.value(1), DeviceMessage()};
        if (f.value(3) != "0" || !TSProtocolAnalysis::readDeviceMessage(f.value(2), s.message))
            continue;
        out << s;
    }
    return out;
}

} // namespace

class TstDeviceSetMini : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savedDevicesGoToThePush();
    void lecturerArrival_data();
    void lecturerArrival();
    void everyRequestIsAnswered();
    void replyTogglesTheStageButton_data();
    void replyTogglesTheStageButton();

private:
    int run = 0;
    QString id(const char *name) const { return QStringLiteral("%1-%2").arg(run).arg(name); }
};

void TstDeviceSetMini::initTestCase()
{
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
}

void TstDeviceSetMini::init()
{
    ++run;
    ToolsRig::signIn(id("L"), QStringLiteral("王老师"), id("L"));
    SettingConfig::getSetting().removeValue(QStringLiteral("AudioDevice/Micro"));
    SettingConfig::getSetting().removeValue(QStringLiteral("CameraDevice/name"));
}

void TstDeviceSetMini::savedDevicesGoToThePush()
{
    PanelWithPush panel;
    QObject board;
    DeviceSetMini *check = nullptr;
    // Nothing saved: empty names, handed on as they are.
    TitleView *frame = BoardToolWindows::buildDeviceCheck(&board, &panel, nullptr, check);
    QCOMPARE(panel.push.calls, (QStringList{"audio:", "video:"}));
    QCOMPARE(frame->title(), QStringLiteral("设备检测"));
    QCOMPARE(frame->flags(), 0x46u);
    QVERIFY(!frame->isVisible());
    QCOMPARE(check->objectName(), QStringLiteral("DeviceSetMini"));

    SettingConfig::getSetting().setValue(QStringLiteral("AudioDevice/Micro"), QStringLiteral("USB Mic"));
    SettingConfig::getSetting().setValue(QStringLiteral("CameraDevice/name"), QStringLiteral("禁用"));
    panel.push.calls.clear();
    BoardToolWindows::buildDeviceCheck(&board, &panel, nullptr, check);
    QCOMPARE(panel.push.calls, (QStringList{"audio:USB Mic", "video:禁用"}));
    // A later change of the settings does not reach a built check.
    SettingConfig::getSetting().setValue(QStringLiteral("AudioDevice/Micro"), QStringLiteral("Other"));
    QCOMPARE(panel.push.calls.size(), 2);
}

void TstDeviceSetMini::lecturerArrival_data()
{
    QTest::addColumn<bool>("ownIsLecturer");
    QTest::addColumn<QStringList>("audio");
    QTest::addColumn<QStringList>("cameras");
    QTest::addColumn<QString>("cameraSetting");
    QTest::addColumn<QString>("micros");
    QTest::addColumn<QString>("cams");

    const QStringList stereoOnly{"立体声混音 (Realtek High Definition Audio)"};
    const QStringList twoCams{"/dev/video0", "/dev/video1"};
    const QStringList mics{"Built-in Mic", "立体声混音", "USB Mic"};
    // The lecturer's request counts every input and camera.
    QTest::newRow("request, stereo mix only") << true << stereoOnly << twoCams << "" << "1" << "2";
    QTest::newRow("request, camera off") << true << mics << twoCams << "禁用" << "3" << "2";
    QTest::newRow("request, nothing") << true << QStringList() << QStringList() << "" << "0" << "0";
    // Another teacher's reply leaves out stereo mix and a switched-off camera.
    QTest::newRow("reply, stereo mix only") << false << stereoOnly << twoCams << "" << "0" << "2";
    QTest::newRow("reply, camera off") << false << mics << twoCams << "禁用" << "2" << "0";
    QTest::newRow("reply, camera named") << false << mics << twoCams << "/dev/video1" << "2" << "2";
    QTest::newRow("reply, lower-case lookalike") << false << QStringList{"stereo mix"}
                                                 << QStringList() << "" << "1" << "0";
}

void TstDeviceSetMini::lecturerArrival()
{
    QFETCH(bool, ownIsLecturer);
    QFETCH(QStringList, audio);
    QFETCH(QStringList, cameras);
    QFETCH(QString, cameraSetting);
    QFETCH(QString, micros);
    QFETCH(QString, cams);

    if (!ownIsLecturer)
        ToolsRig::signIn(id("T2"), QStringLiteral("李老师"), id("L"));
    SettingConfig::getSetting().setValue(QStringLiteral("CameraDevice/name"), cameraSetting);
    ToolsRig rig;
    QVERIFY(rig.start());
    PanelWithPush panel;
    DeviceSetMini *check = nullptr;
    BoardToolWindows::buildDeviceCheck(&rig.board, &panel, rig.users, check);
    check->setDeviceLists(fixedLists(audio, cameras));

    // The class server reports the lecturer's arrival.
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("s1"), "张三", "1")}));
    QVERIFY(rig.link.waitForForwards(1));
    QVERIFY(rig.link.quietAfter(1));
    const QList<SentDevice> sent = sentDevices(rig.link);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).scope, QString(ownIsLecturer ? "0" : "1"));
    QCOMPARE(sent.at(0).target, ownIsLecturer ? QStringLiteral("C200") : id("L"));
    QCOMPARE(sent.at(0).message.getType(), ownIsLecturer ? 0 : 1);
    QCOMPARE(sent.at(0).message.getUserId(), g_userId);
    QCOMPARE(sent.at(0).message.getMicrophoneCount(), micros);
    QCOMPARE(sent.at(0).message.getCameraCount(), cams);
}

void TstDeviceSetMini::everyRequestIsAnswered()
{
    ToolsRig rig;
    QVERIFY(rig.start());
    PanelWithPush panel;
    DeviceSetMini *check = nullptr;
    BoardToolWindows::buildDeviceCheck(&rig.board, &panel, rig.users, check);
    check->setDeviceLists(fixedLists({"Mic", "立体声混音"}, {"cam"}));

    // From a student, and from the own user: each gets a personal reply.
    QVERIFY(rig.forward("0", devicePacket(0, id("s7"), "5", "5")));
    QVERIFY(rig.forward("0", devicePacket(0, g_userId, "1", "1")));
    QVERIFY(rig.link.waitForForwards(2));
    // A message of an unknown type is dropped.
    QVERIFY(rig.forward("0", devicePacket(2, id("s7"), "1", "1")));
    QVERIFY(rig.link.quietAfter(2));
    const QList<SentDevice> sent = sentDevices(rig.link);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).scope, QStringLiteral("1"));
    QCOMPARE(sent.at(0).target, id("s7"));
    QCOMPARE(sent.at(1).target, g_userId);
    for (const SentDevice &s : sent) {
        QCOMPARE(s.message.getType(), 1);
        QCOMPARE(s.message.getMicrophoneCount(), QStringLiteral("1"));
        QCOMPARE(s.message.getCameraCount(), QStringLiteral("1"));
    }
    // Each arrival reported asks again.
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0")}));
    QVERIFY(rig.link.waitForForwards(3));
    QCOMPARE(sentDevices(rig.link).at(2).scope, QStringLiteral("0"));
}

void TstDeviceSetMini::replyTogglesTheStageButton_data()
{
    QTest::addColumn<QString>("micros");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("0") << "0" << false;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("abc") << "abc" << false;
}

void TstDeviceSetMini::replyTogglesTheStageButton()
{
    QFETCH(QString, micros);
    QFETCH(bool, enabled);

    ToolsRig rig;
    QVERIFY(rig.start());
    PanelWithPush panel;
    DeviceSetMini *check = nullptr;
    BoardToolWindows::buildDeviceCheck(&rig.board, &panel, rig.users, check);
    check->setDeviceLists(fixedLists({}, {}));
    QVERIFY(rig.classIs({user(id("L"), "王老师", "0"), user(id("s1"), "张三", "1")}));
    QTRY_VERIFY(rig.row(id("s1")));
    // The student starts with the opposite state, so each reply has something to change.
    UserInfo info = ToolsRig::stored(id("s1"));
    info.setCameraEnabled(enabled ? 0 : 3);
    g_userInfoHash.insertUserInfo(info);
    rig.users->form().listView->updateUserInfo(info);
    QPushButton *camera = rig.row(id("s1"))->form().cameraButton;
    QCOMPARE(camera->isEnabled(), !enabled);
    QSignalSpy closed(rig.users, &UserInfoView::signalSendAVClose);

    QVERIFY(rig.forward("0", devicePacket(1, id("s1"), micros, "1")));
    QTRY_COMPARE(camera->isEnabled(), enabled);
    QCOMPARE(ToolsRig::stored(id("s1")).getCameraEnabled(), enabled ? 3 : 0);
    // Disabling takes the student off the stage.
    QCOMPARE(closed.count(), enabled ? 0 : 1);
    if (!enabled)
        QCOMPARE(closed.at(0).at(0).toString(), id("s1"));
}

QTEST_MAIN(TstDeviceSetMini)
#include "tst_devicesetmini.moc"
