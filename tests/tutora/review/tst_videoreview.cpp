// The lesson-review page against the web API on a loopback HTTP peer: three tabs of paged
// courses, a 25-lesson series in the lesson tree, refresh guards, stale replies, the statistics
// exports into the folder chosen in the save dialog, and the upload button's progress.
#include "reviewfixture.h"
#include "tooltipshown.h"
#include "../storage/storagefixture.h"
#include "logcapture.h"

#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"

#include "class/classinfowidget.h"
#include "class/classlistwidget.h"
#include "class/custombuttonswidget.h"
#include "class/reviewrecords.h"
#include "class/transferrecordview.h"
#include "class/uploadbutton.h"
#include "class/videobackview.h"
#include "class/videolistview.h"
#include "class/videoopenbutton.h"
#include "class/videotreemodel.h"
#include "class/videotreeview.h"
#include "viewui/tipwidget.h"
#include "window/titleview.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReviewFixture;

class TestVideoReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void courseRecordTable();
    void lessonTitleTipAsTyped();
    void coursePagesLoadOnceInOrder();
    void staleCourseReplyNeverLands();
    void tabsAndRefreshGuard();
    void seriesPagesWithScrollAndResize();
    void tallSeriesPageShowsTwentyRows();
    void staleSeriesReplyNeverShowsWrongCourse();
    void seriesErrorAndRefreshGuard();
    void lessonRowButtons();
    void exportsWriteIntoChosenFolder();
    void exportFailures();
    void courseListSaysItsFailure_data();
    void courseListSaysItsFailure();
    void exportFailureBoxOverAskingWindow();
    void noFailureBoxOnceWindowClosed_data();
    void noFailureBoxOnceWindowClosed();
    void uploadButtonFollowsProgress();
    void uploadButtonSaysAFailure();
    void hidingClosesUploadWindow();

private:
    ClassListWidget *list(int tab) const { return view->courseList(tab); }
    QStringList cardTitles(int tab) const;
    QStringList rowTitles() const;
    void scrollToBottom(QAbstractScrollArea *area);
    void openSeries(int cardIndex);
    void openShortSeries();
    static std::unique_ptr<ModalAnswerer<QFileDialog>> saveAs(const QString &target);
    void exportFromThirdRow();
    void serveCourses();
    static QString tipText(TipWidget *tip);

    std::unique_ptr<ReviewServer> server;
    Client client;
    std::unique_ptr<VideobackView> view;
    // Started before the view is built, so never later than the series page's refresh clock.
    QElapsedTimer sinceViewBuilt;
};

void TestVideoReview::initTestCase()
{
    // The upload page keeps its records in the application-data folder's database.
    StorageFixture::enterAppDataFolder();
    QVERIFY(DBManager::dbFileInitial());
    QVERIFY(TransferFileDao::initial());
}

