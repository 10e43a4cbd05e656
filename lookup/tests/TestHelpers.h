#pragma once

#include <filesystem>
#include <string>

#include "KestTest.h"
#include "TextFunctions.h"

namespace kestcnpj::test {

inline std::string ReadFixture(const std::string& name) {
  return ReadFile(std::filesystem::path(KEST_FIXTURES_DIR) / name);
}

// The page's dates are day/month/year, as a Brazilian user's regional setting reads them.
inline RegionalFormat BrazilianFormat() { return RegionalFormatOf("%d/%m/%Y", "%H:%M:%S"); }

// A fresh folder that TMPDIR points at while the object lives; removed with everything in it.
class TestTmpdir {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempDir folder_;
  ScopedEnv tmpdir_{"TMPDIR", folder_.path().string()};
};

}  // namespace kestcnpj::test
