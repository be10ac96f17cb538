#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZQ {

// File helpers of the updater. Names of the update list keep their Windows form
// (".\\sub\\x.dll") for keys and comparisons; toLocalPath converts one only at the
// file-system call.
class NFile final
{
public:
    NFile() = delete;

    // Every piece between separators, empty ones included; no separator gives no piece.
    static std::vector<std::string> split(const std::string &text, char separator);
    // The last backslash-separated component; empty when the path holds no backslash.
    static std::string fileName(const std::string &path);
    static std::string currentDir();

    // Lists a folder given in list form (".\\" is the working folder). Entries are reported
    // as folder + "\\" + name, or the name alone without the folder in front. Links are
    // reported as files and never followed into.
    static bool getAllFiles(const std::string &folder, bool withFolders, bool recursive,
                            bool withFolderInFront, std::vector<std::string> &output);
    // Makes every missing folder of a list name; the last component is the file's own.
    // The folders made are appended to `created` (list form), outermost first.
    static bool createDirs(const std::string &path, std::vector<std::string> *created = nullptr);

    // MD5 of a regular file, 32 hex digits for length 32, digest bytes 4..11 for length 16.
    static bool getFileMd5(const std::string &path, int length, std::string &output);

    struct Md5Context
    {
        std::uint32_t state[4];
        std::uint64_t count; // bytes hashed so far
        unsigned char buffer[64];
    };
    static void md5Init(Md5Context &context);
    static void md5Update(Md5Context &context, const unsigned char *data, std::size_t length);
    static void md5Transform(std::uint32_t state[4], const unsigned char block[64]);
    static void md5Final(Md5Context &context, unsigned char digest[16]);
    // The digest as 32 lower-case hex digits.
    static std::string md5Hex(const unsigned char digest[16]);

    // ".\\sub\\x.dll" -> "./sub/x.dll"; also accepts names already using '/'.
    static std::string toLocalPath(const std::string &listName);
    // A relative path inside the working folder: no root, no drive, no "..", no control
    // character, something after the leading ".\\".
    static bool isSafeListName(const std::string &listName);
    // The name's folders do not lead out of root through a link.
    static bool staysInside(const std::string &root, const std::string &listName);

    // Plain wrappers over the file-system calls, on list names.
    static bool exists(const std::string &listName);
    static bool isRegularFile(const std::string &listName);
    static bool removeFile(const std::string &listName);
    static bool renameFile(const std::string &from, const std::string &to);
    // Gives `to` the permission bits of `from`; false when either cannot be read or changed.
    static bool copyMode(const std::string &from, const std::string &to);
};

} // namespace ZQ
