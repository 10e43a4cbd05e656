/*
 * Tests the SQL text helpers of SqlText.h: the script splitter, the lexer, the case-folding token
 * view, and the analyses built on them. Those analyses prefix bare procedure calls, swap texts for
 * parameters and back, tell catalogue-only queries apart, report a statement's writes, schema
 * changes and calls, and name the written object. Most suites are parameterized over a case struct
 * whose PrintTo overload gives gtest a readable label on failure. No test shares state with
 * another.
 */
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

// "set term ^ ;" makes '^' the terminator, so the body's semicolons stay inside one statement. A
// '^' inside a text with a doubled quote does not end it either. "SET TERM ; ^" is matched without
// regard to case, ends with the current terminator and brings ';' back. Neither set term command
// is returned.
TEST(SplitSqlScript, SetTermKeepsProcedureBodiesWhole) {
  EXPECT_THAT(
      SplitSqlScript("set term ^ ;\ncreate procedure p as begin x = 1; y = 'it''s^'; end^\n"
                     "SET TERM ; ^\nselect 1 from rdb$database;"),
      ElementsAre("create procedure p as begin x = 1; y = 'it''s^'; end", "select 1 from rdb$database"));
}

// A q'{...}' text and a _utf8 text both shield their semicolons, and the two-character terminator
// "!!" works like a single one.
TEST(SplitSqlScript, PrefixedTextsAndLongerTerminators) {
  EXPECT_THAT(
      SplitSqlScript("select q'{a;b}' from t; set term !! ;\ncreate procedure p as begin x = 1; end!!\n"
                     "set term ; !!\nselect _utf8 'c;d' from t"),
      ElementsAre("select q'{a;b}' from t", "create procedure p as begin x = 1; end",
                  "select _utf8 'c;d' from t"));
}

// Pieces holding only blanks yield no statement, and a trailing comment with no statement after it
// is dropped.
TEST(SplitSqlScript, SkipsEmptyStatementsAndCommentOnlyTail) {
  EXPECT_THAT(SplitSqlScript(" ; ;\nselect 1 from rdb$database; -- the end\n"),
              ElementsAre("select 1 from rdb$database"));
}

// The grammar at the top of SqlText.h, token by token: kind and the text it covers.
TEST(LexSql, ReadsTheGrammar) {
  using K = SqlToken::Kind;
  // Each expected list, joined, gives back the whole input, so the comparison also checks that
  // tokens cover every byte with no gap or overlap.
  const struct {
    const char* sql;
    std::vector<std::pair<K, std::string>> tokens;
  } cases[] = {
      {"sElEcT a1$_x", {{K::Word, "sElEcT"}, {K::Blank, " "}, {K::Word, "a1$_x"}}},
      {"'it''s'\"Na\"\"me\"", {{K::Text, "'it''s'"}, {K::Name, "\"Na\"\"me\""}}},
      {"x'41' N'n'", {{K::Prefixed, "x'41'"}, {K::Blank, " "}, {K::Prefixed, "N'n'"}}},
      {"q'{a'b}'q'!x!'", {{K::Prefixed, "q'{a'b}'"}, {K::Prefixed, "q'!x!'"}}},
      {"_UTF8 'x'_win1252'y'", {{K::Prefixed, "_UTF8 'x'"}, {K::Prefixed, "_win1252'y'"}}},
      {"_x", {{K::Symbol, "_"}, {K::Word, "x"}}},
      {"1 1.5 .5 1e10 2.E-3 0x1F 3e",
       {{K::Number, "1"},
        {K::Blank, " "},
        {K::Number, "1.5"},
        {K::Blank, " "},
        {K::Number, ".5"},
        {K::Blank, " "},
        {K::Number, "1e10"},
        {K::Blank, " "},
        {K::Number, "2.E-3"},
        {K::Blank, " "},
        {K::Number, "0x1F"},
        {K::Blank, " "},
        {K::Number, "3"},
        {K::Word, "e"}}},
      {"-- c\n/* d */?", {{K::Comment, "-- c\n"}, {K::Comment, "/* d */"}, {K::Parameter, "?"}}},
      {"a.b(-", {{K::Word, "a"}, {K::Symbol, "."}, {K::Word, "b"}, {K::Symbol, "("}, {K::Symbol, "-"}}},
      {"\xC3\xA7"
       "a",
       {{K::Symbol, "\xC3"}, {K::Symbol, "\xA7"}, {K::Word, "a"}}},
      {"'open /* x", {{K::Text, "'open /* x"}}},
      {"/* open", {{K::Comment, "/* open"}}},
  };
  // Edge cases above: "_x" lexes as Symbol "_" then Word, since no quote follows the underscore.
  // "3e" has no exponent digits, so it splits into Number "3" and Word "e". In q'{a'b}' the inner
  // quote does not close the text. Bytes above 0x7F each lex as a separate Symbol. An unclosed
  // text or comment runs to the end of input.
  for (const auto& c : cases) {
    std::vector<std::pair<K, std::string>> read;
    for (const SqlToken& t : LexSql(c.sql))
      read.emplace_back(t.kind, std::string(c.sql).substr(t.begin, t.end - t.begin));
    // Naming c.sql in the failure message shows which case failed, since every case runs inside
    // this one test.
    EXPECT_EQ(read, c.tokens) << c.sql;
  }
  // An unclosed text still forms one Text token, and only its closed flag tells it from a finished
  // one.
  EXPECT_FALSE(LexSql("'open").front().closed);
  EXPECT_TRUE(LexSql("'shut'").front().closed);
}

