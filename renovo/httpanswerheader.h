#pragma once

#include <cstddef>
#include <string>

namespace ZQ {

// The head of an HTTP answer to a ranged GET, and the checks a ranged download relies on.
// The head is collected one byte at a time so that no byte of the body is taken with it.
class HttpAnswerHeader final
{
public:
    // A head must end (CR LF CR LF) within fewer bytes than this.
    static constexpr std::size_t MaxSize = 1024;

    enum class Feed { NeedMore, Complete, TooLong };
    enum class Check { Ok, Malformed, BadStatus, NoRange, BadRange };

    // Appends one byte of the answer.
    Feed feed(char byte);
    void clear();
    const std::string &text() const { return m_text; }

    // Parses the collected head. The answer must be 200 or 206 and carry
    // "Content-Range: bytes first-last/total"; a 200 with "Content-Length: 0" and no
    // Content-Range is an empty resource (that is how a range on an empty file is answered).
    Check parse();
    Check parse(const std::string &head);

    int statusCode() const { return m_status; }
    unsigned long long firstByte() const { return m_first; }
    unsigned long long lastByte() const { return m_last; }
    unsigned long long total() const { return m_total; }

private:
    std::string m_text;
    int m_status = 0;
    unsigned long long m_first = 0;
    unsigned long long m_last = 0;
    unsigned long long m_total = 0;
};

} // namespace ZQ
