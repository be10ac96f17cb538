#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

class PushStreamContext;

// Watches one capture input of a push (camera or microphone). A blocked open or read is given
// up (see CaptureReader) when a stop is asked, when the output broke, or when the device has
// delivered nothing for silenceLimitMs, also when the read itself never returns; the loop then
// ends the push with the device's own reason.
class PushCaptureGuard final
{
public:
    // A device that delivers nothing this long (also while it is being opened) is taken as gone.
    static constexpr int silenceLimitMs = 5000;

    PushCaptureGuard(PushStreamContext &context, const QString &silenceReason);
    PushCaptureGuard(const PushCaptureGuard &) = delete;
    PushCaptureGuard &operator=(const PushCaptureGuard &) = delete;

    // From now on the silence is counted (as if the device had just delivered).
    void arm();
    void disarm();
    void delivered();
    bool isSilent() const;
    // Ends the push with the device's reason when it has gone silent; true if so.
    bool endIfSilent();

    // Asked while an open or a read of the device is under way: true gives the device up.
    bool givesUp() const;

private:
    PushStreamContext &context;
    QString silenceReason;
    std::atomic<int64_t> lastDeliveryMs{0};
};
