/*
 * Reads SQL text with one hand-written lexer and answers questions about statements from the
 * resulting tokens. LexSql keeps every token. SqlTokens drops blanks and comments and serves the
 * rest by index through Value, IsWord and IsSymbol. SplitSqlScript lexes a whole script to find
 * terminators outside quotes and comments. The other functions walk a SqlTokens from its first
 * token, mostly by first keyword, FROM/JOIN lists and a word before a parenthesis. They take
 * literals out as parameters and put them back, decide whether a query reads only the catalogue,
 * gather a statement's writes and calls, or name what it writes to.
 */
#include "SqlText.h"

#include <algorithm>
#include <span>
#include <utility>

#include "Cp1252.h"
#include "Text.h"

namespace kesthost {
namespace {

using Kind = SqlToken::Kind;

// Every control byte and the space are blank. The cast makes bytes of 0x80 and above count as
// greater than ' ', so UTF-8 text is never blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
// ASCII letters only: a non-ASCII byte outside quotes is lexed as a one-byte Symbol.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// '$' inside a word keeps names such as RDB$RELATIONS as one Word token.
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; }

// Exact, case-sensitive linear search; callers pass capitals such as the Value of a word.
bool Among(std::span<const std::string_view> words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Reads one token at a time; `at` is where the next one starts.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}
  bool Done() const { return at_ >= s_.size(); }

