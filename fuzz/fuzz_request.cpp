#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExchangeFiles.h"

// Any bytes the calling program may leave in the request file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const bool accepted = kestcnpj::ParseRequest(content).has_value();
  // Accepted exactly when the record, with its line ends dropped, begins with the header field.
  std::string start;
  for (size_t i = 0; i < content.size() && start.size() < 16; ++i) {
    if (content[i] != '\r' && content[i] != '\n') start.push_back(content[i]);
  }
  if (accepted != (start == "REQCONSULTACNPJ|")) __builtin_trap();
  return 0;
}
