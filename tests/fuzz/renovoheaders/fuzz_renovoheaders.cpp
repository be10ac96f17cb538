// Feeds arbitrary server answers to the updater's answer-head reader, byte by byte as the
// download does, and checks what a successful parse promises.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpanswerheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZQ::HttpAnswerHeader header;
    std::size_t used = 0;
    ZQ::HttpAnswerHeader::Feed state = ZQ::HttpAnswerHeader::Feed::NeedMore;
    while (used < size && state == ZQ::HttpAnswerHeader::Feed::NeedMore)
        state = header.feed(static_cast<char>(data[used++]));
    if (header.text().size() > ZQ::HttpAnswerHeader::MaxSize)
        std::abort();
    if (state != ZQ::HttpAnswerHeader::Feed::Complete)
        return 0;
    if (header.parse() == ZQ::HttpAnswerHeader::Check::Ok) {
        if (header.statusCode() != 200 && header.statusCode() != 206)
            std::abort();
        if (header.total() > 0
            && (header.firstByte() > header.lastByte() || header.lastByte() >= header.total()))
            std::abort();
    }
    // The whole input as one head, whatever its length.
    ZQ::HttpAnswerHeader whole;
    whole.parse(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
