// The tuned kesthost against --naive, each on a fresh copy of one database: the same statements, run
// twice (the second time from what the tuned host kept), leave the same output, exit status and rows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "KestHost.h"
#include "TempDatabase.h"

namespace kesthost {
namespace {

// One differential case: a label and the statements both hosts run in order. The label names the
// instantiated test and is what a failure prints for it.
struct DifferentialCase {
  const char* label;
  std::vector<std::string> statements;
};

// gtest picks up this overload when it prints a parameter, so a failing case shows its label
// instead of its statements.
void PrintTo(const DifferentialCase& c, std::ostream* os) { *os << c.label; }

// Every row of the fixture's tables, as text.
std::string Rows(IDatabase& db) {
  // Each field is followed by "|", a null prints as "<null>", and each row ends with a newline.
  // Both queries are ordered, by id and by nome, so two databases with the same rows give the same
  // text.
  std::string out;
  for (const char* sql :
       {"select * from t order by id", "select nome, valor, filial from params order by nome"}) {
    for (IPtr<IDataSet> ds = db.Open(sql); !ds->Eof(); ds->Next()) {
      for (int32_t i = 0; i < ds->FieldCount(); ++i)
        out += (ds->IsNull(i) ? "<null>" : ds->AsString(i)) + "|";
      out += "\n";
    }
  }
  return out;
}

class TunedAgainstNaive : public ::testing::TestWithParam<DifferentialCase> {
 protected:
  // Builds one database for the whole suite. Each Outcome copies its file, so no case sees rows
  // another case changed. The rows mix CHAR values shorter than their column, a leap day and a
  // null blob. gravar_t inserts a row whose id is one above the largest and returns it, so with
  // the three rows here the first round gives 4 and the second 5.
  static void SetUpTestSuite() {
    fixture_ = new TempDatabase;
    IPtr<IDatabase> db = CreateGestor(fixture_->Config(false))->GetDatabase();
    for (const char* sql : {
             "create table t (id integer, c char(5), v varchar(10), d date, n numeric(9, 2), b blob sub_type "
             "text)",
             "insert into t values (1, 'ab', 'ab', '2024-01-31', 1.5, 'blob um')",
             "insert into t values (2, 'b', 'xyz', '2024-02-29', 2.25, 'blob dois')",
             "insert into t values (3, 'abc', 'abc', '2024-03-01', 3, null)",
             "create procedure ler_c (p char(5)) returns (id integer) as begin "
             "for select id from t where c = :p into :id do suspend; end",
             "create procedure ler_v (p varchar(10)) returns (id integer) as begin "
             "for select id from t where v = :p into :id do suspend; end",
             "create procedure gravar_t (p varchar(10)) returns (novo integer) as begin "
             "novo = (select coalesce(max(id), 0) + 1 from t); insert into t (id, v) values (:novo, :p); "
             "suspend; end",
         })
      db->ExecSQL(sql);
  }
  // Runs after the last case; resetting the pointer leaves no dangling fixture behind.
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }

  // Runs the statements twice in one kesthost over a fresh copy of the fixture: its output, standard
  // error and exit status, then the rows it left.
  std::string Outcome(bool tuned) {
    // The name keeps the tuned and naive copies and input files apart inside the same test
    // directory.
    const std::string name = tuned ? "tuned" : "naive";
    const auto copy = temp_.path() / (name + ".fdb");
    std::filesystem::copy_file(fixture_->path(), copy);
    std::string batch;
    // Each statement becomes one "sql<TAB>statement" batch line, and the whole list is written
    // twice. A case of two statements thus sends four lines, the last two repeating the first two.
    for (int round = 0; round < 2; ++round)
      for (const std::string& sql : GetParam().statements) batch += "sql\t" + sql + "\n";
    const auto input = temp_.path() / (name + ".in");
    WriteFile(input, batch);
    // The two command lines differ only in --naive, which comes before the command word "batch".
    std::vector<std::string> argv = {KESTHOST_EXE, "--library", CFGSTORE_SO, "--db", copy.string()};
    if (!tuned) argv.push_back("--naive");
    argv.push_back("batch");
    // The batch file is handed to the process as its input, with a two-minute limit.
    const ProcessResult r = RunProcess(argv, {}, std::chrono::seconds(120), input);
    // The rows are read only after the process has ended, through a new manager opened on the same
    // copy, so they show what the host left in the file.
    HostConfig config = fixture_->Config(false);
    config.database = copy.string();
    // Status, output, standard error and rows are joined into one string, so a single EXPECT_EQ
    // compares all four and prints one diff.
    return "status " + std::to_string(r.status) + "\nout:\n" + r.out + "err:\n" + r.err + "rows:\n" +
           Rows(*CreateGestor(config)->GetDatabase());
  }