void TestVideoReview::init()
{
    server = std::make_unique<ReviewServer>();
    if (!client.manager)
        client.start(server->peer);
    else
        client.manager->setDnsUrl(server->peer.hostPort());
    g_reviewLessonType = -1;
    sinceViewBuilt.start();
    view = std::make_unique<VideobackView>();
    view->resize(1000, 560);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TestVideoReview::cleanup()
{
    view.reset();
    // Replies still on their way land nowhere.
    QTest::qWait(50);
    server.reset();
}

QStringList TestVideoReview::cardTitles(int tab) const
{
    QStringList titles;
    ClassListWidget *l = list(tab);
    for (int i = 0; i < l->count(); ++i)
        if (auto *card = qobject_cast<ClassInfoWidget *>(l->itemWidget(l->item(i))))
            titles << card->groupInfo().title();
    return titles;
}

QStringList TestVideoReview::rowTitles() const
{
    QStringList titles;
    VideoTreeModel *model = view->seriesPage()->treeView()->treeModel();
    for (int r = 0; r < model->rowCount(); ++r)
        titles << model->index(r, VideoTreeModel::TitleColumn).data().toString();
    return titles;
}

// The user drags the scroll bar to its end (and back up first, so the end is reached anew).
void TestVideoReview::scrollToBottom(QAbstractScrollArea *area)
{
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
}

void TestVideoReview::openSeries(int cardIndex)
{
    ClassListWidget *l = list(view->tabWidget()->currentIndex());
    auto *card = qobject_cast<ClassInfoWidget *>(l->itemWidget(l->item(cardIndex)));
    QVERIFY(card);
    QPushButton *enter = card->findChild<QPushButton *>();
    QVERIFY(enter && enter->isEnabled());
    QTest::mouseClick(enter, Qt::LeftButton);
    QTRY_COMPARE(view->stackedWidget()->currentIndex(), 1);
}

QString TestVideoReview::tipText(TipWidget *tip)
{
    QStringList texts;
    for (QLabel *label : tip->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(QString());
}

void TestVideoReview::courseRecordTable()
{
    const GroupInfo course = ReviewRecords::course({{"id", 7},
                                                    {"title", "数学"},
                                                    {"planBeginTime", "2019-03-01 08:00:00"},
                                                    {"planEndTime", "2019-13-01 08:00:00"},
                                                    {"isCanLook", 2},
                                                    {"lessonType", 8}});
    QCOMPARE(course.id(), QString("7"));
    QCOMPARE(course.planBeginTime(), QString("2019年03月01日"));
    QCOMPARE(course.planEndTime(), QString()); // does not parse
    QVERIFY(course.isCanLook());
    QCOMPARE(course.lessonType(), 8);
    const GroupInfo empty = ReviewRecords::lesson({});
    QCOMPARE(empty.id(), QString("0"));
    QCOMPARE(empty.title(), QString());
    QCOMPARE(empty.parentId(), 0);
    QVERIFY(!empty.isCanLook());
}

void TestVideoReview::coursePagesLoadOnceInOrder()
{
    server->setDelay("course:all:2", 1500);
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    QCOMPARE(list(0)->pagingText(), QString("加载更多"));
    QVERIFY(view->tabWidget()->isEnabled());
    // Scrolling to the end again and again and resizing while page 2 is on its way. On a busy
    // machine page 2 may land before the six rounds are done, and a scroll after that rightly
    // asks for page 3: the rounds stop there (nothing lands between the count and the scroll).
    for (int i = 0; i < 6 && cardTitles(0).size() == 20; ++i) {
        scrollToBottom(list(0));
        view->resize(1000 + 20 * i, 560 + 10 * i);
        QTest::qWait(100);
    }
    QTRY_COMPARE(cardTitles(0).size(), 40);
    scrollToBottom(list(0));
    QTRY_COMPARE(cardTitles(0).size(), 45);
    QCOMPARE(list(0)->pagingText(), QString("没有更多了"));
    for (int i = 0; i < 3; ++i)
        scrollToBottom(list(0));
    QTest::qWait(300);

    QStringList expected;
    for (int n = 1; n <= 45; ++n)
        expected << courseTitle("all", n);
    QCOMPARE(cardTitles(0), expected);
    QCOMPARE(server->formValues("/mobile/courseReview", "pageIndex"), QStringList({"1", "2", "3"}));
    QCOMPARE(server->formValues("/mobile/courseReview", "lessonType"), QStringList({"all", "all", "all"}));
    const HttpPeer::Request first = server->peer.requests("/mobile/courseReview").first();
    QCOMPARE(first.form.value("userId"), QString("u1"));
    QCOMPARE(first.form.value("loginSignId"), QString("sign1"));
    QCOMPARE(g_reviewLessonType, -1);
}

void TestVideoReview::staleCourseReplyNeverLands()
{
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    // Page 2 is on its way when the class manager reloads the tab: the late page 2 must not
    // land in the emptied list before or after the new page 1.
    server->setDelay("course:all:2", 1200);
    scrollToBottom(list(0));
    QVERIFY(server->peer.waitForRequests(2, 5000, "/mobile/courseReview"));
    view->reloadCurrentTab();
    QTest::qWait(2000);
    QTRY_COMPARE(cardTitles(0).size(), 20);
    QTest::qWait(300);
    QStringList expected;
    for (int n = 1; n <= 20; ++n)
        expected << courseTitle("all", n);
    QCOMPARE(cardTitles(0), expected);
    QCOMPARE(server->formValues("/mobile/courseReview", "pageIndex"), QStringList({"1", "2", "1"}));
    QVERIFY(view->tabWidget()->isEnabled());
    // The list goes on from page 2, once.
    server->setDelay("course:all:2", 0);
    scrollToBottom(list(0));
    QTRY_COMPARE(cardTitles(0).size(), 40);
    QCOMPARE(cardTitles(0).at(20), courseTitle("all", 21));
}

void TestVideoReview::tabsAndRefreshGuard()
{
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    // The "校内" tab: three courses, the paging row says the list is complete.
    QTabBar *bar = view->tabWidget()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QTRY_COMPARE(cardTitles(1).size(), 3);
    QCOMPARE(list(1)->pagingText(), QString("没有更多了"));
    QCOMPARE(cardTitles(0).size(), 0); // switching empties the other lists
    QCOMPARE(g_reviewLessonType, 4);
    // "校外": a full first page.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    QTRY_COMPARE(cardTitles(2).size(), 20);
    QCOMPARE(list(2)->pagingText(), QString("加载更多"));
    QCOMPARE(g_reviewLessonType, 8);
    QCOMPARE(cardTitles(2).first(), courseTitle("8", 1));

    // The first refresh is let through and reloads "校外"; the next one within 3 seconds is
    // not. A second press that a busy machine makes later than that goes through as well: the
    // pair is pressed again once the guard has passed.
    int before = 0;
    bool turnedAway = false;
    for (int attempt = 0; attempt < 4 && !turnedAway; ++attempt) {
        before = server->peer.requestCount("/mobile/courseReview");
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
        QVERIFY(server->peer.waitForRequests(before + 1, 5000, "/mobile/courseReview"));
        QCOMPARE(server->formValues("/mobile/courseReview", "lessonType").last(), QString("8"));
        QTRY_COMPARE(cardTitles(2).size(), 20);
        QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
        turnedAway = sinceFirst.elapsed() < 3000 || view->tipWidget()->isVisible();
        if (!turnedAway) {
            QVERIFY(server->peer.waitForRequests(before + 2, 5000, "/mobile/courseReview"));
            QTRY_COMPARE(cardTitles(2).size(), 20);
            QTest::qWait(4500);
        }
    }
    QVERIFY(view->tipWidget()->isVisible());
    QCOMPARE(tipText(view->tipWidget()), QString(" 请勿频繁刷新!"));
    QTest::qWait(500);
    QCOMPARE(server->peer.requestCount("/mobile/courseReview"), before + 1);
    // The tip goes by itself after 2 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!view->tipWidget()->isVisible(), 4000);
}

void TestVideoReview::seriesPagesWithScrollAndResize()
{
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    server->setDelay("lesson:25:2", 1500);
    openSeries(0); // the first course is the 25-lesson series
    VideoListView *series = view->seriesPage();
    QVERIFY(series->height() < VideoListView::tallPageHeight);
    QTRY_COMPARE(rowTitles().size(), 10);
    QCOMPARE(series->pagingText(), QString("加载更多"));
    QVERIFY(series->treeView()->isVisible());
    const QList<HttpPeer::Request> first = server->peer.requests("/mobile/lessonList");
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().form.value("id"), QString("25"));
    QCOMPARE(first.first().form.value("pageIndex"), QString("1"));
    QCOMPARE(first.first().form.value("countIndex"), QString("0"));
    QCOMPARE(first.first().form.value("lessonType"), QString("4"));
    QCOMPARE(first.first().form.value("sortByTimes"), QString("0"));

    // A resize shows the next block held; more resizes add nothing that is not there.
    for (int i = 0; i < 4; ++i) {
        view->resize(1000 + 10 * i, 560 - 5 * i);
        QTest::qWait(50);
    }
    QTRY_COMPARE(rowTitles().size(), 20);
    QCOMPARE(series->pagingText(), QString("加载更多"));
    // The bottom again and again, and resizes, while page 2 is on its way: asked for once.
    for (int i = 0; i < 6; ++i) {
        scrollToBottom(series->treeView());
        view->resize(1000 - 10 * i, 560);
        QTest::qWait(100);
    }
    QTRY_COMPARE(rowTitles().size(), 25);
    QCOMPARE(series->pagingText(), QString("没有更多了"));
    for (int i = 0; i < 3; ++i)
        scrollToBottom(series->treeView());
    QTest::qWait(300);
    QStringList expected;
    for (int n = 1; n <= 25; ++n)
        expected << lessonTitle("25", n);
    QCOMPARE(rowTitles(), expected);
    QCOMPARE(server->formValues("/mobile/lessonList", "pageIndex"), QStringList({"1", "2"}));
    QCOMPARE(server->formValues("/mobile/lessonList", "countIndex"), QStringList({"0", "20"}));
    QCOMPARE(series->pageIndex(), 2);
    // Column 0 numbers the rows from 1; column 7 (the video id) is hidden.
    QCOMPARE(series->treeView()->treeModel()->index(0, 0).data().toInt(), 1);
    QVERIFY(series->treeView()->isColumnHidden(VideoTreeModel::VideoIdColumn));
}

void TestVideoReview::tallSeriesPageShowsTwentyRows()
{
    view->resize(1000, 800);
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    openSeries(0);
    QVERIFY(view->seriesPage()->height() >= VideoListView::tallPageHeight);
    QTRY_COMPARE(rowTitles().size(), 20);
    QCOMPARE(view->seriesPage()->pagingText(), QString("加载更多"));
    // A short series: all rows, "没有更多了"; the bottom asks for nothing.
    QTest::mouseClick(view->seriesPage()->returnButton(), Qt::LeftButton);
    QCOMPARE(view->stackedWidget()->currentIndex(), 0);
    openSeries(1);
    QTRY_COMPARE(rowTitles().size(), 7);
    QCOMPARE(view->seriesPage()->pagingText(), QString("没有更多了"));
    const int asked = server->peer.requestCount("/mobile/lessonList");
    scrollToBottom(view->seriesPage()->treeView());
    QTest::qWait(300);
    QCOMPARE(server->peer.requestCount("/mobile/lessonList"), asked);
}

void TestVideoReview::staleSeriesReplyNeverShowsWrongCourse()
{
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    server->setDelay("lesson:25:1", 1500);
    openSeries(0);
    QVERIFY(server->peer.waitForRequests(1, 5000, "/mobile/lessonList"));
    // Back and into another course while the first one's lessons are on their way.
    QTest::mouseClick(view->seriesPage()->returnButton(), Qt::LeftButton);
    openSeries(1);
    QTest::qWait(2500);
    QTRY_COMPARE(rowTitles().size(), 7);
    QStringList expected;
    for (int n = 1; n <= 7; ++n)
        expected << lessonTitle("1002", n);
    QCOMPARE(rowTitles(), expected);
    QCOMPARE(view->seriesPage()->findChild<QLabel *>("courseName")->text(), courseTitle("all", 2));
    QCOMPARE(view->seriesPage()->findChild<QLabel *>("courseTime")->text(),
             QString("系列课时间：2019年03月01日 至 2019年06月30日"));
    QCOMPARE(server->formValues("/mobile/lessonList", "id"), QStringList({"25", "1002"}));
}

void TestVideoReview::seriesErrorAndRefreshGuard()
{
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    openSeries(1);
    QTRY_COMPARE(rowTitles().size(), 7);
    VideoListView *series = view->seriesPage();
    // The page's own clock, set when the page is built: a refresh within 3 seconds of the
    // last one sends nothing. A press that a busy machine makes later than that reloads and
    // sets the clock anew, and the next press is measured from there.
    int asked = 1;
    QElapsedTimer sinceClock = sinceViewBuilt;
    bool turnedAway = false;
    for (int attempt = 0; attempt < 4 && !turnedAway; ++attempt) {
        QElapsedTimer sincePress;
        sincePress.start();
        QTest::mouseClick(series->refreshButton(), Qt::LeftButton);
        turnedAway = sinceClock.elapsed() < 3000 || series->tipWidget()->isVisible();
        if (!turnedAway) {
            sinceClock = sincePress;
            QVERIFY(server->peer.waitForRequests(++asked, 5000, "/mobile/lessonList"));
            QTRY_COMPARE(rowTitles().size(), 7);
        }
    }
    QCOMPARE(tipText(series->tipWidget()), QString(" 请勿频繁点击!"));
    QVERIFY(series->tipWidget()->isVisible());
    QTest::qWait(3100);
    // The web API answers with an error: the tree goes, the paging row says so.
    server->peer.setHandler("/mobile/lessonList", [](const HttpPeer::Request &) {
        return HttpPeer::Reply::text("error");
    });
    QTest::mouseClick(series->refreshButton(), Qt::LeftButton);
    QVERIFY(server->peer.waitForRequests(asked + 1, 5000, "/mobile/lessonList"));
    QTRY_COMPARE(series->showEndType(), int(VideoListView::NetworkError));
    QVERIFY(!series->treeView()->isVisible());
    QCOMPARE(series->pagingText(),
             QString("网络连接异常，加载数据失败！\n请检查您的网络连接后点击刷新重试！"));
    QCOMPARE(server->peer.requestCount("/mobile/lessonList"), asked + 1);
}

void TestVideoReview::lessonRowButtons()
{
    GroupInfo looked;
    looked.setId("33");
    looked.setTitle("第1课");
    looked.setVideoId("12");
    looked.setParentId(7);
    looked.setLessonType(4);
    looked.setCanLook(true);
    CustomButtonsWidget active(looked);
    QCOMPARE(active.playBackButton()->text(), QString("回看"));
    QVERIFY(active.playBackButton()->isEnabled());
    QCOMPARE(active.exportButton()->text(), QString("上课数据导出"));
    QSignalSpy exports(&active, &CustomButtonsWidget::signalExportChildTable);
    QSignalSpy plays(&active, &CustomButtonsWidget::signalPlayBack);
    QTest::mouseClick(active.exportButton(), Qt::LeftButton);
    QCOMPARE(exports.size(), 1);
    QCOMPARE(exports.first().at(0).toString(), QString("4\t7\t33\t12\t第1课"));
    QCOMPARE(exports.first().at(1).toInt(), 1);
    QTest::mouseClick(active.playBackButton(), Qt::LeftButton);
    QCOMPARE(plays.size(), 1);
    QCOMPARE(plays.first().at(0).value<GroupInfo>().videoId(), QString("12"));

    GroupInfo closed;
    CustomButtonsWidget inactive(closed);
    QCOMPARE(inactive.playBackButton()->text(), QString("--"));
    QVERIFY(!inactive.playBackButton()->isEnabled());
    QCOMPARE(inactive.exportButton()->text(), QString("--"));
    QVERIFY(!inactive.exportButton()->isEnabled());

    QCOMPARE(VideoTreeView::columnWidths(1200), QList<int>({150, 40, 270, 150, 80, 200, 300}));
    QCOMPARE(VideoTreeView::columnWidths(800), QList<int>({100, 40, 80, 100, 80, 140, 240}));
}

void TestVideoReview::exportsWriteIntoChosenFolder()
{
    QTemporaryDir chosen;
    QVERIFY(chosen.isValid());
    const QByteArray table = TestEnv::randomBytes(70000, 37);
    server->peer.setReply("/files/table.xlsx", HttpPeer::Reply::file(table));
    server->peer.setReply("/mobile/exportCfxyStatistics",
                          HttpPeer::Reply::json(envelope({QJsonObject{{"result", server->peer.url("/files/table.xlsx").toString()}}})));
    server->peer.setReply("/mobile/exportStatistics",
                          HttpPeer::Reply::json(envelope({QJsonObject{{"result", server->peer.url("/files/table.xlsx").toString()}}})));
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    openSeries(0);
    QTRY_COMPARE(rowTitles().size(), 10);

    // The save dialog proposes the name; the teacher types a path in another folder.
    QStringList proposed;
    int answered = 0;
    QString target = chosen.filePath("lesson1.xlsx");
    ModalAnswerer<QFileDialog> answerer([&](QFileDialog *dialog) {
        proposed << dialog->selectedFiles().value(0);
        QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, target);
        QTest::keyClick(name, Qt::Key_Return);
        ++answered;
    });
    VideoTreeView *tree = view->seriesPage()->treeView();
    auto *cell = qobject_cast<CustomButtonsWidget *>(tree->indexWidget(tree->treeModel()->index(0, 6)));
    QVERIFY(cell);
    QTest::mouseClick(cell->exportButton(), Qt::LeftButton);
    QVERIFY(server->peer.waitForRequests(1, 5000, "/mobile/exportCfxyStatistics"));
    const HttpPeer::Request request = server->peer.requests("/mobile/exportCfxyStatistics").first();
    QCOMPARE(request.form.value("exportType"), QString("2"));
    QCOMPARE(request.form.value("lessonType"), QString("4"));
    QCOMPARE(request.form.value("parentId"), QString("25"));
    QCOMPARE(request.form.value("id"), QString("101"));
    QCOMPARE(request.form.value("videoId"), QString("v1"));
    QTRY_COMPARE(answered, 1);
    QVERIFY(proposed.first().endsWith("/all-课程1-系列25-第1课-授课数据.xlsx"));
    QTRY_VERIFY(QFileInfo::exists(target));
    QFile saved(target);
    QTRY_COMPARE(QFileInfo(target).size(), qint64(table.size()));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), table);
    saved.close();
    QCOMPARE(QDir(chosen.path()).entryList(QDir::Files), QStringList({"lesson1.xlsx"}));

    // The whole series: type 1, "videoId" "null", an empty "id".
    target = chosen.filePath("series.xlsx");
    QTest::mouseClick(view->seriesPage()->exportAllButton(), Qt::LeftButton);
    QVERIFY(server->peer.waitForRequests(1, 5000, "/mobile/exportStatistics"));
    const HttpPeer::Request all = server->peer.requests("/mobile/exportStatistics").first();
    QCOMPARE(all.form.value("exportType"), QString("1"));
    QCOMPARE(all.form.value("videoId"), QString("null"));
    QCOMPARE(all.form.value("id"), QString(""));
    QCOMPARE(all.form.value("lessonType"), QString("4"));
    QCOMPARE(all.form.value("parentId"), QString("25"));
    QTRY_COMPARE(answered, 2);
    QVERIFY(proposed.last().endsWith("/all-课程1-总点赞数表.xlsx"));
    QTRY_COMPARE(QFileInfo(target).size(), qint64(table.size()));
}

