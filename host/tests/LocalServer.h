#pragma once

// Debian's Firebird server on 127.0.0.1:3050 for the tests and benchmarks that need one: started here
// when none is listening, and stopped again by its process id. Callers hold /tmp/kest-fbserver.lock
// (flock) around the run, since the port is shared. A server started here can also be stopped, killed,
// frozen and started again, for the tests of what a station does when that happens.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "KestTest.h"

extern char** environ;

namespace kesthost {

inline bool ServerListening() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(3050);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// ISC_PASSWORD, else what Debian's setup wrote for SYSDBA.
inline std::string SysdbaPassword() {
  if (const char* p = std::getenv("ISC_PASSWORD"); p && *p) return p;
  std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
  constexpr std::string_view kKey = "ISC_PASSWORD=";
  for (std::string s; std::getline(in, s);) {
    std::erase_if(s, [](unsigned char c) { return std::isspace(c) || c == '"'; });
    if (s.starts_with(kKey)) return s.substr(kKey.size());
  }
  return "";
}

inline pid_t Spawn(const std::vector<std::string>& args, const std::string& in, const std::string& out,
                   const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether the process ended within `limit` (it is reaped then), leaving it alone otherwise.
inline bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// The exit status, or -1 when the process had to be killed after `limit`.
inline int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LocalServer {
 public:
  LocalServer() = default;
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  ~LocalServer() {
    if (server_ > 0) {
      kill(server_, SIGCONT);
      // WaitFor ends it with SIGKILL should it take longer over SIGTERM, so it is gone either way.
      kill(server_, SIGTERM);
      WaitFor(server_, std::chrono::seconds(10));
    }
  }

  // Whether the server listening now is the one this object started.
  bool Owned() const { return server_ > 0; }

  // A graceful stop (SIGTERM): whether the server ended within `limit`; ended with SIGKILL otherwise.
  bool Stop(std::chrono::seconds limit) {
    kill(server_, SIGTERM);
    const bool ended = EndsWithin(server_, limit);
    if (!ended) Kill();
    server_ = -1;
    return ended;
  }
  // A power cut, as far as the server can tell.
  void Kill() {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
  }
  void Freeze() const { kill(server_, SIGSTOP); }
  void Thaw() const { kill(server_, SIGCONT); }

  // Starts /usr/sbin/firebird, its log in `logDir`, unless a server listens already. Empty when a server
  // listens now; else why none does.
  std::string Start(const std::filesystem::path& logDir) {
    if (ServerListening()) return "";
    if (access("/usr/sbin/firebird", X_OK) != 0) return "/usr/sbin/firebird is not installed";
    const std::string log = (logDir / ("firebird" + std::to_string(++starts_) + ".log")).string();
    server_ = Spawn({"/usr/sbin/firebird"}, "/dev/null", log, log);
    if (server_ < 0) return "could not start /usr/sbin/firebird";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!ServerListening() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ServerListening() ? "" : "/usr/sbin/firebird did not listen on 127.0.0.1:3050: " + ReadFile(log);
  }

 private:
  pid_t server_ = -1;
  int starts_ = 0;
};

}  // namespace kesthost
