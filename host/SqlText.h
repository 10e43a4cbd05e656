#pragma once

// Plain text work on SQL: splitting a schema script into statements and recognising a bare procedure
// call.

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

// What a statement writes to: the table of an insert, update, update or insert, merge or delete, or
// the procedure that an "execute procedure" runs; plain names in upper case, quoted ones as written.
// An empty name for any other statement.
struct WriteTarget {
  std::string name;
  bool procedure = false;
};
WriteTarget WrittenObject(const std::string& sql);

}  // namespace kesthost