void TestVideoReview::exportFailures()
{
    QTemporaryDir chosen;
    QVERIFY(chosen.isValid());
    const QString target = chosen.filePath("data.xlsx");
    {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier table");
    }
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    openSeries(1);
    QTRY_COMPARE(rowTitles().size(), 7);

    QStringList boxes;
    int dialogs = 0;
    ModalAnswerer<QMessageBox> boxAnswerer([&](QMessageBox *box) {
        boxes << box->text();
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    });
    ModalAnswerer<QFileDialog> dialogAnswerer([&](QFileDialog *dialog) {
        ++dialogs;
        QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        name->clear();
        QTest::keyClicks(name, target);
        QTest::keyClick(name, Qt::Key_Return);
    });
    struct Case
    {
        const char *name;
        HttpPeer::Reply reply;
        QString box;
        int dialogs;
    };
    const QString missing = server->peer.url("/files/missing.xlsx").toString();
    server->peer.setReply("/files/short.xlsx", HttpPeer::Reply::file(TestEnv::randomBytes(90000, 5)).withDropAfter(1000));
    const QString shortFile = server->peer.url("/files/short.xlsx").toString();
    const QList<Case> cases = {
        {"empty body array: nothing", HttpPeer::Reply::json(envelope({})), QString(), 0},
        {"login status set", HttpPeer::Reply::json(R"({"loginStatu":1,"requestStatus":"success","requestBody":[]})"),
         "表格导出出错!", 0},
        {"not JSON", HttpPeer::Reply::text("<html>"), "表格导出出错!", 0},
        {"a file address", HttpPeer::Reply::json(envelope({QJsonObject{{"result", "file:///etc/passwd"}}})),
         "文件导出错误！", 0},
        {"download 404", HttpPeer::Reply::json(envelope({QJsonObject{{"result", missing}}})), "文件导出错误！", 1},
        {"download cut short", HttpPeer::Reply::json(envelope({QJsonObject{{"result", shortFile}}})),
         "文件导出错误！", 1},
    };
    VideoTreeView *tree = view->seriesPage()->treeView();
    auto *cell = qobject_cast<CustomButtonsWidget *>(tree->indexWidget(tree->treeModel()->index(2, 6)));
    QVERIFY(cell);
    for (const Case &c : cases) {
        boxes.clear();
        dialogs = 0;
        server->peer.setReply("/mobile/exportCfxyStatistics", c.reply);
        const int asked = server->peer.requestCount("/mobile/exportCfxyStatistics");
        QTest::mouseClick(cell->exportButton(), Qt::LeftButton);
        QVERIFY2(server->peer.waitForRequests(asked + 1, 5000, "/mobile/exportCfxyStatistics"), c.name);
        if (c.box.isEmpty())
            QTest::qWait(800);
        else
            QTRY_VERIFY2_WITH_TIMEOUT(!boxes.isEmpty(), c.name, 10000);
        QCOMPARE(boxes.value(0), c.box);
        QCOMPARE(dialogs, c.dialogs);
        // The earlier file of that name is still whole, and no half file lies beside it.
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier table"));
        QCOMPARE(QDir(chosen.path()).entryList(QDir::Files), QStringList({"data.xlsx"}));
    }
}

