#include "DiretorioIBGE.h"

#include <map>
#include <stdexcept>

#include "FuncoesTexto.h"
#include "MunicipiosEmbutidos.h"
#include "Text.h"

namespace {

std::string SemCaixaEAcentos(std::string_view texto) {
  std::string chave = TiraAcentos(texto);
  for (char& c : chave) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return chave;
}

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

}  // namespace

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
    TDiretorioIBGE diretorio;
    diretorio.IgnorarCaixaEAcentos = true;
    diretorio.BuscarPorNome(resposta.Cidade, resposta.UF, false);
    const std::string chave = SemCaixaEAcentos(resposta.Cidade);
    for (const TMunicipio& cidade : diretorio.Cidades()) {
      if (SemCaixaEAcentos(cidade.Municipio) == chave && cidade.UF == resposta.UF) {
        return std::to_string(cidade.CodMunicipio);
      }
    }
  } catch (...) {
  }
  return {};
}
