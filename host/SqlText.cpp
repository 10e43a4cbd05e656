#include "SqlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "Cp1252.h"
#include "Text.h"

namespace kesthost {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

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

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The contents of the quoted text or name sql[begin, end), its doubled quotes made single.
std::string Unquoted(const std::string& sql, std::size_t begin, std::size_t end) {
  const char quoteChar = sql[begin];
  std::string text;
  const std::size_t last = end - 1;  // the closing quote
  for (std::size_t from = begin + 1; from < last;) {
    const std::size_t quote = std::min(sql.find(quoteChar, from), last);
    text.append(sql, from, quote - from);
    if (quote == last) break;
    text += quoteChar;
    from = quote + 2;
  }
  return text;
}

struct Token {
  enum class Kind { Word, Name, Text, Symbol };
  Kind kind;
  std::string text;  // Word: in capitals; Text and Name: the contents; Symbol: as written
};

// The statement as words, quoted names, quoted texts and single-character symbols; comments dropped.
std::vector<Token> Tokens(const std::string& sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    if (IsBlank(sql[i])) {
      ++i;
    } else if (const std::size_t j = SkipLiteral(sql, i); j != i) {
      if (sql[i] == '\'') tokens.push_back({Token::Kind::Text, Unquoted(sql, i, j)});
      if (sql[i] == '"') tokens.push_back({Token::Kind::Name, Unquoted(sql, i, j)});
      i = j;
    } else if (IsWordChar(sql[i])) {
      std::size_t k = i;
      while (k < sql.size() && IsWordChar(sql[k])) ++k;
      tokens.push_back({Token::Kind::Word, kest::UpperAscii(std::string_view(sql).substr(i, k - i))});
      i = k;
    } else {
      tokens.push_back({Token::Kind::Symbol, std::string(1, sql[i++])});
    }
  }
  return tokens;
}

bool IsWord(const std::vector<Token>& tokens, std::size_t i, std::string_view word = {}) {
  return i < tokens.size() && tokens[i].kind == Token::Kind::Word && (word.empty() || tokens[i].text == word);
}

bool IsSymbol(const std::vector<Token>& tokens, std::size_t i, char symbol) {
  return i < tokens.size() && tokens[i].kind == Token::Kind::Symbol && tokens[i].text[0] == symbol;
}

// A system table that only DDL writes. rdb$database is the one-row table of expressions such as
// "select gen_id(g, 1) from rdb$database"; grants, security classes and transactions change without DDL.
bool IsCatalogueTable(const std::string& word) {
  static constexpr std::array<std::string_view, 6> kMoving = {"RDB$DATABASE",         "RDB$USER_PRIVILEGES",
                                                              "RDB$SECURITY_CLASSES", "RDB$TRANSACTIONS",
                                                              "RDB$BACKUP_HISTORY",   "RDB$DB_CREATORS"};
  return word.starts_with("RDB$") && std::find(kMoving.begin(), kMoving.end(), word) == kMoving.end();
}

// Words whose value moves without DDL: context variables, sequences, random numbers, the context.
bool IsMovingWord(const std::string& word) {
  static constexpr std::array<std::string_view, 10> kMoving = {
      "USER",     "LOCALTIME", "LOCALTIMESTAMP", "GEN_ID",          "NEXT",
      "GEN_UUID", "RAND",      "ROW_COUNT",      "RDB$GET_CONTEXT", "RDB$SET_CONTEXT"};
  return word.starts_with("CURRENT_") || std::find(kMoving.begin(), kMoving.end(), word) != kMoving.end();
}

bool IsMovingDate(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kMoving = {"NOW", "TODAY", "TOMORROW", "YESTERDAY"};
  return std::find(kMoving.begin(), kMoving.end(), kest::UpperAscii(kest::TrimView(text))) != kMoving.end();
}

// The words that end a table reference where an alias could stand.
bool EndsTableReference(const std::string& word) {
  static constexpr std::array<std::string_view, 19> kClauses = {
      "WHERE", "JOIN",  "LEFT",   "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "NATURAL", "ON",
      "GROUP", "ORDER", "HAVING", "UNION", "ROWS",  "PLAN",  "FOR",  "FETCH", "OFFSET"};
  return std::find(kClauses.begin(), kClauses.end(), word) != kClauses.end();
}