  // Tries the forms in a fixed order, so earlier tests win: x'..', n'..' and q'..' become prefixed
  // texts before the letter test could read them as words. Precondition: !Done(), since s_[at_] is
  // read unchecked. Each branch ends past `begin`, so LexSql always advances and ends.
  SqlToken Next() {
    const std::size_t begin = at_;
    const char c = s_[at_];
    if (IsBlank(c)) return Made(Kind::Blank, begin, While(at_, IsBlank));
    // A line comment takes its newline. With no newline it runs to the end of the text and still
    // counts as closed.
    if (c == '-' && Peek(1) == '-') {
      const std::size_t eol = s_.find('\n', begin);
      return Made(Kind::Comment, begin, eol == std::string_view::npos ? s_.size() : eol + 1);
    }
    if (c == '/' && Peek(1) == '*') {
      const std::size_t close = s_.find("*/", begin + 2);
      // An unclosed block comment takes the rest of the text and is flagged not closed.
      if (close == std::string_view::npos) return Made(Kind::Comment, begin, s_.size(), false);
      return Made(Kind::Comment, begin, close + 2);
    }
    if (c == '\'') return Quoted(Kind::Text, begin, begin);
    if (c == '"') return Quoted(Kind::Name, begin, begin);
    // The quote sits at begin + 1, so Quoted scans from there while the token still starts at the
    // letter.
    if ((c == 'x' || c == 'X' || c == 'n' || c == 'N') && Peek(1) == '\'')
      return Quoted(Kind::Prefixed, begin, begin + 1);
    // The bound check makes sure an opening delimiter exists at begin + 2 for Delimited to read.
    if ((c == 'q' || c == 'Q') && Peek(1) == '\'' && begin + 2 < s_.size()) return Delimited(begin);
    // An introducer such as "_utf8 'x'" spans from '_' to the closing quote. Without a following
    // quote, '_' falls through to the end and lexes as a one-byte Symbol.
    if (c == '_' && IsLetter(Peek(1))) {
      const std::size_t quote = While(While(begin + 1, IsWordChar), IsBlank);
      if (quote < s_.size() && s_[quote] == '\'') return Quoted(Kind::Prefixed, begin, quote);
    }
    if (IsLetter(c)) return Made(Kind::Word, begin, While(begin, IsWordChar));
    // "0x1F" is one Number. "0xg" fails the hex test and becomes the number 0 followed by the word
    // xg.
    if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHexDigit(Peek(2)))
      return Made(Kind::Number, begin, While(begin + 2, IsHexDigit));
    // ".5" is a number; a '.' with no digit after it is a Symbol.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return Number(begin);
    if (c == '?') return Made(Kind::Parameter, begin, begin + 1);
    return Made(Kind::Symbol, begin, begin + 1);
  }

 private:
  // Past the end it yields '\0', which matches none of the characters tested, so callers need no
  // bound check.
  char Peek(std::size_t ahead) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }
  template <class P>
  std::size_t While(std::size_t i, P pred) const {
    while (i < s_.size() && pred(s_[i])) ++i;
    return i;
  }
  // Moves the lexer to `end`; every token is returned through here.
  SqlToken Made(Kind kind, std::size_t begin, std::size_t end, bool closed = true) {
    at_ = end;
    return {kind, begin, end, closed};
  }
  // A quote at `quote` whose doubled quote stands for itself, the token starting at `begin`.
  SqlToken Quoted(Kind kind, std::size_t begin, std::size_t quote) {
    // Example 'it''s': at the first inner quote the next byte is also a quote, so both are
    // skipped, and the last quote ends the token.
    const char q = s_[quote];
    for (std::size_t i = quote + 1; i < s_.size(); ++i) {
      if (s_[i] != q) continue;
      if (i + 1 < s_.size() && s_[i + 1] == q) {
        ++i;
        continue;
      }
      return Made(kind, begin, i + 1);
    }
    return Made(kind, begin, s_.size(), false);
  }
  // q'<open> ... <close>', whose close is the open's pair or the open itself.
  SqlToken Delimited(std::size_t begin) {
    static constexpr std::string_view kOpen = "([{<", kClose = ")]}>";
    const char open = s_[begin + 2];
    const std::size_t pair = kOpen.find(open);
    const char close = pair == std::string_view::npos ? open : kClose[pair];
    for (std::size_t i = begin + 3; i + 1 < s_.size(); ++i)
      if (s_[i] == close && s_[i + 1] == '\'') return Made(Kind::Prefixed, begin, i + 2);
    return Made(Kind::Prefixed, begin, s_.size(), false);
  }
  // Takes digits, an optional fraction and an optional exponent. An 'e' with no digit after it
  // (with or without a sign) is left out, so "1e" lexes as the number 1 and then the word e. "1."
  // is one number.
  SqlToken Number(std::size_t begin) {
    std::size_t i = While(begin, IsDigit);
    if (i < s_.size() && s_[i] == '.') i = While(i + 1, IsDigit);
    if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && IsDigit(s_[j])) i = While(j, IsDigit);
    }
    return Made(Kind::Number, begin, i);
  }

  // Viewed, not owned: the lexed text must outlive the lexer.
  std::string_view s_;
  std::size_t at_ = 0;
};

// The contents of a quoted text or name, its doubled quotes made single.
std::string Unquoted(std::string_view quoted) {
  const char q = quoted.front();
  const std::string_view inside = quoted.substr(1, quoted.size() - 2);
  std::string text;
  text.reserve(inside.size());
  for (std::size_t from = 0;;) {
    const std::size_t quote = inside.find(q, from);
    if (quote == std::string_view::npos) return text.append(inside.substr(from));
    text.append(inside.substr(from, quote + 1 - from));
    from = quote + 2;  // past the doubled quote
  }
}

// The first keyword of the statements that take parameters.
constexpr std::string_view kTakeParameters[] = {"SELECT", "INSERT",  "UPDATE", "DELETE",
                                                "MERGE",  "EXECUTE", "WITH"};

