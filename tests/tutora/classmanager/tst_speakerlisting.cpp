// The speakers of the device check listed without a sound server: the listing starts no
// process, where the sound library's audio start forked a message-bus launcher from the
// listing's thread (and a child of a many-threaded process can wait for ever on a lock another
// thread held at the fork), and it names the outputs as the sound library itself does.
#include "testenv.h"

#include "class/devicelisting.h"
#include "media/audiooutputdevices.h"
#include "platform/capturesource.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <SDL2/SDL.h>

class TestSpeakerListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listingStartsNoProcess();
    void namesAsTheSoundLibraryDoes_data();
    void namesAsTheSoundLibraryDoes();

private:
    QString launched() const { return home + QStringLiteral("/launched"); }
    QByteArray launches() const;

    QString home;
};

void TestSpeakerListing::initTestCase()
{
    home = TestEnv::freshHome();
    QVERIFY(!CaptureSource::soundServerRuns());
    // A bus launcher that only says it was started, first on the path: the message-bus
    // library starts it for a session address of "autolaunch:" on an X display.
    QDir().mkpath(home + QStringLiteral("/bin"));
    QFile launcher(home + QStringLiteral("/bin/dbus-launch"));
    QVERIFY(launcher.open(QIODevice::WriteOnly));
    launcher.write(QStringLiteral("#!/bin/sh\necho \"$$ $*\" >>'%1'\nexit 1\n").arg(launched()).toUtf8());
    launcher.close();
    QVERIFY(launcher.setPermissions(launcher.permissions() | QFile::ExeOwner));
    qputenv("PATH", home.toUtf8() + "/bin:" + qgetenv("PATH"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
    qputenv("DISPLAY", ":0");
}

QByteArray TestSpeakerListing::launches() const
{
    QFile file(launched());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSpeakerListing::listingStartsNoProcess()
{
    DeviceListing listing(DeviceListing::Speakers);
    QSignalSpy answered(&listing, &DeviceListing::listedOut);
    listing.request();
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 30000);
    QVERIFY2(!QFile::exists(launched()), launches().constData());

    // The same surroundings make the sound library's audio start run the launcher: the check
    // above would have seen it.
    qputenv("SDL_AUDIODRIVER", "dummy");
    QCOMPARE(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    QVERIFY(launches().contains("--autolaunch"));
}

void TestSpeakerListing::namesAsTheSoundLibraryDoes_data()
{
    QTest::addColumn<QByteArray>("alsaConfig");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing configured") << QByteArray() << QStringList();
    // A card's outputs carry a description of two lines; the first names the device.
    QTest::newRow("the default output") << QByteArray("pcm.!default { type null; hint { show on; description "
                                                      "\"Desk Speakers\nAnalog Output\"; } }\n")
                                        << QStringList{QStringLiteral("Desk Speakers")};
    QTest::newRow("plug-ins beside the default")
        << QByteArray("pcm.!default { type null; hint { show on; description \"Headset\"; } }\n"
                      "pcm.tutoramix { type null; hint { show on; description \"Mixer\"; } }\n")
        << QStringList{QStringLiteral("Headset")};
}

void TestSpeakerListing::namesAsTheSoundLibraryDoes()
{
    QFETCH(QByteArray, alsaConfig);
    QFETCH(QStringList, names);
    // ALSA's whole configuration is the row's, so the machine's own cards stay out of it.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QFile config(home + QStringLiteral("/alsa-%1.conf").arg(tag));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(alsaConfig);
    config.close();
    qputenv("ALSA_CONFIG_PATH", config.fileName().toUtf8());
    const QStringList listed = AudioOutputDevices::names();
    QCOMPARE(listed, names);
    // SDL's own list, on its ALSA driver (after the check above its message-bus start has
    // already been tried once, and is not tried again).
    qputenv("SDL_AUDIODRIVER", "alsa");
    QCOMPARE(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    QStringList sdl;
    for (int i = 0; i < SDL_GetNumAudioDevices(0); ++i)
        sdl << QString::fromUtf8(SDL_GetAudioDeviceName(i, 0));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    QCOMPARE(listed, sdl);
}

QTEST_MAIN(TestSpeakerListing)
#include "tst_speakerlisting.moc"
