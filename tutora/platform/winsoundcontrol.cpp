/*
 * Keeps the volume and mute state of the default PulseAudio sink and source in memory, so the
 * WinSoundControl getters and setters answer without waiting on the server. SoundServerLink, a
 * function-local singleton, runs on PulseAudio's threaded main loop: it connects, subscribes to
 * sink, source and server events, queries both default devices and becomes ready once both first
 * queries have ended, then releases queued whenReady calls to the GUI thread. Writes change the
 * cache at once and are sent one batch at a time per device, newer requests folding into older
 * unsent ones; each completion sends what came meanwhile and then reads the device again. A
 * watchdog timer every 250 ms drops a stalled connection, and a one-shot retry timer makes a new
 * one.
 */
#include "platform/winsoundcontrol.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cmath>
#include <utility>

namespace {

// Used as the index into devices[] and tags[].
enum Device { Sink = 0, Source = 1 };

const char *defaultName(int device)
{
    return device == Sink ? "@DEFAULT_SINK@" : "@DEFAULT_SOURCE@";
}

// Averages the channels and scales PA_VOLUME_NORM (65536) to 100: an average of 32768 gives 50,
// and a boosted 98304 gives 150.
unsigned int volumePercent(const pa_cvolume &volume)
{
    return unsigned(std::lround(double(pa_cvolume_avg(&volume)) * 100.0 / PA_VOLUME_NORM));
}

// What is known of one device, and what was asked of it and not yet confirmed.
struct DeviceCache
{
    // Set by an info reply for the device; cleared when the server says it does not exist and on
    // every dropped connection.
    bool known = false;
    unsigned int volume = 0;
    bool muted = false;
    // Channel count of the last report, used to build the volume written back; never 0.
    quint8 channels = 1;
    // A requested level not yet sent to the server; pump clears it when it sends.
    bool volumeWanted = false;
    unsigned int wantedVolume = 0;
    bool muteWanted = false;
    bool wantedMute = false;
    // Set operations sent and not yet answered; inFlightSince starts when this goes from 0 to 1
    // and is what the watchdog times.
    int inFlight = 0;
    QElapsedTimer inFlightSince;
};

// The one connection to the sound server, on PulseAudio's threaded main loop. Every member is
// touched under the loop's lock, which the loop's thread holds only while it hands out what the
// server sent (never while it waits for the server), so the GUI thread's calls never wait on it.
class SoundServerLink
{
public:
    // A function-local static, so C++ guarantees one thread-safe construction on first use.
    static SoundServerLink &instance()
    {
        static SoundServerLink link;
        return link;
    }

    bool read(int device, unsigned int &volume, bool &muted)
    {
        Locker locker(loop);
        const DeviceCache &cache = devices[device];
        // When not ok, the outputs are 0 and false rather than stale values.
        const bool ok = ready && cache.known;
        volume = ok ? cache.volume : 0;
        muted = ok && cache.muted;
        return ok;
    }

    bool write(int device, int value)
    {
        // Checked before taking the lock: -2 unmutes, -1 mutes, 0 to 100 sets the volume; 101 or
        // -3 returns false. A mute change leaves the volume untouched.
        if (value < -2 || value > 100)
            return false;
        Locker locker(loop);
        DeviceCache &cache = devices[device];
        if (!ready || !cache.known)
            return false;
        // Read back at once as asked; the server's own report comes after the write.
        if (value < 0) {
            cache.muted = value == -1;
            cache.muteWanted = true;
            cache.wantedMute = cache.muted;
        } else {
            cache.volume = unsigned(value);
            cache.volumeWanted = true;
            cache.wantedVolume = unsigned(value);
        }
        // Sends at once if nothing is in flight for the device; otherwise onDone sends the newest
        // request later.
        pump(device);
        return true;
    }

    bool isReady()
    {
        Locker locker(loop);
        return ready;
    }