// The failure text of the review page's lists (the series list says the same).
static const QString kListFailed = QStringLiteral("网络连接异常，加载数据失败！\n请检查您的网络连接后点击刷新重试！");

// The web API's own course pages again, as a healthy server answers.
void TestVideoReview::serveCourses()
{
    server->peer.setHandler("/mobile/courseReview", [](const HttpPeer::Request &r) {
        return HttpPeer::Reply::json(coursePage(r.form.value("lessonType"), r.form.value("pageIndex").toInt()));
    });
}

void TestVideoReview::openShortSeries()
{
    view->reloadCurrentTab();
    QTRY_COMPARE(cardTitles(0).size(), 20);
    openSeries(1);
    QTRY_COMPARE(rowTitles().size(), 7);
}

// Every save dialog that comes up is answered with the target.
std::unique_ptr<ModalAnswerer<QFileDialog>> TestVideoReview::saveAs(const QString &target)
{
    return std::make_unique<ModalAnswerer<QFileDialog>>([target](QFileDialog *dialog) {
        QLineEdit *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        name->clear();
        QTest::keyClicks(name, target);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

void TestVideoReview::exportFromThirdRow()
{
    VideoTreeView *tree = view->seriesPage()->treeView();
    auto *cell = qobject_cast<CustomButtonsWidget *>(tree->indexWidget(tree->treeModel()->index(2, 6)));
    QVERIFY(cell);
    QTest::mouseClick(cell->exportButton(), Qt::LeftButton);
}

void TestVideoReview::courseListSaysItsFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("paging");
    QTest::newRow("answered, no course") << "empty" << QString("没有更多了");
    QTest::newRow("answered 404") << "404" << kListFailed;
    QTest::newRow("link dropped") << "drop" << kListFailed;
    QTest::newRow("not the envelope") << "text" << kListFailed;
    QTest::newRow("timed out") << "timeout" << kListFailed;
}

// A course list whose request failed says so, unlike a list the server answered with no course,
// and the refresh button fills it from a healthy answer.
void TestVideoReview::courseListSaysItsFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, paging);
    const QString path = "/mobile/courseReview";
    if (kind == "empty")
        server->peer.setReply(path, HttpPeer::Reply::json(envelope({})));
    else if (kind == "404")
        server->peer.setReply(path, HttpPeer::Reply::empty(404));
    else if (kind == "drop")
        server->peer.setReply(path, HttpPeer::Reply::json(coursePage("all", 1)).withDropAfter(10));
    else if (kind == "text")
        server->peer.setReply(path, HttpPeer::Reply::text("error"));
    else
        server->peer.setReply(path, HttpPeer::Reply::stall());
    view->reloadCurrentTab();
    QVERIFY(server->peer.waitForRequests(1, 5000, path));
    if (kind == "timeout") {
        // The request's own time-out comes now rather than in 30 s.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^httpRequest timeout!"));
        client.manager->slotConnectTimeoutIn();
    }
    QTRY_COMPARE_WITH_TIMEOUT(list(0)->pagingText(), paging, 5000);
    QCOMPARE(cardTitles(0).size(), 0);
    QVERIFY(view->tabWidget()->isEnabled());

    serveCourses();
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE(cardTitles(0).size(), 20);
    QCOMPARE(list(0)->pagingText(), QString("加载更多"));
    QCOMPARE(server->peer.requestCount(path), 2);
}

