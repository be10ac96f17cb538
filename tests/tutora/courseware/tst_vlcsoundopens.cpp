// A video course file with sound played on a machine with no sound output (no sound server, and
// an ALSA configuration without a device): the player opens no sound output for the blocks of
// sound it plays. It tried one for every block, some thirty a second, each one printing ALSA's
// "Unknown PCM" on the error output, which is where ALSA's tries are counted here.
#include "testenv.h"
#include "videofixture.h"

#include "platform/capturesource.h"
#include "platform/vlcplayer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestVlcSoundOpens : public QObject
{
    Q_OBJECT

private slots:
    void playingOpensNoOutputPerBlock();
};

void TestVlcSoundOpens::playingOpensNoOutputPerBlock()
{
    QVERIFY(!CaptureSource::soundServerRuns());
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("alsa.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.close();
    qputenv("ALSA_CONFIG_PATH", config.fileName().toUtf8());
    VlcPlayer::setExtraArguments({QStringLiteral("--intf=dummy")});
    const QString video = dir.filePath(QStringLiteral("tone.mp4"));
    QVERIFY(VideoFixture::makeVideo(video, 3));

    // The error output goes to a file while the video plays to its end.
    const QString errors = dir.filePath(QStringLiteral("stderr.txt"));
    const int saved = dup(STDERR_FILENO);
    const int file = open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && file >= 0);
    dup2(file, STDERR_FILENO);
    bool ended = false;
    {
        VlcPlayer player;
        QSignalSpy end(&player, &VlcPlayer::signalEndReached);
        if (player.isValid() && player.setOutputToMemory() && player.setMediaPath(video) && player.play())
            ended = end.wait(60000) || end.count() > 0;
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    QVERIFY(ended);
    QFile written(errors);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // Three seconds of sound are over a hundred blocks: one try for the whole video at most.
    QVERIFY2(text.count("Unknown PCM") <= 1, text.right(2000).constData());
}

QTEST_MAIN(TestVlcSoundOpens)
#include "tst_vlcsoundopens.moc"
