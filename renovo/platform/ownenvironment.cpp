/*
 * Remembers, the first time the updater sets a variable for itself, whether and how it was set
 * before. clientEnvironment then copies every entry whose name was never recorded and adds back
 * each recorded variable that was present, so unset ones stay absent. A name set twice keeps the
 * value recorded at its first setting.
 */
#include "platform/ownenvironment.h"

#include <cstdlib>
#include <map>

extern char **environ;

namespace ZQ {

namespace {

struct Given
{
    bool present = false;
    std::string value;
};

// Name -> what it was before the updater first set it. Written before any thread starts.
std::map<std::string, Given> &givenValues()
{
    static std::map<std::string, Given> values;
    return values;
}

} // namespace

void setOwnVariable(const std::string &name, const std::string &value)
{
    auto &given = givenValues();
    if (given.find(name) == given.end()) {
        Given before;
        if (const char *old = std::getenv(name.c_str())) {
            before.present = true;
            before.value = old;
        }
        given.emplace(name, before);
    }
    setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> clientEnvironment()
{
    const auto &given = givenValues();
    std::vector<std::string> out;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        // An entry without '=' gives npos, so the whole text is taken as its name.
        const std::string name = text.substr(0, text.find('='));
        if (given.find(name) == given.end())
            out.push_back(text);
    }
    for (const auto &variable : given) {
        if (variable.second.present)
            out.push_back(variable.first + "=" + variable.second.value);
    }
    return out;
}

} // namespace ZQ