// The system tables that only DDL writes. rdb$database is the one-row table of expressions such as
// "select gen_id(g, 1) from rdb$database"; grants, security classes and transactions change without DDL;
// and an object of the user's own that is named RDB$... is no part of the catalogue.
constexpr std::string_view kCatalogueTables[] = {"RDB$RELATIONS",
                                                 "RDB$RELATION_FIELDS",
                                                 "RDB$FIELDS",
                                                 "RDB$FIELD_DIMENSIONS",
                                                 "RDB$INDICES",
                                                 "RDB$INDEX_SEGMENTS",
                                                 "RDB$RELATION_CONSTRAINTS",
                                                 "RDB$REF_CONSTRAINTS",
                                                 "RDB$CHECK_CONSTRAINTS",
                                                 "RDB$TRIGGERS",
                                                 "RDB$TRIGGER_MESSAGES",
                                                 "RDB$PROCEDURES",
                                                 "RDB$PROCEDURE_PARAMETERS",
                                                 "RDB$FUNCTIONS",
                                                 "RDB$FUNCTION_ARGUMENTS",
                                                 "RDB$PACKAGES",
                                                 "RDB$DEPENDENCIES",
                                                 "RDB$GENERATORS",
                                                 "RDB$EXCEPTIONS",
                                                 "RDB$CHARACTER_SETS",
                                                 "RDB$COLLATIONS",
                                                 "RDB$VIEW_RELATIONS",
                                                 "RDB$FORMATS",
                                                 "RDB$FILTERS",
                                                 "RDB$ROLES",
                                                 "RDB$TYPES"};

// Words whose value moves without DDL: context variables, sequences, random numbers, the context.
bool IsMovingWord(const std::string& word) {
  // Callers pass capitals. The "CURRENT_" prefix covers every CURRENT_... context variable.
  static constexpr std::string_view kMoving[] = {
      "USER",     "LOCALTIME", "LOCALTIMESTAMP", "GEN_ID",          "NEXT",
      "GEN_UUID", "RAND",      "ROW_COUNT",      "RDB$GET_CONTEXT", "RDB$SET_CONTEXT"};
  return word.starts_with("CURRENT_") || Among(kMoving, word);
}

// The text is trimmed and upper-cased first, so ' now ' matches.
bool IsMovingDate(std::string_view text) {
  static constexpr std::string_view kMoving[] = {"NOW", "TODAY", "TOMORROW", "YESTERDAY"};
  return Among(kMoving, kest::UpperAscii(kest::TrimView(text)));
}

// Words that stand before "(" without calling anything of the database: the engine's own functions,
// type names and the keywords that a parenthesis may follow.
bool IsNoCall(const std::string& word) {
  static constexpr std::string_view kWords[] = {
      // functions of the engine
      "ABS", "ACOS", "ASCII_CHAR", "ASCII_VAL", "ASIN", "ATAN", "ATAN2", "AVG", "BIN_AND", "BIN_NOT",
      "BIN_OR", "BIN_SHL", "BIN_SHR", "BIN_XOR", "BIT_LENGTH", "CAST", "CEIL", "CEILING", "CHAR_LENGTH",
      "CHARACTER_LENGTH", "CHAR_TO_UUID", "COALESCE", "COS", "COSH", "COT", "COUNT", "DATEADD", "DATEDIFF",
      "DECODE", "DENSE_RANK", "EXP", "EXTRACT", "FIRST_VALUE", "FLOOR", "GEN_ID", "GEN_UUID", "HASH", "IIF",
      "LAG", "LAST_VALUE", "LEAD", "LEFT", "LIST", "LN", "LOG", "LOG10", "LOWER", "LPAD", "MAX", "MAXVALUE",
      "MIN", "MINVALUE", "MOD", "NTH_VALUE", "NULLIF", "OCTET_LENGTH", "OVERLAY", "PI", "POSITION", "POWER",
      "RAND", "RANK", "RDB$GET_CONTEXT", "RDB$SET_CONTEXT", "REPLACE", "REVERSE", "RIGHT", "ROUND",
      "ROW_NUMBER", "RPAD", "SIGN", "SIN", "SINH", "SQRT", "SUBSTRING", "SUM", "TAN", "TANH", "TRIM", "TRUNC",
      "UPPER", "UUID_TO_CHAR",
      // types
      "CHAR", "CHARACTER", "DECIMAL", "FLOAT", "NCHAR", "NUMERIC", "VARCHAR", "VARYING",
      // keywords
      "ALL", "AND", "ANY", "AS", "BETWEEN", "BY", "CASE", "CONTAINING", "DISTINCT", "DO", "ELSE", "ESCAPE",
      "EXISTS", "FIRST", "FROM", "HAVING", "IF", "IN", "INTO", "IS", "JOIN", "LIKE", "MATCHING", "NOT", "ON",
      "OR", "OVER", "PARTITION", "RETURNING", "ROWS", "SELECT", "SET", "SIMILAR", "SINGULAR", "SKIP", "SOME",
      "STARTING", "THEN", "TO", "UNION", "USING", "VALUES", "WHEN", "WHERE", "WHILE", "WITH"};
  // Exact match on capitals, so callers pass the Value of a word.
  return Among(kWords, word);
}

