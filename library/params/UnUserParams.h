#pragma once

#include <string>

#include "TInterfacedObject.h"
#include "UnDllInt.h"

// Per-user configuration values, kept by the host's database behind the stored procedures
// "config_getconfig" and "config_setconfig". Nothing is cached: every call goes to the database.
class TUserParams : public TInterfacedObject<IUserParams> {
 public:
  // `Default` when the procedure yields no row, a null or an empty text. Database failures pass on.
  std::string GetConfig(const std::string& section, const std::string& key, const std::string& def) override;
  // One transaction; a failure is rolled back and dropped, but a failing rollback passes on.
  void SetConfig(const std::string& section, const std::string& key, const std::string& value) override;
};