// Letter case is folded for ASCII letters alone, whatever the locale says of the others.
TEST(SqlTokens, FoldsAsciiLettersOnly) {
  // Blanks take no index here: 0, 1 and 2 are the word, the quoted name and the text. Value strips
  // the quotes of names and texts and upper-cases only words.
  const SqlTokens t("sElEct \"kEpt\" 'kEpt'");
  EXPECT_EQ(t.Value(0), "SELECT");
  EXPECT_EQ(t.Value(1), "kEpt");
  EXPECT_EQ(t.Value(2), "kEpt");
  EXPECT_TRUE(t.IsWord(0, "SELECT"));
}

// The input of ProcedureCallText and the whole text it should return.
struct CallCase {
  const char* text;
  const char* expected;
};

// Prints newlines as \n so a failing case stays on one line of the report.
void PrintTo(const CallCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.text; *p; ++p) *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
  *os << '"';
}

class ProcedureCallTextTest : public ::testing::TestWithParam<CallCase> {};

// A bare procedure name, with or without arguments and even after blanks and a comment, gets
// "execute procedure " put in front, with the rest kept byte for byte. Text already starting with
// execute procedure, with update, select or delete (also after a comment), and the empty string
// come back unchanged.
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

// shape is the text with '?' where each taken literal stood. literals holds their contents without
// quotes, with doubled quotes collapsed, in order.
struct LiteralsCase {
  const char* text;
  const char* shape;
  std::vector<std::string> literals;
};

void PrintTo(const LiteralsCase& c, std::ostream* os) { *os << c.text; }

class TakeOutLiteralsTest : public ::testing::TestWithParam<LiteralsCase> {};

// Concatenated texts such as 'a:' || 'b' give two literals, an empty '' gives an empty one, and
// the trailing blank of the first case survives in the shape.
TEST_P(TakeOutLiteralsTest, LeavesAParameterWhereEachTextStood) {
  const ParameterizedSql parts = TakeOutLiterals(GetParam().text);
  EXPECT_EQ(parts.shape, GetParam().shape);
  EXPECT_EQ(parts.literals, GetParam().literals);
}

// The shape with its literals put back is the statement as written.
TEST_P(TakeOutLiteralsTest, PuttingTheLiteralsBackGivesTheText) {
  // Since 'it''s' is stored as it's, the round trip requires PutLiteralsBack to double the quote
  // again.
  EXPECT_EQ(PutLiteralsBack(TakeOutLiterals(GetParam().text)), GetParam().text);
}

// Nothing is taken from a statement that already holds a '?', or holds an unclosed text, a text
// with a byte above 0x7F, a q'{...}', _utf8 or c'x' text, or a DDL default. Literals elsewhere in
// that statement stay too, as with 'y' after _utf8 'x'. Quotes inside a quoted name or a comment
// are not texts.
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
        LiteralsCase{"select 1 from t where b like 'S\xE3o%'", "select 1 from t where b like 'S\xE3o%'", {}},
        LiteralsCase{"select q'{it's}' from t where a = 'x'", "select q'{it's}' from t where a = 'x'", {}},
        LiteralsCase{"select _utf8 'x' from t where a = 'y'", "select _utf8 'x' from t where a = 'y'", {}},
        LiteralsCase{"select a from t where b = c'x'", "select a from t where b = c'x'", {}},
        LiteralsCase{"SELECT a FROM t WHERE b = 'x'/*'*/", "SELECT a FROM t WHERE b = ?/*'*/", {"x"}}));

struct CatalogueCase {
  const char* text;
  bool catalogue;
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.text; }

