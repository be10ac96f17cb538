// The course-file panel on a real X server, in a host window of the test's own: its button
// reads "课件" ("资料" in a meeting), is hidden for listeners, and a real click opens the
// transfer window, the same one on a second click; the window's × closes it again.
#include "../transfers/transferfixture.h"
#include "httppeer.h"
#include "pointerinput.h"

#include "course/coursefilemanager.h"
#include "course/coursefileview.h"
#include "transferfile/transferfileview.h"
#include "utils/globalvalues.h"
#include "window/titleview.h"

#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Each test sets g_classType and g_userType before it builds a CourseFileView in a host widget of
// its own, so every panel is made under the class kind and role that test checks.
class TstCourseFilePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void texts_data();
    void texts();
    void listenerSeesNoButtonButHearsEverything();
    void realClicksOpenOneWindow();

private:
    // Started once in initTestCase with the HTTP peer's port and stopped in cleanupTestCase;
    // realClicksOpenOneWindow reads what its session's peer received.
    TransferFixture::Surroundings m_env;
    HttpPeer m_http;
};

namespace {

// Maps the widget's centre to global screen coordinates and clicks there through PointerInput,
// returning its result, so the click travels through the window system like a user's.
bool clickAt(QWidget *widget)
{
    return PointerInput::clickAt(widget->mapToGlobal(widget->rect().center()));
}

// Counts top-level TitleView windows that are both visible and carry that title, so a hidden frame
// or one with another title is not counted; a second window opened by a repeated click would raise
// the count to 2.
int visibleFramesTitled(const QString &title)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<TitleView *>(w);
        if (frame && frame->isVisible() && frame->title() == title)
            ++n;
    }
    return n;
}

} // namespace

void TstCourseFilePanel::initTestCase()
{
    // Every test needs the surroundings running, so a failed start stops the run here.
    QVERIFY(m_env.start(m_http.port()));
    g_classId = QStringLiteral("c1");
}

void TstCourseFilePanel::cleanupTestCase()
{
    m_env.stop();
}

void TstCourseFilePanel::texts_data()
{
    // Each row pairs a class type (1 for a lesson, 5 for a meeting) with the button text and
    // transfer-window title expected under it.
    QTest::addColumn<int>("classType");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("lesson") << 1 << "课件" << "文件上传";
    QTest::newRow("meeting") << 5 << "资料" << "资料上传";
}

