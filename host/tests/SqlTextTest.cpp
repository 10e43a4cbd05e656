#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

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

struct LiteralsCase {
  const char* text;
  const char* shape;
  std::vector<std::string> literals;
};

void PrintTo(const LiteralsCase& c, std::ostream* os) { *os << c.text; }

class TakeOutLiteralsTest : public ::testing::TestWithParam<LiteralsCase> {};

TEST_P(TakeOutLiteralsTest, LeavesAParameterWhereEachTextStood) {
  const ParameterizedSql parts = TakeOutLiterals(GetParam().text);
  EXPECT_EQ(parts.shape, GetParam().shape);
  EXPECT_EQ(parts.literals, GetParam().literals);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TakeOutLiteralsTest,
    ::testing::Values(
        LiteralsCase{"select valor from params where nome = 'cor' ",
                     "select valor from params where nome = ? ",
                     {"cor"}},
        LiteralsCase{"update or insert into params(nome, valor, filial) values('it''s', 'a:' || 'b', 1)",
                     "update or insert into params(nome, valor, filial) values(?, ? || ?, 1)",
                     {"it's", "a:", "b"}},
        LiteralsCase{"execute procedure config_setconfig('GRADE','','COLUNAS')",
                     "execute procedure config_setconfig(?,?,?)",
                     {"GRADE", "", "COLUNAS"}},
        LiteralsCase{"select \"it's\" from t where a = 'x' -- it's\n",
                     "select \"it's\" from t where a = ? -- it's\n",
                     {"x"}},
        // Nothing to take, or nowhere a parameter may stand: the text stays whole.
        LiteralsCase{"select 1 from rdb$database", "select 1 from rdb$database", {}},
        LiteralsCase{
            "alter table t add c varchar(5) default 'x'", "alter table t add c varchar(5) default 'x'", {}},
        LiteralsCase{"select _utf8'x', x'41' from t", "select _utf8'x', x'41' from t", {}},
        LiteralsCase{
            "select a from t where b = ? and c = 'x'", "select a from t where b = ? and c = 'x'", {}},
        LiteralsCase{"select a from t where b = 'open", "select a from t where b = 'open", {}},
        LiteralsCase{
            "select 1 from t where b like 'S\xE3o%'", "select 1 from t where b like 'S\xE3o%'", {}}));

struct CatalogueCase {
  const char* text;
  bool catalogue;
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.text; }

class ReadsOnlyCatalogueTest : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(ReadsOnlyCatalogueTest, OnlyQueriesThatDdlAloneCanChange) {
  EXPECT_EQ(ReadsOnlyCatalogue(GetParam().text), GetParam().catalogue);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadsOnlyCatalogueTest,
    ::testing::Values(
        CatalogueCase{"select 1 from rdb$relation_fields where rdb$relation_name = 'PARAMETROS' and "
                      "rdb$field_name = 'COR'",
                      true},
        CatalogueCase{"SELECT r.rdb$relation_name FROM RDB$RELATIONS r JOIN rdb$relation_fields f ON "
                      "f.rdb$relation_name = r.rdb$relation_name",
                      true},
        CatalogueCase{"select count(*) from rdb$relations as r, rdb$fields where 1 = 1", true},
        CatalogueCase{"select 1 from rdb$relations r, params p", false},
        CatalogueCase{"select 1 from rdb$relations r left join params p on 1 = 1", false},
        CatalogueCase{"select 1 from rdb$relations where exists (select 1 from params)", false},
        CatalogueCase{"select 1 from (select rdb$relation_name from parametros) x", false},
        CatalogueCase{"select 1 from \"RDB$RELATIONS\"", false},
        CatalogueCase{"select gen_id(g, 1) from rdb$relations", false},
        CatalogueCase{"select current_timestamp from rdb$relations", false},
        CatalogueCase{"select 1 from rdb$relations where cast('now' as date) > '2000-01-01'", false},
        CatalogueCase{"select 1 from rdb$database", false},
        CatalogueCase{"select 1 from rdb$user_privileges", false},
        CatalogueCase{"select valor from config_getconfig('A', 'B')", false},
        CatalogueCase{"update rdb$relations set rdb$description = null", false},
        CatalogueCase{"select 1 from params -- from rdb$relations", false}));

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
