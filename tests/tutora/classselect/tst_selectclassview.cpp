// The class page against the loopback class server: tabs and their list requests, pages of
// cards and the paging row, entering a class, the refresh guard, a dropped link and a clock
// out of step.
#include "classpagefixture.h"
#include "logcapture.h"
#include "sntpresponder.h"

#include "class/selectclassview.h"
#include "networktimes/cnetwork.h"
#include "utils/globalenum.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTabWidget>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

using namespace ClassPageFixture;

class TestSelectClassView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void buildingAsksForNothing();
    void tabsPagesAndPagingRow();
    void enteringSetsLoginState_data();
    void enteringSetsLoginState();
    void nonMeetingRestoresSelector_data();
    void nonMeetingRestoresSelector();
    void refreshWithinGuardReloadsOnce();
    void linkDownKeepsLoadingUntilRefresh();
    void clockOutOfStepNeverWaitsOnTimeServer();
    void serverTextsShownAsText();

private:
    void makeView();
    void clickTab(int index);
    void scrollToBottom(ClassListWidget *list);
    // Answers the next list request with rows and waits until they show.
    void loadFirstPage(const QList<Row> &rows, int tab = 0);
    int listRequests() const { return session->peer.receivedOfType(21).size(); }

    std::unique_ptr<ManagerFixture::Session> session;
    std::unique_ptr<SelectClassView> view;
};

void TestSelectClassView::init()
{
    ManagerFixture::resetGlobals();
    session = std::make_unique<ManagerFixture::Session>();
    QVERIFY(session->start());
    g_socketClientManager = &session->manager;
}

void TestSelectClassView::cleanup()
{
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_socketClientManager = nullptr;
    session.reset();
    g_timeOutOfSync = false;
    g_networkTime = CNetwork(QStringList());
}

