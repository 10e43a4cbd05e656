#include "Paths.h"

#include <fstream>
#include <iterator>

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
  if (!args.empty()) args.erase(args.begin());
  return args;
}
