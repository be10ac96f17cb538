#pragma once

#include <string>

namespace ZQ {

// Starts the program at an absolute path, in its own session, with no descriptor of ours
// but the standard three and the environment the updater was given (see ownenvironment.h).
// The path is used as it is: no search along PATH.
bool startProgram(const std::string &absolutePath);

} // namespace ZQ
