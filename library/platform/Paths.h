#pragma once

#include <optional>
#include <string>

// Where the host process runs from and what it was started with.

// The folder of the running executable (the host program, not this library), ending in '/'; "./"
// when /proc/self/exe can't be read.
std::string ExecutableDir();

// Where the library keeps what it writes when the executable's folder can't take it (an installed host
// in /usr/bin): $XDG_STATE_HOME/kest/, else ~/.local/state/kest/, ending in '/'; empty when neither
// variable names an absolute folder. Not created here.
std::string StateDir();

// Tests that must keep the alert log away from the build folder point the executable's folder
// elsewhere; std::nullopt restores the real one.
void OverrideExecutableDir(std::optional<std::string> dir);
