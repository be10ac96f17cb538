// The school-class board in its frame under Xvfb with a window manager, recording for real: the
// class panel's class start records only with automatic recording on, the frame refuses
// dragging by the pointer while recording, and leaving (by the exit question or by the
// student-left notice) waits for the recording's end.
#include "../classroom/classroomfixture.h"
#include "../record/recordfixture.h"
#include "../storage/storagefixture.h"
#include "desktopinput.h"
#include "windowmanager.h"

#include "clsrctemp/schoolclassview.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "media/mediaview.h"
#include "profession/boardframelock.h"
#include "record/recordui.h"
#include "userinfo/userinfoview.h"
#include "viewui/logoutview.h"
#include "window/titleview.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Holds a school-class board inside its title frame, shown at 900×600 so the window manager maps
// it. The destructor deletes only the frame.
struct FramedBoard
{
    SchoolClassView *board = new SchoolClassView(nullptr);
    TitleView *frame = new TitleView(board, QStringLiteral("Tutora.exe"), 0x300408, nullptr);
    FramedBoard()
    {
        board->initialLater();
        frame->resize(900, 600);
        frame->show();
    }
    ~FramedBoard() { delete frame; }
    // Null when the board's media panel is not a MediaView; every test checks this before emitting
    // the panel's signals.
    MediaView *panel() const { return dynamic_cast<MediaView *>(board->mediaPanel()); }
};

} // namespace

class TestBoardRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void classStartRecordsAndLeavingWaitsForTheEnd();
    void studentLeftNoticeWaitsForTheEnd();
    void withoutAutoRecordClassStartDoesNotRecord();

private:
    bool startClass(FramedBoard &b);

    WindowManager windowManager;
    std::unique_ptr<ClassroomLink> link;
};

// Runs once per run: the app-data folder, database and transfer-file table are prepared, and
// openbox must manage the screen, before any board is built.
void TestBoardRecording::initTestCase()
{
    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    g_boardShown = true;
    g_scaleFactor = 1.0;
}

// Globals are reset before each test, because a test may change them;
// withoutAutoRecordClassStartDoesNotRecord clears g_autoRecord.
void TestBoardRecording::init()
{
    g_userId = QStringLiteral("u1");
    g_userName = QStringLiteral("张老师");
    g_userType = 0;
    g_classType = 6;
    g_classId = QStringLiteral("C101");
    g_classTitle = QStringLiteral("数学");
    g_lectId = QStringLiteral("u1");
    g_pushStreamId = QStringLiteral("u120261214");
    g_autoRecord = true;
    g_recordError = false;
    RecordFixture::useSineMicrophone(true);
    // Each test gets a fresh started ClassroomLink; cleanup drops it before switching the sine
    // microphone off.
    link = std::make_unique<ClassroomLink>();
    QVERIFY(link->start());
}

void TestBoardRecording::cleanup()
{
    link.reset();
    RecordFixture::useSineMicrophone(false);
}

// The class panel reports the class start as it does when its push runs.
bool TestBoardRecording::startClass(FramedBoard &b)
{
    // Gives false instead of failing, so the caller's QVERIFY reports the failure. The frame must
    // be exposed before the class starts.
    if (!b.panel() || !QTest::qWaitForWindowExposed(b.frame, 10000))
        return false;
    // The spy is connected before the emits, so it sees a success that follows them.
    QSignalSpy success(b.board->recordBar(), &RecordUI::signalRecordSuccess);
    // The class-start flag is sent first, then the begin signal, in the order the panel uses;
    // recording success must follow within 20 s.
    emit b.panel()->signalIsClassStart(true);
    emit b.panel()->signalClassBeginOrEnd(true);
    return success.wait(20000);
}

