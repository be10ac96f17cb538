/*
 * Turns camera and microphone names from the device settings into FFmpeg inputs, and lists the
 * names the device check offers. A lock-guarded pair of substitute graphs, set directly or from
 * two settings, comes first: when one is non-empty, the matching input becomes a lavfi source and
 * "lavfi" heads the matching name list. Cameras are the Video4Linux nodes found under sysfs,
 * matched by path or driver name. Microphones open through PulseAudio when a sound server is
 * found, else through ALSA, and their listing makes the same choice.
 */
#include "platform/capturesource.h"

#include "platform/capturedevicelist.h"
#include "platform/soundserverdevices.h"

#include "utils/logentry.h"
#include "utils/settingconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>

#include <algorithm>

namespace {

// Every read and write of the two substitutes goes through this lock.
QMutex g_substituteLock;
QString g_cameraSubstitute;
QString g_microphoneSubstitute;

// Returns the file's first line trimmed, or an empty string when the file cannot be opened; here
// it reads sysfs attribute files.
QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Video4Linux nodes with their driver names, in node order.
QList<QPair<QString, QString>> videoNodes()
{
    QList<QPair<QString, QString>> nodes;
    QDir sys(QStringLiteral("/sys/class/video4linux"));
    QStringList entries = sys.entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::System);
    // Sorts by the number after "video" (mid(5) skips those five letters), so video10 comes after
    // video2 instead of between video1 and video2 as a text sort would place it.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    for (const QString &entry : entries)
        nodes << qMakePair(QStringLiteral("/dev/") + entry,
                           readLine(sys.filePath(entry + QStringLiteral("/name"))));
    return nodes;
}

} // namespace

void CaptureSource::setSubstitutes(const QString &cameraGraph, const QString &microphoneGraph)
{
    QMutexLocker locker(&g_substituteLock);
    g_cameraSubstitute = cameraGraph;
    g_microphoneSubstitute = microphoneGraph;
}

void CaptureSource::loadSubstitutes()
{
    const QString camera = SettingConfig::getSetting().getValue(QStringLiteral("CaptureDevice/substituteCamera"));
    const QString micro = SettingConfig::getSetting().getValue(QStringLiteral("CaptureDevice/substituteMicro"));
    if (!camera.isEmpty() || !micro.isEmpty())
        qInfo() << "capture substitutes camera:" << camera << "micro:" << micro;
    // Both values are stored even when empty, so empty settings clear any substitute set earlier.
    setSubstitutes(camera, micro);
}

QString CaptureSource::cameraSubstitute()
{
    QMutexLocker locker(&g_substituteLock);
    return g_cameraSubstitute;
}

QString CaptureSource::microphoneSubstitute()
{
    QMutexLocker locker(&g_substituteLock);
    return g_microphoneSubstitute;
}

bool CaptureSource::soundServerRuns()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString server = env.value(QStringLiteral("PULSE_SERVER"));
    // PULSE_SERVER takes precedence; when it is set, the runtime directory is never checked.
    if (!server.isEmpty()) {
        // A local socket named by the setting must exist; other addresses are taken as given.
        if (server.startsWith(QLatin1String("unix:")))
            return QFileInfo::exists(server.mid(5));
        return true;
    }
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Without PULSE_SERVER, a server counts as running only when its native socket exists in
    // XDG_RUNTIME_DIR; an unset runtime directory means no server.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}

CaptureInput CaptureSource::cameraInput(const QString &deviceName)
{
    CaptureInput input;
    const QString substitute = cameraSubstitute();
    if (!substitute.isEmpty()) {
        input.format = QStringLiteral("lavfi");
        input.url = substitute;
        return input;
    }
    input.format = QStringLiteral("v4l2");
    input.url = deviceName;
    // A name not starting with '/' is taken as a driver name and replaced by the first node that
    // carries it; with no match, the name goes to v4l2 unchanged.
    if (!deviceName.startsWith(QLatin1Char('/'))) {
        for (const auto &node : videoNodes()) {
            if (node.second == deviceName) {
                input.url = node.first;
                break;
            }
        }
    }
    return input;
}

CaptureInput CaptureSource::microphoneInput(const QString &deviceName, int bufferMs)
{
    CaptureInput input;
    const QString substitute = microphoneSubstitute();
    if (!substitute.isEmpty()) {
        input.format = QStringLiteral("lavfi");
        input.url = substitute;
        return input;
    }
    // The device name is the URL for both pulse and alsa; only the format and options differ.
    input.url = deviceName;
    if (soundServerRuns()) {
        // With bufferMs 20 the fragment is 48000 × 2 × 2 × 20 / 1000 = 3840 bytes; the ALSA branch
        // sets no options.
        input.format = QStringLiteral("pulse");
        // The fragment size in bytes of 16-bit stereo at 48 kHz: one packet per buffer.
        input.options << qMakePair(QStringLiteral("fragment_size"),
                                   QString::number(48000 * 2 * 2 * bufferMs / 1000));
    } else {
        input.format = QStringLiteral("alsa");
    }
    return input;
}

QStringList CaptureSource::microphoneNames(bool *listed)
{
    // listed starts true, and only the sound server's answer can turn it false; the ALSA branch
    // leaves it true.
    if (listed)
        *listed = true;
    QStringList names;
    const QString substitute = microphoneSubstitute();
    // "lavfi" is offered alongside the real devices, not in place of them.
    if (!substitute.isEmpty())
        names << QStringLiteral("lavfi");
    if (soundServerRuns()) {
        bool answered = true;
        names << SoundServerDevices::list(SoundServerDevices::Sources, answered);
        if (listed)
            *listed = answered;
        // With a sound server running, ALSA cards are not listed at all.
        return names;
    }
    // Without a sound server the microphone opens through ALSA: its sound cards only.
    names << CaptureDeviceList::alsaCaptureDevices();
    return names;
}

QStringList CaptureSource::cameraNames()
{
    QStringList names;
    if (!cameraSubstitute().isEmpty())
        names << QStringLiteral("lavfi");
    for (const auto &node : videoNodes())
        names << (node.second.isEmpty() ? node.first : node.second);
    return names;
}

QString CaptureSource::defaultCameraDescription()
{
    const QStringList names = cameraNames();
    // Gives "lavfi" when a camera substitute is set, since it heads cameraNames.
    return names.isEmpty() ? QString() : names.first();
}
