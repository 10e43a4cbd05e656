#include "DiretorioIBGE.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "BuiltInMunicipalities.h"
#include "Text.h"
#include "TextFunctions.h"

namespace kestcnpj {

namespace {

std::string FoldCaseAndAccents(std::string_view text) { return kest::LowerAscii(TiraAcentos(text)); }

struct Entry {
  const BuiltInMunicipality* municipality;
  std::string key;
};

// The municipalities by state, in the table's order, each with its name folded once, so that a search
// looks only at one state.
const std::map<std::string, std::vector<Entry>, std::less<>>& MunicipalitiesByState() {
  static const auto index = [] {
    std::map<std::string, std::vector<Entry>, std::less<>> byState;
    for (const BuiltInMunicipality& municipality : BuiltInMunicipalities()) {
      byState[municipality.UF].push_back({&municipality, FoldCaseAndAccents(municipality.Municipio)});
    }
    return byState;
  }();
  return index;
}

// The letters and digits alone of a name already without case and accents.
std::string LettersAndDigitsOfKey(std::string_view key) {
  std::string letters;
  for (const char c : key) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) letters.push_back(c);
  }
  return letters;
}

// Names compared on their letters and digits alone: "ALTA FLORESTA D OESTE" is Alta Floresta D'Oeste.
std::string LettersAndDigits(std::string_view name) {
  return LettersAndDigitsOfKey(FoldCaseAndAccents(name));
}

struct RegisterSpelling {
  std::string_view UF;
  std::string_view spelling;  // as the register writes it, compared on letters and digits
  int CodMunicipio;
};

// Names the register writes its own way: the names municipalities had before they were renamed, and
// spellings the register kept. Each code is checked against the bundled table by a test.
constexpr RegisterSpelling kRegisterSpellings[] = {
    {"BA", "MUQUEM DE SAO FRANCISCO", 2922250},    // Muquém do São Francisco
    {"CE", "ITAPAGE", 2306306},                    // Itapajé
    {"GO", "BOM JESUS", 5203500},                  // Bom Jesus de Goiás
    {"MG", "BRASOPOLIS", 3108909},                 // Brazópolis
    {"MG", "DONA EUSEBIA", 3122900},               // Dona Euzébia
    {"MT", "POXOREO", 5107008},                    // Poxoréu
    {"PA", "ELDORADO DOS CARAJAS", 1502954},       // Eldorado do Carajás
    {"PB", "CAMPO DE SANTANA", 2516409},           // Tacima
    {"PB", "SANTAREM", 2513653},                   // Joca Claudino
    {"PB", "SERIDO", 2515401},                     // São Vicente do Seridó
    {"PE", "BELEM DE SAO FRANCISCO", 2601607},     // Belém do São Francisco
    {"PE", "IGUARACI", 2606903},                   // Iguaracy
    {"PE", "LAGOA DO ITAENGA", 2608503},           // Lagoa de Itaenga
    {"RJ", "ARMACAO DE BUZIOS", 3300233},          // Armação dos Búzios
    {"RJ", "PARATI", 3303807},                     // Paraty
    {"RJ", "TRAJANO DE MORAIS", 3305901},          // Trajano de Moraes
    {"RN", "SAO MIGUEL DOS TOUROS", 2412559},      // São Miguel do Gostoso
    {"SC", "PICARRAS", 4212809},                   // Balneário Piçarras
    {"SC", "PRESIDENTE CASTELO BRANCO", 4213906},  // Presidente Castello Branco
    {"SE", "AMPARO DE SAO FRANCISCO", 2800100},    // Amparo do São Francisco
    {"SP", "EMBU", 3515004},                       // Embu das Artes
    {"SP", "FLORINIA", 3516101},                   // Florínea
    {"SP", "MOJI MIRIM", 3530805},                 // Mogi Mirim
    {"TO", "COUTO DE MAGALHAES", 1706001},         // Couto Magalhães
    {"TO", "FORTALEZA DO TABOCAO", 1708254},       // Tabocão
    {"TO", "SAO VALERIO DA NATIVIDADE", 1720499},  // São Valério
};

