#include "SqlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kesthost {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Upper(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::toupper(c); });
  return r;
}

// Index just past a quoted text, quoted name or comment that starts at `i`; `i` when none starts there.
std::size_t SkipLiteral(const std::string& s, std::size_t i) {
  const char c = s[i];
  if (c == '\'' || c == '"') {
    std::size_t j = i + 1;
    while (j < s.size()) {
      if (s[j] == c) {
        if (j + 1 < s.size() && s[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return s.size();
  }
  if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
    const std::size_t eol = s.find('\n', i);
    return eol == std::string::npos ? s.size() : eol + 1;
  }
  if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
    const std::size_t end = s.find("*/", i + 2);
    return end == std::string::npos ? s.size() : end + 2;
  }
  return i;
}

std::size_t SkipBlanksAndComments(const std::string& s, std::size_t i) {
  while (i < s.size()) {
    if (IsBlank(s[i])) {
      ++i;
      continue;
    }
    if (s[i] == '\'' || s[i] == '"') return i;
    const std::size_t j = SkipLiteral(s, i);
    if (j == i) return i;
    i = j;
  }
  return i;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The word at `i` after blanks and comments: a plain name in upper case, or a quoted name as written;
// `i` moves past it.
std::string NextWord(const std::string& s, std::size_t& i) {
  i = SkipBlanksAndComments(s, i);
  if (i < s.size() && s[i] == '"') {
    const std::size_t end = SkipLiteral(s, i);
    std::string name;
    for (std::size_t k = i + 1; k + 1 < end; ++k) {
      name += s[k];
      if (s[k] == '"') ++k;
    }
    i = end;
    return name;
  }
  const std::size_t start = i;
  while (i < s.size() && IsNameChar(s[i])) ++i;
  return Upper(std::string_view(s).substr(start, i - start));
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> SplitSqlScript(const std::string& script) {
  std::vector<std::string> out;
  std::string term = ";";
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < script.size()) {
    const std::size_t skipped = SkipLiteral(script, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (script.compare(i, term.size(), term) != 0) {
      ++i;
      continue;
    }
    std::string statement(TrimView(std::string_view(script).substr(start, i - start)));
    i += term.size();
    start = i;
    const std::size_t body = SkipBlanksAndComments(statement, 0);
    std::string words = Upper(std::string_view(statement).substr(body));
    if (words.rfind("SET", 0) == 0) {
      std::string_view rest = TrimView(std::string_view(words).substr(3));
      if (rest.rfind("TERM", 0) == 0 && rest.size() > 4 && IsBlank(rest[4])) {
        rest = TrimView(rest.substr(4));
        term = std::string(std::string_view(statement).substr(statement.size() - rest.size(), rest.size()));
        continue;
      }
    }
    if (body < statement.size()) out.push_back(std::move(statement));
  }
  std::string tail(TrimView(std::string_view(script).substr(start)));
  if (SkipBlanksAndComments(tail, 0) < tail.size()) out.push_back(std::move(tail));
  return out;
}

std::string FirstKeyword(const std::string& sql) {
  std::size_t i = SkipBlanksAndComments(sql, 0);
  if (i < sql.size() && sql[i] == '"') return "";
  return NextWord(sql, i);
}

WriteTarget WrittenObject(const std::string& sql) {
  std::size_t i = 0;
  const auto next = [&] { return NextWord(sql, i); };
  const std::string first = next();
  if (first == "INSERT" || first == "MERGE") return {next() == "INTO" ? next() : "", false};
  if (first == "DELETE") return {next() == "FROM" ? next() : "", false};
  if (first == "EXECUTE") return {next() == "PROCEDURE" ? next() : "", true};
  if (first != "UPDATE") return {};
  const std::string second = next();
  if (second != "OR") return {second, false};
  return {next() == "INSERT" && next() == "INTO" ? next() : "", false};
}

std::string ProcedureCallText(const std::string& sql) {
  static constexpr std::array<std::string_view, 20> kStatementWords = {
      "SELECT", "INSERT", "UPDATE",  "DELETE",   "MERGE",     "EXECUTE", "WITH",
      "CREATE", "ALTER",  "DROP",    "RECREATE", "SET",       "COMMIT",  "ROLLBACK",
      "GRANT",  "REVOKE", "COMMENT", "DECLARE",  "SAVEPOINT", "RELEASE"};
  const std::string word = FirstKeyword(sql);
  if (word.empty() ||
      std::find(kStatementWords.begin(), kStatementWords.end(), word) != kStatementWords.end())
    return sql;
  return "execute procedure " + sql;
}

}  // namespace kesthost