    void whenReady(QObject *receiver, std::function<void()> call)
    {
        Locker locker(loop);
        if (ready) {
            // Already ready: the call is queued straight to the receiver, so it never runs inside
            // this call.
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
            return;
        }
        // Kept until becomeReady; a dropped connection leaves these waiting for the next
        // readiness.
        waiting.append({QPointer<QObject>(receiver), std::move(call)});
    }

private:
    // With no loop (creation or start failed) nothing is locked, and ready stays false, so every
    // read and write reports failure.
    struct Locker
    {
        explicit Locker(pa_threaded_mainloop *loop) : loop(loop)
        {
            if (loop)
                pa_threaded_mainloop_lock(loop);
        }
        ~Locker()
        {
            if (loop)
                pa_threaded_mainloop_unlock(loop);
        }
        pa_threaded_mainloop *loop;
    };

    struct Waiting
    {
        QPointer<QObject> receiver;
        std::function<void()> call;
    };

    // What a callback is told: which link and which device. Callbacks of a context that was
    // given up never come (dropping it cancels them), so nothing is allocated per operation.
    struct Tag
    {
        SoundServerLink *link;
        int device;
    };

    SoundServerLink() : loop(pa_threaded_mainloop_new())
    {
        // Hand-overs to the GUI thread go through this object, which lives there.
        if (QCoreApplication::instance())
            guiAnchor.moveToThread(QCoreApplication::instance()->thread());
        if (!loop)
            return;
        api = pa_threaded_mainloop_get_api(loop);
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return;
        }
        // The loop's thread is already running, so the context and watchdog are set up under its
        // lock.
        Locker locker(loop);
        connectNow();
        watchdog = api->time_new(api, after(callTimeoutTick), &SoundServerLink::onWatchdog, this);
    }

    ~SoundServerLink()
    {
        if (!loop)
            return;
        // Timers and context are freed under the lock, which is released before
        // pa_threaded_mainloop_stop, since stopping waits for the loop's thread.
        pa_threaded_mainloop_lock(loop);
        if (watchdog)
            api->time_free(watchdog);
        if (retry)
            api->time_free(retry);
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    static constexpr int callTimeoutTick = 250;

    // Turns a delay into an absolute time; the returned pointer stays valid only until the next
    // call on the same thread.
    static const timeval *after(int ms)
    {
        static thread_local timeval when;
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(ms) * PA_USEC_PER_MSEC);
        return &when;
    }

    // --- On the loop's thread (or under its lock).

    void connectNow()
    {
        // A fresh context each time: it reads the server's address anew.
        connectingSince.start();
        context = pa_context_new(api, "Tutora sound control");
        if (!context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(context, &SoundServerLink::onState, this);
        // PA_CONTEXT_NOAUTOSPAWN keeps this from starting a server; a connect that fails at once
        // is dropped and retried.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            scheduleRetry();
        }
    }

    // Clearing the caches also zeroes inFlight and discards unsent requests; the callbacks are
    // detached first so disconnecting does not re-enter onState.
    void dropContext()
    {
        ready = false;
        for (DeviceCache &cache : devices)
            cache = DeviceCache();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void scheduleRetry()
    {
        // At most one retry timer exists; further failures while it waits add nothing.
        if (retry)
            return;
        retry = api->time_new(api, after(WinSoundControl::reconnectMs), &SoundServerLink::onRetry, this);
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata)
    {
        auto *link = static_cast<SoundServerLink *>(userdata);
        api->time_free(event);
        link->retry = nullptr;
        // Reconnects only if no context exists by the time the timer fires.
        if (!link->context)
            link->connectNow();
    }

    static void onWatchdog(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata)
    {
        auto *link = static_cast<SoundServerLink *>(userdata);
        // A server that takes the connection but does not answer it is tried again later (the
        // address may have changed meanwhile).
        if (link->context && !link->ready && link->connectingSince.elapsed() > WinSoundControl::callTimeoutMs) {
            link->dropContext();
            link->scheduleRetry();
        }
        // A write the server leaves unanswered means it has stopped answering: give the
        // connection up (the devices become unknown) and make a new one.
        for (const DeviceCache &cache : link->devices) {
            // Example: a write sent at t = 0 with no answer is given up on the first tick after
            // 1500 ms, so by about 1750 ms.
            if (link->context && cache.inFlight > 0 && cache.inFlightSince.elapsed() > WinSoundControl::callTimeoutMs) {
                link->dropContext();
                link->scheduleRetry();
                break;
            }
        }
        // The watchdog re-arms itself every tick and is freed only by the destructor.
        api->time_restart(event, after(callTimeoutTick));
    }

    static void onState(pa_context *context, void *userdata)
    {
        auto *link = static_cast<SoundServerLink *>(userdata);
        // Replies for a context already dropped are ignored here and in every other callback.
        if (context != link->context)
            return;
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            pa_context_set_subscribe_callback(context, &SoundServerLink::onEvent, link);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                     | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation *operation = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(operation);
            // Readiness waits for both first queries; one that fails to start or ends without a
            // device still counts down.
            link->pendingQueries = 2;
            link->query(Sink);
            link->query(Source);
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            link->dropContext();
            link->scheduleRetry();
        }
    }