// The one municipality of `entries` that `matches`, or 0 when none or several do.
template <typename Matches>
int OnlyOneMatching(const std::vector<Entry>& entries, Matches matches) {
  int code = 0;
  for (const Entry& entry : entries) {
    if (!matches(entry)) continue;
    if (code != 0) return 0;
    code = entry.municipality->CodMunicipio;
  }
  return code;
}

// The first municipality of the state whose name, without case and accents, is the answer's; empty text
// when there is none. Throws what the directory throws.
std::string CodeByExactRule(const TRespostaConsultaCNPJ& answer) {
  TDiretorioIBGE directory;
  directory.IgnorarCaixaEAcentos = true;
  directory.BuscarPorNome(answer.Cidade, answer.UF, false);
  const std::string key = FoldCaseAndAccents(answer.Cidade);
  for (const TMunicipio& city : directory.Cidades()) {
    if (FoldCaseAndAccents(city.Municipio) == key && city.UF == answer.UF) {
      return std::to_string(city.CodMunicipio);
    }
  }
  return {};
}

// When the exact rule finds nothing: the register's way of writing the name, within the same state, first
// on letters and digits alone, then among its known other spellings. Empty text unless exactly one
// municipality matches.
std::string CodeByRegisterSpelling(const std::string& city, const std::string& uf) {
  const auto state = MunicipalitiesByState().find(uf);
  const std::string key = LettersAndDigits(city);
  if (state == MunicipalitiesByState().end() || key.empty()) return {};
  int code = OnlyOneMatching(state->second,
                             [&key](const Entry& entry) { return LettersAndDigitsOfKey(entry.key) == key; });
  if (code == 0) {
    std::vector<int> spelledCodes;
    for (const RegisterSpelling& spelling : kRegisterSpellings) {
      if (spelling.UF == uf && LettersAndDigits(spelling.spelling) == key)
        spelledCodes.push_back(spelling.CodMunicipio);
    }
    code = OnlyOneMatching(state->second, [&spelledCodes](const Entry& entry) {
      return std::ranges::find(spelledCodes, entry.municipality->CodMunicipio) != spelledCodes.end();
    });
  }
  return code == 0 ? std::string() : std::to_string(code);
}

}  // namespace

std::vector<TMunicipio> RegisterSpellings() {
  std::vector<TMunicipio> spellings;
  for (const RegisterSpelling& spelling : kRegisterSpellings) {
    spellings.push_back({spelling.CodMunicipio, std::string(spelling.spelling), std::string(spelling.UF)});
  }
  return spellings;
}

int TDiretorioIBGE::BuscarPorNome(const std::string& name, const std::string& uf, bool exact) {
  cities_.clear();
  const std::string wanted = kest::Trim(name);
  if (wanted.empty()) throw std::invalid_argument("Nome do município não informado");
  const auto state = MunicipalitiesByState().find(uf);
  if (state == MunicipalitiesByState().end()) throw std::invalid_argument("UF desconhecida: \"" + uf + "\"");

  const std::string key = IgnorarCaixaEAcentos ? FoldCaseAndAccents(wanted) : wanted;
  for (const Entry& entry : state->second) {
    const std::string_view candidate =
        IgnorarCaixaEAcentos ? std::string_view(entry.key) : std::string_view(entry.municipality->Municipio);
    if (exact ? candidate == key : candidate.starts_with(key)) {
      cities_.push_back(
          {entry.municipality->CodMunicipio, entry.municipality->Municipio, entry.municipality->UF});
    }
  }
  return static_cast<int>(cities_.size());
}

std::string ObterCodigoIBGE(const TRespostaConsultaCNPJ& answer) noexcept {
  // The code is a convenience for the caller: whatever goes wrong, the answer goes out without it.
  try {
    const std::string code = CodeByExactRule(answer);
    return code.empty() ? CodeByRegisterSpelling(answer.Cidade, answer.UF) : code;
  } catch (...) {
  }
  return {};
}

}  // namespace kestcnpj
