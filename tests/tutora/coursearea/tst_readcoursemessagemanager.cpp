// The courseware routing as one table: every message kind for the file shown and for another,
// for each course type, and the video records, against the view signal each must give.
#include "container/coursefilehash.h"
#include "course/readcoursemessagemanager.h"
#include "logcapture.h"
#include "message/drawcontrol.h"
#include "utils/globalvalues.h"

#include <QtTest>

namespace {

// Picture, HTML5, video and audio files here, a picture, an HTML5 package and a video not
// downloaded yet, and one unknown.
void registerFiles()
{
    struct F { const char *id; const char *name; bool local; };
    const F files[] = {{"11_1", "a.pdf", true},  {"22_1", "b.pptx", true}, {"33_1", "c.mp4", true},
                       {"44_1", "d.mp3", true},  {"55_1", "e.png", false}, {"66_1", "f.png", false},
                       {"77_1", "g.png", true},  {"88_1", "h.pptx", false}, {"89_1", "i.mp4", false}};
    for (const F &f : files) {
        UserFile file;
        file.composeId(f.id, QStringLiteral("10001"));
        file.setFileName(f.name);
        file.setCourseType(f.name);
        file.setLocal(f.local);
        g_courseFileHash.insertCourseFile(file);
    }
}

// Every signal of the manager as one text line, in order.
QStringList *record(ReadCourseMessageManager &m)
{
    auto *log = new QStringList;
    QObject::connect(&m, &QObject::destroyed, [log] { delete log; });
    using R = ReadCourseMessageManager;
    using O = GlobalEnum::PPMFromType;
    QObject::connect(&m, &R::signalOpenDefaultView, [log](O o) { *log << QString("default %1").arg(o); });
    QObject::connect(&m, &R::signalOpenFile, [log](QString id, O o) { *log << QString("open %1 %2").arg(id).arg(o); });
    QObject::connect(&m, &R::signalChangePicturePage, [log](int p, O o) { *log << QString("picPage %1 %2").arg(p).arg(o); });
    QObject::connect(&m, &R::signalChangePictureRate, [log](int r, O o) { *log << QString("picRate %1 %2").arg(r).arg(o); });
    QObject::connect(&m, &R::signalSetPicturePage, [log](QString id, int p) { *log << QString("setPicPage %1 %2").arg(id).arg(p); });
    QObject::connect(&m, &R::signalSetPictureRate, [log](int r) { *log << QString("setPicRate %1").arg(r); });
    QObject::connect(&m, &R::signalChangeHtmlStep, [log](int p, int s, O o) { *log << QString("htmlStep %1 %2 %3").arg(p).arg(s).arg(o); });
    QObject::connect(&m, &R::signalChangeHtmlRate, [log](int r, O o) { *log << QString("htmlRate %1 %2").arg(r).arg(o); });
    QObject::connect(&m, &R::signalSetHtmlStep, [log](QString id, int p, int s) { *log << QString("setHtmlStep %1 %2 %3").arg(id).arg(p).arg(s); });
    QObject::connect(&m, &R::signalSetHtmlRate, [log](int r) { *log << QString("setHtmlRate %1").arg(r); });
    QObject::connect(&m, &R::signalPictureDrawGraph, [log](DrawSignal d, O o) { *log << QString("picDraw %1 %2").arg(d.getId()).arg(o); });
    QObject::connect(&m, &R::signalHtmlDrawGraph, [log](DrawSignal d, O o) { *log << QString("htmlDraw %1 %2").arg(d.getId()).arg(o); });
    QObject::connect(&m, &R::signalBoardDrawGraph, [log](DrawSignal d, O o) { *log << QString("boardDraw %1 %2").arg(d.getId()).arg(o); });
    QObject::connect(&m, &R::signalPictureDrawGraphAll, [log](PPtMessage p) { *log << QString("picAll %1 %2").arg(p.getPpmType()).arg(p.getDrawSignal().getId()); });
    QObject::connect(&m, &R::signalHtmlDrawGraphAll, [log](PPtMessage p) { *log << QString("htmlAll %1 %2").arg(p.getPpmType()).arg(p.getDrawSignal().getId()); });
    QObject::connect(&m, &R::signalBoardDrawGraphAll, [log](PPtMessage p) { *log << QString("boardAll %1 %2").arg(p.getPpmType()).arg(p.getDrawSignal().getId()); });
    QObject::connect(&m, &R::signalPictureScrollAreaMove, [log](int x, int y, O o) { *log << QString("picScroll %1 %2 %3").arg(x).arg(y).arg(o); });
    QObject::connect(&m, &R::signalHtmlScrollAreaMove, [log](int x, int y, O o) { *log << QString("htmlScroll %1 %2 %3").arg(x).arg(y).arg(o); });
    QObject::connect(&m, &R::signalVideoPause, [log](bool p, O o) { *log << QString("videoPause %1 %2").arg(p).arg(o); });
    QObject::connect(&m, &R::signalVideoRealTime, [log](int t, O o) { *log << QString("videoTime %1 %2").arg(t).arg(o); });
    QObject::connect(&m, &R::signalSetVideoState, [log](QString id, int t, bool p) { *log << QString("setVideo %1 %2 %3").arg(id).arg(t).arg(p); });
    QObject::connect(&m, &R::signalLateCountInc, [log](CtrlMessage::LateCtrlType t) { *log << QString("late %1").arg(int(t)); });
    return log;
}

PPtMessage ppt(int kind, const QString &fileIdAll)
{
    PPtMessage m;
    m.setPpmType(kind);
    DrawControl control;
    control.setFileId(fileIdAll);
    control.setPageId(2);
    control.setStepId(5);
    control.setPageCount(9);
    m.setDrawControl(control);
    DrawSignal stroke;
    stroke.setId(40);
    stroke.setShapeType(DrawSignal::Irreg);
    m.setDrawSignal(stroke);
    m.setPoint(QPoint(7, 8));
    m.setRate(150);
    return m;
}

VideoCourseMessage video(int kind, const QString &fileIdAll)
{
    VideoCourseMessage m;
    m.setVcmType(quint32(kind));
    m.setFileIdAll(fileIdAll);
    m.setVideoTime(4000);
    m.setIsPause(true);
    return m;
}

} // namespace

class TestReadCourseMessageManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerFiles(); }
    void routingTable_data();
    void routingTable();
    void videoRecords();
    void lateOpens();
    void shownFileFollowsTheCourseArea();
};

void TestReadCourseMessageManager::routingTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("expected");
    const QString pic = "11_1", html = "22_1", vid = "33_1", aud = "44_1", unknown = "99_9";
    // Origin 0 (tablet) throughout: it is passed on unchanged.
    struct Row { int kind; QString file; bool shown; QStringList expected; };
    const QList<Row> rows = {
        {0, pic, false, {"open 11_1 0", "picPage 2 0"}},
        {0, html, false, {"open 22_1 0", "htmlStep 2 5 0"}},
        {0, vid, false, {}}, {0, aud, false, {}}, {0, unknown, false, {}},
        // Files not downloaded yet: their views keep the position named for the late open.
        {0, "55_1", false, {"setPicPage 55_1 2"}}, {0, "88_1", false, {"setHtmlStep 88_1 2 5"}},
        {0, "AAAA_A", false, {"default 0"}},
        {1, pic, true, {"picPage 2 0"}}, {1, pic, false, {"setPicPage 11_1 2"}},
        {1, html, true, {"htmlStep 2 5 0"}}, {1, html, false, {"setHtmlStep 22_1 2 5"}},
        {1, vid, true, {}}, {1, aud, false, {}}, {1, unknown, false, {}},
        {2, pic, true, {"picDraw 40 0"}}, {2, pic, false, {"picAll 3 40"}},
        {2, html, true, {"htmlDraw 40 0"}}, {2, html, false, {"htmlAll 3 40"}},
        {2, vid, true, {}}, {2, unknown, false, {}},
        {3, pic, true, {"picAll 3 40", "late 1"}}, {3, pic, false, {"picAll 3 40", "late 1"}},
        {3, html, false, {"htmlAll 3 40", "late 1"}}, {3, aud, false, {"late 1"}},
        {3, unknown, false, {"late 1"}},
        {4, pic, true, {}}, {5, pic, false, {}},
        {6, unknown, false, {"boardDraw 40 0"}},
        {7, unknown, false, {"boardAll 7 40", "late 3"}},
        {8, pic, true, {"picScroll 7 8 0"}}, {8, pic, false, {}},
        {8, html, true, {"htmlScroll 7 8 0"}}, {8, vid, true, {}},
        {9, pic, true, {"picRate 150 0"}}, {9, pic, false, {"setPicRate 150"}},
        {9, html, true, {"htmlRate 150 0"}}, {9, html, false, {"setHtmlRate 150"}},
        {9, aud, true, {}}, {9, unknown, false, {}},
        {10, pic, true, {}}};
    for (const Row &row : rows)
        QTest::addRow("kind %d %s %s", row.kind, qPrintable(row.file), row.shown ? "shown" : "not shown")
            << row.kind << row.file << row.shown << row.expected;
}

void TestReadCourseMessageManager::routingTable()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(bool, shown);
    QFETCH(QStringList, expected);
    ReadCourseMessageManager manager;
    if (shown)
        manager.slotFileShown(file);
    else
        manager.slotFileShown("77_1");
    QStringList *log = record(manager);
    LogCapture capture;
    manager.readPPtCourseMessage(ppt(kind, file), GlobalEnum::FromPad);
    QCOMPARE(*log, expected);
    if (kind == 8 && !shown)
        QVERIFY(capture.anyContains("file not open! fileIdAll: 11_1 currentFileIdAll AAAA_A"));
    if (kind == 10)
        QVERIFY(capture.anyContains("unknow ppmType: 10"));
    if (kind == 0) {
        QCOMPARE(manager.getCurrentFileIdAll(), file);
        // Only a file a view can show becomes the one shown.
        QCOMPARE(manager.getOpenedFileIdAll(), expected.size() == 2 ? file : QString("77_1"));
    }
}

