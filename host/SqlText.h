#pragma once

// What the host reads in an SQL text, by this grammar (one lexer, LexSql, makes the tokens of it that
// every function below works on; letter case is folded for ASCII letters only):
//   blank     = any byte up to " "                     comment = "--" ... end of line | "/*" ... "*/"
//   text      = "'" { any but "'" | "''" } "'"         name    = '"' { any but '"' | '""' } '"'
//   prefixed  = ("x" | "n") text | "q'" open { any } close "'" | "_" word { blank } text
//               (open and close: "(" ")", "[" "]", "{" "}", "<" ">", else one same character)
//   number    = digits [ "." digits ] [ "e" [ "+" | "-" ] digits ] | "." digits ... | "0x" hex digits
//   word      = letter { letter | digit | "_" | "$" }  parameter = "?"
//   symbol    = any other byte, one at a time
// A quote or comment left open runs to the end of the text. Every byte of the text is in one token.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kesthost {

struct SqlToken {
  enum class Kind { Blank, Comment, Word, Name, Text, Prefixed, Number, Parameter, Symbol };
  Kind kind;
  std::size_t begin;
  std::size_t end;
  bool closed = true;  // false for a quote or comment that the text ended inside
};

// The text's tokens, blanks and comments left out (they fill the gaps between the tokens kept). It views
// the text, which must outlive it. Implicit, so that a text goes wherever its tokens are asked for.
class SqlTokens {
 public:
  SqlTokens(std::string_view sql);
  SqlTokens(const std::string& sql) : SqlTokens(std::string_view(sql)) {}
  SqlTokens(const char* sql) : SqlTokens(std::string_view(sql)) {}
  std::string_view text() const { return text_; }
  const std::vector<SqlToken>& tokens() const { return tokens_; }
  // A word in capitals, the contents of a text or name with its doubled quotes made single, else the
  // token as written.
  std::string Value(std::size_t i) const;
  bool IsWord(std::size_t i, std::string_view capitals = {}) const;
  bool IsSymbol(std::size_t i, char symbol) const;

 private:
  std::string_view text_;
  std::vector<SqlToken> tokens_;
};

// Every token of `sql`, blanks and comments too, in order.
std::vector<SqlToken> LexSql(std::string_view sql);

// Splits a script at its terminator, ";" until a "SET TERM <t> <current>" line changes it (as isql does,
// so procedure bodies keep their inner semicolons). Quoted texts, quoted names and comments never end a
// statement. Empty statements and SET TERM lines are not returned.
std::vector<std::string> SplitSqlScript(const std::string& script);

// The first word of a statement in capitals, after blanks and comments; empty when it starts otherwise.
std::string FirstKeyword(const SqlTokens& sql);

// A text that starts with no statement keyword is a procedure call written bare, "proc('a', 'b')",
// the way the library writes "config_setconfig(...)"; Firebird runs it as "execute procedure proc('a',
// 'b')". Any other text is returned as it is.
std::string ProcedureCallText(const std::string& sql);

// A statement with its quoted texts taken out: each becomes "?" in `shape` and goes to `literals`, its
// doubled quotes made single, so statements that differ only in their texts can share one prepared
// shape (whether the engine takes them so is for the engine to say). Statements that take no parameters
// (DDL and the like), texts with a "?" of their own, a prefixed text, a quote left open or a text that
// is no well-formed UTF-8 come back whole, with no literals: the engine checks the connection's
// character set in a statement's text, not in its parameters.
struct ParameterizedSql {
  std::string shape;
  std::vector<std::string> literals;
};
ParameterizedSql TakeOutLiterals(const SqlTokens& sql);
// The statement again: each "?" of the shape replaced by its literal, quoted.
std::string PutLiteralsBack(const ParameterizedSql& parts);

// Whether `sql` is a query whose answer only DDL can change: a SELECT whose every table is a system table
// that DDL alone writes, calling none of the database's own procedures or functions, without context
// variables, sequences or a moving date ('now').
bool ReadsOnlyCatalogue(const SqlTokens& sql);

// What a statement, or the source of a procedure or function, may do besides reading, as far as its
// text tells: write (DML, a lock, a block, a dynamic statement), change the schema (a block, whose
// dynamic statements may run DDL; DDL itself the engine names when preparing), and which of the
// database's procedures and functions it calls (whose own sources tell the rest): plain names in
// capitals, quoted ones as written, packaged ones "PACKAGE.NAME".
struct StatementReach {
  bool writes = false;
  bool changesSchema = false;
  std::vector<std::string> calls;
};
StatementReach ReachOf(const SqlTokens& sql);

// What a statement writes to: the table of an insert, update, update or insert, merge or delete, or
// the procedure that an "execute procedure" runs; plain names in upper case, quoted ones as written.
// An empty name for any other statement.
struct WriteTarget {
  std::string name;
  bool procedure = false;
};
WriteTarget WrittenObject(const SqlTokens& sql);

}  // namespace kesthost
