// The homework page in a host window of its own (as the class manager hosts it on a tab), the
// page served by nginx: fetch once per successful load, the error picture with the server
// stopped, a fetch again after a restart, and downloads of offered files with the progress box.
// Downloads and loads of the page's own from a server that stalls or trickles, served with the
// page by the HTTP test peer, at a stall limit shortened to a few seconds; the progress box closed
// with the real pointer under a window manager.
#include "../storage/networkfixture.h"
#include "httppeer.h"
#include "nginxrunner.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "class/classtipmessage.h"
#include "homework/homeworkwidget.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"
#include "window/titleview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {

// Answers the save dialog with a path chosen by the test.
class TestHomeworkWidget : public HomeworkWidget
{
public:
    QString answer;
    QStringList offered;
    QStringList filters;

protected:
    QString askSavePath(const QString &defaultPath, const QString &filter) override
    {
        offered << defaultPath;
        filters << filter;
        return answer;
    }
};

const QByteArray kPage = "<html><head><meta charset='utf-8'></head><body style='font:28px sans-serif'><h1>作业列表</h1>"
                         "<p>第一课 练习</p>"
                         "<a id='dl' href='/files/paper.bin?downLoadOssFile=..%2F..%2Fa-b.pdf'>下载</a>"
                         "</body></html>";

// The page as the HTTP test peer serves it: one large link to a file of the same peer.
const QString kFilePath = QStringLiteral("/files/report.bin");
const QByteArray kPeerPage = "<html><head><meta charset='utf-8'></head><body style='font:28px sans-serif'><h1>作业列表</h1>"
                             "<a id='dl' style='display:block;width:320px;height:90px;background:#20a040'"
                             " href='/files/report.bin?downLoadOssFile=report.pdf'>下载</a>"
                             "</body></html>";
// A page whose link and form load through the page's own network manager.
const QByteArray kLinksPage = "<html><head><meta charset='utf-8'></head><body><h1>作业列表</h1>"
                              "<a id='next' href='/homework/next.html'>下一页</a>"
                              "<form id='send' method='post' action='/homework/answer.html'>"
                              "<input name='answer' value='42'></form>"
                              "</body></html>";
const QString kFailed = QStringLiteral("下载失败，请稍后重试！");
const QString kDone = QStringLiteral("下载完成");

// The stall limit of these tests: a stall is waited out in seconds, not half a minute.
constexpr int kLimit = 3000;
// The toolkit's coarse timers may fire up to a twentieth early.
constexpr int kEarliest = kLimit - kLimit / 20;
// What a loaded machine may add between the limit and the failure being shown.
constexpr int kMargin = 20000;
// A trickle of 4 bytes every 250 ms, far more often than the limit, for twice the limit.
constexpr int kTrickleBytes = 4;
constexpr int kTrickleMs = 250;
constexpr int kTrickleSize = kTrickleBytes * (2 * kLimit / kTrickleMs);

// A healthy file of 5,000,000 bytes, not all alike.
QByteArray fileBody(int size = 5000000)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 13 + i / 509);
    return data;
}

} // namespace

Q_DECLARE_METATYPE(HttpPeer::Reply)

class TstHomeworkWidget : public QObject
{
    Q_OBJECT

    QThread *networkThread = nullptr;
    NginxRunner nginx;
    QTemporaryDir shots;

    int pageFetches() const
    {
        QFile log(nginx.prefix() + QStringLiteral("/access.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return log.readAll().count("GET /homework/pc_t_course_list.html?userId=u1&loginSignId=s1");
    }

    void serve()
    {
        g_socketHost = QStringLiteral("127.0.0.1:%1").arg(nginx.httpPort());
    }

    // Under Xvfb the screen itself, for a person to look at (kept when TUTORA_SHOT_DIR is set).
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TUTORA_SHOT_DIR", shots.path());
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("import"), {"-window", "root", dir + "/" + name + ".png"});
    }

