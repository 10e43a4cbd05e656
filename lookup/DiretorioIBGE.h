#pragma once

#include <string>
#include <vector>

#include "TRespostaConsultaCNPJ.h"

namespace kestcnpj {

struct TMunicipio {
  int CodMunicipio = 0;
  std::string Municipio;
  std::string UF;
};

// The Brazilian municipalities with their official IBGE codes, built into the program.
class TDiretorioIBGE {
 public:
  // Compare names without regard to letter case and accents.
  bool IgnorarCaixaEAcentos = false;

  // Fills Cidades with the municipalities of `uf` whose name equals `name` (exact) or begins with it, in
  // the directory's order, and returns their count. Throws std::invalid_argument for a blank name or a
  // state the directory doesn't know.
  int BuscarPorNome(const std::string& name, const std::string& uf, bool exact);

  const std::vector<TMunicipio>& Cidades() const { return cities_; }

 private:
  std::vector<TMunicipio> cities_;
};

// The IBGE code of the answer's municipality (Cidade and UF) as decimal text: the first municipality of
// the state whose name equals it without regard to case and accents; failing that, the one municipality
// of the state whose name has the same letters and digits, or that the register is known to write so.
// Empty when none matches, several do, or anything fails.
std::string ObterCodigoIBGE(const TRespostaConsultaCNPJ& answer) noexcept;

// The register's known other spellings of municipality names: code, spelling and state of each.
std::vector<TMunicipio> RegisterSpellings();

}  // namespace kestcnpj
