#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ZQ {

// One form for every name of the update list, so that two names reaching one file are seen
// as one, and names that would land on the updater's own working files are refused.
// The form: ".\\" then the components joined by single backslashes, relative to the working
// folder, with no "." or empty component, the case as given, and every folder that exists
// resolved through its links (a link leading out of the working folder is refused).
class ListNames final
{
public:
    enum Result {
        Ok,
        Outside,  // leads out of the working folder, or cannot be resolved
        Reserved, // one of the updater's own working files
        SameFile  // another name of the list reaches the same file
    };

    // reservedNames: working files of the updater, in list form, in the working folder.
    // reservedPaths: absolute paths of its working files elsewhere (its lock file).
    ListNames(std::vector<std::string> reservedNames, std::vector<std::string> reservedPaths);

    // The canonical form of a list name; false when it has none (Outside).
    bool canonical(const std::string &listName, std::string &out) const;
    bool isReserved(const std::string &canonicalName) const;
    // Fills `out` with every entry of `files` under its canonical name. Stops at the first
    // name that is outside, reserved or reaches the file of an earlier one; `offending` names it.
    Result canonicalise(const std::map<std::string, std::string> &files,
                        std::map<std::string, std::string> &out, std::string &offending) const;

private:
    std::set<std::string> m_reservedNames;
    std::vector<std::string> m_reservedPaths;
};

} // namespace ZQ
