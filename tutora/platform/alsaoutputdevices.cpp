/*
 * Reads ALSA's PCM device hints and turns them into the names of the machine's sound outputs, each
 * being the first line of a hint's description. outputsOf keeps only the hints of one name prefix,
 * chosen by a fixed preference, and falls back to the plain "default" hint when no hint has any of
 * the prefixes. anyOutput also counts a running sound server as an output, even when ALSA lists
 * none.
 */
#include "platform/alsaoutputdevices.h"

#include "platform/capturesource.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace {

QString hintValue(const void *hint, const char *id)
{
    // ALSA allocates the returned string and it is freed here; a hint without this field gives an
    // empty text.
    char *value = snd_device_name_get_hint(hint, id);
    const QString text = value ? QString::fromUtf8(value) : QString();
    free(value);
    return text;
}

} // namespace

QStringList AlsaOutputDevices::names()
{
    void **hints = nullptr;
    // Card -1 asks for the hints of all cards; on failure or no hints the list is empty.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return {};
    QList<Hint> read;
    for (void **hint = hints; *hint; ++hint)
        read.append({hintValue(*hint, "NAME"), hintValue(*hint, "DESC"), hintValue(*hint, "IOID")});
    // The hint array is freed only after every field has been copied into a QString.
    snd_device_name_free_hint(hints);
    return outputsOf(read);
}

bool AlsaOutputDevices::anyOutput()
{
    return CaptureSource::soundServerRuns() || !names().isEmpty();
}

QStringList AlsaOutputDevices::outputsOf(const QList<Hint> &hints)
{
    QString prefix;
    // The first prefix in this order that any hint has wins: with both "hw:" and "default:" hints
    // present, only the "hw:" ones are kept.
    for (const char *candidate : {"hw:", "sysdefault:", "default:"}) {
        for (const Hint &hint : hints)
            if (hint.name.startsWith(QLatin1String(candidate)))
                prefix = QLatin1String(candidate);
        if (!prefix.isEmpty())
            break;
    }
    QStringList names;
    bool defaultSeen = false;
    for (const Hint &hint : hints) {
        if (prefix.isEmpty()) {
            // Only the first "default" stands for the machine's output.
            if (hint.name != QLatin1String("default") || defaultSeen)
                continue;
            defaultSeen = true;
        } else if (!hint.name.startsWith(prefix)) {
            continue;
        }
        // A hint without a description is skipped, as is one whose direction is set to something
        // other than Output; an empty direction counts as an output.
        if (hint.description.isEmpty() || (!hint.direction.isEmpty() && hint.direction != QLatin1String("Output")))
            continue;
        const QString name = hint.description.section(QLatin1Char('\n'), 0, 0);
        // Several hints of one device share a description, so each name is listed once.
        if (!names.contains(name))
            names << name;
    }
    return names;
}
