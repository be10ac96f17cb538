/*
 * Counts the time since the capture device last delivered, in milliseconds; a zero stamp means not
 * armed, so delivered and isSilent do nothing until arm. endIfSilent marks the context broken with
 * the silence reason, and givesUp also answers true for an asked stop or a broken output.
 */
#include "media/pushcaptureguard.h"

#include "media/pushstreamcontext.h"

#include <QDebug>

PushCaptureGuard::PushCaptureGuard(PushStreamContext &context, const QString &silenceReason)
    : context(context), silenceReason(silenceReason)
{
}

void PushCaptureGuard::arm()
{
    lastDeliveryMs = PushStreamContext::nowMs();
}

void PushCaptureGuard::disarm()
{
    lastDeliveryMs = 0;
}

void PushCaptureGuard::delivered()
{
    if (lastDeliveryMs.load())
        lastDeliveryMs = PushStreamContext::nowMs();
}

bool PushCaptureGuard::isSilent() const
{
    const int64_t last = lastDeliveryMs.load();
    return last && PushStreamContext::nowMs() - last > silenceLimitMs;
}

bool PushCaptureGuard::endIfSilent()
{
    if (!isSilent())
        return false;
    qWarning() << "the capture device has delivered nothing for" << silenceLimitMs << "ms!";
    context.markBroken(silenceReason);
    return true;
}

bool PushCaptureGuard::givesUp() const
{
    return context.isStopAsked() || context.isBroken() || isSilent();
}
