/*
 * Implements the shared test helpers: a temporary folder removed with its contents, binary
 * whole-file reads and writes, scoped changes to the environment and to the working folder, and
 * RunProcess. RunProcess builds the child's environment and arguments, starts the child with
 * posix_spawn, drains its standard output and standard error through two pipes until both close or
 * a deadline passes, and then collects its exit status. A static initialiser sets LC_ALL before
 * main runs, so the locale is fixed before any test starts.
 */
#include "KestTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

// Needed to copy the current process's environment into the child's.
extern char** environ;

namespace {

// Dates, times and numbers read and written through the environment's locale come out the same on
// every machine: tests start in the C rules with UTF-8 texts, or in the locale of the test matrix
// that KEST_TEST_LOCALE names. A test that wants another locale sets it with ScopedEnv.
[[maybe_unused]] const bool kLocalePinned = [] {
  const char* matrix = getenv("KEST_TEST_LOCALE");
  // Runs during static initialisation, before any test. An empty KEST_TEST_LOCALE counts as unset,
  // and the final 1 overwrites any LC_ALL already inherited.
  setenv("LC_ALL", matrix != nullptr && *matrix != '\0' ? matrix : "C.UTF-8", 1);
  return true;
}();

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer; on
  // failure it throws with errno.
  std::string pattern = (std::filesystem::temp_directory_path() / "kest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened puts the stream in a failed state, so the iterator range is empty
  // and so is the result.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement; a failure to open or
  // write is not reported.
  std::ofstream(path, std::ios::binary) << content;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The old value is saved before the change, so the destructor can restore it. If the variable
  // was absent, previous_ stays empty and the destructor removes it.
  if (const char* previous = getenv(name_.c_str())) previous_ = previous;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// previous_ is read in the initialiser, before the change. If changing folder throws, the object
// is never built and its destructor does not run.
ScopedCwd::ScopedCwd(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::seconds timeout, const std::filesystem::path& input) {
  // The given entries come first; each inherited entry is added only if no given entry has the
  // same name. For example, with env {"LANG=x"}, an inherited "LANG=C" is dropped. An entry
  // without '=' uses the whole entry as its name, because find returns npos.
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
      return std::string_view(mine).substr(0, mine.find('=')) == name;
    });
    if (!replaced) environment.emplace_back(entry);
  }
  std::vector<char*> args;
  // posix_spawn takes non-const char pointers. The strings in argv and environment outlive the
  // spawn, so the pointers stay valid.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  ProcessResult result;
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the original pipe ends out of the child. The dup2 copies onto stdout and
  // stderr do not carry the flag, so they survive exec. If either pipe fails, the result keeps
  // status -1.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends; otherwise reads would never see end of file, even after the
  // child exits.
  close(out[1]);
  close(err[1]);

  if (spawned == 0) {
    // One deadline covers the whole run, so the time left shrinks with each poll rather than
    // restarting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A poll timeout (0) and a poll error (-1) are both treated as a timeout. The child is
      // killed but is still reaped by the waitpid below.
      if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
        result.timedOut = true;
        kill(pid, SIGKILL);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // A stream already closed is marked -1, which poll skips. A hang-up sets revents, and the
        // read that follows returns 0 and closes the stream.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The status is kept only for a normal exit within the time. A child ended by a signal or by
    // the kill keeps status -1.
    if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  close(out[0]);
  close(err[0]);
  return result;
}
