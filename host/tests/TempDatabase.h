#pragma once

// A fresh product database in a folder of its own, removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "KestHost.h"

namespace kesthost {

class TempDatabase {
 public:
  TempDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesthost-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = (dir_ / "kest.fdb").string();
    CreateDatabase(path_);
  }
  ~TempDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  const std::string& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_; }
  HostConfig Config(bool tuned = true) const {
    HostConfig c;
    c.database = path_;
    c.appDir = dir_.string();
    c.tuned = tuned;
    return c;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

}  // namespace kesthost