// The words that end a table reference where an alias could stand.
bool EndsTableReference(const std::string& word) {
  static constexpr std::string_view kClauses[] = {
      "WHERE", "JOIN",  "LEFT",   "RIGHT", "INNER", "OUTER", "FULL", "CROSS", "NATURAL", "ON",
      "GROUP", "ORDER", "HAVING", "UNION", "ROWS",  "PLAN",  "FOR",  "FETCH", "OFFSET",  "WITH"};
  return Among(kClauses, word);
}

bool IsNameAt(const SqlTokens& t, std::size_t i) {
  // Bounds-checked, so callers may probe past the last token.
  return i < t.tokens().size() && (t.IsWord(i) || t.tokens()[i].kind == Kind::Name);
}

// Index past the parenthesis that closes the one at `i`.
std::size_t PastParentheses(const SqlTokens& t, std::size_t i) {
  int depth = 0;
  for (; i < t.tokens().size(); ++i) {
    if (t.IsSymbol(i, '(')) ++depth;
    if (t.IsSymbol(i, ')') && --depth == 0) return i + 1;
  }
  return i;
}

// The tables and procedures of the list after FROM or JOIN at `i`: the index of each one's name, and
// whether it is called with arguments. A derived table "(select ...)" ends the list: its own FROM stands
// further on.
struct TableReference {
  std::size_t name;
  bool called;
};
// Each round takes a name, skips its argument list, an optional AS and an alias, and continues
// only after a comma. Example FROM rdb$relations r, rdb$fields f WHERE: both names are found,
// neither called, and WHERE ends the list. A name token that is no word or quoted name ends the
// list at once.
std::vector<TableReference> TableReferences(const SqlTokens& t, std::size_t i) {
  std::vector<TableReference> found;
  while (IsNameAt(t, i)) {
    const std::size_t name = i++;
    const bool called = t.IsSymbol(i, '(');
    if (called) i = PastParentheses(t, i);
    found.push_back({name, called});
    if (t.IsWord(i, "AS")) ++i;
    // A word that opens the next clause, such as WHERE or JOIN, is not taken as an alias.
    if (IsNameAt(t, i) && !(t.IsWord(i) && EndsTableReference(t.Value(i)))) ++i;
    if (!t.IsSymbol(i, ',')) break;
    ++i;
  }
  return found;
}

// Whether the word or name at `i` calls a procedure or function of the database, and its name then.
std::string CalledName(const SqlTokens& t, std::size_t i) {
  const auto& tokens = t.tokens();
  if (!t.IsSymbol(i + 1, '(')) return "";
  // Only unquoted words are checked against built-ins, so a quoted "COUNT"( counts as a call.
  if (tokens[i].kind == Kind::Word && IsNoCall(t.Value(i))) return "";
  if (tokens[i].kind != Kind::Word && tokens[i].kind != Kind::Name) return "";
  // The table of an insert, or a view, before its column list.
  if (i > 0 && (t.IsWord(i - 1, "INTO") || t.IsWord(i - 1, "TABLE") || t.IsWord(i - 1, "VIEW"))) return "";
  if (i >= 2 && t.IsSymbol(i - 1, '.') && IsNameAt(t, i - 2)) return t.Value(i - 2) + "." + t.Value(i);
  return t.Value(i);
}

}  // namespace

