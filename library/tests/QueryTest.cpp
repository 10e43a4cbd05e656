/*
 * Tests TKestQuery: PrepareSQL's substitution of branch and named placeholders, how Open and
 * Execute report database failures through the alert log and EAbort, TKestQueryList lookup, and
 * the two params query definitions. TTestQuery is a minimal query whose SQL comes from its
 * constructor. PrepareSQL is table-driven: each case gives a template, its parameters, the
 * expected text and how often the gestor's branch was requested. The QueryRun fixture installs a
 * fake gestor with a fake database and sends the log to a temp folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "KestTest.h"
#include "Paths.h"
#include "UnParamsPQ.h"
#include "UnRaiseMsg.h"
#include "support/FakeGestor.h"
#include "support/ScopedLibraryGestor.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class TTestQuery : public TKestQuery {
 public:
  // sql_ is set in the initialiser list before the body runs, so Define copies the given text into
  // SQL. The virtual call in the constructor reaches this class's override.
  explicit TTestQuery(std::string sql) : sql_(std::move(sql)) { Define(); }

 protected:
  void Define() override {
    Name = "Teste";
    Number = 9;
    SQL = sql_;
  }

 private:
  std::string sql_;
};

struct Param {
  std::string name;
  std::string value;
  bool isNull = false;
};

struct PrepareCase {
  const char* label;
  std::string sqlTemplate;
  std::vector<Param> params;
  std::string prepared;
  // Expected value of the fake's getFilialCalls counter, 0 when no branch placeholder appears.
  // Three mixed-case placeholders give 2, so the count does not follow occurrences.
  int branchRequests;
};

// Makes gtest print the case label instead of the struct's bytes.
void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.label; }

class PrepareSQL : public ::testing::TestWithParam<PrepareCase> {};

// The fake's branch is "7", installed as the library gestor for this test only.
TEST_P(PrepareSQL, SubstitutesBranchAndParameters) {
  const IPtr<fake::Gestor> gestor = fake::MakeGestor();
  gestor->state->filial = "7";
  const ScopedLibraryGestor library{IPtr<IGestor>(gestor)};
  TTestQuery query("");
  TKestParamList list;
  for (const Param& p : GetParam().params) list.AddParam(p.name, p.value, p.isNull);
  EXPECT_EQ(query.PrepareSQL(GetParam().sqlTemplate, &list), GetParam().prepared);
  EXPECT_EQ(gestor->state->getFilialCalls, GetParam().branchRequests);
}

// Branch placeholders match in any letter case. A value followed by a space, comma or ")" is
// replaced in any case. At the end of the text only the same case matches, but that match then
// replaces every occurrence, even one before ";", which otherwise blocks it. A null replaces every
// occurrence, including the start of a longer name ("nullTotal").
INSTANTIATE_TEST_SUITE_P(
    Templates, PrepareSQL,
    ::testing::Values(
        PrepareCase{"BranchInCapitals",
                    "select 1 from t where filial = :FILIAL",
                    {},
                    "select 1 from t where filial = 7",
                    1},
        PrepareCase{"BothBranchPlaceholdersInMixedCase",
                    "a = :Filial or b = :aFilial or c = :AFILIAL",
                    {},
                    "a = 7 or b = 7 or c = 7",
                    2},
        PrepareCase{"NoBranchPlaceholder",
                    "select nome, valor from params ",
                    {},
                    "select nome, valor from params ",
                    0},
        PrepareCase{"UpdateOrInsert",
                    "update or insert into params(nome, valor, filial) values(:Nome, :Valor, :Filial)",
                    {{"Nome", "'cor'"}, {"Valor", "'azul'"}},
                    "update or insert into params(nome, valor, filial) values('cor', 'azul', 7)",
                    1},
        PrepareCase{"NullAtTheEnd", "where x = :v", {{"v", "5", true}}, "where x = null", 0},
        PrepareCase{"ValueAtTheEnd", "where x = :v", {{"v", "5"}}, "where x = 5", 0},
        PrepareCase{"ValueBeforeSpaceCommaParenthesis",
                    "f(:V) or :v = g(:v, 1)",
                    {{"v", "5"}},
                    "f(5) or 5 = g(5, 1)",
                    0},
        PrepareCase{"ValueBeforeAnotherCharacterStays", "where x = :v;", {{"v", "5"}}, "where x = :v;", 0},
        PrepareCase{"ValueAtTheEndAlsoReplacesTheOthers", "a = :v; b = :v", {{"v", "5"}}, "a = 5; b = 5", 0},
        PrepareCase{"EndMatchesOnlyInTheSameLetterCase", "x = :V", {{"v", "5"}}, "x = :V", 0},
        PrepareCase{"NullAlsoHitsALongerPlaceholder",
                    "values(:ValorTotal, :Valor)",
                    {{"Valor", "", true}},
                    "values(nullTotal, null)",
                    0},
        PrepareCase{"NullBeforeCommaParenthesisSpace",
                    "(:n, :n) :n :n;",
                    {{"n", "", true}},
                    "(null, null) null null;",
                    0},
        PrepareCase{"ValuesAreInsertedUnchanged",
                    "where nome = :Nome",
                    {{"Nome", "'d''água'"}},
                    "where nome = 'd''água'",
                    0}),
    [](const auto& info) { return std::string(info.param.label); });

// library is declared after gestor so the gestor exists when installed, and the database is
// attached in SetUp. The appDir contains an apostrophe so the message's path quoting can be
// checked. TearDown restores the executable folder and detaches the database.
class QueryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    gestor->state->database = IPtr<IDatabase>(database);
    gestor->state->appDir = "/opt/o'brien/";
    OverrideExecutableDir(logDir.dir());
  }
  void TearDown() override {
    OverrideExecutableDir(std::nullopt);
    gestor->state->database.reset();
  }
  std::string LogText() const {
    return ReadFile(logDir.path() / ("Alert_" + SystemUtils::ComputerName() + ".log"));
  }

  TempDir logDir;
  IPtr<fake::Gestor> gestor = fake::MakeGestor();
  ScopedLibraryGestor library{IPtr<IGestor>(gestor)};
  IPtr<fake::Database> database = MakeCounted<fake::Database>();
};

// An empty statement makes Open return false and Execute return without any call into the host.
TEST_F(QueryRun, AnEmptyStatementCallsNoHost) {
  TTestQuery query("");
  EXPECT_FALSE(query.Open(nullptr));
  query.Execute(nullptr);
  EXPECT_EQ(gestor->state->hostCalls, 0);
}

struct FailureCase {
  const char* label;
  bool open;
  bool logLost;  // neither the executable's folder nor the user's state folder takes the log
  std::string logged;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

// Joins the QueryRun fixture with a table of failure cases.
class QueryFailure : public QueryRun, public ::testing::WithParamInterface<FailureCase> {};

// The message names the file the log went to; when it went nowhere, the host's folder, where it belongs.
TEST_P(QueryFailure, LogsTheFailureAndAbortsNamingTheLog) {
  const std::string name = "Alert_" + SystemUtils::ComputerName() + ".log";
  // A regular file stands where a folder is expected. XDG_STATE_HOME points at it and, when
  // logLost, the executable folder does too, so neither place can take the log.
  const std::filesystem::path notAFolder = logDir.path() / "arquivo";
  WriteFile(notAFolder, "x");
  const ScopedEnv state("XDG_STATE_HOME", notAFolder.string());
  if (GetParam().logLost) OverrideExecutableDir(notAFolder.string() + "/");
  // Makes the fake database fail this test's select.
  database->failOn = "select";
  TTestQuery query("select 1 from rdb$database");
  try {
    if (GetParam().open) {
      query.Open(nullptr);
    } else {
      query.Execute(nullptr);
    }
    FAIL() << "no failure";
  } catch (const EAbort& abort) {
    // Names the log in the executable folder. When the log was lost, it names the host's appDir
    // instead, with the apostrophe doubled as in SQL quoting.
    const std::string named =
        GetParam().logLost ? "'/opt/o''brien/" + name + "'" : "'" + logDir.dir() + name + "'";
    EXPECT_EQ(std::string(abort.what()), GetParam().message + "\r\nArquivo para inspeção: " + named);
  }
  const std::string log = LogText();
  if (GetParam().logLost) {
    EXPECT_EQ(log, "");
    return;
  }
  // The log line starts with a 20-character prefix. Open's text then begins with "TKestQuery " and
  // Execute's does not.
  ASSERT_GE(log.size(), 20u);
  EXPECT_EQ(log.substr(20), GetParam().logged + "\r\n");
}

// Open and Execute carry different messages. The LogLost cases expect an empty log and skip the
// text check.
INSTANTIATE_TEST_SUITE_P(
    Operations, QueryFailure,
    ::testing::Values(FailureCase{"Open", true, false, "TKestQuery falha do banco",
                                  "Não foi possível realizar uma consulta ao banco de dados!"},
                      FailureCase{"Execute", false, false, "falha do banco",
                                  "Não foi possível realizar uma operação no banco de dados!"},
                      FailureCase{"OpenLogLost", true, true, "",
                                  "Não foi possível realizar uma consulta ao banco de dados!"},
                      FailureCase{"ExecuteLogLost", false, true, "",
                                  "Não foi possível realizar uma operação no banco de dados!"}),
    [](const auto& info) { return std::string(info.param.label); });

// 300 queries numbered 0 to 299, then a second number 5 and GetTabelaParams. Lookup returns the
// first match in insertion order and names are case-sensitive. Every TTestQuery is named "Teste",
// so the first one added wins.
TEST(QueryList, FindsTheFirstByExactNameOrNumberAmongManyQueries) {
  TKestQueryList list;
  std::vector<TKestQuery*> added;
  for (int i = 0; i < 300; ++i) {
    added.push_back(list.Add(std::make_unique<TTestQuery>("x")));
    added.back()->Number = i;
  }
  list.Add(std::make_unique<TTestQuery>("x"))->Number = 5;
  TKestQuery* tabela = list.Add(std::make_unique<TPQGetTabelaParams>());
  EXPECT_EQ(list.FindByName("GetTabelaParams"), tabela);
  EXPECT_EQ(list.FindByName("gettabelaparams"), nullptr);
  EXPECT_EQ(list.FindByName("Teste"), added[0]);
  EXPECT_EQ(list.FindByNumber(5), added[5]);
  EXPECT_EQ(list.FindByNumber(299), added[299]);
  EXPECT_EQ(list.FindByNumber(300), nullptr);
}

// Pins the fixed name, number and statement of both params queries.
TEST(ParamsQueries, DefineTheirNamesNumbersAndStatements) {
  const TPQGetTabelaParams tabela;
  const TPQUpdateInsertParams gravar;
  EXPECT_EQ(tabela.Name, "GetTabelaParams");
  EXPECT_EQ(tabela.Number, 1);
  EXPECT_EQ(tabela.SQL, "select nome, valor from params ");
  EXPECT_EQ(gravar.Name, "UpdateInsertParams");
  EXPECT_EQ(gravar.Number, 2);
  EXPECT_EQ(gravar.SQL, "update or insert into params(nome, valor, filial) values(:Nome, :Valor, :Filial)");
}

}  // namespace
