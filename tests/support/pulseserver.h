#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private sound server for tests: Debian's PulseAudio daemon started without any default
// script, with one null sink (and its monitor source), optionally a sine-wave microphone, and a
// native socket in a fresh folder under the test's runtime folder. start() also points this
// process's clients at it (PULSE_SERVER), so Qt Multimedia, FFmpeg's pulse input and the
// sound-control layer talk to it; stop() ends it by its pid and gives the previous address back.
class PulseServer
{
public:
    explicit PulseServer(const QString &sinkName = QStringLiteral("tutora_null"));
    ~PulseServer();
    Q_DISABLE_COPY_MOVE(PulseServer)

    // A sine source (a microphone that hears a steady tone) loaded after the sink, so it is the
    // default source. Takes effect at the next start().
    void addSineSource(const QString &sourceName = QStringLiteral("mic"), int frequency = 440);
    // A further null sink, loaded after the first one, with the description the server gives
    // players to show. Takes effect at the next start().
    void addSink(const QString &name, const QString &description);

    // Starts the daemon and waits (bounded) until it answers on its socket.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;
    qint64 pid() const { return process.processId(); }

    QString serverAddress() const; // "unix:<folder>/native"
    QString sinkName() const { return sink; }
    QString monitorName() const { return sink + QStringLiteral(".monitor"); }
    QString sourceName() const { return sine; }
    QString log() const;
    // Why the last start() failed: the daemon's own log, or what was missing.
    QString errorString() const { return error.isEmpty() ? log() : error; }

private:
    void restoreAddress();

    QString sink;
    QString sine;
    int sineFrequency = 0;
    QList<QPair<QString, QString>> extraSinks;
    std::unique_ptr<QTemporaryDir> folder;
    QProcess process;
    QString error;
    QByteArray previousAddress;
    bool addressSet = false;
};

// pactl against the test's sound server (PULSE_SERVER).
namespace PulseTool {

// What pactl says of the test's sound server (PULSE_SERVER): its standard output, trimmed.
inline QString pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The level in percent of a "sink" or "source" (-1 when unreadable), and its mute.
inline int levelOf(const QString &what, const QString &name)
{
    // "Volume: front-left: 39322 /  60% / -13.31 dB, ..."
    const QString out = pactl({QStringLiteral("get-%1-volume").arg(what), name});
    const int percent = out.indexOf(QLatin1Char('%'));
    if (percent < 0)
        return -1;
    const int slash = out.lastIndexOf(QLatin1Char('/'), percent);
    return out.mid(slash + 1, percent - slash - 1).trimmed().toInt();
}

// The sink each playing stream plays on, by sink name, in the server's order.
inline QStringList sinksPlayedOn()
{
    QMap<QString, QString> sinkNames; // index -> name
    for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split('\n'))
        sinkNames.insert(line.section('\t', 0, 0), line.section('\t', 1, 1));
    QStringList sinks; // "<index>\t<sink index>\t<client>\t..."
    for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).split('\n'))
        if (!line.isEmpty())
            sinks << sinkNames.value(line.section('\t', 1, 1), QStringLiteral("<unknown>"));
    return sinks;
}

// Waits until the playing streams play on exactly these sinks, in any order (bounded, and
// each look asks the server anew); whether they did. Failing, it says what they played on.
inline bool waitForSinksPlayedOn(QStringList sinks, QString *seen = nullptr, int timeoutMs = 10000)
{
    sinks.sort();
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QStringList now = sinksPlayedOn();
        now.sort();
        if (seen)
            *seen = now.join(QLatin1Char(','));
        if (now == sinks)
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
}

// Every sink's description, by sink name.
inline QMap<QString, QString> sinkDescriptions()
{
    QMap<QString, QString> descriptions;
    QString name;
    for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("sinks")}).split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Name: ")))
            name = trimmed.mid(6);
        else if (trimmed.startsWith(QLatin1String("Description: ")))
            descriptions.insert(name, trimmed.mid(13));
    }
    return descriptions;
}

inline bool muteOf(const QString &what, const QString &name)
{
    return pactl({QStringLiteral("get-%1-mute").arg(what), name}).endsWith(QLatin1String("yes"));
}

} // namespace PulseTool