// Blanks and comments are kept, for callers that need every byte's offset when splitting or
// rebuilding text.
std::vector<SqlToken> LexSql(std::string_view sql) {
  std::vector<SqlToken> tokens;
  for (Lexer lexer(sql); !lexer.Done();) tokens.push_back(lexer.Next());
  return tokens;
}

SqlTokens::SqlTokens(std::string_view sql) : text_(sql) {
  tokens_.reserve(sql.size() / 4 + 1);  // enough for words and their blanks, so it seldom grows
  for (Lexer lexer(sql); !lexer.Done();) {
    const SqlToken token = lexer.Next();
    // Only blanks and comments are dropped; an unclosed quote is kept with closed == false.
    if (token.kind != Kind::Blank && token.kind != Kind::Comment) tokens_.push_back(token);
  }
}

// Text and Name are unquoted only when closed; an unclosed one comes back as written, quote
// included. Numbers, prefixed texts and symbols come back as written.
std::string SqlTokens::Value(std::size_t i) const {
  const SqlToken& t = tokens_[i];
  const std::string_view written = text_.substr(t.begin, t.end - t.begin);
  if (t.kind == Kind::Word) return kest::UpperAscii(written);
  if ((t.kind == Kind::Text || t.kind == Kind::Name) && t.closed) return Unquoted(written);
  return std::string(written);
}

// Empty `capitals` matches any word. The comparison folds ASCII case, so a lower-case select
// matches "SELECT".
bool SqlTokens::IsWord(std::size_t i, std::string_view capitals) const {
  if (i >= tokens_.size() || tokens_[i].kind != Kind::Word) return false;
  const SqlToken& t = tokens_[i];
  return capitals.empty() || kest::SameTextAscii(text_.substr(t.begin, t.end - t.begin), capitals);
}

bool SqlTokens::IsSymbol(std::size_t i, char symbol) const {
  // Symbol tokens are one byte, so checking the byte at `begin` is enough.
  return i < tokens_.size() && tokens_[i].kind == Kind::Symbol && text_[tokens_[i].begin] == symbol;
}

// Lexes the whole script once and tests each token that is not a literal, comment or blank for the
// terminator's bytes at its start. The text between terminators goes to `keep`. Example "a;b;"
// gives "a" and "b", and the empty tail is dropped.
std::vector<std::string> SplitSqlScript(const std::string& script) {
  std::vector<std::string> out;
  std::string term = ";";
  // Tokens starting before `resume` lie inside the terminator just matched. With term "!!", "x!!"
  // matches at the first '!' and sets resume to 3, so the second '!' at 2 is skipped.
  std::size_t resume = 0;  // a terminator's end, within a token it ended in
  std::size_t start = 0;
  const auto keep = [&](std::size_t begin, std::size_t end) {
    const std::string statement(kest::TrimView(std::string_view(script).substr(begin, end - begin)));
    const SqlTokens t(statement);
    // "SET TERM ^ ;" arrives without its old terminator, so everything after the second token,
    // trimmed, is "^". A bare "SET TERM" with no third token is kept as a statement.
    if (t.IsWord(0, "SET") && t.IsWord(1, "TERM") && t.tokens().size() > 2) {
      term = kest::TrimView(std::string_view(statement).substr(t.tokens()[2].begin));
    } else if (!t.tokens().empty()) {
      out.push_back(statement);
    }
  };
  for (const SqlToken& token : LexSql(script)) {
    const bool literal = token.kind == Kind::Text || token.kind == Kind::Name ||
                         token.kind == Kind::Prefixed || token.kind == Kind::Comment ||
                         token.kind == Kind::Blank;
    // Skipping literals and comments means a ';' inside 'a;b' or a comment never splits.
    if (literal || token.begin < resume || script.compare(token.begin, term.size(), term) != 0) continue;
    // `start` moves past the terminator, and `begin` receives the previous statement's start.
    const std::size_t begin = std::exchange(start, token.begin + term.size());
    resume = start;
    keep(begin, token.begin);
  }
  // The text after the last terminator is a statement too, so a script without a final terminator
  // loses nothing.
  keep(start, script.size());
  return out;
}

