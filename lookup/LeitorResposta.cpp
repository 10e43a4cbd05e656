#include "LeitorResposta.h"

#include <algorithm>
#include <stdexcept>

#include "ReferenciasHtml.h"
#include "Text.h"

namespace {

std::string LerCep(std::vector<std::string>& texto) {
  const std::string digitos = OnlyNumber(LerCampo(texto, "CEP"));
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

  resposta.CNPJ = LerCampo(texto, "NÚMERO DE INSCRIÇÃO");
  // The company type stands on the line after the CNPJ value, which has no label of its own.
  if (!resposta.CNPJ.empty()) resposta.EmpresaTipo = LerCampo(texto, resposta.CNPJ);
  resposta.Abertura = StringToDateTimeDef(LerCampo(texto, "DATA DE ABERTURA"), 0, formato);
  resposta.RazaoSocial = LerCampo(texto, "NOME EMPRESARIAL");
  resposta.Fantasia = LerCampo(texto, "TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)");
  if (resposta.Fantasia == "********") resposta.Fantasia.clear();
  resposta.CNAE1 = LerCampo(texto, "CÓDIGO E DESCRIÇÃO DA ATIVIDADE ECONÔMICA PRINCIPAL");
  resposta.Endereco = LerCampo(texto, "LOGRADOURO");
  resposta.Numero = LerCampo(texto, "NÚMERO");
  resposta.Complemento = LerCampo(texto, "COMPLEMENTO");
  resposta.CEP = LerCep(texto);
  resposta.Bairro = LerCampo(texto, "BAIRRO/DISTRITO");
  resposta.Cidade = LerCampo(texto, "MUNICÍPIO");
  resposta.UF = LerCampo(texto, "UF");
  resposta.Situacao = LerCampo(texto, "SITUAÇÃO CADASTRAL");
  resposta.DataSituacao = StringToDateTimeDef(LerCampo(texto, "DATA DA SITUAÇÃO CADASTRAL"), 0, formato);
  resposta.NaturezaJuridica = LerCampo(texto, "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA");
  // An empty e-mail address takes the next non-empty line, the telephone's label, as its value.
  resposta.EndEletronico = LerCampo(texto, "ENDEREÇO ELETRÔNICO");
  if (kest::TrimView(resposta.EndEletronico) == "TELEFONE") resposta.EndEletronico.clear();
  resposta.Telefone = LerCampo(texto, "TELEFONE");
  resposta.EFR = LerCampo(texto, "ENTE FEDERATIVO RESPONSÁVEL (EFR)");
  resposta.MotivoSituacaoCad = LerCampo(texto, "MOTIVO DE SITUAÇÃO CADASTRAL");

  for (std::string* campo : {&resposta.RazaoSocial, &resposta.Fantasia, &resposta.Endereco, &resposta.Numero,
                             &resposta.Complemento, &resposta.Bairro, &resposta.Cidade}) {
    *campo = RemoverEspacosDuplos(*campo);
  }
}
