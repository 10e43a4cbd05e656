// The product database on a Firebird server shared by two host processes. Starts Debian's server
// (/usr/sbin/firebird) on 127.0.0.1 itself when none is listening, and stops it again by its process id.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "KestHost.h"
#include "TempDatabase.h"

extern char** environ;

namespace kesthost {
namespace {

using namespace std::chrono_literals;

bool ServerListening() {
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
std::string SysdbaPassword() {
  if (const char* p = std::getenv("ISC_PASSWORD"); p && *p) return p;
  std::ifstream in("/etc/firebird/3.0/SYSDBA.password");
  constexpr std::string_view kKey = "ISC_PASSWORD=";
  for (std::string s; std::getline(in, s);) {
    std::erase_if(s, [](unsigned char c) { return std::isspace(c) || c == '"'; });
    if (s.starts_with(kKey)) return s.substr(kKey.size());
  }
  return "";
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& in, const std::string& out,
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

// The exit status, or -1 when the process had to be killed after `limit`.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    password_ = SysdbaPassword();
    if (password_.empty())
      GTEST_SKIP() << "no SYSDBA password: neither ISC_PASSWORD nor /etc/firebird/3.0/SYSDBA.password";
    if (!ServerListening()) {
      if (access("/usr/sbin/firebird", X_OK) != 0) GTEST_SKIP() << "/usr/sbin/firebird is not installed";
      const std::string log = (temp_.dir() / "firebird.log").string();
      server_ = Spawn({"/usr/sbin/firebird"}, "/dev/null", log, log);
      if (server_ < 0) GTEST_SKIP() << "could not start /usr/sbin/firebird";
      const auto end = std::chrono::steady_clock::now() + 15s;
      while (!ServerListening() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
      if (!ServerListening())
        GTEST_SKIP() << "/usr/sbin/firebird did not listen on 127.0.0.1:3050: " << Slurp(log);
    }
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

  void TearDown() override {
    if (server_ > 0) {
      // WaitFor ends it with SIGKILL should it take longer over SIGTERM, so it is gone either way.
      kill(server_, SIGTERM);
      WaitFor(server_, 10s);
    }
  }

  TempDatabase temp_;
  std::string password_;
  HostConfig config_;
  pid_t server_ = -1;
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
    EXPECT_EQ(WaitFor(hosts[i], 120s), 0) << Slurp(temp_.dir() / (filiais[i] + ".err"));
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
    std::istringstream out(Slurp(temp_.dir() / (filial + ".out")));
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
                           "SYSDBA", "--password", password_, "batch"},
                          fifo, base + ".out", base + ".err"));
    ASSERT_GT(hosts.back(), 0);
  }
  // Both get the commands for one name at once, and the next name only when both have answered.
  const auto answered = [&](const std::string& station) {
    const std::string out = Slurp(temp_.dir() / (station + ".out"));
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
  };
  for (int n = 0; n < kNames; ++n) {
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const std::string name = std::to_string(n);
      const std::string lines = "set\tnovo" + name + "\t" + stations[i] + "\nuser-set\tgrade\tnova" + name +
                                "\t" + stations[i] + "\nget\tnovo" + name + "\n";
      ASSERT_EQ(write(pipes[i], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    const auto end = std::chrono::steady_clock::now() + 60s;
    while ((answered("A") <= n || answered("B") <= n) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
  }
  for (std::size_t i = 0; i < stations.size(); ++i) {
    close(pipes[i]);
    const std::string err = Slurp(temp_.dir() / (stations[i] + ".err"));
    EXPECT_EQ(WaitFor(hosts[i], 120s), 0) << err;
    EXPECT_EQ(Slurp(temp_.dir() / (stations[i] + ".err")), "");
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
    std::vector<std::string> args = {KESTHOST_EXE, "--library", CFGSTORE_SO,  "--db",   config_.database,
                                     "--user",     "SYSDBA",    "--password", password_};
    args.insert(args.end(), words.begin(), words.end());
    const std::string out = (temp_.dir() / "held.out").string(), err = (temp_.dir() / "held.err").string();
    return Spawn(args, "/dev/null", out, err);
  };
  EXPECT_EQ(WaitFor(kesthost({"--lock-wait", "1", "set", "preso", "meu"}), 60s), 1);
  EXPECT_THAT(Slurp(temp_.dir() / "held.err"), ::testing::HasSubstr("Um registro de PARAMS está preso"));
  EXPECT_EQ(WaitFor(kesthost({"--lock-wait", "1", "user-set", "grade", "presa", "meu"}), 60s), 1);
  EXPECT_THAT(Slurp(temp_.dir() / "held.err"), ::testing::HasSubstr("Um registro de CONFIG_USUARIO"));

  // A transaction sees one snapshot of the monitoring tables: each read here gets a transaction of its own.
  HostConfig monitoring = config_;
  monitoring.tuned = false;
  IPtr<IDatabase> monitor = CreateGestor(monitoring)->GetDatabase();
  for (const int signal : {SIGINT, SIGTERM}) {
    const pid_t waiting = kesthost({"set", "preso", "meu"});
    ASSERT_GT(waiting, 0);
    // Signalled once its write waits on the held row.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (
        monitor->GetInteger("select count(*) from mon$statements where mon$state = 1 and mon$attachment_id "
                            "<> current_connection and mon$sql_text containing 'update or insert'",
                            0) == 0 &&
        std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    kill(waiting, signal);
    EXPECT_EQ(WaitFor(waiting, 20s), 128 + signal) << Slurp(temp_.dir() / "held.err");
    EXPECT_THAT(Slurp(temp_.dir() / "held.err"), ::testing::HasSubstr("kesthost: interrompido"));
  }
  holder->Commit();
  EXPECT_EQ(monitor->GetString("select valor from params where nome = 'preso'", ""), "do outro");
}

}  // namespace
}  // namespace kesthost
