#include "lipsync.h"
#include "pulltestbed.h"

// Sound in step with its picture as a viewer meets it, on a real pull: the publisher's marks
// shown by the pool and heard from the sound server.
class TestPullLipSync : public PullTestBed
{
    Q_OBJECT

private slots:
    void soundKeepsToPicture_data();
    void soundKeepsToPicture();
};

void TestPullLipSync::soundKeepsToPicture_data()
{
    QTest::addColumn<int>("soundOnAfterMs");
    // A stage pull plays from its start, when the source hands its backlog over at once; a
    // participant's sound switched on later starts from nothing.
    QTest::newRow("sound from the start") << 0;
    QTest::newRow("sound switched on later") << 4000;
}

void TestPullLipSync::soundKeepsToPicture()
{
    QFETCH(int, soundOnAfterMs);
    const QString stream = QStringLiteral("marks%1").arg(soundOnAfterMs);
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    publisher.start(QStringLiteral("ffmpeg"), LipSync::publisherArguments(nginx->rtmpUrl(stream)));
    QVERIFY(published(*nginx, {stream}));
    const qint64 recordedBefore = QFileInfo(soundFile).size();
    LipSync::PlayedClock played(soundFile, AudioPlayer::sampleRate);
    played.start();
    LipSync::FlashTimes flashes;
    // The ffmpeg tool pulls the same pictures meanwhile: how late ours come is judged against
    // its, so a loaded machine delays both. It shows pictures before ours start, so that it has
    // its own picture of every mark judged.
    LipSync::ToolPictures tool;
    tool.start(nginx->rtmpUrl(stream));
    QTRY_VERIFY_WITH_TIMEOUT(tool.pictures > 0, 20000);
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    // Pictures are timed as the pool hands them on, on this thread.
    connect(&pool, &PullEngineFactory::showVideoImageOut, this,
            [&flashes](const QString &, const QImage &image) { flashes.shown(image, LipSync::nowMs()); });
    pool.startPullStreamIn(QStringLiteral("um"), PullStreamEngine::PullAudioVideoNeedAudio, pullUrlOf(*nginx, stream),
                           soundOnAfterMs == 0);
    QVERIFY(spy.waitSuccess(QStringLiteral("um")));
    if (soundOnAfterMs > 0) {
        QTest::qWait(soundOnAfterMs);
        pool.startPlayAudioIn(QStringLiteral("um"), true);
    }
    // A backlog is dropped within a second of the sound's start: marks from then on count.
    const double judgedFrom = LipSync::nowMs() + 1000;
    const auto judgedCount = [&] {
        return std::count_if(flashes.starts.begin(), flashes.starts.end(), [&](double t) { return t >= judgedFrom; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(judgedCount() >= LipSync::stretchMarks, (LipSync::stretchMarks + 4) * LipSync::periodMs);
    // Flashes shown from now on are not judged: their beeps may be missing from the recording.
    const QVector<double> shown = flashes.starts;
    // The last flash's beep, however late, is in the recording a period later, and so are the
    // tool's pictures of the marks judged.
    qint64 from = 0;
    qint64 to = 0;
    QVERIFY(recording.nextStretch(LipSync::periodMs, from, to));
    const QVector<double> toolShown = tool.flashes.starts;
    tool.stop();
    pool.stopPullStreamIn(QStringLiteral("um"));
    played.stop();
    publisher.kill();
    publisher.waitForFinished(3000);

    // The played beep's peak: the publisher's 1/8 of full scale at the mixing volume.
    const int loud = 4096 * AudioPlayer::mixVolume / 128 / 2;
    QVector<double> beeps;
    for (const qint64 sample : LipSync::beepStarts(soundFile, recordedBefore, AudioPlayer::sampleRate, loud))
        beeps << played.playedAtMs(sample);
    const QVector<LipSync::Pair> marks = LipSync::pairs(shown, beeps, judgedFrom);
    // Keeping to the sound does not make the pictures late: a backlog the player kept would
    // delay both the sound and, waiting for it, the pictures. Each picture's delay from its
    // mark's publication is set against the tool's delay of the same mark.
    const QVector<double> later = LipSync::laterThan(shown, toolShown, judgedFrom);
    const LipSync::Stretch stretch = LipSync::judge(marks, later);
    const QString seen = stretch.describe();
    qInfo() << seen;
    // Every flash judged has its beep (the recording runs a period past the last) and the
    // tool's picture of the same mark.
    const auto judged = std::count_if(shown.begin(), shown.end(), [&](double t) { return t >= judgedFrom; });
    QVERIFY2(marks.size() == judged, qPrintable(seen));
    QVERIFY2(stretch.laterMissing == 0, qPrintable(seen));
    // What a viewer perceives: the stretch as a whole in step, a single picture the machine
    // delayed at most now and then.
    QVERIFY2(stretch.inStep(), qPrintable(seen));
    QVERIFY2(stretch.outOfStep <= LipSync::outOfStepAllowed, qPrintable(seen));
    QVERIFY2(stretch.laterMedianMs <= LipSync::laterAllowedMs, qPrintable(seen));
}

QTEST_MAIN(TestPullLipSync)
#include "tst_pulllipsync.moc"