  // Shared by every case of the suite; temp_ is per test object, so each case gets a new directory
  // for its two copies.
  static TempDatabase* fixture_;
  TempDir temp_;
};

TempDatabase* TunedAgainstNaive::fixture_ = nullptr;

// The two calls work on separate copies and files, so the order in which they are evaluated does
// not matter.
TEST_P(TunedAgainstNaive, SameOutputStatusAndRows) { EXPECT_EQ(Outcome(true), Outcome(false)); }

// The last argument names each test after its label, so labels must be unique and usable as gtest
// names.
INSTANTIATE_TEST_SUITE_P(
    Statements, TunedAgainstNaive,
    ::testing::Values(
        DifferentialCase{"MultipliedByAQuotedNumber", {"update t set id = id * '1.5'"}},
        DifferentialCase{"DividedByAQuotedNumber", {"update t set id = id / '2'", "select id / '2' from t"}},
        DifferentialCase{"ASumTheEngineRefusesAsWritten",
                         {"update t set n = n + '0.005'", "select n + '0.005' from t order by id"}},
        DifferentialCase{"CharColumnInFunctions",
                         {"select replace(c, 'b', 'X') from t order by id",
                          "select trim(trailing 'b' from c) || '|' from t order by id",
                          "select position('b' in c) from t order by id", "select id from t where c = 'ab'"}},
        DifferentialCase{"CharColumnUpdated", {"update t set c = replace(c, 'b', 'X') where c = 'ab'"}},
        DifferentialCase{"IifAndCase",
                         {"select iif(c = 'ab', 'sim', 'nao') from t order by id",
                          "select case c when 'ab' then 'A' else 'B' end from t order by id",
                          "select case when v = 'ab' then 'A' end from t order by id"}},
        DifferentialCase{
            "DatesAsTexts",
            {"select id from t where d = '2024-01-31'", "select id from t where d > '01.02.2024' order by id",
             "select cast('29.02.2024' as date) from rdb$database",
             "update t set d = '2024-12-25' where v = 'xyz'"}},
        DifferentialCase{"FirstAndSkipAsTexts",
                         {"select first '1' id from t", "select first 1 skip '1' id from t order by id"}},
        DifferentialCase{"ATextLongerThanItsColumn",
                         {"select id from t where v = 'abcdefghijk'",
                          "select id from t where v like 'ab%%%%%%%%%%' order by id",
                          "update t set v = 'abcdefghijk' where id = 1"}},
        DifferentialCase{
            "Blobs",
            {"select id from t where b = 'blob um'", "select id from t where b like 'blob%' order by id",
             "select b || ' fim' from t order by id", "update t set b = 'novo' where v = 'xyz'"}},
        DifferentialCase{
            "SelectableProcedures",
            {"select id from ler_c('ab')", "select id from ler_v('ab')", "select novo from gravar_t('zz')"}},
        DifferentialCase{"ALock", {"select id from t where v = 'ab' with lock"}},
        DifferentialCase{"ABlock", {"execute block as begin update t set v = 'bloco' where v = 'abc'; end"}},
        DifferentialCase{"NumbersComparedWithTexts",
                         {"select id from t where id = '2'", "select id from t where n = '2.25'"}},
        DifferentialCase{"AStatementWrittenAsARefusedShape",
                         {"select 'a' from rdb$database", "select ? from rdb$database"}},
        DifferentialCase{
            "TheLibrarysOwnStatements",
            {"update or insert into params(nome, valor, filial) values('cor', 'azul', 1)",
             "select valor from params where nome = 'cor'", "select 1 from params where nome like 'c%'"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The library's ExistsLike with a pattern longer than the name's column: the engine answers the statement
// as written, where the pattern as a parameter would fail to fit when the first row is fetched.
TEST(TunedLike, APatternLongerThanTheColumnAnswersAsWritten) {
  // The lambda always points kesthost at this test's database and appends the given words after
  // it.
  TempDatabase temp;
  const auto kesthost = [&](const std::vector<std::string>& words) {
    std::vector<std::string> argv = {KESTHOST_EXE, "--library", CFGSTORE_SO, "--db", temp.path()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProcess(argv);
  };
  // Stores a name starting with "c" so the pattern below has something to match.
  ASSERT_EQ(kesthost({"set", "cor", "azul"}).status, 0);
  // The pattern is 101 characters: "c" followed by a hundred "%", each of which matches any run,
  // including an empty one, so "cor" still matches.
  const std::string pattern = "c" + std::string(100, '%');
  for (const bool tuned : {true, false}) {
    // The naive run puts --naive before the command word, after the database option.
    const ProcessResult r = tuned ? kesthost({"like", pattern}) : kesthost({"--naive", "like", pattern});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n") << (tuned ? "tuned" : "naive");
  }
}

}  // namespace
}  // namespace kesthost
