#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "AnswerReader.h"
#include "DiretorioIBGE.h"

// Any text the answer element may hold, then the municipality lookup on whatever was read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kestcnpj::RegionalFormat format = kestcnpj::RegionalFormatOf("%d/%m/%Y", "%H:%M:%S");
  kestcnpj::TRespostaConsultaCNPJ answer;
  try {
    kestcnpj::TratarRetorno(std::string(reinterpret_cast<const char*>(data), size), answer, format);
  } catch (const std::out_of_range&) {
    // A label on the last line: the one failure the reader reports.
    return 0;
  }
  kestcnpj::ObterCodigoIBGE(answer);
  return 0;
}
