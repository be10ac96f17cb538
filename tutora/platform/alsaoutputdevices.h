#pragma once

#include <QStringList>

// The sound cards' outputs without a sound server, named as the sound library's ALSA output
// names them (the first line of each device's description), read from ALSA's device hints
// alone. The sound library's own listing starts its audio, and that start connects to the
// message bus, which forks a bus launcher when no bus is known: a fork from a worker thread of
// this many-threaded process left children waiting for ever on a lock another thread held.
class AlsaOutputDevices final
{
public:
    AlsaOutputDevices() = delete;

    static QStringList names();
    // Whether sound can play anywhere: a sound server runs, or ALSA has an output.
    static bool anyOutput();

    struct Hint
    {
        QString name;
        QString description;
        QString direction; // "Output", "Input" or empty for both
    };
    // The outputs among ALSA's hints, in their order: hardware is hinted under several prefixes
    // and only the most direct one present is taken ("hw:", then "sysdefault:", then
    // "default:"); with none of them, the "default" device alone.
    static QStringList outputsOf(const QList<Hint> &hints);
};
