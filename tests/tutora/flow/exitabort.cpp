// Preloaded into the client by tst_flowbinary: a library whose teardown at process exit fails,
// as Qt's PulseAudio backend now and then does. A clean end of the client must not reach it.
#include <cstdlib>

namespace {

struct FailsAtExit
{
    ~FailsAtExit() { std::abort(); }
} failsAtExit;

} // namespace
