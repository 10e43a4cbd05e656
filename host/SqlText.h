#pragma once

// Plain text work on SQL: splitting a schema script into statements, recognising a bare procedure call,
// taking the literals out of a statement and recognising a read of the catalogue alone.

#include <string>
#include <vector>

namespace kesthost {

// Splits a script at its terminator, ";" until a "SET TERM <t> <current>" line changes it (as isql does,
// so procedure bodies keep their inner semicolons). Quoted texts, quoted names and comments never end a
// statement. Empty statements and SET TERM lines are not returned.
std::vector<std::string> SplitSqlScript(const std::string& script);

// The first word of a statement in upper case, after blanks and comments.
std::string FirstKeyword(const std::string& sql);

// A text that starts with no statement keyword is a procedure call written bare, "proc('a', 'b')",
// the way the library writes "config_setconfig(...)"; Firebird runs it as "execute procedure proc('a',
// 'b')". Any other text is returned as it is.
std::string ProcedureCallText(const std::string& sql);

// A statement with its quoted texts taken out: each becomes "?" in `shape` and goes to `literals`, its
// doubled quotes made single, so statements that differ only in their texts share one prepared shape.
// Statements that take no parameters (DDL and the like), texts with a "?" of their own, texts with a
// prefixed literal (_charset'..', x'..', q'..') and texts that are no well-formed UTF-8 come back whole,
// with no literals: the engine checks the connection's character set in a statement's text, not in its
// parameters.
struct ParameterizedSql {
  std::string shape;
  std::vector<std::string> literals;
};
ParameterizedSql TakeOutLiterals(const std::string& sql);

// Whether `sql` is a query whose answer only DDL can change: a SELECT whose every table is a system table
// (rdb$...) that DDL alone writes, without context variables, sequences or a moving date ('now').
bool ReadsOnlyCatalogue(const std::string& sql);

// What a statement writes to: the table of an insert, update, update or insert, merge or delete, or
// the procedure that an "execute procedure" runs; plain names in upper case, quoted ones as written.
// An empty name for any other statement.
struct WriteTarget {
  std::string name;
  bool procedure = false;
};
WriteTarget WrittenObject(const std::string& sql);

}  // namespace kesthost
