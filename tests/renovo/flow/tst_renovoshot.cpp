// The progress window of a real update on an X server (Xvfb): a screenshot taken while the
// downloads run shows the picture, the caption and a part-way bar.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include "flowfixture.h"
#include "testenv.h"

namespace {

const QRgb kBar = qRgb(62, 148, 234);

QImage screenshot()
{
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!import.waitForFinished(10000))
        return QImage();
    return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestRenovoShot : public QObject
{
    Q_OBJECT

private slots:
    void progressWindowDuringUpdate();
};

void TestRenovoShot::progressWindowDuringUpdate()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")
        || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (run under xvfb-run)");
    TestEnv::freshHome();
    FlowFixture fixture;
    QVERIFY(fixture.isValid());

    // Three files of 1.5 MB that arrive slowly, side by side.
    SlowFileServer peer;
    // Each file stops a third of the way until the screenshot is taken: a loaded machine's
    // screenshots came too slowly to catch the whole update part-way.
    peer.holdAt(512 * 1024);
    QVERIFY(peer.start());
    QMap<QString, QByteArray> list;
    for (int i = 1; i <= 3; ++i) {
        QByteArray data(1536 * 1024, char('a' + i));
        const QString name = QStringLiteral("lib%1.dll").arg(i);
        peer.setResource("/teacher/files/" + name.toStdString(), data.toStdString());
        list[FlowFixture::listName(name)] = FlowFixture::md5(data);
    }
    const QByteArray xml = FlowFixture::updateList(list, {FlowFixture::listName("lib1.dll")}, "2.1.0");
    peer.setResource("/teacher/files/filelist.xml", xml.toStdString());

    QProcess updater;
    updater.setWorkingDirectory(fixture.install());
    updater.setProcessChannelMode(QProcess::MergedChannels);
    updater.start(FlowFixture::updaterPath(),
                  {QStringLiteral("-url:") + peer.url(),
                   QStringLiteral("-log:true")});
    QVERIFY(updater.waitForStarted());

    // Centred on the 1280 x 800 screen.
    const QPoint origin((1280 - 559) / 2, (800 - 441) / 2);
    QImage shot;
    QElapsedTimer timer;
    timer.start();
    // The window moves at every per cent, so wait until the bar is visibly part-way.
    const auto barWidth = [&](const QImage &image) {
        int width = 0;
        while (width < 559 && image.pixel(origin + QPoint(width, 380)) == kBar)
            ++width;
        return width;
    };
    // Generous: a sanitized updater on a busy machine takes long to start (a sanitized run
    // beside a whole build of another clone had no part-way bar within 60 s); the loop ends at
    // the first part-way bar.
    while (timer.elapsed() < 180000 && updater.state() == QProcess::Running) {
        shot = screenshot();
        if (!shot.isNull() && barWidth(shot) > 20)
            break;
        QTest::qWait(20);
    }
    peer.release();
    const QString saved = qEnvironmentVariable("TUTORA_BINARY_DIR") + "/renovo-progress.png";
    shot.save(saved);
    qInfo("screenshot: %s", qPrintable(saved));
    QVERIFY2(!shot.isNull() && shot.pixel(origin + QPoint(2, 380)) == kBar,
             qPrintable("no progress window with a bar on the screen: " + updater.readAll() + fixture.log()));

    // Part-way: the bar has begun and has not reached the right edge.
    const int bar = barWidth(shot);
    QVERIFY2(bar > 20 && bar < 559, qPrintable(QString::number(bar)));
    QCOMPARE(shot.pixel(origin + QPoint(558, 380)), qRgb(255, 255, 255));
    // The picture's blue top, the caption in its colour family, the screen outside.
    const QColor top = shot.pixelColor(origin + QPoint(20, 20));
    QVERIFY2(top.blue() > 150 && top.red() < 120, qPrintable(top.name()));
    int caption = 0;
    for (int y = 300; y < 324; ++y) {
        for (int x = 130; x < 450; ++x) {
            const QColor c = shot.pixelColor(origin + QPoint(x, y));
            caption += c.blue() > 200 && c.red() < 180;
        }
    }
    QVERIFY2(caption > 50, qPrintable(QString::number(caption)));
    QVERIFY(shot.pixel(origin - QPoint(5, 5)) != qRgb(255, 255, 255));

    QVERIFY(updater.waitForFinished(30000));
    QVERIFY2(updater.exitCode() == 0, qPrintable(updater.readAll() + fixture.log()));
    for (auto it = list.begin(); it != list.end(); ++it) {
        const QString name = it.key().mid(3);
        QCOMPARE(FlowFixture::fileMd5(fixture.path(name)), it.value());
    }
    QCOMPARE(fixture.clientStarts().size(), 1);
}

QTEST_GUILESS_MAIN(TestRenovoShot)
#include "tst_renovoshot.moc"
