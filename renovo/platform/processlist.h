#pragma once

#include <string>

namespace ZQ {

// Ends the first running process of this user whose executable file name is exactly `name`
// (case-sensitive), found by a /proc scan in ascending process id. True when one was ended.
bool killProcessByName(const std::string &name);

} // namespace ZQ