// The export's failure boxes come as soon as the failure does, over the window that asked.
void TestVideoReview::exportFailureBoxOverAskingWindow()
{
    QTemporaryDir chosen;
    QVERIFY(chosen.isValid());
    openShortSeries();

    struct Seen
    {
        QString text;
        QWidget *over = nullptr;
        QPoint centre;
    };
    QList<Seen> boxes;
    ModalAnswerer<QMessageBox> boxAnswerer([&](QMessageBox *box) {
        boxes << Seen{box->text(), box->parentWidget() ? box->parentWidget()->window() : nullptr,
                      box->frameGeometry().center()};
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    });
    const auto dialogAnswerer = saveAs(chosen.filePath("data.xlsx"));
    const QString missing = server->peer.url("/files/missing.xlsx").toString();
    const QList<QPair<HttpPeer::Reply, QString>> cases = {
        {HttpPeer::Reply::empty(404), "表格导出出错!"},
        {HttpPeer::Reply::json(envelope({QJsonObject{{"result", missing}}})), "文件导出错误！"},
    };
    for (const auto &c : cases) {
        boxes.clear();
        server->peer.setReply("/mobile/exportCfxyStatistics", c.first);
        exportFromThirdRow();
        // Far less than the web API's 30 s time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 5000);
        QCOMPARE(boxes.first().text, c.second);
        QCOMPARE(boxes.first().over, static_cast<QWidget *>(view.get()));
        QVERIFY2(view->frameGeometry().contains(boxes.first().centre), qPrintable(c.second));
    }
}

