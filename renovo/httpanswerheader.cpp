/*
 * Collects the head of an HTTP answer one byte at a time until the blank line that ends it, then
 * checks the status line and the Content-Range or Content-Length field that a ranged download
 * needs. feed fills m_text and reports when the head is complete or too long. parse reads that
 * text and sets the status code as soon as it is read, but it fills first, last and total only
 * when every check passes. clear resets both the text and the parsed values, so the same object
 * can collect another head.
 */
#include "httpanswerheader.h"

#include <cstring>

namespace ZQ {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lengths must match before any letters are compared, which is why field names are trimmed
// before they get here. Only the ASCII letters A to Z are folded to lower case.
bool equalsNoCase(const std::string &a, const char *b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Only blanks and tabs are stripped, from both ends. A string of nothing but blanks yields an
// empty string.
std::string trimmed(const std::string &s)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t'))
        ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t'))
        --end;
    return s.substr(begin, end - begin);
}

// Reads an unsigned decimal at pos; no sign, at least one digit, no overflow.
bool readNumber(const std::string &s, std::size_t *pos, unsigned long long *value)
{
    std::size_t i = *pos;
    unsigned long long v = 0;
    const unsigned long long limit = ~0ULL;
    while (i < s.size() && isDigit(s[i])) {
        const unsigned digit = static_cast<unsigned>(s[i] - '0');
        // The test runs before the multiply so the value never wraps. With limit
        // 18446744073709551615, v = 1844674407370955161 still accepts the digit 5, but it refuses
        // 6, because (limit - 6) / 10 is 1844674407370955160.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
        ++i;
    }
    // If no digit was read, pos stays unchanged and the call fails. So an empty value or a leading
    // sign is refused.
    if (i == *pos)
        return false;
    *pos = i;
    *value = v;
    return true;
}

} // namespace

HttpAnswerHeader::Feed HttpAnswerHeader::feed(char byte)
{
    // Once the text is full, every later byte is refused and is not stored.
    if (m_text.size() >= MaxSize)
        return Feed::TooLong;
    m_text.push_back(byte);
    const std::size_t n = m_text.size();
    // Its end must come before the limit: a head that ends on the limit's own byte is too long.
    if (n >= MaxSize)
        return Feed::TooLong;
    // Only the last four bytes are compared, so the head ends at the first CR LF CR LF. The caller
    // stops feeding there, which keeps body bytes out of m_text.
    if (n >= 4 && m_text.compare(n - 4, 4, "\r\n\r\n") == 0)
        return Feed::Complete;
    return Feed::NeedMore;
}

void HttpAnswerHeader::clear()
{
    m_text.clear();
    m_status = 0;
    m_first = m_last = m_total = 0;
}

HttpAnswerHeader::Check HttpAnswerHeader::parse()
{
    const std::string head = m_text;
    return parse(head);
}

HttpAnswerHeader::Check HttpAnswerHeader::parse(const std::string &head)
{
    // The reset comes first, so a failed parse never keeps the range of an earlier head.
    m_status = 0;
    m_first = m_last = m_total = 0;

    // Status line: "HTTP/" version, one blank, a three-digit code, then a blank or the line end.
    if (head.compare(0, 5, "HTTP/") != 0)
        return Check::Malformed;
    std::size_t pos = 5;
    const std::size_t versionStart = pos;
    while (pos < head.size() && (isDigit(head[pos]) || head[pos] == '.'))
        ++pos;
    // The version needs at least one character and must start with a digit. So "HTTP/ 200" and
    // "HTTP/.1 200" are both Malformed, as is a text that ends inside the version.
    if (pos == versionStart || !isDigit(head[versionStart]) || pos >= head.size() || head[pos] != ' ')
        return Check::Malformed;
    ++pos;
    if (pos + 3 > head.size() || !isDigit(head[pos]) || !isDigit(head[pos + 1])
        || !isDigit(head[pos + 2]))
        return Check::Malformed;
    // For "HTTP/1.1 206 Partial Content" this gives 206. The code stays stored even if a later
    // check fails.
    m_status = (head[pos] - '0') * 100 + (head[pos + 1] - '0') * 10 + (head[pos + 2] - '0');
    pos += 3;
    if (pos >= head.size() || (head[pos] != ' ' && head[pos] != '\r'))
        return Check::Malformed;
    std::size_t lineEnd = head.find("\r\n", pos);
    if (lineEnd == std::string::npos)
        return Check::Malformed;

    bool haveRange = false;
    std::string rangeValue;
    bool haveLength = false;
    unsigned long long contentLength = 0;
    bool lengthValid = false;

    // Header fields; names are case-insensitive and the first Content-Range counts.
    for (pos = lineEnd + 2; pos < head.size();) {
        lineEnd = head.find("\r\n", pos);
        // An empty line is the blank line that ends the head, and a missing CR LF also ends the
        // fields.
        if (lineEnd == std::string::npos || lineEnd == pos)
            break;
        const std::string line = head.substr(pos, lineEnd - pos);
        pos = lineEnd + 2;
        const std::size_t colon = line.find(':');
        // A line without a colon is skipped rather than rejected.
        if (colon == std::string::npos)
            continue;
        const std::string name = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (!haveRange && equalsNoCase(name, "Content-Range")) {
            haveRange = true;
            rangeValue = value;
        } else if (!haveLength && equalsNoCase(name, "Content-Length")) {
            haveLength = true;
            std::size_t p = 0;
            // The length is valid only when the whole trimmed value is digits. So "12 bytes" or
            // "-1" counts as present but not valid.
            lengthValid = readNumber(value, &p, &contentLength) && p == value.size();
        }
    }

    // The status is judged only after the fields are read, so a 404 gives BadStatus whatever
    // fields it carries.
    if (m_status != 200 && m_status != 206)
        return Check::BadStatus;

    if (!haveRange) {
        if (m_status == 200 && haveLength && lengthValid && contentLength == 0)
            return Check::Ok; // an empty resource: first 0, total 0
        return Check::NoRange;
    }

    // "bytes first-last/total", digits only.
    if (rangeValue.compare(0, 6, "bytes ") != 0)
        return Check::BadRange;
    std::size_t p = 6;
    while (p < rangeValue.size() && rangeValue[p] == ' ')
        ++p;
    unsigned long long first = 0;
    unsigned long long last = 0;
    unsigned long long total = 0;
    if (!readNumber(rangeValue, &p, &first) || p >= rangeValue.size() || rangeValue[p] != '-')
        return Check::BadRange;
    ++p;
    if (!readNumber(rangeValue, &p, &last) || p >= rangeValue.size() || rangeValue[p] != '/')
        return Check::BadRange;
    ++p;
    if (!readNumber(rangeValue, &p, &total) || p != rangeValue.size())
        return Check::BadRange;
    // For "bytes 100-199/1000", the values first 100, last 199 and total 1000 pass. "bytes
    // 0-1000/1000" fails, because last must be below total. A total of 0 skips this order check.
    if (total > 0 && (first > last || last >= total))
        return Check::BadRange;
    m_first = first;
    m_last = last;
    m_total = total;
    return Check::Ok;
}

} // namespace ZQ
