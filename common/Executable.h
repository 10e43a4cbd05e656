#pragma once

#include <filesystem>
#include <string>

// Where the running program is, from /proc/self/exe.
namespace kest {

// The program's file; empty when the link can't be read.
std::filesystem::path ExecutablePath();

// The program's folder ending in "/"; empty when the link can't be read.
std::string ExecutableFolder();

}  // namespace kest
