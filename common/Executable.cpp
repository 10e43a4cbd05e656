#include "Executable.h"

#include <system_error>

namespace kest {

std::filesystem::path ExecutablePath() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe;
}

std::string ExecutableFolder() {
  const std::filesystem::path exe = ExecutablePath();
  if (exe.empty()) return {};
  std::string folder = exe.parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace kest
