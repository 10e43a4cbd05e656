// The product database on a Firebird server shared by two host processes. Starts Debian's server
// (/usr/sbin/firebird) on 127.0.0.1 itself when none is listening, and stops it again by its process id.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "KestHost.h"
#include "LocalServer.h"
#include "TempDatabase.h"

namespace kesthost {
namespace {

using namespace std::chrono_literals;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    password_ = SysdbaPassword();
    if (password_.empty())
      GTEST_SKIP() << "no SYSDBA password: neither ISC_PASSWORD nor /etc/firebird/3.0/SYSDBA.password";
    if (const std::string why = server_.Start(temp_.dir()); !why.empty()) GTEST_SKIP() << why;
    // The server may run as the firebird user: the file it opens must be open to it.
    chmod(temp_.dir().c_str(), 0755);
    chmod(temp_.path().c_str(), 0666);
    config_ = temp_.Config();
    config_.database = "127.0.0.1:" + temp_.path();
    config_.user = "SYSDBA";
    config_.password = password_;
    try {
      CreateGestor(config_);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "the server at 127.0.0.1 refused SYSDBA: " << e.what();
    }
  }

  TempDatabase temp_;
  LocalServer server_;  // after temp_, so the server stops before its log's folder goes
  std::string password_;
  HostConfig config_;
};

TEST_F(ServerTest, TwoHostProcessesWriteAndReadTheSameParametersWithoutLosingAWrite) {
  constexpr int kNames = 10, kRounds = 75;
  const std::vector<std::string> filiais = {"1", "2"};
  std::vector<pid_t> hosts;
  for (const auto& filial : filiais) {
    std::ofstream script(temp_.dir() / ("script" + filial));
    for (int r = 0; r < kRounds; ++r) {
      for (int n = 0; n < kNames; ++n) {
        script << "set\tp" << n << "\tF" << filial << "-" << r << "\n";
        script << "get\tp" << (n + r) % kNames << "\n";
      }
    }
    script.close();
    const auto base = temp_.dir() / filial;
    hosts.push_back(Spawn({KESTHOST_EXE, "--library", CFGSTORE_SO, "--db", config_.database, "--user",
                           "SYSDBA", "--password", password_, "--filial", filial, "batch"},
                          (temp_.dir() / ("script" + filial)).string(), base.string() + ".out",
                          base.string() + ".err"));
    ASSERT_GT(hosts.back(), 0);
  }
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_EQ(WaitFor(hosts[i], 120s), 0) << ReadFile(temp_.dir() / (filiais[i] + ".err"));
  }

  // A read answers a written value of either branch, never anything else.
  // "F1-17" or "F2-17": the branch that wrote it and the round.
  const auto round = [](const std::string& line) -> std::optional<int> {
    if (line.size() < 4 || line[0] != 'F' || (line[1] != '1' && line[1] != '2') || line[2] != '-') {
      return std::nullopt;
    }
    int value = 0;
    const char* end = line.data() + line.size();
    auto [ptr, ec] = std::from_chars(line.data() + 3, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
  };
  for (const auto& filial : filiais) {
    std::istringstream out(ReadFile(temp_.dir() / (filial + ".out")));
    int reads = 0;
    for (std::string line; std::getline(out, line); ++reads) {
      const std::optional<int> r = round(line);
      ASSERT_TRUE(r) << "read '" << line << "'";
      EXPECT_LT(*r, kRounds);
    }
    EXPECT_EQ(reads, kNames * kRounds);
  }
  // Each branch holds the last value its host wrote for every name.
  IPtr<IDatabase> db = CreateGestor(config_)->GetDatabase();
  for (const auto& filial : filiais) {
    for (int n = 0; n < kNames; ++n) {
      EXPECT_EQ(db->GetString("select valor from params where nome = 'p" + std::to_string(n) +
                                  "' and filial = " + filial,
                              ""),
                "F" + filial + "-" + std::to_string(kRounds - 1));
    }
  }
  EXPECT_EQ(db->GetInteger("select count(*) from params", 0), kNames * 2);
}

}  // namespace
}  // namespace kesthost
