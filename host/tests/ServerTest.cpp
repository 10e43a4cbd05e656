// The product database on a Firebird server shared by two host processes. Starts Debian's server
// (/usr/sbin/firebird) on 127.0.0.1 itself when none is listening, and stops it again by its process id.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "KestHost.h"
#include "LocalServer.h"
#include "SchemaChanges.h"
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
    WriteFile(passwordFile_, password_ + "\n");
    chmod(passwordFile_.c_str(), 0600);
    try {
      CreateGestor(config_);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "the server at 127.0.0.1 refused SYSDBA: " << e.what();
    }
  }

  TempDatabase temp_;
  LocalServer server_;  // after temp_, so the server stops before its log's folder goes
  std::string password_;
  const std::string passwordFile_ = (temp_.dir() / "sysdba.senha").string();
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
                           "SYSDBA", "--password-file", passwordFile_, "--filial", filial, "batch"},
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

// Two workstations saving names that no row holds yet, at the same moment: the second insert of a
// name meets the first one's key and is run again as an update, so every save succeeds. Both read their
// commands from pipes fed line by line in turn, so they save each name at nearly the same time.
TEST_F(ServerTest, TwoHostProcessesSavingTheSameNewNamesBothSucceed) {
  constexpr int kNames = 60;
  const std::vector<std::string> stations = {"A", "B"};
  std::vector<pid_t> hosts;
  std::vector<int> pipes;
  for (const auto& station : stations) {
    const std::string fifo = (temp_.dir() / ("novos" + station)).string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for both ends first, so neither side blocks; the child gets no copy of it, so its input
    // ends once this one is closed.
    pipes.push_back(open(fifo.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(pipes.back(), 0);
    const std::string base = (temp_.dir() / station).string();
    hosts.push_back(Spawn({KESTHOST_EXE, "--library", CFGSTORE_SO, "--db", config_.database, "--user",
                           "SYSDBA", "--password-file", passwordFile_, "batch"},
                          fifo, base + ".out", base + ".err"));
    ASSERT_GT(hosts.back(), 0);
  }
  // Both get the commands for one name at once, and the next name only when both have answered.
  const auto answered = [&](const std::string& station) {
    const std::string out = ReadFile(temp_.dir() / (station + ".out"));
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
  };
  for (int n = 0; n < kNames; ++n) {
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const std::string name = std::to_string(n);
      const std::string lines = "set\tnovo" + name + "\t" + stations[i] + "\nuser-set\tgrade\tnova" + name +
                                "\t" + stations[i] + "\nget\tnovo" + name + "\n";
      ASSERT_EQ(write(pipes[i], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    // Both stations already have their lines, so a longer nap costs them no simultaneity; a shorter one
    // would read both files hundreds of times a second and take the CPU the stations and the server need.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while ((answered("A") <= n || answered("B") <= n) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
  }
  for (std::size_t i = 0; i < stations.size(); ++i) {
    close(pipes[i]);
    const std::string err = ReadFile(temp_.dir() / (stations[i] + ".err"));
    EXPECT_EQ(WaitFor(hosts[i], 120s), 0) << err;
    EXPECT_EQ(ReadFile(temp_.dir() / (stations[i] + ".err")), "");
  }
  IPtr<IDatabase> db = CreateGestor(config_)->GetDatabase();
  EXPECT_EQ(db->GetInteger("select count(*) from params where valor in ('A', 'B')", 0), kNames);
  EXPECT_EQ(db->GetInteger("select count(*) from config_usuario where valor in ('A', 'B')", 0), kNames);
}

// Another station's open transaction holds the rows: a write fails after kesthost's bound with the
// table's name, user-set says it stored nothing, and SIGINT or SIGTERM ends a waiting kesthost.
TEST_F(ServerTest, ARowHeldByAnotherStationStopsNobody) {
  IPtr<IDatabase> holder = CreateGestor(config_)->GetDatabase();
  holder->ExecSQL("insert into params (nome, valor, filial) values ('preso', 'antes', 1)");
  holder->ExecSQL("execute procedure config_setconfig('GRADE', 'antes', 'PRESA')");
  holder->StartTransaction();
  holder->ExecSQL("update params set valor = 'do outro' where nome = 'preso'");
  holder->ExecSQL("update config_usuario set valor = 'do outro'");

  const auto kesthost = [&](std::vector<std::string> words) {
    std::vector<std::string> args = {KESTHOST_EXE, "--library",       CFGSTORE_SO,
                                     "--db",       config_.database,  "--user",
                                     "SYSDBA",     "--password-file", passwordFile_};
    args.insert(args.end(), words.begin(), words.end());
    const std::string out = (temp_.dir() / "held.out").string(), err = (temp_.dir() / "held.err").string();
    return Spawn(args, "/dev/null", out, err);
  };
  // The naive host's default transaction waits for the same bound, not for ever.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"--naive"}}) {
    const auto with = [&](std::vector<std::string> words) {
      words.insert(words.begin(), mode.begin(), mode.end());
      return words;
    };
    const std::string label = mode.empty() ? "tuned" : "naive";
    EXPECT_EQ(WaitFor(kesthost(with({"--lock-wait", "1", "set", "preso", "meu"})), 60s), 1)
        << label << ReadFile(temp_.dir() / "held.err");
    EXPECT_THAT(ReadFile(temp_.dir() / "held.err"), ::testing::HasSubstr("Um registro de PARAMS está preso"))
        << label;
    EXPECT_EQ(WaitFor(kesthost(with({"--lock-wait", "1", "user-set", "grade", "presa", "meu"})), 60s), 1)
        << label;
    EXPECT_THAT(ReadFile(temp_.dir() / "held.err"), ::testing::HasSubstr("Um registro de CONFIG_USUARIO"))
        << label;
  }

  // A transaction sees one snapshot of the monitoring tables: each read here gets a transaction of its own.
  HostConfig monitoring = config_;
  monitoring.tuned = false;
  IPtr<IDatabase> monitor = CreateGestor(monitoring)->GetDatabase();
  for (const int signal : {SIGINT, SIGTERM}) {
    const pid_t waiting = kesthost({"set", "preso", "meu"});
    ASSERT_GT(waiting, 0);
    // Signalled once its write waits on the held row, and only then: a signal that came earlier would
    // test an interrupted start, not an interrupted wait.
    const auto waitsOnTheRow = [&] {
      return monitor->GetInteger(
                 "select count(*) from mon$statements where mon$state = 1 and "
                 "mon$attachment_id <> current_connection and mon$sql_text containing "
                 "'update or insert'",
                 0) > 0;
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    bool waits = waitsOnTheRow();
    while (!waits && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      waits = waitsOnTheRow();
    }
    if (!waits) {
      kill(waiting, SIGKILL);
      WaitFor(waiting, 20s);
    }
    ASSERT_TRUE(waits) << "kesthost's write never waited on the held row: "
                       << ReadFile(temp_.dir() / "held.err");
    kill(waiting, signal);
    EXPECT_EQ(WaitFor(waiting, 20s), 128 + signal) << ReadFile(temp_.dir() / "held.err");
    EXPECT_THAT(ReadFile(temp_.dir() / "held.err"), ::testing::HasSubstr("kesthost: interrompido"));
  }
  holder->Commit();
  EXPECT_EQ(monitor->GetString("select valor from params where nome = 'preso'", ""), "do outro");
}

// The password from a file only its owner may read; a password the server refuses is told with how to
// give the right one.
TEST_F(ServerTest, APasswordFileLogsInAndARefusedLoginSaysHowToGiveThePassword) {
  const auto file = temp_.dir() / "senha";
  const auto kesthost = [&](const std::string& password) {
    WriteFile(file, password + "\n");
    chmod(file.c_str(), 0600);
    return RunProcess({KESTHOST_EXE, "--library", CFGSTORE_SO, "--db", config_.database, "--user", "SYSDBA",
                       "--password-file", file.string(), "get", "limite"});
  };
  const ProcessResult right = kesthost(password_);
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, "500\n");

  const ProcessResult wrong = kesthost(password_ + "-errada");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_THAT(wrong.err, ::testing::StartsWith("kesthost: Your user name and password are not defined"));
  EXPECT_THAT(wrong.err, ::testing::HasSubstr("--password-file ARQUIVO"));
  EXPECT_THAT(wrong.err, ::testing::HasSubstr("/etc/firebird/3.0/SYSDBA.password"));
  EXPECT_EQ(std::count(wrong.err.begin(), wrong.err.end(), '\n'), 1) << wrong.err;
}

// Another station's DDL reaches a long-lived session through the server's event, and without it once the
// trigger that posts it is switched off.
TEST_F(ServerTest, AnotherStationsSchemaChangesReachALongLivedSession) {
  ExpectARedefinedColumnToArrive(config_);
  ExpectANewColumnToArriveUnannounced(config_, "alter trigger kest_ddl inactive", "NOVA");
}

}  // namespace
}  // namespace kesthost
