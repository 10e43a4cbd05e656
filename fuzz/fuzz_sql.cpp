#include <cstddef>
#include <cstdint>
#include <string>

#include "SqlText.h"

// Any text a module or an administrator may send kesthost as a statement, read by the host's lexer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sql(reinterpret_cast<const char*>(data), size);
  // The tokens cover the text in order, every byte in one of them.
  std::size_t at = 0;
  for (const kesthost::SqlToken& t : kesthost::LexSql(sql)) {
    if (t.begin != at || t.end <= t.begin) __builtin_trap();
    at = t.end;
  }
  if (at != sql.size()) __builtin_trap();
  // The shape with its literals put back is the text as written.
  if (kesthost::PutLiteralsBack(kesthost::TakeOutLiterals(sql)) != sql) __builtin_trap();
  kesthost::ReadsOnlyCatalogue(sql);
  kesthost::ReachOf(sql);
  kesthost::WrittenObject(sql);
  kesthost::SplitSqlScript(sql);
  return 0;
}
