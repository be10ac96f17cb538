#pragma once

#include <functional>

class QObject;

// The contexts handed to the WebRTC SDK library are numbers from this table, never object
// pointers: a callback that arrives after its object is gone, or after the library was
// released, finds nothing and is dropped. Safe from any thread.
class RtcCallbackRegistry final
{
public:
    RtcCallbackRegistry() = delete;

    // A new handle for target; handles are never reused.
    static void *add(QObject *target);
    // Every handle of target dies (its destructor calls this).
    static void remove(QObject *target);
    static bool contains(void *handle);
    // Queues call to run on the target's thread while the handle lives; the queued call dies
    // with the target. False when the handle is dead.
    static bool post(void *handle, const std::function<void(QObject *)> &call);
    // Every handle dies: the library was released.
    static void clear();
};
