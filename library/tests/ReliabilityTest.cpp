/*
 * Loads a three-level module tree a thousand times, dropping the owner after each round. It then
 * checks that no new file stays mapped, that the live object count is back, and that each fixture
 * library was unloaded exactly once per round. MappedFiles reads the process's own memory map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "support/ModuleTree.h"

namespace {

// Files mapped into the process, libraries among them.
std::set<std::string> MappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    // The path starts at the first "/". Lines without one, which are anonymous mappings, are
    // skipped, and the set folds repeated mappings of a file.
    const auto slash = line.find('/');
    if (slash != std::string::npos) files.insert(line.substr(slash));
  }
  return files;
}

TEST(ModuleTreeReliability, AThousandLoadsAndReleasesOfAThreeLevelTreeLeaveNothingBehind) {
  ModuleLog log;
  ModuleLog::Children("fixture_a", "fixture_b.so");
  ModuleLog::Children("fixture_b", "fixture_c.so");
  const std::set<std::string> mappedBefore = MappedFiles();
  const int liveBefore = LiveObjectCount();
  constexpr int kRounds = 1000;

  for (int round = 0; round < kRounds; ++round) {
    // The owner is destroyed at the end of each round, which must release the whole tree.
    const IPtr<TModuleOwner> owner =
        MakeCounted<TModuleOwner>(fake::HostRecord(IPtr<IGestor>(fake::MakeGestor())));
    owner->Load("fixture_a.so");
    // The root plus its two descendants gives three entries.
    ASSERT_EQ(owner->GetLoadedModules().size(), 3u) << "round " << round;
  }

  EXPECT_EQ(MappedFiles(), mappedBefore);
  EXPECT_EQ(LiveObjectCount(), liveBefore);
  const auto lines = log.Lines();
  for (const char* event : {"fixture_a unloaded", "fixture_b unloaded", "fixture_c unloaded"}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), event), kRounds) << event;
  }
}

}  // namespace
