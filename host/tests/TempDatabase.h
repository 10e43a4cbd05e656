#pragma once

// A fresh product database in a folder of its own, removed afterwards.

#include <filesystem>
#include <string>

#include "KestHost.h"
#include "KestTest.h"

namespace kesthost {

class TempDatabase {
 public:
  TempDatabase() : path_((folder_.path() / "kest.fdb").string()) { CreateDatabase(path_); }

  const std::string& path() const { return path_; }
  const std::filesystem::path& dir() const { return folder_.path(); }
  HostConfig Config(bool tuned = true) const {
    HostConfig c;
    c.database = path_;
    c.appDir = folder_.path().string();
    c.tuned = tuned;
    return c;
  }

 private:
  TempDir folder_;
  std::string path_;
};

}  // namespace kesthost
