#pragma once

#include <span>

namespace kestcnpj {

// The rows of data/municipios.tsv, compiled in by the build (see data/GenerateMunicipalities.cmake).
struct BuiltInMunicipality {
  int CodMunicipio;
  const char* UF;
  const char* Municipio;
};

std::span<const BuiltInMunicipality> BuiltInMunicipalities();

}  // namespace kestcnpj
