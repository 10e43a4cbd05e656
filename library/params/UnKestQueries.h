#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UnDllInt.h"

// A statement template with a name and a number, prepared by textual substitution and run through the
// host's database service, reached through the library-wide manager. A database failure is written to
// the alert log and ends the operation with a message that points the user to the log.
class TKestQuery {
 public:
  TKestQuery() = default;
  virtual ~TKestQuery() = default;
  TKestQuery(const TKestQuery&) = delete;
  TKestQuery& operator=(const TKestQuery&) = delete;

  // ":filial" and ":afilial" (any letter case) become the branch code, then each parameter's
  // placeholder becomes its value, or null. Values enter the text unquoted: quoting is the caller's.
  std::string PrepareSQL(const std::string& sqlTemplate, TKestParamList* params);

  // A new open dataset, or none when SQL is empty.
  IPtr<IDataSet> Open(TKestParamList* params);
  void Execute(TKestParamList* params);

  std::string Name;
  int32_t Number = 0;
  std::string SQL;

 protected:
  // Sets Name, Number and SQL. A base constructor can't reach an override, so every concrete query
  // calls Define from its own constructor.
  virtual void Define() = 0;

 private:
  [[noreturn]] void Fail(const std::string& logText, const std::string& message);
};

// Owns its queries.
class TKestQueryList {
 public:
  TKestQuery* Add(std::unique_ptr<TKestQuery> query);
  // The first query whose Name equals `name` exactly (letter case counts), or none.
  TKestQuery* FindByName(const std::string& name) const;
  TKestQuery* FindByNumber(int32_t number) const;
  std::size_t Count() const { return items_.size(); }

 private:
  std::vector<std::unique_ptr<TKestQuery>> items_;
};

// The parameters' half of PrepareSQL: each placeholder ":name" (any letter case) becomes its value, or
// null, by the rules of the query objects. Statements built outside a query object use it too, so
// there is one placeholder mechanism.
std::string SubstituteParams(std::string sql, const TKestParamList& params);
