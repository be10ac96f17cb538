// A sound course file played by the video course view on a machine with no sound output (no
// sound server, an ALSA configuration without a device), and beside it with a sound server of
// the test's own, plays to its end before it starts again, and the time line's range is the
// length the player ends with. libVLC decodes about a
// second ahead of the sound; with an output that threw the sound away at once, the end came a
// second early and the position shown never got past four fifths of the file.
#include "videofixture.h"

#include "../../support/pulseserver.h"

#include "course/videocoursemanager.h"
#include "course/videocourseview.h"
#include "platform/alsaoutputdevices.h"
#include "platform/capturesource.h"
#include "platform/vlcplayer.h"

#include <QElapsedTimer>
#include <QSlider>
#include <QtTest>

using namespace CourseFixture;
using namespace VideoFixture;

namespace {

const QString kSound = QStringLiteral("704_4");

// One picture at 25 a second: how far from its true end a file may seem to end.
constexpr qint64 kPictureMs = 40;

// The duration ffprobe reads from the file, in milliseconds; -1 when it cannot.
qint64 probedLength(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration",
                                            "-of", "default=noprint_wrappers=1:nokey=1", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? qRound64(seconds * 1000) : -1;
}

} // namespace

class TestSoundCourseEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsToItsEndBeforeItRestarts_data();
    void playsToItsEndBeforeItRestarts();

private:
    QTemporaryDir media;
    QString soundPath;
};

void TestSoundCourseEnd::initTestCase()
{
    QVERIFY(media.isValid());
    // No sound server (the test's environment names one that does not exist) and no ALSA
    // device: the player's own choice of output, not an argument, makes it silent.
    QVERIFY(!CaptureSource::soundServerRuns());
    QFile config(media.filePath(QStringLiteral("alsa.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    qputenv("ALSA_CONFIG_PATH", config.fileName().toUtf8());
    QVERIFY(!AlsaOutputDevices::anyOutput());
    VlcPlayer::setExtraArguments({QStringLiteral("--intf=dummy")});
    QVERIFY(VlcPlayer::silentSound());
    soundPath = media.filePath(QStringLiteral("示例音频.mp3"));
    QVERIFY(makeAudio(soundPath, 6));
}

void TestSoundCourseEnd::playsToItsEndBeforeItRestarts_data()
{
    QTest::addColumn<bool>("soundServer");
    QTest::newRow("no sound output") << false;
    QTest::newRow("a sound server") << true;
}

void TestSoundCourseEnd::playsToItsEndBeforeItRestarts()
{
    QFETCH(bool, soundServer);
    // Outlives the view, whose player plays on it.
    PulseServer pulse;
    if (soundServer)
        QVERIFY2(pulse.start(), qPrintable(pulse.log()));
    QCOMPARE(VlcPlayer::silentSound(), !soundServer);
    const qint64 fileLength = probedLength(soundPath);
    QVERIFY(fileLength > 5900);
    Lesson lesson;
    QVERIFY(lesson.start(true));
    const QString folder = lesson.folderOf(kSound);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(soundPath, folder + "/" + QFileInfo(soundPath).fileName()));
    VideoCourseView view;
    QVERIFY(showView(view));
    VideoCourseManager *m = view.manager();
    auto *bar = view.findChild<QSlider *>(QStringLiteral("videoTimeHorizontalSlider"));
    QVERIFY(bar);

    // What the bar shows after each change of its position or range, and when.
    struct Shown
    {
        qint64 at; // since the play began
        int value;
        int range;
    };
    QVector<Shown> shown;
    // Where the thumb stands on the bar, from 0 to 1.
    auto thumb = [](const Shown &s) { return s.range > 0 ? double(s.value) / s.range : 0.0; };
    QElapsedTimer sincePlay;
    auto note = [&] { shown << Shown{sincePlay.elapsed(), bar->value(), bar->maximum()}; };
    connect(bar, &QSlider::valueChanged, this, note);
    connect(bar, &QSlider::rangeChanged, this, note);
    // The player's length, asked for whenever the view shows a new time.
    int playerLength = 0;
    connect(m, &VideoCourseManager::signalMediaPlayerTimeChanged, this,
            [&] { playerLength = m->getVideoLength(); });
    // At each end, after the view has asked for the restart (which shows nothing new yet).
    struct End
    {
        qint64 at;
        int playerLength;
        int shownBefore; // how many changes the bar showed until then
    };
    QVector<End> ends;
    connect(m, &VideoCourseManager::signalMediaPlayerEndReached, this,
            [&] { ends << End{sincePlay.elapsed(), playerLength, shown.size()}; });
    sincePlay.start();
    QVERIFY(view.openVideoFile(kSound, QStringLiteral("示例音频.mp3"), GlobalEnum::FromOwnUi));
    QTRY_VERIFY_WITH_TIMEOUT(ends.size() >= 2, 60000);
    view.closeVideoFile();

    for (int i = 0; i < 2; ++i) {
        const End &end = ends.at(i);
        const int from = i == 0 ? 0 : ends.at(i - 1).shownBefore;
        QVERIFY(end.shownBefore - from >= 2);
        const QVector<Shown> run = shown.mid(from, end.shownBefore - from);
        // From the play (or the restart) the view asked for: whatever delays the events only
        // makes this longer.
        const qint64 played = end.at - (i == 0 ? 0 : ends.at(i - 1).at);
        const Shown &last = run.last();
        qInfo("run %d: ended %lld ms after it was asked to play; the bar at %d of %d at the end; "
              "player length %d; file %lld",
              i + 1, played, last.value, last.range, end.playerLength, fileLength);
        // It starts again only after the whole file has played, and the bar shows its end.
        QVERIFY2(played >= fileLength - kPictureMs, qPrintable(QString::number(played)));
        QVERIFY2(last.value >= fileLength - kPictureMs, qPrintable(QString::number(last.value)));
        // The range is the length the player ends with, not its first guess.
        QCOMPARE(last.range, end.playerLength);
        QVERIFY(qAbs(end.playerLength - fileLength) <= kPictureMs);
        // Until the end the thumb only moves on.
        for (int k = 1; k < run.size(); ++k)
            QVERIFY2(thumb(run.at(k)) >= thumb(run.at(k - 1)),
                     qPrintable(QStringLiteral("%1 of %2 after %3 of %4")
                                    .arg(run.at(k).value).arg(run.at(k).range)
                                    .arg(run.at(k - 1).value).arg(run.at(k - 1).range)));
    }
    // The restart's first change is the reset to the beginning (after the second end the
    // close may come first).
    const Shown &afterEnd = shown.at(ends.at(0).shownBefore);
    QVERIFY2(afterEnd.value < 1000, qPrintable(QString::number(afterEnd.value)));
}

QTEST_MAIN(TestSoundCourseEnd)
#include "tst_soundcourseend.moc"