void TestVideoReview::noFailureBoxOnceWindowClosed_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("the export's answer times out") << "answer";
    QTest::newRow("the table's download breaks off") << "download";
}

// The teacher has closed the window that asked for the export (the class manager hides when a
// class is entered) before the export fails: no box comes up over whatever is on the screen.
void TestVideoReview::noFailureBoxOnceWindowClosed()
{
    QFETCH(QString, stage);
    QTemporaryDir chosen;
    QVERIFY(chosen.isValid());
    openShortSeries();

    QStringList boxes;
    ModalAnswerer<QMessageBox> boxAnswerer([&](QMessageBox *box) {
        boxes << box->text();
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    });
    const auto dialogAnswerer = saveAs(chosen.filePath("data.xlsx"));
    LogCapture log;
    const QString stalled = stage == "answer" ? QString("/mobile/exportCfxyStatistics") : QString("/files/stalled.xlsx");
    server->peer.setReply("/mobile/exportCfxyStatistics",
                          HttpPeer::Reply::json(envelope({QJsonObject{{"result", server->peer.url(stalled).toString()}}})));
    server->peer.setReply(stalled, HttpPeer::Reply::file(TestEnv::randomBytes(90000, 7)).withStallAfter(1000));
    exportFromThirdRow();
    QVERIFY(server->peer.waitForRequests(1, 10000, stalled));
    QTest::qWait(200);
    view->hide();
    // The failure comes now: the answer's time-out, or the download's link breaking.
    if (stage == "answer")
        client.manager->slotConnectTimeoutIn();
    else
        server->peer.dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(log.warned("the window that asked is closed") || !boxes.isEmpty(), 15000);
    QTest::qWait(500);
    QCOMPARE(boxes, QStringList());
    QVERIFY(log.warned("the window that asked is closed"));
    QCOMPARE(QDir(chosen.path()).entryList(QDir::Files), QStringList());
}