void TestSelectClassView::makeView()
{
    view = std::make_unique<SelectClassView>();
    view->resize(800, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TestSelectClassView::clickTab(int index)
{
    QTabBar *bar = view->tabWidget()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

void TestSelectClassView::scrollToBottom(ClassListWidget *list)
{
    // As a drag of the handle to the end does.
    QScrollBar *bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
}

void TestSelectClassView::loadFirstPage(const QList<Row> &page, int tab)
{
    session->peer.setReply(21, [page](const QStringList &f) -> QList<QStringList> {
        return {listReply(f.value(2), f.value(3) == QLatin1String("1") ? page : QList<Row>())};
    });
    const int before = listRequests();
    view->reloadCurrentTab();
    QVERIFY(session->peer.waitForType(21, before + 1));
    QTRY_COMPARE(cards(view->classList(tab)).size(), page.size());
    QTRY_VERIFY(view->tabWidget()->isEnabled());
}

void TestSelectClassView::buildingAsksForNothing()
{
    makeView();
    QCOMPARE(view->tabWidget()->count(), 3);
    const QStringList titles{view->tabWidget()->tabText(0), view->tabWidget()->tabText(1),
                             view->tabWidget()->tabText(2)};
    QCOMPARE(titles, QStringList({"全部", "校内", "校外"}));
    QCOMPARE(view->findChild<QPushButton *>("classCreateBtn")->isVisible(), false);
    QTest::qWait(200);
    QCOMPARE(listRequests(), 0);
    QCOMPARE(view->classList(0)->pagingText(), QStringLiteral("没有更多了"));
    // The page's margins follow its size.
    view->resize(850, 560);
    QTRY_COMPARE(view->layout()->contentsMargins(), QMargins(25, 20, 25, 0));

    // Other user types get no tabs; reloading then asks for nothing.
    g_userType = GlobalEnum::AccountUser;
    SelectClassView other;
    QCOMPARE(other.tabWidget()->count(), 0);
    other.reloadCurrentTab();
    QTest::qWait(200);
    QCOMPARE(listRequests(), 0);
    QVERIFY(!other.tabWidget()->isEnabled());
}

void TestSelectClassView::tabsPagesAndPagingRow()
{
    makeView();
    // Replies are sent by hand, so the state between a request and its reply can be seen.
    session->peer.setAnswering(false);
    clickTab(1);
    QVERIFY(session->peer.waitForType(21, 1));
    QCOMPARE(session->peer.receivedOfType(21).last().fields, QStringList({"21", "u1", "4", "1"}));
    ClassListWidget *list = view->classList(1);
    QCOMPARE(list->pagingText(), QStringLiteral("正在加载..."));
    QVERIFY(!view->tabWidget()->isEnabled());

    QVERIFY(session->peer.sendLine(listReply("4", rows(20))));
    QTRY_VERIFY(view->tabWidget()->isEnabled());
    QCOMPARE(cards(list).size(), 20);
    QCOMPARE(list->pagingText(), QStringLiteral("加载更多"));
    // The paging row stays last.
    QCOMPARE(qobject_cast<QLabel *>(list->itemWidget(list->item(list->count() - 1)))->text(),
             QStringLiteral("加载更多"));
    QCOMPARE(cards(list).first()->groupInfo().id(), QStringLiteral("1"));
    QCOMPARE(cards(list).last()->groupInfo().id(), QStringLiteral("20"));

    // The bottom asks for page 2, once, however often it is reached while that page loads.
    scrollToBottom(list);
    QVERIFY(session->peer.waitForType(21, 2));
    QCOMPARE(session->peer.receivedOfType(21).last().fields, QStringList({"21", "u1", "4", "2"}));
    QCOMPARE(list->pagingText(), QStringLiteral("正在加载..."));
    QVERIFY(!view->tabWidget()->isEnabled());
    list->verticalScrollBar()->setValue(0);
    scrollToBottom(list);
    QTest::qWait(300);
    QCOMPARE(listRequests(), 2);

    // A short page ends the list; the bottom asks for nothing more.
    QVERIFY(session->peer.sendLine(listReply("4", rows(19, 21))));
    QTRY_COMPARE(cards(list).size(), 39);
    QCOMPARE(list->pagingText(), QStringLiteral("没有更多了"));
    QCOMPARE(cards(list).last()->groupInfo().id(), QStringLiteral("39"));
    list->verticalScrollBar()->setValue(0);
    scrollToBottom(list);
    QTest::qWait(300);
    QCOMPARE(listRequests(), 2);

    // Another tab empties every list first; an empty page says there is no more.
    clickTab(2);
    QVERIFY(session->peer.waitForType(21, 3));
    QCOMPARE(session->peer.receivedOfType(21).last().fields, QStringList({"21", "u1", "8", "1"}));
    QCOMPARE(cards(list).size(), 0);
    QVERIFY(session->peer.sendLine(listReply("8", {})));
    QTRY_VERIFY(view->tabWidget()->isEnabled());
    QCOMPARE(cards(view->classList(2)).size(), 0);
    QCOMPARE(view->classList(2)->pagingText(), QStringLiteral("没有更多了"));
    QCOMPARE(view->classList(2)->count(), 1);
    QCOMPARE(view->classList(2)->pagesLoaded(), 0);
}

void TestSelectClassView::enteringSetsLoginState_data()
{
    QTest::addColumn<int>("lessonType");
    QTest::addColumn<QString>("teacherId");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("groupId");
    QTest::addColumn<int>("userType");
    QTest::newRow("type 0") << 0 << "u1" << "七年级 一班 第7课" << "C7" << int(GlobalEnum::Teacher);
    QTest::newRow("type 0, other teacher") << 0 << "u9" << "七年级 一班 第7课" << "C7"
                                          << int(GlobalEnum::Teacher);
    QTest::newRow("type 4") << 4 << "u1" << "第7课" << "7" << int(GlobalEnum::Teacher);
    QTest::newRow("type 5, own meeting") << 5 << "u1" << "第7课" << "7"
                                        << int(GlobalEnum::MeetingLecturer);
    QTest::newRow("type 5, someone else's") << 5 << "u9" << "第7课" << "7"
                                           << int(GlobalEnum::MeetingMember);
}

void TestSelectClassView::enteringSetsLoginState()
{
    QFETCH(int, lessonType);
    QFETCH(QString, teacherId);
    QFETCH(QString, className);
    QFETCH(QString, groupId);
    QFETCH(int, userType);

    makeView();
    Row row = rows(1, 7).first();
    row.lessonType = lessonType;
    row.teacherId = teacherId;
    loadFirstPage({row});
    QSignalSpy join(view.get(), &SelectClassView::signalRequestJoinClassesOut);
    QTest::mouseClick(cards(view->classList(0)).first()->findChild<QPushButton *>("enterPushButton"),
                      Qt::LeftButton);
    QCOMPARE(join.size(), 1);
    QCOMPARE(g_classType, lessonType);
    QCOMPARE(g_classTitle, QStringLiteral("第7课"));
    QCOMPARE(g_lessonTitle, QStringLiteral("第7课"));
    QCOMPARE(g_classId, QStringLiteral("C7"));
    QCOMPARE(g_parentId, 907);
    QCOMPARE(g_className, className);
    QCOMPARE(g_groupId, groupId);
    QCOMPARE(g_lectId, teacherId);
    QCOMPARE(g_lectName, QStringLiteral("李老师"));
    QCOMPARE(g_userType, userType);
    // Entering leaves the tabs disabled until the lists are reloaded.
    QVERIFY(!view->tabWidget()->isEnabled());
}

void TestSelectClassView::nonMeetingRestoresSelector_data()
{
    QTest::addColumn<int>("loginType");
    QTest::newRow("teacher") << int(GlobalEnum::Teacher);
    QTest::newRow("student") << int(GlobalEnum::Student);
}

void TestSelectClassView::nonMeetingRestoresSelector()
{
    QFETCH(int, loginType);
    g_userType = loginType;
    makeView();
    for (const auto &step : {qMakePair(5, int(GlobalEnum::MeetingMember)), qMakePair(4, loginType),
                             qMakePair(5, int(GlobalEnum::MeetingMember)), qMakePair(0, loginType)}) {
        Row row = rows(1, 3).first();
        row.lessonType = step.first;
        row.teacherId = QStringLiteral("u9");
        loadFirstPage({row});
        QTest::mouseClick(cards(view->classList(0)).first()->findChild<QPushButton *>("enterPushButton"),
                          Qt::LeftButton);
        QCOMPARE(g_classType, step.first);
        QCOMPARE(g_userType, step.second);
    }
}

void TestSelectClassView::refreshWithinGuardReloadsOnce()
{
    makeView();
    loadFirstPage(rows(2));
    auto *refresh = view->findChild<QPushButton *>("pushButton");
    auto *tip = view->findChild<QWidget *>("refreshTipWidget");
    QVERIFY(refresh && tip);
    const int before = listRequests();
    QElapsedTimer sinceAccepted;
    sinceAccepted.start();
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(session->peer.waitForType(21, before + 1));
    QCOMPARE(session->peer.receivedOfType(21).last().fields, QStringList({"21", "u1", "all", "1"}));
    QVERIFY(!tip->isVisible());
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(tip->isVisible());
    QVERIFY(tip->findChild<QLabel *>("textLabel"));
    QCOMPARE(tip->findChild<QLabel *>("textLabel")->text(), QStringLiteral(" 请勿频繁刷新!"));
    QTest::qWait(300);
    QCOMPARE(listRequests(), before + 1);
    QTRY_COMPARE(cards(view->classList(0)).size(), 2);
    // The tip goes by itself after 2 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!tip->isVisible(), 3000);

    // Four seconds after the accepted click the refresh reloads the tab of the last request:
    // after the third tab, that one.
    clickTab(2);
    QVERIFY(session->peer.waitForType(21, before + 2));
    QTRY_VERIFY(view->tabWidget()->isEnabled());
    QTest::qWait(int(qMax<qint64>(0, 4100 - sinceAccepted.elapsed())));
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(session->peer.waitForType(21, before + 3));
    QCOMPARE(session->peer.receivedOfType(21).last().fields, QStringList({"21", "u1", "8", "1"}));
}

void TestSelectClassView::linkDownKeepsLoadingUntilRefresh()
{
    makeView();
    loadFirstPage(rows(3));
    session->peer.dropConnection();
    QTRY_VERIFY(!session->manager.isConnected());
    LogCapture log;
    const int before = listRequests();
    view->reloadCurrentTab();
    QTest::qWait(300);
    QCOMPARE(listRequests(), before);
    QCOMPARE(view->classList(0)->pagingText(), QStringLiteral("正在加载..."));
    QCOMPARE(cards(view->classList(0)).size(), 0);
    QVERIFY(!view->tabWidget()->isEnabled());
    // The refresh button lies outside the disabled tabs.
    QVERIFY(view->findChild<QPushButton *>("pushButton")->isEnabled());

    // The link is back: one refresh click loads the list again.
    QVERIFY(ManagerFixture::login(session->manager, session->peer));
    session->peer.clearReceived();
    QTest::mouseClick(view->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    QVERIFY(session->peer.waitForType(21, 1));
    QTRY_COMPARE(cards(view->classList(0)).size(), 3);
    QCOMPARE(view->classList(0)->pagingText(), QStringLiteral("没有更多了"));
    QVERIFY(view->tabWidget()->isEnabled());
}

void TestSelectClassView::clockOutOfStepNeverWaitsOnTimeServer()
{
    makeView();
    Row later = rows(1).first();
    later.beginTime = beginIn(25 * 3600);

    // A time server that never answers: the page is built at once.
    SntpResponder silent;
    QVERIFY(silent.start());
    silent.setReplyKind(SntpResponder::ReplyKind::Silent);
    g_networkTime = CNetwork({silent.address()});
    g_timeOutOfSync = true;
    QElapsedTimer timer;
    timer.start();
    loadFirstPage({later});
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(silent.requestCount(), 0);
    QVERIFY(!cards(view->classList(0)).first()->findChild<QPushButton *>("enterPushButton")->isEnabled());

    // The offset measured at start (network time 2 hours ahead) decides the opening rule.
    SntpResponder ahead;
    QVERIFY(ahead.start());
    ahead.setOffsetMs(2 * 3600 * 1000);
    g_networkTime = CNetwork({ahead.address()});
    g_networkTime.verifyTime();
    QCOMPARE(ahead.requestCount(), 1);
    loadFirstPage({later});
    QVERIFY(cards(view->classList(0)).first()->findChild<QPushButton *>("enterPushButton")->isEnabled());
    QCOMPARE(ahead.requestCount(), 1);
    // With the local clock in step, the local time counts.
    g_timeOutOfSync = false;
    loadFirstPage({later});
    QVERIFY(!cards(view->classList(0)).first()->findChild<QPushButton *>("enterPushButton")->isEnabled());
}

// The class server's texts holding markup are shown on the card as they stand: a title with
// <b> and a picture of a local file reads as its characters; nothing is bold, no picture drawn.
void TestSelectClassView::serverTextsShownAsText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.path() + QStringLiteral("/red.png");
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture));
    Row lesson = rows(1).first();
    lesson.title = QStringLiteral("<b>函数</b><img src=\"%1\">").arg(picture);
    lesson.subjectName = QStringLiteral("<b>数学</b>");
    lesson.teacherName = QStringLiteral("<img src=\"%1\">王").arg(picture);
    lesson.gradeName = QStringLiteral("<i>七</i>");
    lesson.className = QStringLiteral("<u>一班</u>");
    makeView();
    loadFirstPage({lesson});
    ClassInfoWidget *card = cards(view->classList(0)).first();
    const struct
    {
        const char *label;
        QString text;
    } shown[] = {
        {"classSubjectLabel", lesson.subjectName},
        {"classTitleLabel", lesson.title},
        {"classNameLabel", lesson.gradeName + QLatin1Char(' ') + lesson.className},
        {"classLectNameLabel", lesson.teacherName},
        {"classInfoLabel", QStringLiteral("第1节 %1 开课时间：%2").arg(lesson.title, lesson.beginTime)},
    };
    for (const auto &s : shown) {
        auto *label = card->findChild<QLabel *>(QLatin1String(s.label));
        QVERIFY2(label, s.label);
        QCOMPARE(label->text(), s.text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Read as characters the text needs the room of every one of them; as markup it would
        // need a word and a picture's width.
        QVERIFY2(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(s.text), s.label);
    }
    // No pixel of the picture on the card.
    const QImage drawn = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int redPixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            redPixels += drawn.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    QCOMPARE(redPixels, 0);
}

QTEST_MAIN(TestSelectClassView)
#include "tst_selectclassview.moc"
