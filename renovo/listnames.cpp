/*
 * Maps file names from an update list, written relative to the working folder with either slash,
 * onto one canonical form. It refuses names that leave the folder, name a reserved file, or repeat
 * another name. canonical cleans a name and resolves its existing folders, so different spellings
 * or a link give the same form. isReserved compares that form with the reserved names, the swap
 * suffixes and the reserved paths resolved in the constructor. canonicalise applies both to a
 * whole list. The working folder is resolved again on each call.
 */
#include "listnames.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#include "fileswap.h"
#include "nfile.h"

namespace ZQ {

namespace {

// The literal is three characters, a dot and two backslashes, which matches the compare, erase and
// substr of three that strip it.
const char kListRoot[] = ".\\\\";

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// out changes only on success. A path that does not exist fails.
bool realPath(const std::string &path, std::string &out)
{
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer))
        return false;
    out = buffer;
    return true;
}

// The prefix must end at a slash, so /srv/app2 is not inside /srv/app. A root of "/" contains
// every absolute path.
bool isInside(const std::string &path, const std::string &root)
{
    return path == root
           || (path.compare(0, root.size(), root) == 0
               && (root == "/" || path[root.size()] == '/'));
}

} // namespace

// A reserved name that cannot be canonicalised is dropped without notice.
ListNames::ListNames(std::vector<std::string> reservedNames, std::vector<std::string> reservedPaths)
{
    for (const std::string &name : reservedNames) {
        std::string form;
        if (canonical(name, form))
            m_reservedNames.insert(form);
    }
    // Such a file's folder may be reached through a link as well: compared resolved.
    for (const std::string &path : reservedPaths) {
        // Only the folder is resolved, not the file itself. A path with no slash, or with a folder
        // that cannot be resolved, is kept as given.
        const std::string::size_type slash = path.find_last_of('/');
        std::string folder;
        if (slash != std::string::npos && realPath(slash == 0 ? "/" : path.substr(0, slash), folder))
            m_reservedPaths.push_back((folder == "/" ? "" : folder) + path.substr(slash));
        else
            m_reservedPaths.push_back(path);
    }
}

bool ListNames::canonical(const std::string &listName, std::string &out) const
{
    std::string rest = listName;
    if (rest.compare(0, 3, kListRoot) == 0)
        rest.erase(0, 3);
    std::vector<std::string> components;
    std::string component;
    // The loop runs one step past the end so the last component is closed too. For example,
    // a/./b\c gives a, b and c. Empty and "." parts are dropped, and any ".." refuses the name.
    for (std::string::size_type i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !isSeparator(rest[i])) {
            component.push_back(rest[i]);
            continue;
        }
        if (component == "..")
            return false;
        if (!component.empty() && component != ".")
            components.push_back(component);
        component.clear();
    }
    if (components.empty() || (!rest.empty() && isSeparator(rest.back())))
        return false;

    std::string root;
    if (!realPath(".", root))
        return false;
    // Folders that exist are resolved (links included); below the first missing one nothing
    // can be a link yet.
    std::string folder = root;
    bool existing = true;
    // Only folders are resolved here; the last component is kept as written. lstat tests whether
    // the folder exists, then realpath follows any link, and the result must stay inside the root.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string candidate = folder + "/" + components[i];
        struct stat info;
        if (existing && lstat(candidate.c_str(), &info) == 0) {
            std::string resolved;
            if (!realPath(candidate, resolved) || !isInside(resolved, root))
                return false;
            folder = resolved;
        } else {
            existing = false;
            folder = candidate;
        }
    }
    // Every folder here either passed isInside or only appended a name, so root is a prefix of it.
    // Example: the working folder is /srv/app, a links to /srv/app/x, and b is missing. Then a/b/f
    // gives the folder /srv/app/x/b and the relative path x/b/f.
    std::string relative = folder.substr(root.size());
    relative += "/" + components.back();
    // This strips the slash left when the root is not "/", or the one added when the file lies
    // directly in the root.
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    for (char &c : relative) {
        if (c == '/')
            c = '\\';
    }
    out = kListRoot + relative;
    return true;
}

bool ListNames::isReserved(const std::string &canonicalName) const
{
    if (m_reservedNames.count(canonicalName))
        return true;
    // Every replaced file has a downloaded copy and a backup beside it under these endings.
    if (endsWith(canonicalName, FileSwap::kCopySuffix)
        || endsWith(canonicalName, FileSwap::kBackupSuffix))
        return true;
    std::string root;
    if (m_reservedPaths.empty() || !realPath(".", root))
        return false;
    // substr(3) drops kListRoot. A root of "/" adds no extra slash, so the result matches the form
    // the constructor stored.
    const std::string absolute =
        (root == "/" ? "" : root) + "/" + NFile::toLocalPath(canonicalName.substr(3));
    for (const std::string &path : m_reservedPaths) {
        if (absolute == path)
            return true;
    }
    return false;
}

ListNames::Result ListNames::canonicalise(const std::map<std::string, std::string> &files,
                                          std::map<std::string, std::string> &out,
                                          std::string &offending) const
{
    out.clear();
    // Entries go in key order, and the first bad one ends the run. offending gets that entry's
    // name as listed, and out keeps what was added before it.
    for (const auto &entry : files) {
        std::string name;
        if (!canonical(entry.first, name)) {
            offending = entry.first;
            return Outside;
        }
        if (isReserved(name)) {
            offending = entry.first;
            return Reserved;
        }
        // Two spellings of one file, such as a/b and a\b, give the same canonical key and so
        // report SameFile.
        if (!out.emplace(name, entry.second).second) {
            offending = entry.first;
            return SameFile;
        }
    }
    return Ok;
}

} // namespace ZQ
