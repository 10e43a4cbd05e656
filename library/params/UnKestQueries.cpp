#include "UnKestQueries.h"

#include <algorithm>

#include "UnDllBase.h"
#include "UnRaiseMsg.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return AsciiLower(c); });
  return text;
}

// Replaces every occurrence of `pattern`, in any letter case; replaced text is not searched again.
std::string ReplaceAllNoCase(const std::string& text, const std::string& pattern, const std::string& by) {
  if (pattern.empty()) return text;
  const std::string lowerText = AsciiLower(text);
  const std::string lowerPattern = AsciiLower(pattern);
  std::string result;
  std::string::size_type from = 0;
  for (auto at = lowerText.find(lowerPattern); at != std::string::npos;
       at = lowerText.find(lowerPattern, from)) {
    result.append(text, from, at - from).append(by);
    from = at + pattern.size();
  }
  return result.append(text, from);
}

bool ContainsNoCase(const std::string& text, const std::string& pattern) {
  return AsciiLower(text).find(AsciiLower(pattern)) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string QuotedPath(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace

std::string TKestQuery::PrepareSQL(const std::string& sqlTemplate, TKestParamList* params) {
  std::string sql = sqlTemplate;
  for (const char* branch : {":filial", ":afilial"}) {
    if (ContainsNoCase(sql, branch))
      sql = ReplaceAllNoCase(sql, branch, LibraryGestor()->GetAmbiente()->GetFilial());
  }
  return params == nullptr ? sql : SubstituteParams(std::move(sql), *params);
}

std::string SubstituteParams(std::string sql, const TKestParamList& params) {
  for (const TKestParam& param : params.Items) {
    const std::string placeholder = ":" + param.Name;
    const std::string value = param.IsNull ? "null" : param.Value;
    for (const char* follower : {",", ")", " "}) {
      sql = ReplaceAllNoCase(sql, placeholder + follower, value + follower);
    }
    // A value placeholder followed by anything else stays, unless one ends the statement.
    if (param.IsNull || EndsWith(sql, placeholder)) sql = ReplaceAllNoCase(sql, placeholder, value);
  }
  return sql;
}

IPtr<IDataSet> TKestQuery::Open(TKestParamList* params) {
  if (SQL.empty()) return {};
  try {
    return LibraryGestor()->GetDatabase()->Open(PrepareSQL(SQL, params));
  } catch (const std::exception& failure) {
    Fail(std::string("TKestQuery ") + failure.what(),
         "Não foi possível realizar uma consulta ao banco de dados!");
  }
}

void TKestQuery::Execute(TKestParamList* params) {
  if (SQL.empty()) return;
  try {
    LibraryGestor()->GetDatabase()->ExecSQL(PrepareSQL(SQL, params));
  } catch (const std::exception& failure) {
    Fail(failure.what(), "Não foi possível realizar uma operação no banco de dados!");
  }
}

void TKestQuery::Fail(const std::string& logText, const std::string& message) {
  RaiseMsg::Log(logText);
  const std::string logPath =
      LibraryGestor()->GetAmbiente()->GetAppDir() + "Alert_" + SystemUtils::ComputerName() + ".log";
  RaiseMsg::Error(message + "\r\nArquivo para inspeção: " + QuotedPath(logPath));
}

TKestQuery* TKestQueryList::Add(std::unique_ptr<TKestQuery> query) {
  items_.push_back(std::move(query));
  return items_.back().get();
}

TKestQuery* TKestQueryList::FindByName(const std::string& name) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const auto& q) { return q->Name == name; });
  return found == items_.end() ? nullptr : found->get();
}

TKestQuery* TKestQueryList::FindByNumber(int32_t number) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const auto& q) { return q->Number == number; });
  return found == items_.end() ? nullptr : found->get();
}