    static void onEvent(pa_context *context, pa_subscription_event_type_t, uint32_t, void *userdata)
    {
        auto *link = static_cast<SoundServerLink *>(userdata);
        // Events before readiness are ignored because the first queries are still running.
        if (context != link->context || !link->ready)
            return;
        // Any change of a device or of the defaults: read both again (cheap, and rare).
        link->query(Sink);
        link->query(Source);
    }

    void query(int device)
    {
        // tags[] lives inside the singleton, so its address stays valid as callback userdata for
        // as long as any operation can answer.
        Tag *tag = &tags[device];
        pa_operation *started = device == Sink
            ? pa_context_get_sink_info_by_name(context, defaultName(device), &SoundServerLink::onInfo<pa_sink_info>, tag)
            : pa_context_get_source_info_by_name(context, defaultName(device),
                                                 &SoundServerLink::onInfo<pa_source_info>, tag);
        if (started)
            pa_operation_unref(started);
        else if (!ready && pendingQueries > 0 && --pendingQueries == 0)
            becomeReady();
    }

    // Called once per device with eol 0, then once more with eol 1 at the end, or with eol below 0
    // and no info on error; only the final call counts toward readiness.
    template <typename Info>
    static void onInfo(pa_context *context, const Info *info, int eol, void *userdata)
    {
        const Tag *tag = static_cast<const Tag *>(userdata);
        SoundServerLink *link = tag->link;
        if (context != link->context)
            return;
        DeviceCache &cache = link->devices[tag->device];
        if (eol == 0 && info) {
            cache.known = true;
            cache.channels = info->volume.channels ? info->volume.channels : 1;
            // While a write is under way the level asked for stands.
            if (cache.inFlight == 0 && !cache.volumeWanted && !cache.muteWanted) {
                cache.volume = volumePercent(info->volume);
                cache.muted = info->mute != 0;
            }
            return;
        }
        if (eol < 0 && !info)
            cache.known = false; // no such device (any more)
        if (!link->ready && link->pendingQueries > 0 && --link->pendingQueries == 0)
            link->becomeReady();
    }

    void becomeReady()
    {
        ready = true;
        // The list is moved out first so the queued calls are posted once each.
        const QList<Waiting> calls = std::exchange(waiting, {});
        for (const Waiting &entry : calls) {
            // The receiver is looked at on its own (the GUI) thread only.
            QMetaObject::invokeMethod(
                &guiAnchor,
                [entry]() {
                    if (entry.receiver)
                        entry.call();
                },
                Qt::QueuedConnection);
        }
    }

