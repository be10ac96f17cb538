/*
 * Runs one capture input on a detached thread per reader. The thread holds a shared_ptr, so the
 * reader outlives its owner's reference. The owner's open and read go through call(), which posts
 * a request, wakes the thread and waits in slices that ask the owner whether to give up. The
 * thread runs each FFmpeg call without the lock and then flags it done. Once the reader is
 * released, by release() or by giving up, the thread leaves after its current call, frees the
 * FFmpeg objects, marks itself closed and lowers the running count.
 */
#include "media/capturereader.h"

#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <thread>

namespace {
std::atomic<int> g_running{0};
}

CaptureReader::CaptureReader(const CaptureInput &input, AVMediaType kind, const QString &keyPrefix)
    : input(input), kind(kind), keyPrefix(keyPrefix)
{
}

CaptureReader::~CaptureReader() = default;

std::shared_ptr<CaptureReader> CaptureReader::create(const CaptureInput &input, AVMediaType kind,
                                                     const QString &keyPrefix)
{
    std::shared_ptr<CaptureReader> reader(new CaptureReader(input, kind, keyPrefix));
    reader->packetRead = av_packet_alloc();
    // The count rises before the thread exists, so runningCount never misses a reader.
    ++g_running;
    // Never joined: the owner must not be held by a call that does not return.
    std::thread(&CaptureReader::serve, reader).detach();
    return reader;
}

int CaptureReader::runningCount()
{
    return g_running.load();
}

void CaptureReader::serve(std::shared_ptr<CaptureReader> self)
{
    QThread::currentThread()->setObjectName(QStringLiteral("Capture Read"));
    std::unique_lock<std::mutex> lock(self->mutex);
    while (true) {
        self->changed.wait(lock, [&] { return self->request != NoRequest || self->released.load(); });
        // A release wins over any request still pending.
        if (self->released.load())
            break;
        const Request what = self->request;
        // The timer runs only while a call is under way, so hasLetGo can tell a wedged call from
        // an idle reader.
        self->callTimer.start();
        // The lock is dropped for the FFmpeg call, so the owner's slices, release() and hasLetGo()
        // never wait on it.
        lock.unlock();
        if (what == OpenRequest) {
            const AVIOInterruptCB interrupt{&CaptureReader::interruptCallback, self.get()};
            self->openStep = CaptureOpener::open(self->input, self->kind, self->keyPrefix, &self->formatContext,
                                                 &self->decoderContext, &self->index, &interrupt);
        } else {
            // Reading before a successful open yields AVERROR(EINVAL) rather than touching null
            // contexts.
            self->readResult = self->packetRead && self->formatContext
                                   ? av_read_frame(self->formatContext, self->packetRead)
                                   : AVERROR(EINVAL);
        }
        lock.lock();
        self->request = NoRequest;
        self->done = true;
        self->callTimer.invalidate();
        self->changed.notify_all();
    }
    // The FFmpeg free functions accept null pointers, so this cleanup also works for a reader that
    // never opened.
    lock.unlock();
    avcodec_free_context(&self->decoderContext);
    avformat_close_input(&self->formatContext);
    av_packet_free(&self->packetRead);
    lock.lock();
    self->closed = true;
    lock.unlock();
    // The count falls only after everything has been freed.
    --g_running;
}

int CaptureReader::interruptCallback(void *opaque)
{
    // Ends what consults it (an open of a network or file input); device reads do not ask.
    return static_cast<const CaptureReader *>(opaque)->released.load() ? 1 : 0;
}

bool CaptureReader::call(Request what, const GiveUp &giveUp)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A released reader takes no further requests.
    if (released.load())
        return false;
    request = what;
    done = false;
    changed.notify_all();
    // Each timed-out slice asks giveUp. For example, a read blocked for 2 s under a 1500 ms bound
    // returns false after about 150 slices of 10 ms.
    while (!changed.wait_for(lock, std::chrono::milliseconds(sliceMs), [&] { return done; })) {
        if (giveUp && giveUp()) {
            // The owner returns at once. The reader's thread stays in its call and exits
            // afterwards.
            released = true;
            changed.notify_all();
            return false;
        }
    }
    return true;
}

CaptureOpener::Step CaptureReader::open(const GiveUp &giveUp)
{
    return call(OpenRequest, giveUp) ? openStep : CaptureOpener::OpenInputFailed;
}

int CaptureReader::read(AVPacket *packet, const GiveUp &giveUp)
{
    if (!call(ReadRequest, giveUp))
        return AVERROR_EXIT;
    // The packet is moved out only on success, which leaves packetRead empty and reusable for the
    // next read.
    if (readResult == 0)
        av_packet_move_ref(packet, packetRead);
    return readResult;
}

void CaptureReader::release()
{
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
}

bool CaptureReader::hasLetGo(int wedgedAfterMs) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // For example, with wedgedAfterMs 3000 a read that has been running for 3001 ms counts as let
    // go.
    return closed || (callTimer.isValid() && callTimer.elapsed() > wedgedAfterMs);
}
