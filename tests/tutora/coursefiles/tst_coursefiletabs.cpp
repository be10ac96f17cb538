// The course area's file tabs against real downloads: the class-server peer names a course file,
// the HTTP peer serves its package (with and without a length), the course-file panel downloads
// and unpacks it. A tab is clickable exactly when its file is local, whatever progress reached it.
#include "../transfers/transferfixture.h"
#include "../transfers/ziptool.h"
#include "httppeer.h"

#include "course/centerview.h"
#include "course/coursefilebutton.h"
#include "course/coursefileview.h"
#include "course/toolbutton.h"
#include "utils/globalvalues.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

using TransferFixture::courseTab;

// A page of noise: it does not compress, so the package arrives in several reads.
QByteArray noisePage(quint32 seed)
{
    QImage image(500, 400, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TstCourseFileTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tabFollowsTheLocalFile_data();
    void tabFollowsTheLocalFile();

private:
    TransferFixture::Surroundings m_env;
    HttpPeer m_http;
};

void TstCourseFileTabs::initTestCase()
{
    QVERIFY(m_env.start(m_http.port()));
    g_classId = QStringLiteral("c1");
    g_classType = 1;
    g_userType = 0;
}

void TstCourseFileTabs::cleanupTestCase()
{
    m_env.stop();
}

void TstCourseFileTabs::tabFollowsTheLocalFile_data()
{
    QTest::addColumn<QString>("fileIdAll");
    QTest::addColumn<bool>("withLength");
    // No length: the download reports no progress while it runs.
    QTest::newRow("length-less download") << "871_1" << false;
    // A length: the progress reaches 1000 while the package is still to be unpacked.
    QTest::newRow("package unpacked after 1000") << "872_1" << true;
}

void TstCourseFileTabs::tabFollowsTheLocalFile()
{
    QFETCH(QString, fileIdAll);
    QFETCH(bool, withLength);
    QList<ZipTool::Entry> pages;
    for (int i = 1; i <= 3; ++i)
        pages.append({QString("p_%1.png").arg(i), noisePage(quint32(i))});
    const QByteArray zip = ZipTool::make(pages, QDir::temp().filePath(
                                                    QString("scratch-%1-%2.zip")
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(fileIdAll)));
    QVERIFY(!zip.isEmpty());
    const QString path = "/files/" + fileIdAll + ".zip";
    m_http.setReply(path, withLength ? HttpPeer::Reply::file(zip)
                                     : HttpPeer::Reply::file(zip).withoutContentLength());

    CenterView view;
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    CourseFileView *panel = view.courseFileView();
    QSignalSpy finished(panel, &CourseFileView::signalFileDownloadFinish);
    // Whether the tab could be clicked when each progress report reached the area (the area's
    // own connection runs first).
    QList<QPair<int, bool>> reports;
    connect(panel, &CourseFileView::signalCourseFileStatus, this,
            [&](const QString &id, int progress) {
                if (CourseFileButton *tab = id == fileIdAll ? courseTab(view, id) : nullptr)
                    reports.append({progress, tab->isEnabled()});
            });

    QVERIFY(m_env.session->peer.sendLine(
        {"4", "1", "lesson.pdf", fileIdAll, m_http.url(path).toString(), "1"}));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toString(), fileIdAll);

    QVERIFY(!reports.isEmpty());
    for (const auto &report : qAsConst(reports))
        QVERIFY2(!report.second, qPrintable(QString("clickable at %1").arg(report.first)));
    // With a length the progress ends at 1000 before the unpacking; without one it shows
    // nothing between the start's 0 and whatever the network layer says at the end.
    if (withLength)
        QCOMPARE(reports.last().first, 1000);
    else
        QVERIFY(reports.size() <= 2);

    // Local now: the tab is clickable and opens the file.
    CourseFileButton *tab = courseTab(view, fileIdAll);
    QVERIFY(tab);
    QVERIFY(tab->isEnabled());
    QTest::mouseClick(tab->fileButton(), Qt::LeftButton);
    QCOMPARE(view.getShownFileIdAll(), fileIdAll);
    QCOMPARE(view.getCurrentCourseType(), 1);
}

QTEST_MAIN(TstCourseFileTabs)
#include "tst_coursefiletabs.moc"