    // Mute is sent before volume; both may be in flight together, making inFlight 2.
    void pump(int device)
    {
        DeviceCache &cache = devices[device];
        if (!context || cache.inFlight > 0)
            return;
        if (cache.muteWanted) {
            cache.muteWanted = false;
            const int mute = cache.wantedMute ? 1 : 0;
            Tag *tag = &tags[device];
            start(device == Sink ? pa_context_set_sink_mute_by_name(context, defaultName(device), mute,
                                                                     &SoundServerLink::onDone, tag)
                                 : pa_context_set_source_mute_by_name(context, defaultName(device), mute,
                                                                       &SoundServerLink::onDone, tag),
                  device);
        }
        if (cache.volumeWanted) {
            cache.volumeWanted = false;
            // Rounded so that the level read back is the level set.
            const auto raw = pa_volume_t(std::lround(double(cache.wantedVolume) * PA_VOLUME_NORM / 100.0));
            pa_cvolume target;
            pa_cvolume_set(&target, cache.channels, raw);
            Tag *tag = &tags[device];
            start(device == Sink ? pa_context_set_sink_volume_by_name(context, defaultName(device), &target,
                                                                       &SoundServerLink::onDone, tag)
                                 : pa_context_set_source_volume_by_name(context, defaultName(device), &target,
                                                                         &SoundServerLink::onDone, tag),
                  device);
        }
    }

    void start(pa_operation *started, int device)
    {
        // A request that could not be started is not counted, so nothing waits on its answer.
        if (!started)
            return;
        DeviceCache &cache = devices[device];
        if (cache.inFlight++ == 0)
            cache.inFlightSince.start();
        pa_operation_unref(started);
    }

    // The success flag is not looked at; the read that follows brings in whatever the server
    // actually holds.
    static void onDone(pa_context *context, int, void *userdata)
    {
        const Tag *tag = static_cast<const Tag *>(userdata);
        SoundServerLink *link = tag->link;
        const int device = tag->device;
        if (context != link->context)
            return;
        DeviceCache &cache = link->devices[device];
        // Only the last answer of a batch continues.
        if (--cache.inFlight > 0)
            return;
        // Slider steps that came meanwhile were folded into one: send the last.
        link->pump(device);
        // Example: slider steps 10, 20, 30 send 10, then 30 once 10 is answered; when 30 is
        // answered and nothing is waiting, the device is read again.
        if (cache.inFlight == 0)
            link->query(device);
    }

    pa_threaded_mainloop *loop = nullptr;
    pa_mainloop_api *api = nullptr;
    // Null between a dropped connection and the next attempt; callbacks compare against it to
    // detect stale replies.
    pa_context *context = nullptr;
    pa_time_event *retry = nullptr;
    pa_time_event *watchdog = nullptr;
    bool ready = false;
    QElapsedTimer connectingSince;
    int pendingQueries = 0;
    DeviceCache devices[2];
    Tag tags[2]{{this, Sink}, {this, Source}};
    QList<Waiting> waiting;
    QObject guiAnchor;
};

} // namespace

// Creates the shared link early so the connection is under way before the first read.
WinSoundControl::WinSoundControl()
{
    SoundServerLink::instance();
}

unsigned int WinSoundControl::getSpeakerVolume(bool &ok)
{
    unsigned int volume = 0;
    bool muted = false;
    // The shared read fills volume and mute together; each getter keeps one of them.
    ok = SoundServerLink::instance().read(Sink, volume, muted);
    return volume;
}

unsigned int WinSoundControl::getMicrophoneVolume(bool &ok)
{
    unsigned int volume = 0;
    bool muted = false;
    ok = SoundServerLink::instance().read(Source, volume, muted);
    return volume;
}

bool WinSoundControl::setSpeaker(int volume)
{
    return SoundServerLink::instance().write(Sink, volume);
}

bool WinSoundControl::setMicrophone(int volume)
{
    return SoundServerLink::instance().write(Source, volume);
}

bool WinSoundControl::getSpeakerMute(bool &ok)
{
    unsigned int volume = 0;
    bool muted = false;
    ok = SoundServerLink::instance().read(Sink, volume, muted);
    return muted;
}

bool WinSoundControl::getMicrophoneMute(bool &ok)
{
    unsigned int volume = 0;
    bool muted = false;
    ok = SoundServerLink::instance().read(Source, volume, muted);
    return muted;
}

bool WinSoundControl::isReady() const
{
    return SoundServerLink::instance().isReady();
}

void WinSoundControl::whenReady(QObject *receiver, std::function<void()> call) const
{
    SoundServerLink::instance().whenReady(receiver, std::move(call));
}
