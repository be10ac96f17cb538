#include "platform/winsoundcontrol.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <QElapsedTimer>

#include <cmath>
#include <functional>

namespace {

enum class Device { Sink, Source };

const char *defaultName(Device device)
{
    return device == Device::Sink ? "@DEFAULT_SINK@" : "@DEFAULT_SOURCE@";
}

// One short connection to the sound server on a private main loop. Each step iterates the
// loop until it finishes or the call's deadline passes.
class PulseCall
{
public:
    PulseCall() : loop(pa_mainloop_new())
    {
        timer.start();
        if (!loop)
            return;
        context = pa_context_new(pa_mainloop_get_api(loop), "Tutora sound control");
        if (!context)
            return;
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        connected = iterateUntil([this] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(context) == PA_CONTEXT_READY;
    }

    ~PulseCall()
    {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }

    Q_DISABLE_COPY_MOVE(PulseCall)

    bool isConnected() const { return connected; }

    // Runs an operation to its end; false when it could not start or the deadline passed.
    bool run(pa_operation *operation)
    {
        if (!operation)
            return false;
        const bool done = iterateUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }

    pa_context *context = nullptr;

private:
    bool iterateUntil(const std::function<bool()> &finished)
    {
        while (!finished()) {
            const qint64 left = WinSoundControl::callTimeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            // Wait at most 50 ms per round so the deadline is checked often.
            if (pa_mainloop_prepare(loop, int(qMin<qint64>(left, 50)) * 1000) < 0
                || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop *loop;
    QElapsedTimer timer;
    bool connected = false;
};

struct DeviceState
{
    bool found = false;
    pa_cvolume volume{};
    bool muted = false;
};

template <typename Info>
void storeState(pa_context *, const Info *info, int eol, void *userdata)
{
    auto *state = static_cast<DeviceState *>(userdata);
    if (eol != 0 || !info)
        return;
    state->found = true;
    state->volume = info->volume;
    state->muted = info->mute != 0;
}

bool readState(PulseCall &call, Device device, DeviceState &state)
{
    if (!call.isConnected())
        return false;
    pa_operation *operation = device == Device::Sink
        ? pa_context_get_sink_info_by_name(call.context, defaultName(device), storeState<pa_sink_info>, &state)
        : pa_context_get_source_info_by_name(call.context, defaultName(device), storeState<pa_source_info>, &state);
    return call.run(operation) && state.found;
}

void storeSuccess(pa_context *, int success, void *userdata)
{
    *static_cast<bool *>(userdata) = success != 0;
}

int volumePercent(const pa_cvolume &volume)
{
    return int(std::lround(double(pa_cvolume_avg(&volume)) * 100.0 / PA_VOLUME_NORM));
}

int readVolume(Device device, bool &ok)
{
    PulseCall call;
    DeviceState state;
    ok = readState(call, device, state);
    return ok ? volumePercent(state.volume) : 0;
}

bool readMute(Device device, bool &ok)
{
    PulseCall call;
    DeviceState state;
    ok = readState(call, device, state);
    return ok && state.muted;
}

bool writeVolume(Device device, int volume)
{
    if (volume < -2 || volume > 100)
        return false;
    PulseCall call;
    DeviceState state;
    if (!readState(call, device, state))
        return false;
    bool success = false;
    pa_operation *operation = nullptr;
    if (volume < 0) {
        const int mute = volume == -1 ? 1 : 0;
        operation = device == Device::Sink
            ? pa_context_set_sink_mute_by_name(call.context, defaultName(device), mute, storeSuccess, &success)
            : pa_context_set_source_mute_by_name(call.context, defaultName(device), mute, storeSuccess, &success);
    } else {
        // Rounded so that the level read back is the level set.
        const auto raw = pa_volume_t(std::lround(double(volume) * PA_VOLUME_NORM / 100.0));
        pa_cvolume target;
        pa_cvolume_set(&target, state.volume.channels ? state.volume.channels : 1, raw);
        operation = device == Device::Sink
            ? pa_context_set_sink_volume_by_name(call.context, defaultName(device), &target, storeSuccess, &success)
            : pa_context_set_source_volume_by_name(call.context, defaultName(device), &target, storeSuccess, &success);
    }
    return call.run(operation) && success;
}

} // namespace

int WinSoundControl::getSpeakerVolume(bool &ok)
{
    return readVolume(Device::Sink, ok);
}

int WinSoundControl::getMicrophoneVolume(bool &ok)
{
    return readVolume(Device::Source, ok);
}

bool WinSoundControl::setSpeaker(int volume)
{
    return writeVolume(Device::Sink, volume);
}

bool WinSoundControl::setMicrophone(int volume)
{
    return writeVolume(Device::Source, volume);
}

bool WinSoundControl::isSpeakerMuted(bool &ok)
{
    return readMute(Device::Sink, ok);
}

bool WinSoundControl::isMicrophoneMuted(bool &ok)
{
    return readMute(Device::Source, ok);
}
