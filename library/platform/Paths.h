#pragma once

#include <optional>
#include <string>

// Where the host process runs from and what it was started with.

// The folder of the running executable (the host program, not this library), ending in '/'; empty
// when /proc/self/exe can't be read.
std::string ExecutableDir();

// Tests that must keep the alert log away from the build folder point the executable's folder
// elsewhere; std::nullopt restores the real one.
void OverrideExecutableDir(std::optional<std::string> dir);
