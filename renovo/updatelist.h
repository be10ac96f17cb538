#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ZQ {

// The update list "filelist.xml" as served by the update folder:
//   <AutoUpdater>
//     <Complete><eachFile dllPath=".\\a.dll"/>...</Complete>
//     <Files version="..."><file name=".\\x.exe" md5="<32 lower-case hex digits>"/>...</Files>
//   </AutoUpdater>
// After the first eachFile (first file) every following sibling element counts, whatever
// its name.
class UpdateList final
{
public:
    enum Status {
        Ok,
        NotXml,          // missing, unreadable or not well-formed
        MissingElement,  // AutoUpdater, Complete, Files, eachFile or file missing
        UnsafeName       // a file name leads out of the working folder
    };

    Status load(const std::string &path);
    Status parse(const char *data, std::size_t size);

    const std::string &version() const { return m_version; }
    // dllPath values in document order: libraries to keep.
    const std::vector<std::string> &completeList() const { return m_completeList; }
    // False when an entry of Complete had no dllPath: then no library is known to be unwanted.
    bool completeListWhole() const { return m_completeListWhole; }
    // name -> md5, in ascending byte order of the name; a repeated name keeps the later md5.
    const std::map<std::string, std::string> &fileMd5() const { return m_fileMd5; }
    // The first name refused by UnsafeName.
    const std::string &unsafeName() const { return m_unsafeName; }

private:
    void clear();

    std::string m_version;
    std::vector<std::string> m_completeList;
    bool m_completeListWhole = true;
    std::map<std::string, std::string> m_fileMd5;
    std::string m_unsafeName;
};

} // namespace ZQ