// Blanks and comments are already gone, so index 0 is the first real token.
std::string FirstKeyword(const SqlTokens& sql) { return sql.IsWord(0) ? sql.Value(0) : ""; }

// `next` returns the value of the word or name at i and advances. At the end, or at any other
// token, it returns empty without advancing. && and ?: sequence the calls, so tokens are taken in
// reading order. Example "update or insert into T" reaches T through OR, INSERT and INTO; "update
// T set" gives T.
WriteTarget WrittenObject(const SqlTokens& sql) {
  std::size_t i = 0;
  const auto next = [&]() -> std::string {
    if (i == sql.tokens().size() || (!sql.IsWord(i) && sql.tokens()[i].kind != Kind::Name)) return "";
    return sql.Value(i++);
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

// A text whose first token is no word gets an empty keyword and comes back unchanged. Example
// "config_setconfig('a')": CONFIG_SETCONFIG is not listed, so it is prefixed.
std::string ProcedureCallText(const std::string& sql) {
  static constexpr std::string_view kStatementWords[] = {
      "SELECT", "INSERT", "UPDATE",  "DELETE",   "MERGE",     "EXECUTE", "WITH",
      "CREATE", "ALTER",  "DROP",    "RECREATE", "SET",       "COMMIT",  "ROLLBACK",
      "GRANT",  "REVOKE", "COMMENT", "DECLARE",  "SAVEPOINT", "RELEASE"};
  const std::string word = FirstKeyword(sql);
  if (word.empty() || Among(kStatementWords, word)) return sql;
  return "execute procedure " + sql;
}

// Copies the raw text between closed Text tokens, writes "?" for each and collects each token's
// unquoted value. Example "select * from t where a = 'x''y'" gives the shape "select * from t
// where a = ?" and the literal x'y.
ParameterizedSql TakeOutLiterals(const SqlTokens& sql) {
  const std::string_view text = sql.text();
  ParameterizedSql whole{std::string(text), {}};
  if (!Among(kTakeParameters, FirstKeyword(sql))) return whole;
  ParameterizedSql out;
  out.shape.reserve(text.size());
  std::size_t copied = 0;
  const auto& tokens = sql.tokens();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const SqlToken& t = tokens[i];
    // A "?" already present would be filled by PutLiteralsBack with a literal meant for a later
    // one.
    if (t.kind == Kind::Parameter || t.kind == Kind::Prefixed || !t.closed) return whole;
    if (t.kind != Kind::Text) continue;
    // A text written right after a word or number ("abc'x'") is no literal of its own.
    if (i > 0 && tokens[i - 1].end == t.begin &&
        (tokens[i - 1].kind == Kind::Word || tokens[i - 1].kind == Kind::Number))
      return whole;
    std::string literal = sql.Value(i);
    if (!kest::IsUtf8(literal)) return whole;
    // The gap before the text, blanks and comments included, is copied as written.
    out.shape.append(text.substr(copied, t.begin - copied)).push_back('?');
    out.literals.push_back(std::move(literal));
    copied = t.end;
  }
  if (out.literals.empty()) return whole;
  out.shape.append(text.substr(copied));
  return out;
}

// Relexes the shape and swaps each Parameter token, in order, for its literal quoted by
// kest::QuotedStr; every other token is copied. A "?" inside a quoted text or comment belongs to
// that token and is never filled. A "?" beyond the literals stays as written.
std::string PutLiteralsBack(const ParameterizedSql& parts) {
  std::string sql;
  std::size_t next = 0;
  for (const SqlToken& t : LexSql(parts.shape)) {
    const std::string_view written = std::string_view(parts.shape).substr(t.begin, t.end - t.begin);
    if (t.kind == Kind::Parameter && next < parts.literals.size()) {
      sql += kest::QuotedStr(parts.literals[next++]);
    } else {
      sql += written;
    }
  }
  return sql;
}

// Walks every token. A moving date text, a call, a moving word or LOCK gives false. Each FROM or
// JOIN not followed by '(' must list only unquoted catalogue tables, none called. The answer is
// true only when at least one such list was seen. Example "select rdb$relation_name from
// rdb$relations" is true; "select current_date from rdb$database" is false.
bool ReadsOnlyCatalogue(const SqlTokens& sql) {
  if (!sql.IsWord(0, "SELECT")) return false;
  const auto& tokens = sql.tokens();
  bool readsTable = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Kind::Text && IsMovingDate(sql.Value(i))) return false;
    if (!CalledName(sql, i).empty()) return false;
    if (!sql.IsWord(i)) continue;
    const std::string word = sql.Value(i);
    if (IsMovingWord(word) || word == "LOCK") return false;
    if (word != "FROM" && word != "JOIN") continue;
    if (sql.IsSymbol(i + 1, '(')) continue;  // a derived table, whose own FROM follows
    const std::vector<TableReference> tables = TableReferences(sql, i + 1);
    // A FROM or JOIN followed by something other than a word or name has no table list and gives
    // false.
    if (tables.empty()) return false;
    for (const TableReference& table : tables) {
      // A quoted name is a Name token, not a word, so "RDB$RELATIONS" in quotes never matches.
      if (table.called || !sql.IsWord(table.name) || !Among(kCatalogueTables, sql.Value(table.name)))
        return false;
    }
    readsTable = true;
  }
  return readsTable;
}

