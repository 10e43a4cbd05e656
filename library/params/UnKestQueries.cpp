/*
 * Turns a query's SQL template into a runnable statement by replacing placeholders in the text,
 * runs it through the database reached via LibraryGestor, and keeps queries in an owning list.
 * PrepareSQL replaces the branch placeholders first, then hands the text to SubstituteParams. Open
 * and Execute both call it and send any std::exception to Fail, which logs it and raises an error
 * whose message carries the log file's path. The list searches its queries one by one in insertion
 * order.
 */
#include "UnKestQueries.h"

#include <algorithm>

#include "Text.h"
#include "TextUtils.h"
#include "UnDllBase.h"
#include "UnRaiseMsg.h"

namespace {

// Placeholders match in any letter case.
constexpr kest::TLetterCase kNoCase = kest::TLetterCase::IgnoreAscii;

bool ContainsNoCase(const std::string& text, const std::string& pattern) {
  // Both sides are lowered, so the check matches in any ASCII letter case, like the replacement it
  // guards.
  return kest::LowerAscii(text).find(kest::LowerAscii(pattern)) != std::string::npos;
}

}  // namespace

std::string TKestQuery::PrepareSQL(const std::string& sqlTemplate, TKestParamList* params) {
  std::string sql = sqlTemplate;
  for (const char* branch : {":filial", ":afilial"}) {
    // GetFilial is called only when the template holds a branch placeholder.
    if (ContainsNoCase(sql, branch))
      sql = kest::ReplaceAll(sql, branch, LibraryGestor()->GetAmbiente()->GetFilial(), kNoCase);
  }
  return params == nullptr ? sql : SubstituteParams(std::move(sql), *params);
}

std::string SubstituteParams(std::string sql, const TKestParamList& params) {
  for (const TKestParam& param : params.Items) {
    const std::string placeholder = ":" + param.Name;
    const std::string value = param.IsNull ? "null" : param.Value;
    for (const char* follower : {",", ")", " "}) {
      // Matching the placeholder together with a following comma, parenthesis or space keeps ":id"
      // from being replaced inside ":idade". With Name "id", "x = :idade " is left as it is.
      sql = kest::ReplaceAll(sql, placeholder + follower, value + follower, kNoCase);
    }
    // A value placeholder followed by anything else stays, unless one ends the statement.
    if (param.IsNull || sql.ends_with(placeholder)) sql = kest::ReplaceAll(sql, placeholder, value, kNoCase);
  }
  return sql;
}

IPtr<IDataSet> TKestQuery::Open(TKestParamList* params) {
  // An empty SQL returns an empty pointer without touching the database.
  if (SQL.empty()) return {};
  try {
    return LibraryGestor()->GetDatabase()->Open(PrepareSQL(SQL, params));
  } catch (const std::exception& failure) {
    // Fail never returns, so no value is needed after the catch.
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
  // The file written, wherever the log had to go; the host's folder, where it belongs, when none was.
  const std::string logPath = RaiseMsg::Log(logText).value_or(
      LibraryGestor()->GetAmbiente()->GetAppDir() + "Alert_" + SystemUtils::ComputerName() + ".log");
  RaiseMsg::Error(message + "\r\nArquivo para inspeção: " + QuotedStr(logPath));
}

TKestQuery* TKestQueryList::Add(std::unique_ptr<TKestQuery> query) {
  items_.push_back(std::move(query));
  // The list takes ownership. The returned pointer stays valid while the list lives, because
  // growing the vector moves only the unique_ptrs, not the queries.
  return items_.back().get();
}

TKestQuery* TKestQueryList::FindByName(const std::string& name) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const auto& q) { return q->Name == name; });
  return found == items_.end() ? nullptr : found->get();
}

// When numbers repeat, the query added first is found.
TKestQuery* TKestQueryList::FindByNumber(int32_t number) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const auto& q) { return q->Number == number; });
  return found == items_.end() ? nullptr : found->get();
}
