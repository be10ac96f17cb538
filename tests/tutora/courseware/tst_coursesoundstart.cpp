// A sound course file opened at its start plays its sound once, in order, on a sound server of
// the test's own, also when the GUI thread (busy in a lesson) takes the player's first report
// only after the sound has begun. The position the class keeps for a new file is 0, where the
// player already starts: seeking there threw away the sound already played and began it again.
//
// The file climbs in steps of a quarter second, 400 Hz then 200 Hz higher each step; what the
// sound server plays is recorded from its monitor, and every stretch of it is placed on its step.
// A drop-out (which a loaded machine may cause) only skips steps; a start again goes back.
#include "videofixture.h"

#include "../media/soundrecording.h"
#include "heardtone.h"

#include "course/videocoursemanager.h"
#include "course/videocourseview.h"
#include "platform/vlcplayer.h"

#include <QThread>
#include <QtTest>

#include <cmath>

using namespace CourseFixture;
using namespace VideoFixture;

namespace {

constexpr int kRate = 44100;
constexpr int kSteps = 16;
constexpr int kStepMs = 250;
constexpr double kLowestHz = 400;
constexpr double kStepHz = 200;

// The step each 20 ms of the recording plays, in order; -1 where it is not a steady tone (silence,
// or the turn between two steps).
QVector<int> heardSteps(const QByteArray &raw)
{
    const int count = raw.size() / 2;
    const auto *s = reinterpret_cast<const qint16 *>(raw.constData());
    const int window = kRate / 50;
    QVector<int> steps;
    for (int w = 0; w + window <= count; w += window) {
        const double pitch = steadyPitch(s, w, w + window, kRate, 300, kRate / 1000);
        const double step = pitch > 0 ? (pitch - kLowestHz) / kStepHz : -1;
        // A window across a turn of step measures between the two.
        steps << (step >= -0.25 && std::fabs(step - std::round(step)) < 0.25 ? int(std::lround(step)) : -1);
    }
    return steps;
}

} // namespace

class TestCourseSoundStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsOnceInOrder_data();
    void playsOnceInOrder();

private:
    QTemporaryDir media;
    QString soundPath;
};

void TestCourseSoundStart::initTestCase()
{
    QVERIFY(media.isValid());
    VlcPlayer::setExtraArguments({QStringLiteral("--intf=dummy")});
    soundPath = media.filePath(QStringLiteral("示例音频.mp3"));
    const QString climb = QStringLiteral("aevalsrc='0.25*sin(2*PI*(%1+%2*floor(t*%3))*t)':s=%4:d=%5")
                              .arg(kLowestHz)
                              .arg(kStepHz)
                              .arg(1000 / kStepMs)
                              .arg(kRate)
                              .arg(kSteps * kStepMs / 1000.0);
    QVERIFY(runFfmpeg({"-f", "lavfi", "-i", climb, "-c:a", "libmp3lame", soundPath}));
}

void TestCourseSoundStart::playsOnceInOrder_data()
{
    // How long the GUI thread is busy right after the file is opened.
    QTest::addColumn<int>("busyMs");
    QTest::newRow("GUI thread free") << 0;
    QTest::newRow("GUI thread busy for 2.5 s") << 2500;
}

void TestCourseSoundStart::playsOnceInOrder()
{
    QFETCH(int, busyMs);
    const QString recording = media.filePath(QStringLiteral("heard.raw"));
    // Outlives the view, whose player plays on it.
    SoundRecording sound;
    QVERIFY2(sound.start(recording, kRate), qPrintable(sound.errorString()));
    // The recorder has joined the server once the monitor's silence reaches the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recording).size() > 0, 30000);
    QVERIFY(!VlcPlayer::silentSound());
    Lesson lesson;
    QVERIFY(lesson.start(true));
    const QString fileIdAll = QStringLiteral("705_4");
    const QString folder = lesson.folderOf(fileIdAll);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(soundPath, folder + "/" + QFileInfo(soundPath).fileName()));
    VideoCourseView view;
    QVERIFY(showView(view));
    // Closed three steps before its end, so that the view's start again at the end is not heard.
    VideoCourseManager *m = view.manager();
    bool closed = false;
    connect(m, &VideoCourseManager::signalMediaPlayerTimeChanged, this, [&] {
        if (!closed && m->outputWidget() && m->getVideoTime() >= (kSteps - 3) * kStepMs) {
            closed = true;
            view.closeVideoFile();
        }
    });

    QVERIFY(view.openVideoFile(fileIdAll, QFileInfo(soundPath).fileName(), GlobalEnum::FromOwnUi));
    QThread::msleep(ulong(busyMs));
    QTRY_VERIFY_WITH_TIMEOUT(closed, 60000);
    sound.stop();

    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QVector<int> steps = heardSteps(file.readAll());
    QStringList heard;
    int highest = -1;
    int firstHeard = -1;
    for (int step : steps) {
        if (step < 0)
            continue;
        heard << QString::number(step);
        if (firstHeard < 0)
            firstHeard = step;
        QVERIFY2(step >= highest - 1, qPrintable("began again: " + heard.join(' ')));
        highest = qMax(highest, step);
    }
    // Where it is first heard says little: on a loaded machine libVLC may throw away what it
    // played late, a second or two of the beginning, and play silence for it.
    qInfo("heard: %s", qPrintable(heard.join(' ')));
    QVERIFY2(firstHeard >= 0, "nothing heard");
    // Played on past the busy time (a drop-out may take a step or two before the close).
    QVERIFY2(highest >= kSteps - 6, qPrintable("stopped early: " + heard.join(' ')));
}

QTEST_MAIN(TestCourseSoundStart)
#include "tst_coursesoundstart.moc"
