// Pictures from a decoding thread reach the GUI thread without piling up: with the GUI thread
// busy, each target keeps one pending picture, the newest; deliveries keep each target's order.
#include "media/latestframerelay.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// The frame's number travels in its first pixel.
QImage numbered(int number)
{
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(QColor::fromRgb(QRgb(0xff000000u | unsigned(number))));
    return frame;
}

int numberOf(const QImage &frame)
{
    return int(frame.pixel(0, 0) & 0xffffffu);
}

// Busy without answering events, as a GUI thread that paints or lays out.
void busyFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QThread::usleep(500);
}

} // namespace

class TestLatestFrameRelay : public QObject
{
    Q_OBJECT

private slots:
    void busyThreadGetsOnlyTheNewest();
    void pacedFramesWithHalfBusyThread();
};

void TestLatestFrameRelay::busyThreadGetsOnlyTheNewest()
{
    LatestFrameRelay relay;
    QList<QPair<QString, int>> delivered;
    connect(&relay, &LatestFrameRelay::frameOut, this,
            [&](const QString &target, const QImage &image) { delivered.append({target, numberOf(image)}); });
    std::atomic<bool> done{false};
    QThread *decoder = QThread::create([&] {
        for (int i = 1; i <= 500; ++i) {
            relay.postFrame(QStringLiteral("main"), numbered(i));
            relay.postFrame(QStringLiteral("sub"), numbered(1000 + i));
        }
        done = true;
    });
    decoder->start();
    while (!done)
        busyFor(5); // the GUI thread answers no event meanwhile
    decoder->wait();
    delete decoder;
    QCOMPARE(relay.pendingCount(), 2);
    QCOMPARE(relay.replacedCount(), quint64(2 * 499));
    QCoreApplication::processEvents();
    // One delivery: the newest of each, in the order the targets came.
    QCOMPARE(delivered.size(), 2);
    QCOMPARE(delivered.at(0), qMakePair(QStringLiteral("main"), 500));
    QCOMPARE(delivered.at(1), qMakePair(QStringLiteral("sub"), 1500));
    QCOMPARE(relay.pendingCount(), 0);
    // The next picture is delivered again.
    relay.postFrame(QStringLiteral("sub"), numbered(1501));
    QTRY_COMPARE(delivered.size(), 3);
    QCOMPARE(delivered.at(2), qMakePair(QStringLiteral("sub"), 1501));
}

void TestLatestFrameRelay::pacedFramesWithHalfBusyThread()
{
    // 30 pictures a second for 2 s while the GUI thread is busy half of every 100 ms.
    LatestFrameRelay relay;
    int last = 0;
    int count = 0;
    bool ordered = true;
    connect(&relay, &LatestFrameRelay::frameOut, this, [&](const QString &, const QImage &image) {
        ordered = ordered && numberOf(image) > last;
        last = numberOf(image);
        ++count;
    });
    std::atomic<bool> done{false};
    std::atomic<int> mostPending{0};
    QThread *decoder = QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= 60; ++i) {
            relay.postFrame(QStringLiteral("main"), numbered(i));
            mostPending = qMax(mostPending.load(), relay.pendingCount());
            while (timer.elapsed() < i * 33)
                QThread::msleep(2);
        }
        done = true;
    });
    decoder->start();
    while (!done) {
        busyFor(50);
        QTest::qWait(50);
    }
    decoder->wait();
    delete decoder;
    QTRY_COMPARE(last, 60);
    QVERIFY(ordered);
    QCOMPARE(mostPending.load(), 1);
    // Every picture was either painted or replaced by a newer one before it was due.
    QCOMPARE(quint64(count) + relay.replacedCount(), quint64(60));
}

QTEST_GUILESS_MAIN(TestLatestFrameRelay)
#include "tst_latestframerelay.moc"