// Makes one pass over the tokens. Every call site CalledName finds, each EXECUTE PROCEDURE target
// and each uncalled FROM/JOIN table goes through `call`. `call` drops empty, RDB$ and MON$ names
// and duplicates, keeping first-seen order.
StatementReach ReachOf(const SqlTokens& sql) {
  static constexpr std::string_view kWriting[] = {"INSERT",  "UPDATE",     "DELETE", "MERGE",
                                                  "EXECUTE", "AUTONOMOUS", "LOCK"};
  StatementReach reach;
  const auto& tokens = sql.tokens();
  const auto call = [&](std::string name) {
    if (!name.empty() && !name.starts_with("RDB$") && !name.starts_with("MON$") &&
        std::find(reach.calls.begin(), reach.calls.end(), name) == reach.calls.end())
      reach.calls.push_back(std::move(name));
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    call(CalledName(sql, i));
    if (!sql.IsWord(i)) continue;
    const std::string word = sql.Value(i);
    // Any occurrence anywhere in the text counts, including inside a procedure body.
    if (Among(kWriting, word)) reach.writes = true;
    if (word == "EXECUTE" && (sql.IsWord(i + 1, "BLOCK") || sql.IsWord(i + 1, "STATEMENT")))
      reach.changesSchema = true;
    // "execute procedure p" needs no parenthesis when p takes no arguments, so CalledName alone
    // would miss it; `call` ignores a second sighting.
    if (word == "EXECUTE" && sql.IsWord(i + 1, "PROCEDURE") && IsNameAt(sql, i + 2)) call(sql.Value(i + 2));
    if ((word == "FROM" || word == "JOIN") && !sql.IsSymbol(i + 1, '(')) {
      for (const TableReference& table : TableReferences(sql, i + 1)) {
        // A called table was already recorded by CalledName at its name's index.
        if (!table.called) call(sql.Value(table.name));
      }
    }
  }
  return reach;
}

}  // namespace kesthost
