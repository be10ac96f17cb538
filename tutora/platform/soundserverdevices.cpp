/*
 * Lists the sound server's sources or sinks over a private PulseAudio main loop and context. list
 * connects without starting a server, then iterates the loop by hand without blocking. It requests
 * the info list once the context is ready and stops when the list callback reports its end, when
 * the context fails, or after two seconds. The callbacks fill a Query on the stack, which list
 * reads after the loop.
 */
#include "platform/soundserverdevices.h"

#include <QElapsedTimer>
#include <QThread>

#include <pulse/pulseaudio.h>

namespace {

struct Query
{
    QStringList names;
    bool done = false;
    bool failed = false;
};

void onSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *query = static_cast<Query *>(data);
    // A non-zero eol ends the list; the names gathered before it are the answer.
    if (eol)
        query->done = true;
    else if (info && info->name)
        query->names << QString::fromUtf8(info->name);
}

void onSink(pa_context *, const pa_sink_info *info, int eol, void *data)
{
    auto *query = static_cast<Query *>(data);
    if (eol)
        query->done = true;
    else if (info && info->description)
        query->names << QString::fromUtf8(info->description);
}

} // namespace

QStringList SoundServerDevices::list(Kind kind, bool &answered)
{
    answered = true;
    Query query;
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "tutora-devices");
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (context)
            pa_context_unref(context);
        pa_mainloop_free(loop);
        // No server could be reached, which still counts as answered.
        return {};
    }
    pa_operation *operation = nullptr;
    QElapsedTimer timer;
    timer.start();
    // Each pass iterates without blocking and sleeps 5 ms, so the wait never exceeds the 2000 ms
    // bound. The list is requested once, on the first ready state.
    while (!query.done && !query.failed && timer.elapsed() < 2000) {
        pa_mainloop_iterate(loop, 0, nullptr);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            query.failed = true;
        else if (state == PA_CONTEXT_READY && !operation)
            operation = kind == Sources ? pa_context_get_source_info_list(context, &onSource, &query)
                                        : pa_context_get_sink_info_list(context, &onSink, &query);
        if (!query.done)
            QThread::msleep(5);
    }
    if (operation)
        pa_operation_unref(operation);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    // False only on timeout. A failed context answers with an empty list.
    answered = query.done || query.failed;
    return query.done ? query.names : QStringList();
}
