#include "AnswerReader.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "HtmlReferences.h"
#include "Text.h"

namespace kestcnpj {

namespace {

// The labels of the answer page: those read, in reading order, then those of the fields nobody reads.
constexpr const char* kLabels[] = {"NÚMERO DE INSCRIÇÃO",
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
constexpr const char* kCnpjLabel = kLabels[0];

// Empty lines are gone, so a value left empty on the page reads the next line, which is usually the
// next field's label: a value that is a label is an empty value.
std::string ReadValue(std::vector<std::string>& lines, const std::string& label) {
  std::string value = LerCampo(lines, label);
  for (const char* other : kLabels) {
    if (value == other) return {};
  }
  return value;
}

// The lines of the text a person sees in the content element, without the empty ones.
std::vector<std::string> VisibleLines(const std::string& aRetorno) {
  std::vector<std::string> lines = SplitLines(StripHTML(DropHiddenElements(aRetorno)));
  RemoveEmptyLines(lines);
  return lines;
}

bool IsCnpjDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCnpjLetterOrDigit(char c) { return IsCnpjDigit(c) || (c >= 'A' && c <= 'Z'); }

std::string ReadCep(std::vector<std::string>& lines) {
  const std::string digits = OnlyNumber(ReadValue(lines, "CEP"));
  if (digits.empty()) return digits;
  return digits.substr(0, 5) + "-" + digits.substr(std::min<size_t>(5, digits.size()), 3);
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
    std::string value = kest::Trim(
        BlankControlCharacters(DecodeReferences(kest::ReplaceAll(kest::Trim(Texto[i + 1]), "&nbsp;", " "))));
    Texto.erase(Texto.begin() + static_cast<std::ptrdiff_t>(i));
    return value;
  }
  return {};
}

bool IsCnpj(std::string_view text) {
  // The mask's characters stand where the register puts them, or nowhere.
  constexpr std::string_view kMask = "__.___.___/____-__";
  std::string unmasked;
  if (text.size() == kMask.size()) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (kMask[i] == '_') {
        unmasked.push_back(text[i]);
      } else if (text[i] != kMask[i]) {
        return false;
      }
    }
    text = unmasked;
  }
  return text.size() == 14 && std::all_of(text.begin(), text.begin() + 12, IsCnpjLetterOrDigit) &&
         std::all_of(text.begin() + 12, text.end(), IsCnpjDigit);
}

std::optional<std::string> AnswerCnpj(const std::string& aRetorno) {
  std::vector<std::string> lines = VisibleLines(aRetorno);
  try {
    std::string cnpj = ReadValue(lines, kCnpjLabel);
    if (IsCnpj(cnpj)) return cnpj;
  } catch (const std::out_of_range&) {
    // The label is the last line: no CNPJ follows it.
  }
  return std::nullopt;
}

void TratarRetorno(const std::string& aRetorno, TRespostaConsultaCNPJ& answer, const RegionalFormat& format) {
  std::vector<std::string> lines = VisibleLines(aRetorno);

  answer.CNPJ = ReadValue(lines, kCnpjLabel);
  // The company type stands on the line after the CNPJ value, which has no label of its own.
  if (!answer.CNPJ.empty()) answer.EmpresaTipo = ReadValue(lines, answer.CNPJ);
  answer.Abertura = StringToDateTimeDef(ReadValue(lines, "DATA DE ABERTURA"), 0, format);
  answer.RazaoSocial = ReadValue(lines, "NOME EMPRESARIAL");
  answer.Fantasia = ReadValue(lines, "TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)");
  if (answer.Fantasia == "********") answer.Fantasia.clear();
  answer.CNAE1 = ReadValue(lines, "CÓDIGO E DESCRIÇÃO DA ATIVIDADE ECONÔMICA PRINCIPAL");
  answer.Endereco = ReadValue(lines, "LOGRADOURO");
  answer.Numero = ReadValue(lines, "NÚMERO");
  answer.Complemento = ReadValue(lines, "COMPLEMENTO");
  answer.CEP = ReadCep(lines);
  answer.Bairro = ReadValue(lines, "BAIRRO/DISTRITO");
  answer.Cidade = ReadValue(lines, "MUNICÍPIO");
  answer.UF = ReadValue(lines, "UF");
  answer.Situacao = ReadValue(lines, "SITUAÇÃO CADASTRAL");
  answer.DataSituacao = StringToDateTimeDef(ReadValue(lines, "DATA DA SITUAÇÃO CADASTRAL"), 0, format);
  answer.NaturezaJuridica = ReadValue(lines, "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA");
  answer.EndEletronico = ReadValue(lines, "ENDEREÇO ELETRÔNICO");
  answer.Telefone = ReadValue(lines, "TELEFONE");
  answer.EFR = ReadValue(lines, "ENTE FEDERATIVO RESPONSÁVEL (EFR)");
  answer.MotivoSituacaoCad = ReadValue(lines, "MOTIVO DE SITUAÇÃO CADASTRAL");

  for (std::string* field : {&answer.RazaoSocial, &answer.Fantasia, &answer.Endereco, &answer.Numero,
                             &answer.Complemento, &answer.Bairro, &answer.Cidade}) {
    *field = RemoverEspacosDuplos(*field);
  }
}

}  // namespace kestcnpj
