/*
 * Implements the updater's file helpers with POSIX calls; list names in backslash form stay as
 * they are for keys and are turned into slash paths by toLocalPath at each system call. A
 * streaming MD5 works in three steps: md5Init sets up a context, md5Update may be called any
 * number of times, and md5Final pads the input and gives the digest. getFileMd5 drives these three
 * steps over 64 KiB reads. isSafeListName checks a name by its text alone, and staysInside then
 * checks it against the real folders on disk, so a name passes only if it is well formed and its
 * folders resolve inside the root.
 */
#include "nfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZQ {

namespace {

// The list form of the working folder, full stop and backslash, and of a name in it.
const char kListRoot[] = ".\\\\";

// Both slash kinds count, so a name in list form and one already converted are checked alike.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

std::vector<std::string> NFile::split(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    // Text without the separator gives no piece at all, not one piece holding the whole text;
    // fileName relies on this to return empty.
    if (text.find(separator) == std::string::npos)
        return pieces;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, begin);
        // The last piece runs to the end, so a trailing separator adds an empty piece: "a\\" gives
        // "a" and "".
        if (end == std::string::npos) {
            pieces.push_back(text.substr(begin));
            break;
        }
        pieces.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

std::string NFile::fileName(const std::string &path)
{
    // ".\\sub\\x.dll" splits into ".", "sub" and "x.dll", giving "x.dll".
    const std::vector<std::string> pieces = split(path, '\\');
    return pieces.empty() ? std::string() : pieces.back();
}

std::string NFile::currentDir()
{
    char buffer[PATH_MAX];
    // Empty when getcwd fails, for instance when the path does not fit in PATH_MAX.
    if (!getcwd(buffer, sizeof buffer))
        return std::string();
    return buffer;
}

bool NFile::getAllFiles(const std::string &folder, bool withFolders, bool recursive,
                        bool withFolderInFront, std::vector<std::string> &output)
{
    const std::string local = toLocalPath(folder);
    // An empty folder name stands for the current folder.
    DIR *dir = opendir(local.empty() ? "." : local.c_str());
    if (!dir)
        return false;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // This list-form name is also the path the recursion and lstat use, so nested folders
        // build on it.
        const std::string listName = folder + "\\" + name;
        struct stat info;
        // lstat: a link counts as a file, so the walk never leaves the folder through one.
        const bool isDir = lstat(toLocalPath(listName).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        // When lstat fails the entry is reported as a file.
        if (isDir) {
            if (withFolders)
                output.push_back(listName);
            // The nested result is not checked: a subfolder that cannot be opened adds nothing and
            // the walk goes on.
            if (recursive)
                getAllFiles(listName, withFolders, recursive, withFolderInFront, output);
        } else {
            // Without the folder in front, a recursive walk can report the same bare name from two
            // folders.
            output.push_back(withFolderInFront ? listName : name);
        }
    }
    closedir(dir);
    return true;
}

bool NFile::createDirs(const std::string &path, std::vector<std::string> *created)
{
    // An overlong path is refused before any folder is made.
    if (path.size() > 256)
        return false;
    // Each separator ends a folder prefix; the text after the last one is the file's name and is
    // never made. ".\\sub\\x.dll" tests "." (skipped), then ".\\sub", which is made if missing.
    for (std::string::size_type i = 0; i < path.size(); ++i) {
        if (!isSeparator(path[i]))
            continue;
        const std::string local = toLocalPath(path.substr(0, i));
        // An empty prefix from a leading separator, or the working folder itself, needs no making.
        if (local.empty() || local == ".")
            continue;
        struct stat info;
        // stat follows links, so a link to a folder passes as an existing folder.
        if (stat(local.c_str(), &info) == 0) {
            // A file where a folder must go cannot be passed.
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        // On failure the folders made so far stay, and `created` already lists them for the
        // caller.
        if (mkdir(local.c_str(), 0755) != 0)
            return false;
        if (created)
            created->push_back(path.substr(0, i));
    }
    return true;
}

bool NFile::getFileMd5(const std::string &path, int length, std::string &output)
{
    // Any other length gives false without touching output.
    if (length != 32 && length != 16)
        return false;
    std::FILE *file = std::fopen(toLocalPath(path).c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "fopen %s failed\n", path.c_str());
        return false;
    }
    struct stat info;
    // fstat on the open stream checks the very file being read, so a folder or device is refused.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    Md5Context context;
    md5Init(context);
    // Hashed in 64 KiB reads: the digest is the same whatever the block size.
    std::vector<unsigned char> buffer(64 * 1024);
    unsigned char *block = buffer.data();
    bool readFailed = false;
    for (;;) {
        // A short read means end of file or an error, and ferror tells them apart. An empty file
        // hashes as no input.
        const std::size_t n = std::fread(block, 1, buffer.size(), file);
        if (n > 0)
            md5Update(context, block, n);
        if (n < buffer.size()) {
            readFailed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (readFailed)
        return false;
    unsigned char digest[16];
    md5Final(context, digest);

    const std::string hex = md5Hex(digest);
    // Length 16 takes hex digits 8 to 23, the middle eight digest bytes.
    output = length == 32 ? hex : hex.substr(8, 16);
    return true;
}

std::string NFile::md5Hex(const unsigned char digest[16])
{
    // Each byte gives its high nibble first: 0xab becomes "ab".
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[static_cast<std::size_t>(2 * i)] = kDigits[digest[i] >> 4];
        text[static_cast<std::size_t>(2 * i + 1)] = kDigits[digest[i] & 0xf];
    }
    return text;
}

// RFC 1321.
namespace {

// Every kShift value lies between 4 and 23, so neither shift reaches 32.
inline std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

const std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// The left rotation of each step; each round repeats its four amounts four times.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

} // namespace

void NFile::md5Init(Md5Context &context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    // md5Update takes count modulo 64 as the number of bytes waiting in buffer.
    context.count = 0;
}

namespace {

// The message word each step adds.
const int kWord[64] = {0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                       1, 6, 11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,
                       5, 8, 11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,
                       0, 7, 14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9};

// Sixteen steps of one round. Each round is its own fully unrolled loop, so the compiler sees
// constant shifts and words and no branch per step: hashing runs at the speed of md5sum's.
template <typename Mix>
inline void md5Round(int first, std::uint32_t &a, std::uint32_t &b, std::uint32_t &c, std::uint32_t &d,
                     const std::uint32_t m[16], Mix mix)
{
#pragma GCC unroll 16
    for (int i = first; i < first + 16; ++i) {
        const std::uint32_t next = d;
        d = c;
        c = b;
        // Each step rotates the roles: old d becomes a, old c becomes d, old b becomes c, and the
        // mixed sum becomes b.
        b = b + rotateLeft(a + mix(b, d, next) + kSine[i] + m[kWord[i]], kShift[i]);
        a = next;
    }
}

} // namespace

void NFile::md5Transform(std::uint32_t state[4], const unsigned char block[64])
{
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Message words are read little-endian, byte 0 lowest.
        m[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8)
               | (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Inside a step, (b, c, d) of the round functions are the lambda's (b, d, next) after the
    // shift of the variables: c moved into d and d into next.
    md5Round(0, a, b, c, d, m, [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return z ^ (x & (y ^ z));
    });
    md5Round(16, a, b, c, d, m, [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return y ^ (z & (x ^ y));
    });
    md5Round(32, a, b, c, d, m, [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return x ^ y ^ z;
    });
    md5Round(48, a, b, c, d, m, [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return y ^ (x | ~z);
    });
    // The block's result is added into the chaining state, so blocks must be hashed in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void NFile::md5Update(Md5Context &context, const unsigned char *data, std::size_t length)
{
    // Bytes left in buffer by earlier calls. count is advanced at once because every later call
    // takes the fill from it.
    std::size_t used = static_cast<std::size_t>(context.count % 64);
    context.count += length;
    std::size_t i = 0;
    if (used > 0) {
        // With 60 bytes waiting and 10 new ones, 4 bytes complete the block, it is hashed, and 6
        // bytes are kept (70 % 64 = 6).
        const std::size_t take = std::min(length, 64 - used);
        std::memcpy(context.buffer + used, data, take);
        i = take;
        // Too little to fill the block, so the bytes wait in buffer.
        if (used + take < 64)
            return;
        md5Transform(context.state, context.buffer);
    }
    // Whole blocks are hashed straight from the caller's data, without copying.
    for (; i + 64 <= length; i += 64)
        md5Transform(context.state, data + i);
    if (i < length)
        std::memcpy(context.buffer, data + i, length - i);
}

void NFile::md5Final(Md5Context &context, unsigned char digest[16])
{
    // The length is taken in bits before padding, because padding through md5Update raises count.
    const std::uint64_t bits = context.count * 8;
    static const unsigned char padding[64] = {0x80};
    const std::size_t used = static_cast<std::size_t>(context.count % 64);
    // The fill is padded to 56 so the 8 length bytes end a block. With 0 bytes waiting, 56 are
    // added; with 60 waiting, 60 are added, reaching 120, which is 56 into the next block.
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    // padding is 0x80 followed by zeros; padLength is always 1 to 64, so the read stays inside it.
    md5Update(context, padding, padLength);
    unsigned char lengthBytes[8];
    // The bit length is stored little-endian.
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    md5Update(context, lengthBytes, 8);
    // The digest is the state words, each little-endian, state[0] first.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(context.state[i] >> (8 * j));
    }
}

std::string NFile::toLocalPath(const std::string &listName)
{
    // Runs of separators collapse to one slash, so "a\\\\b" and "a//b" both become "a/b".
    std::string local;
    local.reserve(listName.size());
    for (char c : listName) {
        const char out = c == '\\' ? '/' : c;
        if (out == '/' && !local.empty() && local.back() == '/')
            continue;
        local.push_back(out);
    }
    return local;
}

bool NFile::isSafeListName(const std::string &listName)
{
    std::string rest = listName;
    // The prefix is dropped once; only what remains is checked.
    if (rest.compare(0, 3, kListRoot) == 0)
        rest.erase(0, 3);
    // An empty remainder names nothing, and a leading separator would make the path absolute.
    if (rest.empty() || isSeparator(rest.front()))
        return false;
    for (char c : rest) {
        // A drive ("C:"), or anything that would split a line of the swap journal.
        if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    std::string component;
    bool hasName = false;
    // The loop runs to i == size so the last component is checked too. Empty and "." components
    // are passed over, and ".." anywhere refuses the name.
    for (std::string::size_type i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || isSeparator(rest[i])) {
            if (component == "..")
                return false;
            if (!component.empty() && component != ".")
                hasName = true;
            component.clear();
        } else {
            component.push_back(rest[i]);
        }
    }
    // A name ending in a separator names a folder, not a file.
    return hasName && !isSeparator(rest.back());
}

bool NFile::staysInside(const std::string &root, const std::string &listName)
{
    char rootReal[PATH_MAX];
    // If the root cannot be resolved, every name is refused.
    if (!realpath(root.c_str(), rootReal))
        return false;
    const std::string rootText = rootReal;
    std::string local = toLocalPath(listName);
    // A leading "./" is dropped so that it does not become part of the folder path.
    if (local.compare(0, 2, "./") == 0)
        local.erase(0, 2);
    // Only the folders matter: the file itself is replaced by a rename, which never writes
    // through a link.
    const std::string::size_type last = local.find_last_of('/');
    // A file directly in the root has no folder of its own that could be a link.
    if (last == std::string::npos)
        return true;
    std::string path = root + "/" + local.substr(0, last);
    // The deepest folder of the path that exists decides; what is missing cannot be a link.
    for (;;) {
        char real[PATH_MAX];
        // The resolved folder must equal the real root or lie under it at a component boundary:
        // with root /w, /w/a passes but /wa does not.
        if (realpath(path.c_str(), real)) {
            const std::string realText = real;
            return realText == rootText
                   || (realText.compare(0, rootText.size(), rootText) == 0
                       && (rootText == "/" || realText[rootText.size()] == '/'));
        }
        struct stat info;
        // A dangling link: its target cannot be checked, so it is refused.
        if (lstat(path.c_str(), &info) == 0)
            return false;
        // Nothing exists at this path, so the check moves up to its parent folder.
        const std::string::size_type slash = path.find_last_of('/');
        // The climb never goes above the root text.
        if (slash == std::string::npos || slash < root.size())
            return false;
        path.erase(slash);
        // Trailing slashes left by doubled separators are trimmed, but never into the root text.
        while (path.size() > root.size() && path.back() == '/')
            path.pop_back();
    }
}

bool NFile::exists(const std::string &listName)
{
    struct stat info;
    // lstat counts a link as existing even when its target is missing.
    return lstat(toLocalPath(listName).c_str(), &info) == 0;
}

bool NFile::isRegularFile(const std::string &listName)
{
    struct stat info;
    // stat follows links, so a link to a regular file counts as one.
    return stat(toLocalPath(listName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool NFile::removeFile(const std::string &listName)
{
    return std::remove(toLocalPath(listName).c_str()) == 0;
}

bool NFile::renameFile(const std::string &from, const std::string &to)
{
    // On POSIX, rename replaces an existing target in one step when both are on the same file
    // system.
    return std::rename(toLocalPath(from).c_str(), toLocalPath(to).c_str()) == 0;
}

bool NFile::copyMode(const std::string &from, const std::string &to)
{
    struct stat info;
    if (stat(toLocalPath(from).c_str(), &info) != 0)
        return false;
    // Only the permission, set-id and sticky bits are copied, and stat follows a link at from.
    return chmod(toLocalPath(to).c_str(), info.st_mode & 07777) == 0;
}

} // namespace ZQ