// Checks the table list after FROM or JOIN at `i`: every table a catalogue table, no procedure. A derived
// table "(select ...)" is let through: its own FROM is checked where it stands.
bool CatalogueTableList(const std::vector<Token>& tokens, std::size_t i) {
  for (;;) {
    if (IsSymbol(tokens, i, '(')) return true;
    if (!IsWord(tokens, i) || !IsCatalogueTable(tokens[i].text) || IsSymbol(tokens, i + 1, '(')) return false;
    ++i;
    if (IsWord(tokens, i, "AS")) ++i;
    if (IsWord(tokens, i) && !EndsTableReference(tokens[i].text)) ++i;
    if (!IsSymbol(tokens, i, ',')) return true;
    ++i;
  }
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
    std::string statement(kest::TrimView(std::string_view(script).substr(start, i - start)));
    i += term.size();
    start = i;
    const std::size_t body = SkipBlanksAndComments(statement, 0);
    std::string words = kest::UpperAscii(std::string_view(statement).substr(body));
    if (words.rfind("SET", 0) == 0) {
      std::string_view rest = kest::TrimView(std::string_view(words).substr(3));
      if (rest.rfind("TERM", 0) == 0 && rest.size() > 4 && IsBlank(rest[4])) {
        rest = kest::TrimView(rest.substr(4));
        term = std::string(std::string_view(statement).substr(statement.size() - rest.size(), rest.size()));
        continue;
      }
    }
    if (body < statement.size()) out.push_back(std::move(statement));
  }
  std::string tail(kest::TrimView(std::string_view(script).substr(start)));
  if (SkipBlanksAndComments(tail, 0) < tail.size()) out.push_back(std::move(tail));
  return out;
}

std::string FirstKeyword(const std::string& sql) {
  std::size_t i = SkipBlanksAndComments(sql, 0);
  std::size_t j = i;
  while (j < sql.size() && IsWordChar(sql[j])) ++j;
  return kest::UpperAscii(std::string_view(sql).substr(i, j - i));
}

WriteTarget WrittenObject(const std::string& sql) {
  const std::vector<Token> tokens = Tokens(sql);
  std::size_t i = 0;
  const auto next = [&]() -> std::string {
    if (i == tokens.size() || tokens[i].kind == Token::Kind::Symbol || tokens[i].kind == Token::Kind::Text)
      return "";
    return tokens[i++].text;
  };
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

ParameterizedSql TakeOutLiterals(const std::string& sql) {
  static constexpr std::array<std::string_view, 7> kTakeParameters = {"SELECT", "INSERT",  "UPDATE", "DELETE",
                                                                      "MERGE",  "EXECUTE", "WITH"};
  ParameterizedSql whole{sql, {}};
  const std::string word = FirstKeyword(sql);
  if (std::find(kTakeParameters.begin(), kTakeParameters.end(), word) == kTakeParameters.end()) return whole;
  ParameterizedSql out;
  out.shape.reserve(sql.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < sql.size();) {
    if (sql[i] == '?') return whole;
    const std::size_t j = SkipLiteral(sql, i);
    if (j == i) {
      ++i;
      continue;
    }
    if (sql[i] == '\'') {
      if ((i > 0 && IsWordChar(sql[i - 1])) || j - i < 2 || sql[j - 1] != '\'') return whole;
      std::string literal = Unquoted(sql, i, j);
      if (!kest::IsUtf8(literal)) return whole;
      out.shape.append(sql, copied, i - copied).push_back('?');
      out.literals.push_back(std::move(literal));
      copied = j;
    }
    i = j;
  }
  if (out.literals.empty()) return whole;
  out.shape.append(sql, copied);
  return out;
}

bool ReadsOnlyCatalogue(const std::string& sql) {
  const std::vector<Token> tokens = Tokens(sql);
  if (!IsWord(tokens, 0, "SELECT")) return false;
  bool readsTable = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Kind::Text && IsMovingDate(t.text)) return false;
    if (t.kind != Token::Kind::Word) continue;
    if (IsMovingWord(t.text)) return false;
    if (t.text == "FROM" || t.text == "JOIN") {
      if (!CatalogueTableList(tokens, i + 1)) return false;
      readsTable = true;
    }
  }
  return readsTable;
}

}  // namespace kesthost
