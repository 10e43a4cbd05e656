#include "Paths.h"

#include <cstdlib>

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

std::string StateDir() {
  // A relative folder in these variables is invalid and is ignored, as the XDG base directories say.
  const auto absolute = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : "";
  };
  std::string base = absolute("XDG_STATE_HOME");
  if (base.empty()) {
    base = absolute("HOME");
    if (base.empty()) return {};
    base += "/.local/state";
  }
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  return base + "/kest/";
}

void OverrideExecutableDir(std::optional<std::string> dir) { ExecutableDirOverride() = std::move(dir); }