    static bool showsPage(HomeworkWidget &w)
    {
        return w.webView()->isVisible() && w.errorLabel()->isHidden()
            && w.webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("作业列表"));
    }

    // The page is still the homework list with its download link (no error page in its place).
    static bool showsLink(HomeworkWidget &w)
    {
        QWebFrame *frame = w.webView()->page()->mainFrame();
        return showsPage(w) && !frame->findFirstElement(QStringLiteral("#dl")).isNull()
            && !frame->toPlainText().contains(QStringLiteral("Error"));
    }

    static QString tipText(HomeworkWidget &w) { return w.tipBox()->tipLabel()->text(); }

    static QString pageText(HomeworkWidget &w) { return w.webView()->page()->mainFrame()->toPlainText(); }

    // What the progress box shows, for a failure's message.
    static QByteArray boxText(HomeworkWidget &w)
    {
        return QStringLiteral("box %1, text \"%2\", bar %3 %")
            .arg(w.progressWindow()->isVisible() ? "shown" : "hidden", tipText(w))
            .arg(w.tipBox()->progressBar()->value())
            .toUtf8();
    }

    static void clickLinkByScript(HomeworkWidget &w)
    {
        w.webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('dl').click();"));
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QStringList filesIn(const QTemporaryDir &dir)
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // The homework tab of a host window, its page served by the peer; the save dialog answers
    // target/report.
    struct PeerTab
    {
        QWidget host;
        TestHomeworkWidget *homework = new TestHomeworkWidget;

        PeerTab(HttpPeer &peer, const QTemporaryDir &target, const QByteArray &page = kPeerPage)
        {
            g_socketHost = peer.hostPort();
            peer.setReply(QStringLiteral("/homework/pc_t_course_list.html"),
                          HttpPeer::Reply::text(page, 200, "text/html; charset=utf-8"));
            homework->answer = target.filePath(QStringLiteral("report"));
            host.resize(900, 600);
            auto *tabs = new QTabWidget(&host);
            tabs->resize(host.size());
            tabs->addTab(homework, QStringLiteral("作业"));
            host.show();
        }
    };

private slots:
    void initTestCase()
    {
        networkThread = NetworkFixture::startNetworkEngine();
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QDir www(nginx.wwwRoot());
        QVERIFY(www.mkpath("homework") && www.mkpath("files"));
        QFile page(www.filePath("homework/pc_t_course_list.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(kPage);
        page.close();
        QFile paper(www.filePath("files/paper.bin"));
        QVERIFY(paper.open(QIODevice::WriteOnly));
        QByteArray data(3 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + i / 251);
        paper.write(data);
        g_userId = QStringLiteral("u1");
        g_loginSignId = QStringLiteral("s1");
        serve();
    }

    // Each test function starts at the short limit; one that needs a download to outlast it
    // says so.
    void init() { QVERIFY(NetworkEngine::setStallLimitMs(kLimit)); }

    void cleanupTestCase()
    {
        nginx.stop();
        NetworkFixture::stopNetworkEngine(networkThread);
    }

    // The fetch table: first showing fetches, later showings after a load do not; with the
    // server stopped the error picture; after a restart the next showing fetches again.
    void fetchTable()
    {
        QWidget host;
        host.resize(900, 600);
        auto *tabs = new QTabWidget(&host);
        tabs->resize(host.size());
        tabs->addTab(new QLabel(QStringLiteral("设备检测")), QStringLiteral("设备检测"));
        auto *homework = new HomeworkWidget(nullptr);
        tabs->addTab(homework, QStringLiteral("作业"));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(pageFetches(), 0); // not shown yet: nothing fetched
        tabs->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(*homework), 10000);
        QCOMPARE(pageFetches(), 1);
        QCOMPARE(homework->pageUrl().host(), QStringLiteral("127.0.0.1"));
        screenshot("homework-page");

        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(1);
        QTest::qWait(500);
        QCOMPARE(pageFetches(), 1);
        QVERIFY(showsPage(*homework));

        // A second page object fetching with the server down.
        nginx.stop();
        auto *second = new HomeworkWidget(nullptr);
        tabs->addTab(second, QStringLiteral("作业 2"));
        QTest::ignoreMessage(QtWarningMsg, "加载失败 error!");
        tabs->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(second->errorLabel()->isVisible(), 20000);
        QVERIFY(second->webView()->isHidden());
        QVERIFY(second->isReloadPending());
        QVERIFY(second->errorLabel()->height() > 100);
        QVERIFY(QFile::exists(QStringLiteral(":/clsrc/image/homework/404.png")));
        screenshot("homework-error");

        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        serve();
        const int before = pageFetches();
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(*second), 10000);
        QCOMPARE(pageFetches(), before + 1);
    }

    // A link offering "../../a-b.pdf" (slashes encoded) is saved under its base name, with
    // the progress box up until the completion text hides.
    void downloadOfferedFile()
    {
        QTemporaryDir target;
        QWidget host;
        host.resize(900, 600);
        auto *tabs = new QTabWidget(&host);
        tabs->resize(host.size());
        auto *homework = new TestHomeworkWidget;
        homework->answer = target.filePath(QStringLiteral("report"));
        tabs->addTab(homework, QStringLiteral("作业"));
        host.show();
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(*homework), 10000);

        homework->webView()->page()->mainFrame()->evaluateJavaScript(
            QStringLiteral("document.getElementById('dl').click();"));
        QTRY_COMPARE_WITH_TIMEOUT(homework->offered.size(), 1, 10000);
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QCOMPARE(homework->offered.first(), desktop + QStringLiteral("/a_b.pdf"));
        QCOMPARE(homework->filters.first(), QStringLiteral("*.pdf"));

        const QString saved = target.filePath(QStringLiteral("report.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(homework->tipBox()->tipLabel()->text() == QStringLiteral("下载完成"), 15000);
        QVERIFY(homework->progressWindow()->isVisible());
        QCOMPARE(homework->tipBox()->progressBar()->value(), 100);
        screenshot("homework-download");
        QFile original(nginx.wwwRoot() + QStringLiteral("/files/paper.bin"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QFile copy(saved);
        QTRY_VERIFY(copy.size() == original.size());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll() == original.readAll());
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"report.pdf"});
        QVERIFY2(showsLink(*homework), qPrintable(pageText(*homework)));
        // The completion text hides its box and frame after 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(homework->progressWindow()->isHidden(), 5000);
    }

    // A reply cut short: the partial file goes and the failure text shows; two downloads at
    // once each fill their own file.
    void failedAndParallelDownloads()
    {
        QTemporaryDir target;
        HttpPeer peer;
        QByteArray body(512 * 1024, 'h');
        peer.setReply("/cut.bin", HttpPeer::Reply::file(body).withDropAfter(100 * 1024));
        peer.setReply("/one.bin", HttpPeer::Reply::file(QByteArray(200 * 1024, '1')));
        peer.setReply("/two.bin", HttpPeer::Reply::file(QByteArray(300 * 1024, '2')));
        HomeworkWidget homework(nullptr);

        QString cut = target.filePath("cut.bin");
        QUrl cutUrl = peer.url("/cut.bin");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^load error"));
        homework.slotStartDownload(cut, cutUrl);
        QTRY_VERIFY2_WITH_TIMEOUT(tipText(homework) == kFailed,
                                  boxText(homework) + ", requests: " + QByteArray::number(peer.requestCount("/cut.bin"))
                                      + ", saved: " + QByteArray::number(QFileInfo(cut).size()), 10000);
        QVERIFY(homework.progressWindow()->isVisible());
        QVERIFY(!QFile::exists(cut));

        QString one = target.filePath("one.bin");
        QString two = target.filePath("two.bin");
        QUrl oneUrl = peer.url("/one.bin");
        QUrl twoUrl = peer.url("/two.bin");
        homework.slotStartDownload(one, oneUrl);
        homework.slotStartDownload(two, twoUrl);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(one).size() == 200 * 1024 && QFileInfo(two).size() == 300 * 1024, 10000);
        QFile a(one), b(two);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == QByteArray(200 * 1024, '1'));
        QVERIFY(b.readAll() == QByteArray(300 * 1024, '2'));

        // A target that cannot be opened starts nothing and shows nothing.
        homework.progressWindow()->hide();
        QString bad = target.filePath("no/such/folder/x.bin");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^cannot open"));
        homework.slotStartDownload(bad, oneUrl);
        QTest::qWait(300);
        QVERIFY(homework.progressWindow()->isHidden());
        QCOMPARE(peer.requests("/one.bin").size(), 1);
    }

    // A server that says it closes the link and then closes it before the announced length: the
    // toolkit finishes many such replies without an error. Each must still fail and leave no
    // file under the chosen name.
    void cutReplyThatAnnouncesClose()
    {
        QTemporaryDir target;
        HttpPeer peer;
        peer.setReply("/cut.bin", HttpPeer::Reply::file(QByteArray(512 * 1024, 'c'))
                                      .withHeader("Connection", "close")
                                      .withDropAfter(100 * 1024));
        HomeworkWidget homework(nullptr);
        QUrl cutUrl = peer.url("/cut.bin");
        for (int i = 0; i < 5; ++i) {
            QString cut = target.filePath(QStringLiteral("cut%1.bin").arg(i));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^load error"));
            homework.slotStartDownload(cut, cutUrl);
            QTRY_VERIFY2_WITH_TIMEOUT(tipText(homework) == kFailed,
                                      boxText(homework) + ", download " + QByteArray::number(i)
                                          + ", saved: " + QByteArray::number(QFileInfo(cut).size()), 10000);
            QVERIFY2(!QFile::exists(cut), qPrintable(QStringLiteral("download %1").arg(i)));
        }
    }

    // Downloads against a server that stalls or trickles. The first request of the link is the
    // page's own (it only shows that the link is a file); the download is the second. A stalled
    // download ends by itself once nothing has come for the stall limit, says it failed, leaves
    // no file under the chosen name, keeps the page with its link, and a second try completes.
    // A trickle that keeps coming for longer than the limit is not cut.
    void stalledAndSlowDownloads_data()
    {
        QTest::addColumn<HttpPeer::Reply>("download");
        QTest::addColumn<int>("percentWhileStalled"); // -1: nothing arrives to show
        QTest::addColumn<bool>("stalls");
        const QByteArray body = fileBody();
        QTest::newRow("headers and 6 % of the body, then silence")
            << HttpPeer::Reply::file(body).withStallAfter(300000) << 6 << true;
        QTest::newRow("nothing at all") << HttpPeer::Reply::stall() << -1 << true;
        QTest::newRow("a trickle longer than the limit")
            << HttpPeer::Reply::file(fileBody(kTrickleSize)).withTrickle(kTrickleBytes, kTrickleMs) << -1 << false;
    }
    void stalledAndSlowDownloads()
    {
        QFETCH(HttpPeer::Reply, download);
        QFETCH(int, percentWhileStalled);
        QFETCH(bool, stalls);
        QTemporaryDir target;
        HttpPeer peer;
        peer.queueReply(kFilePath, HttpPeer::Reply::file(fileBody()).withStallAfter(300000));
        peer.setReply(kFilePath, download);
        PeerTab tab(peer, target);
        HomeworkWidget &homework = *tab.homework;
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(homework), 20000);
        const QString saved = target.filePath(QStringLiteral("report.pdf"));

        // Started before the click: the download's own clock cannot have started earlier.
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        clickLinkByScript(homework);
        QVERIFY(peer.waitForRequests(2, 20000, kFilePath));
        if (percentWhileStalled >= 0) {
            // The share that has arrived, while the server is silent.
            QTRY_VERIFY2_WITH_TIMEOUT(homework.progressWindow()->isVisible() && tipText(homework) == "下载中"
                                          && homework.tipBox()->progressBar()->value() == percentWhileStalled,
                                      boxText(homework).constData(), 20000);
        }
        if (!stalls) {
            QTRY_VERIFY_WITH_TIMEOUT(tipText(homework) == kDone, 2 * kLimit + kMargin);
            QVERIFY2(sinceRequest.elapsed() > kLimit, "the trickle did not outlast the limit");
            QCOMPARE(contentOf(saved), fileBody(kTrickleSize));
            QVERIFY2(showsLink(homework), qPrintable(pageText(homework)));
            return;
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^load error"));
        QTRY_VERIFY2_WITH_TIMEOUT(tipText(homework) == kFailed, boxText(homework).constData(), kLimit + kMargin);
        QVERIFY2(sinceRequest.elapsed() >= kEarliest, "ended before the stall limit");
        QVERIFY(homework.progressWindow()->isVisible());
        QCOMPARE(filesIn(target), QStringList());
        QVERIFY2(showsLink(homework), qPrintable(pageText(homework)));

        // The link again, against a healthy server.
        peer.setReply(kFilePath, HttpPeer::Reply::file(fileBody()));
        QTRY_VERIFY_WITH_TIMEOUT(homework.progressWindow()->isHidden(), 10000);
        clickLinkByScript(homework);
        QTRY_VERIFY_WITH_TIMEOUT(tipText(homework) == kDone, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(contentOf(saved).size(), 5000000, 10000);
        QVERIFY(contentOf(saved) == fileBody());
        QCOMPARE(filesIn(target), QStringList{"report.pdf"});
        QVERIFY2(showsLink(homework), qPrintable(pageText(homework)));
    }

    // Loads of the page's own (a link followed, a form sent) whose server goes silent end by
    // themselves at the stall limit, not before, as the page's failure: one never answered
    // leaves the error picture in the page's place, to be fetched again at the next showing.
    void stalledPageLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<HttpPeer::Reply>("answer");
        QTest::addColumn<QString>("start"); // the script that starts the load
        QTest::addColumn<bool>("errorPicture");
        const QString follow = QStringLiteral("document.getElementById('next').click();");
        const QString send = QStringLiteral("document.getElementById('send').submit();");
        QTest::newRow("a linked page never answered")
            << "/homework/next.html" << HttpPeer::Reply::stall() << follow << true;
        QTest::newRow("a linked page silent inside its body")
            << "/homework/next.html"
            << HttpPeer::Reply::text(kLinksPage + QByteArray(4000, ' '), 200, "text/html; charset=utf-8")
                   .withStallAfter(100)
            << follow << false;
        QTest::newRow("a form sent, never answered")
            << "/homework/answer.html" << HttpPeer::Reply::stall() << send << true;
    }
    void stalledPageLoads()
    {
        QFETCH(QString, path);
        QFETCH(HttpPeer::Reply, answer);
        QFETCH(QString, start);
        QFETCH(bool, errorPicture);
        QTemporaryDir target;
        HttpPeer peer;
        peer.setReply(path, answer);
        PeerTab tab(peer, target, kLinksPage);
        HomeworkWidget &homework = *tab.homework;
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(homework), 20000);
        QSignalSpy loaded(homework.webView()->page(), &QWebPage::loadFinished);

        // Started before the load: the load's own clock cannot have started earlier.
        QElapsedTimer sinceLoad;
        sinceLoad.start();
        homework.webView()->page()->mainFrame()->evaluateJavaScript(start);
        QVERIFY(peer.waitForRequests(1, 20000, path));
        QVERIFY2(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, kLimit + kMargin), "the load is still running");
        QVERIFY2(sinceLoad.elapsed() >= kEarliest,
                 qPrintable(QStringLiteral("ended after %1 ms").arg(sinceLoad.elapsed())));
        QCOMPARE(loaded.first().first().toBool(), false);
        QCOMPARE(homework.errorLabel()->isVisible(), errorPicture);
        QCOMPARE(homework.isReloadPending(), errorPicture);
        if (!errorPicture)
            return;
        QVERIFY(homework.webView()->isHidden());
        // The next showing fetches the list again.
        homework.hide();
        homework.show();
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(homework), 20000);
        QCOMPARE(peer.requestCount(QStringLiteral("/homework/pc_t_course_list.html")), 2);
    }

    // The page going while a download runs (the client's end): the download ends with it and
    // leaves nothing under the chosen name.
    void destroyedDuringADownload()
    {
        // The download must still run when the page goes, however late that is.
        QVERIFY(NetworkEngine::setStallLimitMs(NetworkEngine::defaultStallLimitMs));
        QTemporaryDir target;
        HttpPeer peer;
        peer.setReply(kFilePath, HttpPeer::Reply::file(fileBody()).withStallAfter(300000));
        auto *homework = new HomeworkWidget(nullptr);
        QString path = target.filePath(QStringLiteral("report.pdf"));
        QUrl link = peer.url(kFilePath);
        homework->slotStartDownload(path, link);
        QTRY_VERIFY_WITH_TIMEOUT(homework->progressWindow()->isVisible(), 20000);
        delete homework;
        QCOMPARE(filesIn(target), QStringList());
    }

    // Under a window manager, with the real pointer: the link starts a download that stalls,
    // the box's close button cancels it, nothing is left under the chosen name, and the link
    // clicked again downloads the file whole.
    void closingTheBoxCancels()
    {
        // The download must still run when the pointer gets to the close button.
        QVERIFY(NetworkEngine::setStallLimitMs(NetworkEngine::defaultStallLimitMs));
        WindowManager windowManager;
        QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
        QTemporaryDir target;
        HttpPeer peer;
        peer.setReply(kFilePath, HttpPeer::Reply::file(fileBody()).withStallAfter(300000));
        PeerTab tab(peer, target);
        HomeworkWidget &homework = *tab.homework;
        QTRY_VERIFY_WITH_TIMEOUT(showsPage(homework), 20000);
        QVERIFY(QTest::qWaitForWindowActive(&tab.host, 20000));
        const QString saved = target.filePath(QStringLiteral("report.pdf"));

        auto clickLink = [&homework] {
            const QRect link = homework.webView()->page()->mainFrame()->findFirstElement("#dl").geometry();
            return PointerInput::clickAt(homework.webView()->mapToGlobal(link.center()));
        };
        QVERIFY(clickLink());
        TitleView *box = homework.progressWindow();
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible() && homework.tipBox()->progressBar()->value() == 6, 30000);
        QVERIFY(QTest::qWaitForWindowExposed(box, 10000));
        QPushButton *close = box->form().exitButton;
        const QRect onScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QRgb bar = qRgb(0, 129, 255);
        auto showsBox = [&] {
            const QImage shot = ScreenCapture::rootWindow("homework-box-before-close.png");
            return shot.pixel(onScreen.center().x(), close->mapTo(box, QPoint(0, 0)).y() + onScreen.top() + 2) == bar;
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsBox(), 20000);

        QVERIFY(PointerInput::clickWhenUnderPointer(close));
        QTRY_VERIFY_WITH_TIMEOUT(box->isHidden(), 10000);
        const QImage after = ScreenCapture::rootWindow("homework-box-closed.png");
        QVERIFY(after.pixel(onScreen.center().x(), close->mapTo(box, QPoint(0, 0)).y() + onScreen.top() + 2) != bar);
        // The cancel is no failure, and nothing stays under the chosen name.
        QTRY_VERIFY2_WITH_TIMEOUT(filesIn(target).isEmpty(), qPrintable(filesIn(target).join(' ') + " of "
                                  + QString::number(QFileInfo(saved).size()) + " bytes"), 5000);
        QVERIFY(tipText(homework) != kFailed);
        QVERIFY2(showsLink(homework), qPrintable(pageText(homework)));

        peer.setReply(kFilePath, HttpPeer::Reply::file(fileBody()));
        QVERIFY(clickLink());
        QTRY_VERIFY_WITH_TIMEOUT(tipText(homework) == kDone, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(contentOf(saved).size(), 5000000, 10000);
        QVERIFY(contentOf(saved) == fileBody());
        QCOMPARE(filesIn(target), QStringList{"report.pdf"});
        QCOMPARE(tab.homework->offered.size(), 2);
    }
};

QTEST_MAIN(TstHomeworkWidget)
#include "tst_homeworkwidget.moc"