void TestVideoReview::uploadButtonFollowsProgress()
{
    // The table of the button alone.
    UploadButton fresh;
    fresh.setText("录屏上传");
    fresh.slotSetProgress("z", 0);
    QCOMPARE(fresh.text(), QString("录屏上传"));
    QCOMPARE(fresh.average(), 1000);

    // Through the upload page's progress signal.
    UploadButton *button = view->uploadButton();
    TransferRecordView *uploads = view->uploadPage();
    emit uploads->signalTransferProgress("a", 500);
    QCOMPARE(button->text(), QString("50%"));
    emit uploads->signalTransferProgress("b", 300);
    QCOMPARE(button->text(), QString("40%"));
    emit uploads->signalTransferProgress("c", 455);
    QCOMPARE(button->text(), QString("41.8%"));
    emit uploads->signalTransferProgress("c", 0); // out of the average
    QCOMPARE(button->text(), QString("40%"));
    emit uploads->signalTransferProgress("a", 1000);
    QCOMPARE(button->text(), QString("录屏上传"));
    QCOMPARE(button->average(), 650);

    // The green part covers the average's share of the button.
    button->setText(QString());
    const QImage picture = button->grab().toImage();
    const int y = picture.height() / 2;
    const int greenEnd = int((button->width() - 1) * 0.65);
    QCOMPARE(QColor(picture.pixel(greenEnd - 5, y)).name(), QColor(101, 173, 87).name());
    QCOMPARE(QColor(picture.pixel(greenEnd + 5, y)).name(), QColor(160, 203, 253).name());
}

