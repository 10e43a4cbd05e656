#pragma once

#include <span>

namespace kestcnpj {

// The rows of data/municipios.tsv, compiled in by the build (see data/GerarMunicipiosCpp.cmake).
struct TMunicipioEmbutido {
  int CodMunicipio;
  const char* UF;
  const char* Municipio;
};

std::span<const TMunicipioEmbutido> MunicipiosEmbutidos();

}  // namespace kestcnpj
