// A station's host session while the Firebird server it works on is restarted, killed, stopped or
// frozen. The test starts Debian's server (/usr/sbin/firebird) on 127.0.0.1 itself and does all of that
// to it; where a server it did not start listens already, the tests are skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "KestHost.h"
#include "LocalServer.h"
#include "TempDatabase.h"

namespace kesthost {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Debian's Firebird 3.0 server now and then takes minutes to end after SIGTERM, with no attachment at all;
// past this it is killed, as a service manager would, so that it is back within a station's wait.
constexpr auto kStopWait = 5s;

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    password_ = SysdbaPassword();
    if (password_.empty())
      GTEST_SKIP() << "no SYSDBA password: neither ISC_PASSWORD nor /etc/firebird/3.0/SYSDBA.password";
    if (ServerListening()) GTEST_SKIP() << "a server this test did not start listens on 127.0.0.1:3050";
    if (const std::string why = server_.Start(temp_.dir()); !why.empty()) GTEST_SKIP() << why;
    chmod(temp_.dir().c_str(), 0755);
    chmod(temp_.path().c_str(), 0666);
    config_ = temp_.Config();
    config_.database = "127.0.0.1:" + temp_.path();
    config_.password = password_;
    CreateGestor(config_)->GetDatabase()->ExecSQL(
        "insert into params (nome, valor, filial) values ('fixo', 'antes', 1)");
  }
  void TearDown() override {
    if (input_ >= 0) close(input_);
    if (session_ > 0) WaitFor(session_, 60s);
  }

  // A kesthost batch session reading its lines from a pipe that this test feeds.
  void StartSession(const std::vector<std::string>& options = {}) {
    const std::string fifo = (temp_.dir() / "lines").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    input_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(input_, 0);
    const std::string passwordFile = (temp_.dir() / "sysdba.senha").string();
    WriteFile(passwordFile, password_ + "\n");
    chmod(passwordFile.c_str(), 0600);
    std::vector<std::string> args = {KESTHOST_EXE,     "--library",       CFGSTORE_SO, "--db",
                                     config_.database, "--password-file", passwordFile};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("batch");
    session_ = Spawn(args, fifo, Out(), Err());
    ASSERT_GT(session_, 0);
  }
  void Send(const std::string& lines) {
    ASSERT_EQ(write(input_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  // Ends the session's input and gives its exit status.
  int EndSession() {
    close(std::exchange(input_, -1));
    return WaitFor(std::exchange(session_, -1), 120s);
  }
  std::string Out() const { return (temp_.dir() / "session.out").string(); }
  std::string Err() const { return (temp_.dir() / "session.err").string(); }
  std::vector<std::string> Answers() const {
    std::istringstream in(ReadFile(Out()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Wait (under a generous bound) until the session has answered `count` lines, or written `text` to
  // standard error.
  void AwaitAnswers(std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (Answers().size() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
  }
  void AwaitError(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + 180s;
    while (ReadFile(Err()).find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
  }

  TempDatabase temp_;
  LocalServer server_;  // after temp_, so the server stops before its log's folder goes
  std::string password_;
  HostConfig config_;
  int input_ = -1;
  pid_t session_ = -1;
};

// Lines keep coming while the server goes down and comes back, once stopped and once killed: every
// write the session reported done (all of them) is in the table once, every read answers what was
// written, and the session never reports a failure. (A user's setting is written in a transaction of the
// library's own, so its loss is reported: see the next test.)
TEST_F(RestartTest, ABatchSessionReadsAndWritesOnThroughRestarts) {
  StartSession();
  constexpr int kRounds = 400;  // per restart: still arriving when the server goes
  const auto round = [](int r) {
    const std::string n = std::to_string(r);
    return "set\tw" + n + "\tv" + n + "\nget\tw" + n + "\nget\tfixo\n";
  };
  constexpr int kAnswersPerRound = 2;
  const std::vector<std::function<void()>> restarts = {
      [&] { server_.Stop(kStopWait); },
      [&] { server_.Kill(); },
  };
  int sent = 0;
  for (const auto& restart : restarts) {
    std::string lines;
    for (int r = 0; r < kRounds; ++r) lines += round(sent + r);
    Send(lines);
    // The server goes while the session is busy with these lines.
    AwaitAnswers(static_cast<std::size_t>(sent + kRounds / 4) * kAnswersPerRound);
    restart();
    ASSERT_EQ(server_.Start(temp_.dir()), "");
    sent += kRounds;
    AwaitAnswers(static_cast<std::size_t>(sent) * kAnswersPerRound);
  }
  EXPECT_EQ(EndSession(), 0) << ReadFile(Err());
  EXPECT_EQ(ReadFile(Err()), "");

  std::vector<std::string> expected;
  for (int r = 0; r < sent; ++r) {
    expected.push_back("v" + std::to_string(r));
    expected.push_back("antes");
  }
  EXPECT_EQ(Answers(), expected);
  IPtr<IDatabase> db = CreateGestor(config_)->GetDatabase();
  EXPECT_EQ(db->GetInteger("select count(*) from params where nome starting with 'w'", 0), sent);
  EXPECT_EQ(db->GetInteger("select count(distinct nome) from params where nome starting with 'w'", 0), sent);
}

// The caller's own transaction can't outlive the connection: its statements fail until it ends, none of
// them runs outside it, nothing of it is stored, and the service goes on afterwards.
TEST_F(RestartTest, ATransactionOfTheCallerIsLostWithTheConnection) {
  IPtr<IGestor> gestor = CreateGestor(config_);
  IPtr<IDatabase> db = gestor->GetDatabase();
  for (const bool commit : {true, false}) {
    db->StartTransaction();
    db->ExecSQL("update params set valor = 'na transação' where nome = 'fixo'");
    server_.Kill();
    ASSERT_EQ(server_.Start(temp_.dir()), "");
    try {
      db->ExecSQL("insert into params (nome, valor, filial) values ('depois', 'x', 1)");
      ADD_FAILURE() << "a statement of the lost transaction ran";
    } catch (const DatabaseError& e) {
      EXPECT_THAT(e.what(), HasSubstr("no meio de uma transação, que se perdeu"));
    }
    EXPECT_THROW(db->ExecSQL("insert into params (nome, valor, filial) values ('depois', 'x', 1)"),
                 DatabaseError);
    if (commit) {
      try {
        db->Commit();
        ADD_FAILURE() << "the lost transaction committed";
      } catch (const DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("nada dela foi gravado"));
      }
    } else {
      db->Rollback();
    }
    EXPECT_EQ(db->GetString("select valor from params where nome = 'fixo'", ""), "antes");
    EXPECT_EQ(db->GetInteger("select count(*) from params where nome = 'depois'", -1), 0);
  }
}

// Rows opened before the connection went can't be read on from the new one; the read says so.
TEST_F(RestartTest, RowsOpenedBeforeALossEndWithAMessage) {
  IPtr<IDatabase> db = CreateGestor(config_)->GetDatabase();
  db->ExecSQL("insert into params (nome, valor, filial) values ('outro', 'x', 1)");
  IPtr<IDataSet> rows = db->Open("select nome from params order by nome");
  server_.Kill();
  ASSERT_EQ(server_.Start(temp_.dir()), "");
  EXPECT_EQ(db->GetString("select valor from params where nome = 'fixo'", ""), "antes");
  try {
    rows->Next();
    ADD_FAILURE() << "rows of the lost connection were read on";
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("caiu enquanto as linhas de uma consulta eram lidas"));
  }
}

// An idle session (its wait for other stations' DDL queued) stays attached while the server stops, says
// plainly that the server did not come back when a line needs it, and goes on once it is back.
TEST_F(RestartTest, AnIdleSessionOutlivesTheServerAndGoesOnWhenItIsBack) {
  StartSession();
  Send("get\tfixo\n");
  AwaitAnswers(1);
  server_.Stop(kStopWait);
  EXPECT_TRUE(Running(session_));
  Send("user-set\tgrade\tsem\tservidor\n");
  AwaitError("não voltou em 10 s");
  EXPECT_TRUE(Running(session_));
  ASSERT_EQ(server_.Start(temp_.dir()), "");
  Send("get\tfixo\n");
  AwaitAnswers(2);
  EXPECT_EQ(EndSession(), 1);
  EXPECT_THAT(Answers(), ::testing::ElementsAre("antes", "antes"));
  EXPECT_THAT(ReadFile(Err()), HasSubstr("o valor de grade/sem não foi gravado"));
}

// A frozen server answers nothing and keeps the connection open: the line waiting for it ends with a
// message after the answer bound, and the session goes on once the server runs again.
TEST_F(RestartTest, AFrozenServerEndsTheWaitWithAMessage) {
  StartSession({"--lock-wait", "1"});
  Send("get\tfixo\n");
  AwaitAnswers(1);
  server_.Freeze();
  Send("user-set\tgrade\tparado\tsim\n");
  AwaitError("não respondeu em 16 s");
  server_.Thaw();
  EXPECT_TRUE(Running(session_));
  Send("get\tfixo\n");
  AwaitAnswers(2);
  EXPECT_EQ(EndSession(), 1);
  EXPECT_THAT(Answers(), ::testing::ElementsAre("antes", "antes"));
}

}  // namespace
}  // namespace kesthost
