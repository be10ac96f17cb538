// A WebRTC SDK library for tests: the six entry points the client loads, plus control entries
// (testsdk_*) that a test reaches by opening the same file. It records every call, answers a
// start or a stop on threads of its own after a chosen delay, and sends pattern frames.
//
// Built with TESTSDK_BROKEN it lacks rtc_init, rtc_release and rtc_startPushStream.
//
// Pattern frame: width by |height| pixels of 32-bit RGB (0xffRRGGBB), rows packed; the pixel of
// row r, column c is R = r % 256, G = c % 256, B = (r + c) % 256.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ResultCallBack = void (*)(void *, int, const char *);
using FrameCallBack = void (*)(void *, int, int, unsigned char *);
using LogCallBack = void (*)(const char *, int);

struct Answer
{
    bool enabled = true;
    std::string text = "0";
    int delayMs = 20;
};

struct State
{
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::thread> threads;
    Answer start;
    Answer stop;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 0;
    void *resultContext = nullptr;
    ResultCallBack resultCallBack = nullptr;
    void *frameContext = nullptr;
    FrameCallBack frameCallBack = nullptr;
    LogCallBack logCallBack = nullptr;

    ~State() { joinAll(); }

    void record(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    void spawn(std::thread thread)
    {
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::move(thread));
    }
    void joinAll()
    {
        for (;;) {
            std::vector<std::thread> taken;
            {
                std::lock_guard<std::mutex> guard(lock);
                taken.swap(threads);
            }
            if (taken.empty())
                return;
            for (std::thread &t : taken)
                t.join();
        }
    }
};

State &state()
{
    static State s;
    return s;
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<unsigned char> patternFrame(int width, int height)
{
    const int rows = height < 0 ? -height : height;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(rows) * 4);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < width; ++c) {
            const unsigned int value = 0xff000000u | (static_cast<unsigned int>(r % 256) << 16)
                                       | (static_cast<unsigned int>(c % 256) << 8)
                                       | static_cast<unsigned int>((r + c) % 256);
            std::memcpy(&pixels[(static_cast<size_t>(r) * width + c) * 4], &value, 4);
        }
    }
    return pixels;
}

// Calls the result callback of the last start from a thread of its own.
void answerLater(int kind, bool enabled, const std::string &text, int delayMs)
{
    State &s = state();
    if (!enabled)
        return;
    void *context;
    ResultCallBack callBack;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        context = s.resultContext;
        callBack = s.resultCallBack;
    }
    if (!callBack)
        return;
    s.spawn(std::thread([=]() {
        sleepMs(delayMs);
        callBack(context, kind, text.c_str());
    }));
}

void framesLater(int width, int height, int count, int startDelayMs, bool nullPixels)
{
    State &s = state();
    void *context;
    FrameCallBack callBack;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        context = s.frameContext;
        callBack = s.frameCallBack;
    }
    if (!callBack || count <= 0)
        return;
    s.spawn(std::thread([=]() {
        sleepMs(startDelayMs);
        for (int i = 0; i < count; ++i) {
            if (nullPixels || width <= 0 || height == 0) {
                callBack(context, width, height, nullptr);
            } else {
                // A fresh buffer each time, gone after the call: the client must copy it.
                std::vector<unsigned char> pixels = patternFrame(width, height);
                callBack(context, width, height, pixels.data());
            }
            sleepMs(20);
        }
    }));
}

} // namespace

