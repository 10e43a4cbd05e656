#pragma once

// What every test of the tree may use: a fresh folder, whole-file reads and writes, environment and
// working-folder changes that are undone, and a child process run to its end. Every test program
// links it, and with it the pinned locale (see KestTest.cpp).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder with a trailing '/', as folders are named to the library.
  std::string dir() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

// The file's bytes; empty when it can't be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

// Sets (or, with none, removes) an environment variable and puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Makes `folder` the working folder and goes back to the previous one.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& folder);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path previous_;
};

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it ended by a signal, could not start or timed out
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with the test's environment plus `env` ("NAME=value", which win), stdin
// from the file `input`, and collects its output; killed once `timeout` has passed.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                         std::chrono::seconds timeout = std::chrono::seconds(60),
                         const std::filesystem::path& input = "/dev/null");
