#include "DiretorioIBGE.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "FuncoesTexto.h"
#include "MunicipiosEmbutidos.h"
#include "Text.h"

namespace kestcnpj {

namespace {

std::string SemCaixaEAcentos(std::string_view texto) { return kest::LowerAscii(TiraAcentos(texto)); }

struct TEntrada {
  const TMunicipioEmbutido* Municipio;
  std::string Chave;
};

// The municipalities by state, in the table's order, each with its name folded once, so that a search
// looks only at one state.
const std::map<std::string, std::vector<TEntrada>, std::less<>>& MunicipiosPorUF() {
  static const auto indice = [] {
    std::map<std::string, std::vector<TEntrada>, std::less<>> porUF;
    for (const TMunicipioEmbutido& municipio : MunicipiosEmbutidos()) {
      porUF[municipio.UF].push_back({&municipio, SemCaixaEAcentos(municipio.Municipio)});
    }
    return porUF;
  }();
  return indice;
}

// The letters and digits alone of a name already without case and accents.
std::string SoLetrasEDigitosDaChave(std::string_view chave) {
  std::string letras;
  for (const char c : chave) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) letras.push_back(c);
  }
  return letras;
}

// Names compared on their letters and digits alone: "ALTA FLORESTA D OESTE" is Alta Floresta D'Oeste.
std::string SoLetrasEDigitos(std::string_view nome) {
  return SoLetrasEDigitosDaChave(SemCaixaEAcentos(nome));
}

struct TGrafiaDoCadastro {
  std::string_view UF;
  std::string_view Grafia;  // as the register writes it, compared on letters and digits
  int CodMunicipio;
};

// Names the register writes its own way: the names municipalities had before they were renamed, and
// spellings the register kept. Each code is checked against the bundled table by a test.
constexpr TGrafiaDoCadastro kGrafiasDoCadastro[] = {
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

// The one municipality of `entradas` that `atende`, or 0 when none or several do.
template <typename Criterio>
int UnicoQueAtende(const std::vector<TEntrada>& entradas, Criterio atende) {
  int codigo = 0;
  for (const TEntrada& entrada : entradas) {
    if (!atende(entrada)) continue;
    if (codigo != 0) return 0;
    codigo = entrada.Municipio->CodMunicipio;
  }
  return codigo;
}

// The first municipality of the state whose name, without case and accents, is the answer's; empty text
// when there is none. Throws what the directory throws.
std::string CodigoPelaRegraExata(const TRespostaConsultaCNPJ& resposta) {
  TDiretorioIBGE diretorio;
  diretorio.IgnorarCaixaEAcentos = true;
  diretorio.BuscarPorNome(resposta.Cidade, resposta.UF, false);
  const std::string chave = SemCaixaEAcentos(resposta.Cidade);
  for (const TMunicipio& cidade : diretorio.Cidades()) {
    if (SemCaixaEAcentos(cidade.Municipio) == chave && cidade.UF == resposta.UF) {
      return std::to_string(cidade.CodMunicipio);
    }
  }
  return {};
}

// When the exact rule finds nothing: the register's way of writing the name, within the same state, first
// on letters and digits alone, then among its known other spellings. Empty text unless exactly one
// municipality matches.
std::string CodigoPelaGrafiaDoCadastro(const std::string& cidade, const std::string& uf) {
  const auto estado = MunicipiosPorUF().find(uf);
  const std::string chave = SoLetrasEDigitos(cidade);
  if (estado == MunicipiosPorUF().end() || chave.empty()) return {};
  int codigo = UnicoQueAtende(estado->second, [&chave](const TEntrada& entrada) {
    return SoLetrasEDigitosDaChave(entrada.Chave) == chave;
  });
  if (codigo == 0) {
    std::vector<int> grafados;
    for (const TGrafiaDoCadastro& grafia : kGrafiasDoCadastro) {
      if (grafia.UF == uf && SoLetrasEDigitos(grafia.Grafia) == chave)
        grafados.push_back(grafia.CodMunicipio);
    }
    codigo = UnicoQueAtende(estado->second, [&grafados](const TEntrada& entrada) {
      return std::ranges::find(grafados, entrada.Municipio->CodMunicipio) != grafados.end();
    });
  }
  return codigo == 0 ? std::string() : std::to_string(codigo);
}

}  // namespace

std::vector<TMunicipio> GrafiasDoCadastro() {
  std::vector<TMunicipio> grafias;
  for (const TGrafiaDoCadastro& grafia : kGrafiasDoCadastro) {
    grafias.push_back({grafia.CodMunicipio, std::string(grafia.Grafia), std::string(grafia.UF)});
  }
  return grafias;
}

int TDiretorioIBGE::BuscarPorNome(const std::string& nome, const std::string& uf, bool exata) {
  FCidades.clear();
  const std::string nomeBuscado = kest::Trim(nome);
  if (nomeBuscado.empty()) throw std::invalid_argument("Nome do município não informado");
  const auto estado = MunicipiosPorUF().find(uf);
  if (estado == MunicipiosPorUF().end()) throw std::invalid_argument("UF desconhecida: \"" + uf + "\"");

  const std::string chave = IgnorarCaixaEAcentos ? SemCaixaEAcentos(nomeBuscado) : nomeBuscado;
  for (const TEntrada& entrada : estado->second) {
    const std::string_view candidato = IgnorarCaixaEAcentos ? std::string_view(entrada.Chave)
                                                            : std::string_view(entrada.Municipio->Municipio);
    if (exata ? candidato == chave : candidato.starts_with(chave)) {
      FCidades.push_back(
          {entrada.Municipio->CodMunicipio, entrada.Municipio->Municipio, entrada.Municipio->UF});
    }
  }
  return static_cast<int>(FCidades.size());
}

std::string ObterCodigoIBGE(const TRespostaConsultaCNPJ& resposta) noexcept {
  // The code is a convenience for the caller: whatever goes wrong, the answer goes out without it.
  try {
    const std::string codigo = CodigoPelaRegraExata(resposta);
    return codigo.empty() ? CodigoPelaGrafiaDoCadastro(resposta.Cidade, resposta.UF) : codigo;
  } catch (...) {
  }
  return {};
}

}  // namespace kestcnpj
