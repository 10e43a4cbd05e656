#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "SqlText.h"

namespace kesthost {
namespace {

using ::testing::ElementsAre;

TEST(SplitSqlScript, SplitsAtSemicolonsOutsideQuotesAndComments) {
  EXPECT_THAT(SplitSqlScript("create table t (a varchar(5)); -- one; two\n"
                             "insert into t values ('x;y'); /* a; b */ insert into \"T;\" values (1)"),
              ElementsAre("create table t (a varchar(5))", "-- one; two\ninsert into t values ('x;y')",
                          "/* a; b */ insert into \"T;\" values (1)"));
}

TEST(SplitSqlScript, SetTermKeepsProcedureBodiesWhole) {
  EXPECT_THAT(
      SplitSqlScript("set term ^ ;\ncreate procedure p as begin x = 1; y = 'it''s^'; end^\n"
                     "SET TERM ; ^\nselect 1 from rdb$database;"),
      ElementsAre("create procedure p as begin x = 1; y = 'it''s^'; end", "select 1 from rdb$database"));
}

TEST(SplitSqlScript, SkipsEmptyStatementsAndCommentOnlyTail) {
  EXPECT_THAT(SplitSqlScript(" ; ;\nselect 1 from rdb$database; -- the end\n"),
              ElementsAre("select 1 from rdb$database"));
}

struct CallCase {
  const char* text;
  const char* expected;
};

void PrintTo(const CallCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.text; *p; ++p) *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
  *os << '"';
}

class ProcedureCallTextTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(ProcedureCallTextTest, PrefixesOnlyBareCalls) {
  EXPECT_EQ(ProcedureCallText(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ProcedureCallTextTest,
    ::testing::Values(CallCase{"config_setconfig('S','v','K')",
                               "execute procedure config_setconfig('S','v','K')"},
                      CallCase{"  /* c */ proc", "execute procedure   /* c */ proc"},
                      CallCase{"execute procedure p", "execute procedure p"},
                      CallCase{"Update or insert into t values (1)", "Update or insert into t values (1)"},
                      CallCase{"select 1 from rdb$database", "select 1 from rdb$database"},
                      CallCase{"-- note\ndelete from t", "-- note\ndelete from t"}, CallCase{"", ""}));

TEST(WrittenObject, NamesTheTableOrProcedureAStatementWrites) {
  const struct {
    const char* sql;
    const char* name;
    bool procedure;
  } cases[] = {
      {"update or insert into params(nome, valor, filial) values('a', 'b', 1)", "PARAMS", false},
      {"  INSERT INTO \"Config\"\"X\" values (1)", "Config\"X", false},
      {"update params set valor = 'x'", "PARAMS", false},
      {"delete /* all */ from config_usuario", "CONFIG_USUARIO", false},
      {"merge into params p using x on 1 = 1 when matched then delete", "PARAMS", false},
      {"execute procedure config_setconfig('a', 'b', 'c')", "CONFIG_SETCONFIG", true},
      {"select * from params", "", false},
      {"update or", "", false},
  };
  for (const auto& c : cases) {
    const WriteTarget target = WrittenObject(c.sql);
    EXPECT_EQ(target.name, c.name) << c.sql;
    EXPECT_EQ(target.procedure, c.procedure) << c.sql;
  }
}

}  // namespace
}  // namespace kesthost
