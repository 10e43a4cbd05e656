/*
 * Finds the running program through the /proc/self/exe link and splits /proc/self/cmdline at its
 * NUL bytes into separate arguments. ExecutableFolder builds on ExecutablePath and falls back to a
 * relative folder when the link can't be read.
 */
#include "Executable.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kest {

std::filesystem::path ExecutablePath() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe;
}

std::string ExecutableFolder() {
  const std::filesystem::path exe = ExecutablePath();
  if (exe.empty()) return "./";
  std::string folder = exe.parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < raw.size()) {
    const auto end = raw.find('\0', start);
    args.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The first piece is the program as it was started, so it is dropped to leave only the
  // arguments.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace kest
