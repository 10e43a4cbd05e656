#include "LeitorResposta.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "HtmlReferences.h"
#include "Text.h"

namespace kestcnpj {

namespace {

// The labels of the answer page: those read, in reading order, then those of the fields nobody reads.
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
                                    "MOTIVO DE SITUAÇÃO CADASTRAL",
                                    "PORTE",
                                    "CÓDIGO E DESCRIÇÃO DAS ATIVIDADES ECONÔMICAS SECUNDÁRIAS",
                                    "SITUAÇÃO ESPECIAL",
                                    "DATA DA SITUAÇÃO ESPECIAL"};
constexpr const char* kRotuloCnpj = kRotulos[0];

// Empty lines are gone, so a value left empty on the page reads the next line, which is usually the
// next field's label: a value that is a label is an empty value.
std::string LerValor(std::vector<std::string>& texto, const std::string& rotulo) {
  std::string valor = LerCampo(texto, rotulo);
  for (const char* outro : kRotulos) {
    if (valor == outro) return {};
  }
  return valor;
}

// The lines of the text a person sees in the content element, without the empty ones.
std::vector<std::string> Linhas(const std::string& aRetorno) {
  std::vector<std::string> texto = SplitLines(StripHTML(DropHiddenElements(aRetorno)));
  RemoveEmptyLines(texto);
  return texto;
}

bool EhDigitoCnpj(char c) { return c >= '0' && c <= '9'; }
bool EhBaseCnpj(char c) { return EhDigitoCnpj(c) || (c >= 'A' && c <= 'Z'); }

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
    // A control character, decoded or raw, would break the response's line; it is a blank like the others.
    std::string valor = kest::Trim(
        BlankControlCharacters(DecodeReferences(kest::ReplaceAll(kest::Trim(Texto[i + 1]), "&nbsp;", " "))));
    Texto.erase(Texto.begin() + static_cast<std::ptrdiff_t>(i));
    return valor;
  }
  return {};
}

bool IsCnpj(std::string_view texto) {
  // The mask's characters stand where the register puts them, or nowhere.
  constexpr std::string_view kMascara = "__.___.___/____-__";
  std::string semMascara;
  if (texto.size() == kMascara.size()) {
    for (size_t i = 0; i < texto.size(); ++i) {
      if (kMascara[i] == '_') {
        semMascara.push_back(texto[i]);
      } else if (texto[i] != kMascara[i]) {
        return false;
      }
    }
    texto = semMascara;
  }
  return texto.size() == 14 && std::all_of(texto.begin(), texto.begin() + 12, EhBaseCnpj) &&
         std::all_of(texto.begin() + 12, texto.end(), EhDigitoCnpj);
}

std::optional<std::string> AnswerCnpj(const std::string& aRetorno) {
  std::vector<std::string> texto = Linhas(aRetorno);
  try {
    std::string cnpj = LerValor(texto, kRotuloCnpj);
    if (IsCnpj(cnpj)) return cnpj;
  } catch (const std::out_of_range&) {
    // The label is the last line: no CNPJ follows it.
  }
  return std::nullopt;
}

void TratarRetorno(const std::string& aRetorno, TRespostaConsultaCNPJ& resposta,
                   const RegionalFormat& formato) {
  std::vector<std::string> texto = Linhas(aRetorno);

  resposta.CNPJ = LerValor(texto, kRotuloCnpj);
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

}  // namespace kestcnpj
