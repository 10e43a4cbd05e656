#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "IniFile.h"
#include "Text.h"

// Any bytes a host's INI file may hold, read as the parameter service reads its section "Params".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TIniFile ini = TIniFile::FromText(std::string(reinterpret_cast<const char*>(data), size));
  std::set<std::string> seen;
  for (const std::string& key : ini.ReadSection("Params")) {
    // Each key is listed once, whatever the letter case of its repetitions.
    if (!seen.insert(kest::UpperAscii(key)).second) __builtin_trap();
    ini.ReadString("Params", key, "");
  }
  return 0;
}
