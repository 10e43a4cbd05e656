# Turns municipios.tsv (a header line, then code, state and name separated by tabs, UTF-8) into a C++
# source, so the program carries its municipalities and reads no file at run time.
# Usage: cmake -DENTRADA=municipios.tsv -DSAIDA=Municipios.cpp -P GerarMunicipiosCpp.cmake
file(STRINGS "${ENTRADA}" linhas ENCODING UTF-8)
list(POP_FRONT linhas cabecalho)
if(NOT cabecalho STREQUAL "CodMunicipio\tUF\tMunicipio")
  message(FATAL_ERROR "${ENTRADA}: unexpected header line '${cabecalho}'")
endif()
set(corpo "")
set(numero 1)
foreach(linha IN LISTS linhas)
  math(EXPR numero "${numero} + 1")
  if(NOT linha MATCHES "^([1-9][0-9][0-9][0-9][0-9][0-9][0-9])\t([A-Z][A-Z])\t([^\t\"\\\\]+)$")
    message(FATAL_ERROR "${ENTRADA}:${numero}: not a row of code, state and name: '${linha}'")
  endif()
  string(APPEND corpo "    {${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\", \"${CMAKE_MATCH_3}\"},\n")
endforeach()
file(WRITE "${SAIDA}.tmp" "// Generated from municipios.tsv by GerarMunicipiosCpp.cmake.
#include \"MunicipiosEmbutidos.h\"

namespace kestcnpj {
namespace {
const TMunicipioEmbutido kMunicipios[] = {
${corpo}};
}  // namespace

std::span<const TMunicipioEmbutido> MunicipiosEmbutidos() { return kMunicipios; }
}  // namespace kestcnpj
")
file(COPY_FILE "${SAIDA}.tmp" "${SAIDA}" ONLY_IF_DIFFERENT)