void TstCourseFilePanel::texts()
{
    QFETCH(int, classType);
    QFETCH(QString, button);
    QFETCH(QString, title);
    g_classType = classType;
    g_userType = 0;
    // The layout and the panel are parented to host on the stack, so all of them are destroyed
    // when the test function returns.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *hosted = new CourseFileView(&host);
    layout->addWidget(hosted);
    CourseFileView &panel = *hosted;
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The button lets its host show through around the label: it is not painted over.
    const QImage shot = host.grab().toImage();
    QToolButton *b = panel.fileButton();
    // Three points inset two or three pixels from the button's top-left, bottom-left and
    // bottom-right corners, mapped into host coordinates, must each show the host's window colour.
    for (const QPoint &p : {QPoint(2, 2), QPoint(2, b->height() - 3), QPoint(b->width() - 3, b->height() - 3)})
        QCOMPARE(shot.pixelColor(b->mapTo(&host, p)), host.palette().color(QPalette::Window));
    QCOMPARE(panel.objectName(), QString("CourseFileView"));
    QCOMPARE(panel.fileButton()->objectName(), QString("fileButton"));
    QCOMPARE(panel.fileButton()->text(), button);
    QCOMPARE(panel.fileButton()->size(), QSize(50, 70));
    QCOMPARE(panel.fileButton()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!panel.fileButton()->icon().isNull());
    QCOMPARE(panel.transferFrame()->title(), title);
    QCOMPARE(panel.transferFrame()->flags(), 0x46u);
    QVERIFY(panel.transferFrame()->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Masking with Qt::WindowType_Mask drops hint bits such as FramelessWindowHint, so the
    // comparison checks the window type alone.
    QCOMPARE(panel.transferFrame()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

void TstCourseFilePanel::listenerSeesNoButtonButHearsEverything()
{
    g_classType = 1;
    // User type 1 is a listener: the button must be hidden while the manager's and the transfer
    // view's signals still reach the panel's outputs.
    g_userType = 1;
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new CourseFileView(&host);
    layout->addWidget(panel);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(panel->fileButton()->isHidden());
    QVERIFY(panel->manager());
    QVERIFY(panel->transferFileView());

    // The spies are made before the emits, since a QSignalSpy records only emissions that happen
    // after it exists.
    QSignalSpy added(panel, &CourseFileView::signalAddCourseFileOut);
    QSignalSpy removed(panel, &CourseFileView::signalRemoveLocalFileOut);
    QSignalSpy status(panel, &CourseFileView::signalCourseFileStatus);
    QSignalSpy finished(panel, &CourseFileView::signalFileDownloadFinish);
    QSignalSpy late(panel, &CourseFileView::signalLateCountInc);
    CourseFileManager *m = panel->manager();
    emit m->signalAddCourseFileOut("1_1", "a.pdf");
    emit m->signalRemoveLocalFileOut("1_1");
    // Progress comes from two sources, the manager with 0 and the transfer view with 500; both
    // appear on signalCourseFileStatus, hence two entries with the second carrying 500.
    emit m->signalCourseFileProgress("1_1", 0);
    emit panel->transferFileView()->signalGetFileProgress("1_1", 500);
    emit m->signalFileDownloadFinish("1_1");
    emit m->signalLateCountInc(CtrlMessage::LateCourseFile);
    QCOMPARE(added.first(), QVariantList({"1_1", "a.pdf"}));
    QCOMPARE(removed.first(), QVariantList({"1_1"}));
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.at(1), QVariantList({"1_1", 500}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(late.size(), 1);
    // The course area's remove request reaches the manager.
    emit panel->signalRemoveLocalFileIn("1_1");
    QCOMPARE(removed.size(), 2);
}

void TstCourseFilePanel::realClicksOpenOneWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X server (run under xvfb-run)");
    g_classType = 1;
    g_userType = 0;
    QWidget host;
    host.setWindowTitle("host");
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new CourseFileView(&host);
    layout->addWidget(panel);
    host.move(40, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(panel->fileButton()->isVisible());
    TitleView *frame = panel->transferFrame();
    QVERIFY(!frame->isVisible());

    QVERIFY(clickAt(panel->fileButton()));
    QTRY_VERIFY(frame->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // Showing the window asks the server for the file list.
    QVERIFY(m_env.session->peer.waitForType(4));
    QCOMPARE(visibleFramesTitled("文件上传"), 1);

    // The user leaves it by its ×, and the button brings back the same window.
    QVERIFY(clickAt(frame->findChild<QPushButton *>("exitButton")));
    // QTRY is used because the click and the hide pass through the window system and land after
    // clickAt returns.
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(clickAt(panel->fileButton()));
    QTRY_VERIFY(frame->isVisible());
    // The same pointer shows the window was reused rather than built anew.
    QCOMPARE(panel->transferFrame(), frame);
    QCOMPARE(visibleFramesTitled("文件上传"), 1);
    // A second click while it is open keeps the one window.
    QVERIFY(clickAt(panel->fileButton()));
    // Waiting 200 ms gives a wrongly created second window time to appear before the count, since
    // a retrying check cannot wait for something that must stay absent.
    QTest::qWait(200);
    QCOMPARE(visibleFramesTitled("文件上传"), 1);
    frame->hide();
}

QTEST_MAIN(TstCourseFilePanel)
#include "tst_coursefilepanel.moc"
