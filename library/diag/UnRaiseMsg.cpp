#include "UnRaiseMsg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "Cp1252.h"
#include "MessageBox.h"
#include "Paths.h"
#include "Text.h"
#include "TimeFormat.h"
#include "UnDllInt.h"

namespace {

constexpr std::size_t kMaxComputerName = 15;
constexpr const char* kAbortMessage = "Operation aborted";

// The first literal character of a strftime pattern such as "%d/%m/%Y" or "%H:%M:%S".
char SeparatorOf(std::string_view pattern, char fallback) {
  for (const kest::TFormatPiece& piece : kest::ScanTimeFormat(pattern)) {
    if (!piece.conversion && !std::isspace(static_cast<unsigned char>(piece.letter))) return piece.letter;
  }
  return fallback;
}

// The date and time separators of the user's regional settings (LC_TIME of the environment).
std::pair<char, char> LocaleSeparators() {
  const std::optional<kest::TTimeFormats> formats = kest::EnvironmentTimeFormats();
  if (!formats) return {'/', ':'};
  return {SeparatorOf(formats->date, '/'), SeparatorOf(formats->time, ':')};
}

std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') + text;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const auto [date, time] = LocaleSeparators();
  return Digits(local.tm_mday, 2) + date + Digits(local.tm_mon + 1, 2) + date +
         Digits(local.tm_year + 1900, 4) + " " + Digits(local.tm_hour, 2) + time + Digits(local.tm_min, 2) +
         time + Digits(local.tm_sec, 2);
}

std::string CantWrite(const std::string& path, int error) {
  return "Não foi possível gravar \"" + path + "\": " + std::strerror(error);
}

[[noreturn]] void ThrowInOut(const std::string& path, int error) {
  throw EInOutError(CantWrite(path, error));
}

// The log open for appending, or -1 with errno set. Creating first and appending after, without O_CREAT,
// lets several processes share the file.
int OpenLog(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) {
    const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created >= 0) close(created);
  }
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

// Each missing folder of `dir` (absolute, ending in '/') made private to the user, as the XDG base
// directories ask of the state folder. A folder that can't be made shows when the log is opened.
void MakeFolders(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    mkdir(dir.substr(0, slash).c_str(), 0700);
}

void WriteAll(int fd, const std::string& path, const std::string& entry) {
  std::size_t written = 0;
  while (written < entry.size()) {
    const ssize_t n = write(fd, entry.data() + written, entry.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      close(fd);
      ThrowInOut(path, error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) ThrowInOut(path, errno);
}

}  // namespace

std::string SystemUtils::ComputerName() {
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) != 0) return {};
  std::string name(host.data());
  name = name.substr(0, name.find('.'));
  if (name.size() > kMaxComputerName) name.resize(kMaxComputerName);
  return kest::UpperAscii(name);
}

std::string WriteAlertLog(const std::string& text) {
  const std::string name = "Alert_" + SystemUtils::ComputerName() + ".log";
  const std::string entry = kest::Utf8ToCp1252(Timestamp() + " " + text) + "\r\n";

  std::string path = ExecutableDir() + name;
  int fd = OpenLog(path);
  if (fd < 0) {
    // An installed host's folder belongs to root; the user's own state folder takes the log instead.
    const int besideError = errno;
    const std::string state = StateDir();
    if (state.empty()) ThrowInOut(path, besideError);
    MakeFolders(state);
    fd = OpenLog(state + name);
    if (fd < 0) throw EInOutError(CantWrite(path, besideError) + "; " + CantWrite(state + name, errno));
    path = state + name;
  }
  WriteAll(fd, path, entry);
  return path;
}

void ShowWarning(const std::string& text) { ShowMessageBox(text, TMsgIcon::Warning); }

std::optional<std::string> RaiseMsg::Log(const std::string& text) noexcept {
  try {
    return WriteAlertLog(text);
  } catch (...) {
    // The log is the last resort for failures; a failure to write it has nowhere left to go.
    return std::nullopt;
  }
}

void RaiseMsg::Error(const std::string& text) {
  if (text.find(kAbortMessage) != std::string::npos) throw EAbort();
  throw EAbort(text);
}