class ReadsOnlyCatalogueTest : public ::testing::TestWithParam<CatalogueCase> {};

// Compares the single boolean ReadsOnlyCatalogue returns against the expected one.
TEST_P(ReadsOnlyCatalogueTest, OnlyQueriesThatDdlAloneCanChange) {
  EXPECT_EQ(ReadsOnlyCatalogue(GetParam().text), GetParam().catalogue);
}

// The true cases read only rdb$relations, rdb$relation_fields and rdb$fields, using columns,
// literals, trim, count(*) and cast of a column. Each false case adds something else: a user
// table, a subquery, a derived table, or a quoted "RDB$RELATIONS". Others use gen_id,
// current_timestamp, cast of 'now', rdb$database, rdb$user_privileges, an unknown rdb$ name, a
// user function, a procedure, an update or with lock. A from clause inside a comment does not
// count.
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
        CatalogueCase{"select 1 from params -- from rdb$relations", false},
        CatalogueCase{
            "select trim(rdb$relation_name), cast(rdb$field_name as varchar(63)) from rdb$relation_fields",
            true},
        // The database's own procedures and functions, and the user's objects named RDB$...
        CatalogueCase{"select kest_conta() from rdb$relations", false},
        CatalogueCase{"select pacote.funcao(1) from rdb$relations", false},
        CatalogueCase{"select \"Conta\"(rdb$relation_name) from rdb$relations", false},
        CatalogueCase{"select 1 from rdb$relations where rdb$relation_name = conta(1)", false},
        CatalogueCase{"select 1 from rdb$minha_visao", false},
        CatalogueCase{"select 1 from rdb$relations with lock", false}));

// calls holds upper-cased names of tables, views and routines in order of appearance; quoted names
// stay as written.
struct ReachCase {
  const char* text;
  bool writes;
  bool changesSchema;
  std::vector<std::string> calls;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.text; }

class ReachOfTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachOfTest, TellsWritesSchemaChangesAndCalls) {
  const StatementReach reach = ReachOf(GetParam().text);
  EXPECT_EQ(reach.writes, GetParam().writes);
  EXPECT_EQ(reach.changesSchema, GetParam().changesSchema);
  EXPECT_EQ(reach.calls, GetParam().calls);
}

// A package routine is listed as "G.H", and count, cast and rdb$database are not listed. A write
// target is not listed either, except the procedure of execute procedure. with lock and an
// autonomous transaction count as writes. Execute statement, in a block or a routine body, reports
// both a write and a schema change. A text before '.', as in 'a'.g, is skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReachOfTest,
    ::testing::Values(
        ReachCase{"select valor from config_getconfig('A', 'B')", false, false, {"CONFIG_GETCONFIG"}},
        ReachCase{"select valor from params where nome = 'x'", false, false, {"PARAMS"}},
        ReachCase{"select 1 from a, b x join c on x.n = c.n", false, false, {"A", "B", "C"}},
        ReachCase{"select f(x), g.h(1), \"Q\"(2), count(*), cast(1 as varchar(2)) from rdb$database",
                  false,
                  false,
                  {"F", "G.H", "Q"}},
        ReachCase{"select id from t where id = 1 with lock", true, false, {"T"}},
        ReachCase{"update or insert into params(nome) values('a') matching (nome)", true, false, {}},
        ReachCase{"execute procedure config_setconfig('a', 'b', 'c')", true, false, {"CONFIG_SETCONFIG"}},
        ReachCase{"execute block as begin execute statement 'drop table t'; end", true, true, {}},
        // A text names nothing of the database, so statements that differ only in their texts reach alike.
        ReachCase{"execute procedure 'config_setconfig'", true, false, {}},
        ReachCase{"select 'rdb$x'.f(1), 'a'.g(2) from rdb$database", false, false, {"F", "G"}},
        // Sources of procedures and functions.
        ReachCase{
            "begin for select c.valor from config_usuario c where c.chave = :chave into :valor do suspend; "
            "end",
            false,
            false,
            {"CONFIG_USUARIO"}},
        ReachCase{"begin update or insert into config_usuario (chave) values (:chave); end", true, false, {}},
        ReachCase{"begin for execute statement 'select 1 from t' into :x do suspend; end", true, true, {}},
        ReachCase{"begin in autonomous transaction do x = 1; end", true, false, {}}));

// Names are upper-cased unless quoted; a quoted name loses its quotes and its doubled quotes
// collapse. Blanks and comments before the verb are skipped. A select, or text cut off as "update
// or", names nothing.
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
