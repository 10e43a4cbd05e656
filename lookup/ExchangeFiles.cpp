#include "ExchangeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Cp1252.h"
#include "Text.h"

namespace kestcnpj {

namespace {

constexpr std::string_view kRequestFile = "ConsultaCnpjReq.temp";
constexpr std::string_view kResponseFile = "ConsultaCnpjResp.temp";

[[noreturn]] void ThrowSystemError(const std::string& path) {
  throw std::system_error(errno, std::generic_category(), path);
}

// Closes the descriptor when the scope ends, however it ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Fd() const { return fd_; }
  // Closes now, so that a failure to close can be reported; returns close's result.
  int Close() { return close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Only a regular file is read: a FIFO or a device could block or never end.
std::string ReadRegularFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Fd() < 0) ThrowSystemError(path);
  struct stat status {};
  if (fstat(file.Fd(), &status) != 0) ThrowSystemError(path);
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ThrowSystemError(path);
  }
  std::string content;
  char block[65536];
  while (true) {
    const ssize_t count = read(file.Fd(), block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ThrowSystemError(path);
    if (count == 0) return content;
    content.append(block, static_cast<size_t>(count));
  }
}

void WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) ThrowSystemError(path);
    content.remove_prefix(static_cast<size_t>(written));
  }
}

constexpr std::string_view kTempSuffix = ".XXXXXX";

// Written beside its final name and renamed over it, so that a failure leaves an earlier file whole.
void WriteFileAtomically(const std::string& path, std::string_view content) {
  std::string tempPath = path + std::string(kTempSuffix);
  FileDescriptor file(mkostemp(tempPath.data(), O_CLOEXEC));
  if (file.Fd() < 0) ThrowSystemError(path);
  try {
    WriteAll(file.Fd(), content, path);
    // On disk before it takes the final name: after a crash the name holds the whole line or the old file.
    if (fsync(file.Fd()) != 0) ThrowSystemError(path);
    if (file.Close() != 0 || rename(tempPath.c_str(), path.c_str()) != 0) ThrowSystemError(path);
  } catch (...) {
    unlink(tempPath.c_str());
    throw;
  }
}

// The first `count` characters of UTF-8 `text`, never splitting one.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  for (size_t i = 0; i < text.size(); ++i) {
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && count-- == 0) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string TempFolder() {
  std::string folder = std::filesystem::temp_directory_path().string();
  if (!folder.ends_with('/')) folder.push_back('/');
  return folder;
}

std::string DevolveConteudoDelimitado(const std::string& aDelimitador, std::string& aLinha) {
  const size_t position = aDelimitador.empty() ? std::string::npos : aLinha.find(aDelimitador);
  if (position == std::string::npos) return {};
  std::string field = kest::ReplaceAll(aLinha.substr(0, position), "[#]", "|");
  aLinha.erase(0, position + aDelimitador.size());
  return field;
}

std::optional<Request> ParseRequest(std::string_view fileContent) {
  // The calling program may break the record over lines; the line ends are no part of it.
  std::string joined;
  joined.reserve(fileContent.size());
  for (const char c : fileContent) {
    if (c != '\r' && c != '\n') joined.push_back(c);
  }
  std::string content = kest::Cp1252ToUtf8(joined);
  if (content.empty() || DevolveConteudoDelimitado("|", content) != "REQCONSULTACNPJ") return std::nullopt;
  Request request;
  request.CNPJ = DevolveConteudoDelimitado("|", content);
  request.Caption = DevolveConteudoDelimitado("|", content);
  return request;
}

std::optional<Request> ReadRequest() {
  const std::string path = TempFolder() + std::string(kRequestFile);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (error) throw std::system_error(error, path);
    return std::nullopt;
  }
  // A folder of that name is no request, and not the program's to remove.
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  const std::string content = ReadRegularFile(path);
  // A request is used once; one that can't be removed is simply left for the caller to replace.
  std::filesystem::remove(path, error);
  return ParseRequest(content);
}

void GravarResposta(const TRespostaConsultaCNPJ& answer, const std::string& ibgeCode) {
  const std::string activity =
      kest::ReplaceAll(kest::ReplaceAll(std::string(FirstCharacters(answer.CNAE1, 10)), ".", ""), "-", "");
  std::string line = "RESPCONSULTACNPJ|";
  for (const std::string* item :
       {&answer.CNPJ, &answer.RazaoSocial, &answer.Fantasia, &answer.Endereco, &answer.Numero, &answer.CEP,
        &answer.Bairro, &answer.Complemento, &ibgeCode, &activity, &answer.Telefone}) {
    // A "|" of the page would shift every later item for the caller. It is looked for after the
    // conversion, which turns look-alikes such as "｜" and "∥" into "|" and "||".
    line += kest::ReplaceAll(kest::Utf8ToCp1252(*item), "|", "[#]") + "|";
  }
  WriteFileAtomically(TempFolder() + std::string(kResponseFile), line + "\r\n");
}

void RemoveUnfinishedResponses() noexcept {
  const std::string folder = TempFolder();
  const std::string prefix = std::string(kResponseFile) + ".";
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kTempSuffix.size() - 1) continue;
    // Only a plain file of this user: the folder is shared, and a link could lead anywhere.
    struct stat status {};
    if (lstat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid()) {
      unlink(entry->path().c_str());
    }
  }
}

}  // namespace kestcnpj