void TestReadCourseMessageManager::videoRecords()
{
    ReadCourseMessageManager manager;
    QStringList *log = record(manager);
    // Full state of a local file opens it, then pause and position, in that order.
    manager.readVideoCourseMessage(video(0, "33_1"), GlobalEnum::FromServer);
    QCOMPARE(*log, QStringList({"open 33_1 1", "videoPause 1 1", "videoTime 4000 1"}));
    log->clear();
    manager.readVideoCourseMessage(video(1, "33_1"), GlobalEnum::FromServer);
    QCOMPARE(*log, QStringList({"videoPause 1 1", "videoTime 4000 1"}));
    log->clear();
    // A change for a file not shown is stored for it.
    manager.readVideoCourseMessage(video(1, "44_1"), GlobalEnum::FromServer);
    QCOMPARE(*log, QStringList({"setVideo 44_1 4000 1"}));
    log->clear();
    // Full state of a video not here names it and stores its state for the late open; of a
    // file of another type not here, only names it; other kinds do nothing.
    manager.readVideoCourseMessage(video(0, "89_1"), GlobalEnum::FromPad);
    QCOMPARE(*log, QStringList({"setVideo 89_1 4000 1"}));
    QCOMPARE(manager.getCurrentFileIdAll(), QString("89_1"));
    log->clear();
    manager.readVideoCourseMessage(video(0, "66_1"), GlobalEnum::FromPad);
    manager.readVideoCourseMessage(video(2, "33_1"), GlobalEnum::FromPad);
    QCOMPARE(*log, QStringList());
    QCOMPARE(manager.getCurrentFileIdAll(), QString("66_1"));
    QCOMPARE(manager.getOpenedFileIdAll(), QString("33_1"));
}

void TestReadCourseMessageManager::lateOpens()
{
    ReadCourseMessageManager manager;
    QStringList *log = record(manager);
    // The tablet opens a picture not here yet on its third page: only that page is stored for
    // it until its download ends, then it opens with the tablet's origin and no page signal.
    manager.readPPtCourseMessage(ppt(0, "55_1"), GlobalEnum::FromPad);
    QCOMPARE(*log, QStringList({"setPicPage 55_1 2"}));
    log->clear();
    manager.slotFileDownloadFinish("55_1");
    QCOMPARE(*log, QStringList({"open 55_1 0"}));
    log->clear();
    manager.slotFileDownloadFinish("55_1"); // the file shown: nothing
    QCOMPARE(*log, QStringList());

    // A then B before A arrives: A's late download opens nothing.
    manager.readPPtCourseMessage(ppt(0, "66_1"), GlobalEnum::FromServer);
    manager.readPPtCourseMessage(ppt(0, "11_1"), GlobalEnum::FromServer);
    log->clear();
    manager.slotFileDownloadFinish("66_1");
    QCOMPARE(*log, QStringList());

    // The default view keeps the file opened before as the shown one.
    manager.readPPtCourseMessage(ppt(0, "AAAA_A"), GlobalEnum::FromServer);
    manager.readPPtCourseMessage(ppt(1, "11_1"), GlobalEnum::FromServer);
    QCOMPARE(*log, QStringList({"default 1", "picPage 2 1"}));
    log->clear();
    manager.slotFileDownloadFinish("AAAA_A");
    QCOMPARE(*log, QStringList());
}

void TestReadCourseMessageManager::shownFileFollowsTheCourseArea()
{
    ReadCourseMessageManager manager;
    QStringList *log = record(manager);
    // A file opened from a tab is the one shown for later messages.
    manager.slotFileShown("22_1");
    manager.readPPtCourseMessage(ppt(1, "22_1"), GlobalEnum::FromServer);
    QCOMPARE(*log, QStringList({"htmlStep 2 5 1"}));
    log->clear();
    // After a clear no file is shown: a page for the old file is only stored.
    manager.slotClearState();
    manager.readPPtCourseMessage(ppt(1, "22_1"), GlobalEnum::FromPad);
    manager.readPPtCourseMessage(ppt(8, "22_1"), GlobalEnum::FromPad);
    QCOMPARE(*log, QStringList({"setHtmlStep 22_1 2 5"}));
    QCOMPARE(manager.getCurrentFileIdAll(), QString("AAAA_A"));
}

QTEST_GUILESS_MAIN(TestReadCourseMessageManager)
#include "tst_readcoursemessagemanager.moc"
