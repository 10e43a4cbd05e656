#pragma once

// How another station's DDL reaches a long-lived session, checked on embedded Firebird and on a server.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "KestHost.h"
#include "Text.h"

namespace kesthost {

// Polls `seen` until it holds, for as long as an event or the bound on unannounced schema takes on a
// loaded machine.
template <class F>
bool Eventually(F seen) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Another station drops a legacy column and adds it again with another type: a long-lived session reads
// the new value, not through its statement prepared for the old column; and it goes on hearing of DDL.
inline void ExpectARedefinedColumnToArrive(const HostConfig& config) {
  IPtr<IGestor> gestor = CreateGestor(config);
  IPtr<IDatabase> reader = gestor->GetDatabase();
  const std::string sql = "select taxa from parametros";
  EXPECT_EQ(reader->GetString(sql, ""), "2.7500");
  EXPECT_TRUE(GetStatementStats(gestor.get()).live);
  IPtr<IDatabase> other = CreateGestor(config)->GetDatabase();
  other->ExecSQL("alter table parametros drop taxa");
  other->ExecSQL("alter table parametros add taxa numeric(15, 6)");
  other->ExecSQL("update parametros set taxa = 1.234567");
  EXPECT_TRUE(Eventually([&] { return reader->GetString(sql, "") == "1.234567"; }))
      << "still reads " << reader->GetString(sql, "");
  EXPECT_TRUE(GetStatementStats(gestor.get()).live);
}

// With the trigger that announces DDL silenced by `silence`, another station's new column `column` reaches
// a session that attached afterwards, in its catalogue answers and its prepared statements.
inline void ExpectANewColumnToArriveUnannounced(const HostConfig& config, const std::string& silence,
                                                const std::string& column) {
  CreateGestor(config)->GetDatabase()->ExecSQL(silence);
  IPtr<IGestor> gestor = CreateGestor(config);
  IPtr<IDatabase> reader = gestor->GetDatabase();
  EXPECT_FALSE(GetStatementStats(gestor.get()).live) << silence;
  const std::string catalogue =
      "select 1 from rdb$relation_fields where rdb$relation_name = 'PARAMETROS' and "
      "rdb$field_name = " +
      kest::QuotedStr(column);
  const std::string all = "select * from parametros";
  EXPECT_FALSE(reader->Exists(catalogue)) << silence;
  const int32_t columns = reader->Open(all)->FieldCount();
  CreateGestor(config)->GetDatabase()->ExecSQL("alter table parametros add " + column + " integer");
  EXPECT_TRUE(Eventually([&] { return reader->Exists(catalogue); })) << silence;
  EXPECT_TRUE(Eventually([&] { return reader->Open(all)->FieldCount() == columns + 1; })) << silence;
}

}  // namespace kesthost
