#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Where the running program is and what it was started with, from /proc/self.
namespace kest {

// The program's file; empty when the link can't be read.
std::filesystem::path ExecutablePath();

// The program's folder ending in "/"; "./", the current folder, when the link can't be read.
std::string ExecutableFolder();

// The program's command-line arguments, without the program path.
std::vector<std::string> ProcessArguments();

}  // namespace kest
