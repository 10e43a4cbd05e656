#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExchangeFiles.h"

// Any bytes the calling program may leave in the request file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view conteudo(reinterpret_cast<const char*>(data), size);
  const bool aceita = kestcnpj::ParseRequest(conteudo).has_value();
  // Accepted exactly when the record, with its line ends dropped, begins with the header field.
  std::string inicio;
  for (size_t i = 0; i < conteudo.size() && inicio.size() < 16; ++i) {
    if (conteudo[i] != '\r' && conteudo[i] != '\n') inicio.push_back(conteudo[i]);
  }
  if (aceita != (inicio == "REQCONSULTACNPJ|")) __builtin_trap();
  return 0;
}
