/*
 * Starts a private Xvfb server and learns its display number. The server is told to write the
 * number to descriptor 3, which is a copy of a pipe's write end. The constructor reads that pipe
 * one byte at a time, for up to ten seconds, until a line end arrives, and keeps ":N" as the name.
 * Any failure ends in Stop, which signals and reaps the server, closes the pipe and clears the
 * name, so name() is empty exactly when no server is kept.
 */
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace {

// Where the server writes its display number.
constexpr int kAnnouncementFd = 3;

}  // namespace

VirtualDisplay::VirtualDisplay(const std::string& screen) {
  int fds[2];
  // If the pipe cannot be made, pid_ stays -1 and the name stays empty.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  announcement_ = fds[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kAnnouncementFd);
  std::vector<std::string> args = {
      "Xvfb", "-displayfd", std::to_string(kAnnouncementFd), "-nolisten", "tcp", "-screen", "0", screen};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawnp looks Xvfb up in PATH; on failure pid_ is reset, so the loop below is skipped and
  // Stop runs.
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that dies makes read return 0 and ends the wait.
  close(fds[1]);

  // The number, then a line end.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Reading single bytes stops right at the line end, so nothing the server writes later is
  // consumed here.
  while (pid_ > 0 && !number.ends_with('\n')) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{announcement_, POLLIN, 0};
    char c = 0;
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1 ||
        read(announcement_, &c, 1) != 1)
      break;
    number += c;
  }
  // At least one character must come before the line end, so a bare "\n" counts as failure.
  if (number.size() > 1 && number.ends_with('\n')) {
    name_ = ":" + number.substr(0, number.size() - 1);
  } else {
    Stop();
  }
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (announcement_ >= 0) close(announcement_);
  // Resetting the fields makes a second Stop, such as the destructor after a failed constructor,
  // do nothing.
  pid_ = -1;
  announcement_ = -1;
  name_.clear();
}
