#include "Paths.h"

#include "Executable.h"

namespace {

std::optional<std::string>& ExecutableDirOverride() {
  static std::optional<std::string> dir;
  return dir;
}

}  // namespace

std::string ExecutableDir() {
  if (const auto& dir = ExecutableDirOverride()) return *dir;
  return kest::ExecutableFolder();
}

void OverrideExecutableDir(std::optional<std::string> dir) { ExecutableDirOverride() = std::move(dir); }
