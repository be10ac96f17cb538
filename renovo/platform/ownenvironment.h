#pragma once

#include <string>
#include <vector>

namespace ZQ {

// Environment variables the updater sets for itself only (a window platform, say). The client
// it starts gets the environment the updater was given, not these.
void setOwnVariable(const std::string &name, const std::string &value);
// The updater's environment as "NAME=value" texts, with every own variable back to the value it
// had before (or absent when it had none).
std::vector<std::string> clientEnvironment();

} // namespace ZQ
