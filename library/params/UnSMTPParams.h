#pragma once

#include <string>

#include "TInterfacedObject.h"
#include "UnDllInt.h"

// The e-mail (SMTP) settings: ordinary named parameters read through the host's current parameter
// service on every call, so a change in the database is seen at once.
class TSMTPParams : public TInterfacedObject<ISMTPParams> {
 public:
  std::string GetSMTPHost() override;
  int32_t GetSMTPPort() override;
  // The text the host keeps in its record object.
  std::string GetHostText() override;
  std::string GetSMTPUser() override;
  std::string GetSMTPPassword() override;
  bool GetSMTPAuth() override;
  bool GetSMTPSSL() override;
};
