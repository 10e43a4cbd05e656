#include "UnUserParams.h"

#include "Text.h"
#include "TextUtils.h"
#include "UnDllBase.h"

std::string TUserParams::GetConfig(const std::string& section, const std::string& key,
                                   const std::string& def) {
  const std::string sql = "select valor from config_getconfig(" + QuotedStr(kest::UpperAscii(section)) + "," +
                          QuotedStr(kest::UpperAscii(key)) + ")";
  // The dataset is released by its holder also when reading it fails.
  const IPtr<IDataSet> data = LibraryGestor()->GetDatabase()->Open(sql);
  const std::string value = data->Eof() ? std::string() : data->AsString(0);
  return value.empty() ? def : value;
}

void TUserParams::SetConfig(const std::string& section, const std::string& key, const std::string& value) {
  // A transaction of the host's own may be open: it is refused here, and a rollback would throw the
  // host's work away, so only a transaction started here is ever rolled back.
  try {
    LibraryGestor()->GetDatabase()->StartTransaction();
  } catch (...) {
    return;
  }
  try {
    const std::string sql = "config_setconfig(" + QuotedStr(kest::UpperAscii(section)) + "," +
                            QuotedStr(value) + "," + QuotedStr(kest::UpperAscii(key)) + ")";
    LibraryGestor()->GetDatabase()->CreateQuery(sql)->Execute();
    LibraryGestor()->GetDatabase()->Commit();
  } catch (...) {
    LibraryGestor()->GetDatabase()->Rollback();
  }
}
