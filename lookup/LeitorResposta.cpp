#include "LeitorResposta.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "ReferenciasHtml.h"
#include "Text.h"

namespace {

// The labels of the answer page, in reading order.
constexpr const char* kRotulos[] = {"NÚMERO DE INSCRIÇÃO",
                                    "DATA DE ABERTURA",
                                    "NOME EMPRESARIAL",
                                    "TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)",
                                    "CÓDIGO E DESCRIÇÃO DA ATIVIDADE ECONÔMICA PRINCIPAL",
                                    "LOGRADOURO",
                                    "NÚMERO",
                                    "COMPLEMENTO",
                                    "CEP",
                                    "BAIRRO/DISTRITO",
                                    "MUNICÍPIO",
                                    "UF",
                                    "SITUAÇÃO CADASTRAL",
                                    "DATA DA SITUAÇÃO CADASTRAL",
                                    "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA",
                                    "ENDEREÇO ELETRÔNICO",
                                    "TELEFONE",
                                    "ENTE FEDERATIVO RESPONSÁVEL (EFR)",
                                    "MOTIVO DE SITUAÇÃO CADASTRAL"};

// Empty lines are gone, so a value left empty on the page reads the next line, which is usually the
// next field's label: a value that is a label is an empty value.
std::string LerValor(std::vector<std::string>& texto, const std::string& rotulo) {
  std::string valor = LerCampo(texto, rotulo);
  const std::string_view aparado = kest::TrimView(valor);
  for (const char* outro : kRotulos) {
    if (aparado == outro) return {};
  }
  return valor;
}

std::string LerCep(std::vector<std::string>& texto) {
  const std::string digitos = OnlyNumber(LerValor(texto, "CEP"));
  if (digitos.empty()) return digitos;
  return digitos.substr(0, 5) + "-" + digitos.substr(std::min<size_t>(5, digitos.size()), 3);
}

}  // namespace

std::string LerCampo(std::vector<std::string>& Texto, const std::string& NomeCampo) {
  for (size_t i = 0; i < Texto.size(); ++i) {
    if (kest::TrimView(Texto[i]) != NomeCampo) continue;
    if (i + 1 == Texto.size()) {
      throw std::out_of_range("Índice da lista fora dos limites (" + std::to_string(i + 1) + ")");
    }
    // The engine writes "&", "<", ">" and the no-break space of a text as references; "&nbsp;" alone
    // keeps its old reading, a plain space, so it goes first.
    std::string valor = DecodificarReferencias(kest::ReplaceAll(kest::Trim(Texto[i + 1]), "&nbsp;", " "));
    Texto.erase(Texto.begin() + static_cast<std::ptrdiff_t>(i));
    return valor;
  }
  return {};
}

void TratarRetorno(const std::string& aRetorno, TRespostaConsultaCNPJ& resposta,
                   const TFormatoRegional& formato) {
  std::vector<std::string> texto = SepararLinhas(StripHTML(aRetorno));
  RemoveEmptyLines(texto);

  resposta.CNPJ = LerValor(texto, "NÚMERO DE INSCRIÇÃO");
  // The company type stands on the line after the CNPJ value, which has no label of its own.
  if (!resposta.CNPJ.empty()) resposta.EmpresaTipo = LerValor(texto, resposta.CNPJ);
  resposta.Abertura = StringToDateTimeDef(LerValor(texto, "DATA DE ABERTURA"), 0, formato);
  resposta.RazaoSocial = LerValor(texto, "NOME EMPRESARIAL");
  resposta.Fantasia = LerValor(texto, "TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)");
  if (resposta.Fantasia == "********") resposta.Fantasia.clear();
  resposta.CNAE1 = LerValor(texto, "CÓDIGO E DESCRIÇÃO DA ATIVIDADE ECONÔMICA PRINCIPAL");
  resposta.Endereco = LerValor(texto, "LOGRADOURO");
  resposta.Numero = LerValor(texto, "NÚMERO");
  resposta.Complemento = LerValor(texto, "COMPLEMENTO");
  resposta.CEP = LerCep(texto);
  resposta.Bairro = LerValor(texto, "BAIRRO/DISTRITO");
  resposta.Cidade = LerValor(texto, "MUNICÍPIO");
  resposta.UF = LerValor(texto, "UF");
  resposta.Situacao = LerValor(texto, "SITUAÇÃO CADASTRAL");
  resposta.DataSituacao = StringToDateTimeDef(LerValor(texto, "DATA DA SITUAÇÃO CADASTRAL"), 0, formato);
  resposta.NaturezaJuridica = LerValor(texto, "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA");
  resposta.EndEletronico = LerValor(texto, "ENDEREÇO ELETRÔNICO");
  resposta.Telefone = LerValor(texto, "TELEFONE");
  resposta.EFR = LerValor(texto, "ENTE FEDERATIVO RESPONSÁVEL (EFR)");
  resposta.MotivoSituacaoCad = LerValor(texto, "MOTIVO DE SITUAÇÃO CADASTRAL");

  for (std::string* campo : {&resposta.RazaoSocial, &resposta.Fantasia, &resposta.Endereco, &resposta.Numero,
                             &resposta.Complemento, &resposta.Bairro, &resposta.Cidade}) {
    *campo = RemoverEspacosDuplos(*campo);
  }
}
