# Turns municipios.tsv (a header line, then code, state and name separated by tabs, UTF-8) into a C++
# source, so the program carries its municipalities and reads no file at run time.
# Usage: cmake -DINPUT=municipios.tsv -DOUTPUT=Municipios.cpp -P GenerateMunicipalities.cmake
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
list(POP_FRONT lines header)
if(NOT header STREQUAL "CodMunicipio\tUF\tMunicipio")
  message(FATAL_ERROR "${INPUT}: unexpected header line '${header}'")
endif()
set(body "")
set(number 1)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(NOT line MATCHES "^([1-9][0-9][0-9][0-9][0-9][0-9][0-9])\t([A-Z][A-Z])\t([^\t\"\\\\]+)$")
    message(FATAL_ERROR "${INPUT}:${number}: not a row of code, state and name: '${line}'")
  endif()
  string(APPEND body "    {${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\", \"${CMAKE_MATCH_3}\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from municipios.tsv by GenerateMunicipalities.cmake.
#include \"BuiltInMunicipalities.h\"

namespace kestcnpj {
namespace {
const BuiltInMunicipality kMunicipalities[] = {
${body}};
}  // namespace

std::span<const BuiltInMunicipality> BuiltInMunicipalities() { return kMunicipalities; }
}  // namespace kestcnpj
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