// A refused upload leaves no figure standing on the button: it says the upload failed, and the
// next upload's progress shows without the failed one in the average.
void TestVideoReview::uploadButtonSaysAFailure()
{
    UploadButton *button = view->uploadButton();
    TransferRecordView *uploads = view->uploadPage();
    emit uploads->signalTransferProgress("r", 182);
    QCOMPARE(button->text(), QString("18.2%"));
    // The page's order on a failure: the row turns failed, then the progress leaves with 0.
    emit uploads->signalTransferFailed("r");
    emit uploads->signalTransferProgress("r", 0);
    QCOMPARE(button->text(), QString("上传失败"));
    emit uploads->signalTransferProgress("s", 500);
    QCOMPARE(button->text(), QString("50%"));
    QCOMPARE(button->average(), 500);
}

void TestVideoReview::hidingClosesUploadWindow()
{
    QTest::mouseClick(view->uploadButton(), Qt::LeftButton);
    QTRY_VERIFY(view->uploadWindow()->isVisible());
    view->hide();
    QTRY_VERIFY(!view->uploadWindow()->isVisible());
}

// A lesson title of the web API holding markup reads as it stands in its row's tip.
void TestVideoReview::lessonTitleTipAsTyped()
{
    VideoTreeModel model;
    GroupInfo lesson;
    lesson.setTitle(QStringLiteral("<b>函数</b> & <img src=\"/etc/hostname\">"));
    QVERIFY(model.appendItem(lesson));
    const QModelIndex title = model.index(0, VideoTreeModel::TitleColumn);
    QCOMPARE(title.data().toString(), lesson.title());
    QCOMPARE(toolTipShown(title.data(Qt::ToolTipRole).toString()), lesson.title());
    QVERIFY(model.index(0, 1).data(Qt::ToolTipRole).isNull());
}

QTEST_MAIN(TestVideoReview)
#include "tst_videoreview.moc"