void TestBoardRecording::classStartRecordsAndLeavingWaitsForTheEnd()
{
    FramedBoard b;
    QVERIFY(startClass(b));
    QVERIFY(b.board->isRecording());
    // While recording, all lock bits are set on the frame and the maximise and minimise buttons
    // are hidden; after the end the lock bits are back to 0.
    QCOMPARE(b.frame->flags() & BoardFrameLock::lockBits, BoardFrameLock::lockBits);
    QVERIFY(!b.frame->form().maxButton->isVisible());
    QVERIFY(!b.frame->form().minButton->isVisible());

    // Dragging the title bar with the pointer leaves the frame where it is.
    const QRect before = b.frame->frameGeometry();
    // The grip is at mid-width, 20 px below the frame top, in the title bar. xdotool presses
    // there, drags by (150, 120) and releases. 800 ms gives the window manager time to move a
    // frame it would move.
    const QPoint grip = b.frame->mapToGlobal(QPoint(b.frame->width() / 2, 20));
    QVERIFY(DesktopInput::xdotoolOk({"mousemove", QString::number(grip.x()), QString::number(grip.y()),
                                     "mousedown", "1", "mousemove", QString::number(grip.x() + 150),
                                     QString::number(grip.y() + 120), "mouseup", "1"}));
    QTest::qWait(800);
    QCOMPARE(b.frame->frameGeometry().topLeft(), before.topLeft());

    // Leaving: the board stays until the recorder reports the end, then closes.
    QSignalSpy closed(b.board, &SchoolClassView::signalCloseOut);
    QSignalSpy ended(b.board->recordBar(), &RecordUI::signalRecordEnd);
    // While recording, the logout only starts the recording's end: no close is signalled at once
    // and the frame stays visible.
    b.board->slotLogoutClose();
    QVERIFY(closed.isEmpty());
    QVERIFY(b.frame->isVisible());
    // The recording end may take up to 20 s; only after it does the close follow, within 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QVERIFY(!b.frame->isVisible());
    QVERIFY(!b.board->isRecording());
    QCOMPARE(b.frame->flags() & BoardFrameLock::lockBits, 0u);
}

void TestBoardRecording::studentLeftNoticeWaitsForTheEnd()
{
    FramedBoard b;
    QVERIFY(startClass(b));
    // The offline signal makes the notice frame show its LogoutView. Its signalLogout is emitted
    // directly, as a confirm would, and the close must again wait for the recording's end.
    emit b.board->users()->signalRelativeUserOffline();
    QTRY_VERIFY_WITH_TIMEOUT(b.board->noticeFrame()->isVisible(), 5000);
    QSignalSpy closed(b.board, &SchoolClassView::signalCloseOut);
    auto *notice = qobject_cast<LogoutView *>(b.board->noticeFrame()->centerWidget());
    QVERIFY(notice);
    emit notice->signalLogout();
    QVERIFY(closed.isEmpty());
    QVERIFY(b.frame->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
    QVERIFY(!b.board->noticeFrame()->isVisible());
}

void TestBoardRecording::withoutAutoRecordClassStartDoesNotRecord()
{
    // Cleared before the board is built; init sets it true again for the next test.
    g_autoRecord = false;
    FramedBoard b;
    QVERIFY(b.panel());
    QVERIFY(QTest::qWaitForWindowExposed(b.frame, 10000));
    QSignalSpy success(b.board->recordBar(), &RecordUI::signalRecordSuccess);
    QSignalSpy relayed(b.board, &SchoolClassView::signalClassBeginOrEnd);
    emit b.panel()->signalIsClassStart(true);
    emit b.panel()->signalClassBeginOrEnd(true);
    // The full 3 s pass with no success. The board also relays no class begin, is not recording,
    // keeps its frame unlocked and has nothing to check on exit.
    QVERIFY(!success.wait(3000));
    QVERIFY(relayed.isEmpty());
    QVERIFY(!b.board->isRecording());
    QCOMPARE(b.frame->flags() & BoardFrameLock::lockBits, 0u);
    QVERIFY(!b.board->recordBar()->checkRecordingOnExit());
}

// QTEST_MAIN builds a full application object, which the widgets need.
QTEST_MAIN(TestBoardRecording)
#include "tst_boardrecording.moc"