extern "C" {

#ifndef TESTSDK_BROKEN
__attribute__((visibility("default"))) void rtc_init()
{
    state().record("rtc_init");
}

__attribute__((visibility("default"))) void rtc_release()
{
    state().record("rtc_release");
}

#endif

__attribute__((visibility("default"))) void rtc_registerLogCB(LogCallBack callBack)
{
    State &s = state();
    s.record("rtc_registerLogCB");
    std::lock_guard<std::mutex> guard(s.lock);
    s.logCallBack = callBack;
}

#ifndef TESTSDK_BROKEN
__attribute__((visibility("default"))) void rtc_startPushStream(const char *parameters, void *resultContext,
                                                                ResultCallBack resultCallBack, void *frameContext,
                                                                FrameCallBack frameCallBack)
{
    State &s = state();
    s.record(std::string("rtc_startPushStream\t") + (parameters ? parameters : "(null)"));
    Answer answer;
    int width, height, count;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.resultContext = resultContext;
        s.resultCallBack = resultCallBack;
        s.frameContext = frameContext;
        s.frameCallBack = frameCallBack;
        answer = s.start;
        width = s.frameWidth;
        height = s.frameHeight;
        count = s.frameCount;
    }
    answerLater(0, answer.enabled, answer.text, answer.delayMs);
    if (answer.enabled && answer.text == "0")
        framesLater(width, height, count, answer.delayMs + 10, false);
}

#endif

__attribute__((visibility("default"))) void rtc_stopPushStream(const char *roomId)
{
    State &s = state();
    s.record(std::string("rtc_stopPushStream\t") + (roomId ? roomId : "(null)"));
    Answer answer;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        answer = s.stop;
    }
    answerLater(1, answer.enabled, answer.text, answer.delayMs);
}

__attribute__((visibility("default"))) void rtc_event(const char *text, int kind)
{
    state().record(std::string("rtc_event\t") + (text ? text : "(null)") + "\t" + std::to_string(kind));
}

// --- Control entries for tests.

// Waits for every answer and frame thread, forgets the calls and goes back to the defaults:
// start and stop answered "0" after 20 ms, no frames.
__attribute__((visibility("default"))) void testsdk_reset()
{
    State &s = state();
    s.joinAll();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.start = Answer();
    s.stop = Answer();
    s.frameWidth = s.frameHeight = s.frameCount = 0;
}

// Waits for every answer and frame thread started so far.
__attribute__((visibility("default"))) void testsdk_wait()
{
    state().joinAll();
}

// The calls so far, each record "name[\targuments]", records separated by '\x1e'. Returns the
// length of the whole text; writes at most size - 1 bytes and a final NUL.
__attribute__((visibility("default"))) int testsdk_calls(char *out, int size)
{
    State &s = state();
    std::string all;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (size_t i = 0; i < s.calls.size(); ++i) {
            if (i)
                all += '\x1e';
            all += s.calls[i];
        }
    }
    if (out && size > 0) {
        const size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
        std::memcpy(out, all.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(all.size());
}

// How a start (kind 0) or a stop (kind 1) is answered: text after delayMs; text null: never.
__attribute__((visibility("default"))) void testsdk_setAnswer(int kind, const char *text, int delayMs)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Answer &answer = kind == 0 ? s.start : s.stop;
    answer.enabled = text != nullptr;
    answer.text = text ? text : "";
    answer.delayMs = delayMs;
}

// Pattern frames sent after every successful start answer.
__attribute__((visibility("default"))) void testsdk_setFrames(int width, int height, int count)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.frameWidth = width;
    s.frameHeight = height;
    s.frameCount = count;
}

// A result with the contexts of the last start, whatever happened since, after delayMs.
__attribute__((visibility("default"))) void testsdk_answer(int kind, const char *text, int delayMs)
{
    answerLater(kind, true, text ? text : "", delayMs);
}

// count frames with the contexts of the last start, after delayMs; nullPixels sends no buffer.
__attribute__((visibility("default"))) void testsdk_frames(int width, int height, int count, int nullPixels,
                                                           int delayMs)
{
    framesLater(width, height, count, delayMs, nullPixels != 0);
}

// A log line through the registered callback, from a thread of the library.
__attribute__((visibility("default"))) void testsdk_log(const char *text, int level)
{
    State &s = state();
    LogCallBack callBack;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        callBack = s.logCallBack;
    }
    if (!callBack)
        return;
    const std::string copy = text ? text : "";
    s.spawn(std::thread([=]() { callBack(copy.c_str(), level); }));
}

} // extern "C"
