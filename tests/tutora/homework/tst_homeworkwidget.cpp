// The homework page in a host window of its own (as the class manager hosts it on a tab), the
// page served by nginx: fetch once per successful load, the error picture with the server
// stopped, a fetch again after a restart, and downloads of offered files with the progress box.
#include "httppeer.h"
#include "nginxrunner.h"

#include "class/classtipmessage.h"
#include "homework/homeworkwidget.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"
#include "window/titleview.h"

#include <QDir>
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

} // namespace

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

private slots:
    void initTestCase()
    {
        networkThread = new QThread;
        networkThread->setObjectName(QStringLiteral("Network Engine"));
        networkThread->start();
        g_networkEngine.moveThread(networkThread);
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

    void cleanupTestCase()
    {
        nginx.stop();
        networkThread->quit();
        networkThread->wait(5000);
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
        QTRY_VERIFY_WITH_TIMEOUT(homework.tipBox()->tipLabel()->text() == QStringLiteral("下载失败，请稍后重试！"), 10000);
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
};

QTEST_MAIN(TstHomeworkWidget)
#include "tst_homeworkwidget.moc"
