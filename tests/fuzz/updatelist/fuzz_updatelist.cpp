// The update list as served: any bytes. Besides not crashing, every file name the parser
// accepts must stay inside the working folder once converted to a local path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nfile.h"
#include "updatelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ZQ::UpdateList list;
    const ZQ::UpdateList::Status status =
        list.parse(reinterpret_cast<const char *>(data), size);
    if (status != ZQ::UpdateList::Ok && !list.fileMd5().empty())
        std::abort();
    for (const auto &entry : list.fileMd5()) {
        const std::string local = ZQ::NFile::toLocalPath(entry.first);
        if (local.empty() || local.front() == '/')
            std::abort();
        std::string component;
        for (std::size_t i = 0; i <= local.size(); ++i) {
            if (i == local.size() || local[i] == '/') {
                if (component == "..")
                    std::abort();
                component.clear();
            } else if (local[i] == '\n' || local[i] == ':') {
                std::abort();
            } else {
                component.push_back(local[i]);
            }
        }
        ZQ::NFile::fileName(entry.first);
    }
    return 0;
}
