/*
 * Tests TratarRetorno, which reads an answer page into a TRespostaConsultaCNPJ record using a
 * regional date format, and the helpers IsCnpj, AnswerCnpj and LerCampo that it relies on. A
 * fixture page checks the whole record at once through a tuple of member references. Parameterised
 * cases wrap each label and value line in page markup and check one field through a member
 * pointer. Together they pin down how references, control characters, &nbsp; and blank runs fold
 * into single spaces, when a value reads as empty, and that a label with no line after it throws
 * std::out_of_range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "AnswerReader.h"
#include "TestHelpers.h"

namespace kestcnpj {
namespace {

// std::tie builds a tuple of references, so one EXPECT_EQ compares every listed member and gtest
// prints both tuples on a mismatch. A member left out of this list is never checked by the fixture
// test.
auto Fields(const TRespostaConsultaCNPJ& r) {
  return std::tie(r.Sucesso, r.Erro, r.CNPJ, r.EmpresaTipo, r.RazaoSocial, r.Fantasia, r.CNAE1, r.Endereco,
                  r.Numero, r.Complemento, r.CEP, r.Bairro, r.Cidade, r.UF, r.Situacao, r.NaturezaJuridica,
                  r.EndEletronico, r.Telefone, r.EFR, r.MotivoSituacaoCad, r.DataSituacao, r.Abertura);
}

// The record expected from resposta_conteudo.html under test::BrazilianFormat. Members not set
// here, such as Fantasia, EndEletronico and MotivoSituacaoCad, must match a default-constructed
// record.
TRespostaConsultaCNPJ FixtureAnswer() {
  TRespostaConsultaCNPJ r;
  r.CNPJ = "11.222.333/0001-81";
  r.EmpresaTipo = "MATRIZ";
  // Abertura and DataSituacao hold the number the reader derives from the page's dates under the
  // Brazilian format. The month-first test below expects 0 from the same page.
  r.Abertura = 40252;
  r.RazaoSocial = "EXEMPLO COMERCIO DE PECAS & SERVICOS LTDA";
  r.CNAE1 = "62.01-5-01 - Desenvolvimento de programas de computador sob encomenda";
  r.Endereco = "AV PAULISTA";
  r.Numero = "1000";
  r.Complemento = "CONJ 101 ANDAR 10";
  r.CEP = "01310-100";
  r.Bairro = "CERQUEIRA CÉSAR";
  r.Cidade = "SAO PAULO";
  r.UF = "SP";
  r.Situacao = "ATIVA";
  r.DataSituacao = 40252;
  r.NaturezaJuridica = "206-2 - Sociedade Empresária Limitada";
  r.Telefone = "(11) 3333-4444";
  // EFR keeps its asterisks. By contrast, an all-asterisk trade name reads as empty
  // (MaskedTradeNameIsEmpty), and an all-asterisk CEP loses every character because it has no
  // digits.
  r.EFR = "*****";
  // The motive is blank on the page, so it takes the next non-empty line, the "&nbsp;" paragraph, which
  // trims to nothing.
  return r;
}

// Any field the reader learns to take from the page must be added to both Fields and
// FixtureAnswer, or this comparison silently skips it.
TEST(TratarRetornoTest, ReadsTheRealisticAnswerIntoTheRecord) {
  TRespostaConsultaCNPJ answer;
  TratarRetorno(test::ReadFixture("resposta_conteudo.html"), answer, test::BrazilianFormat());
  EXPECT_EQ(Fields(answer), Fields(FixtureAnswer()));
}

// Under a month-first "%m/%d/%y" setting, the page's day-first dates come out as 0 rather than
// raising an error. Text fields such as CNPJ are read as usual.
TEST(TratarRetornoTest, MonthFirstRegionalSettingReadsThePageDatesAsNone) {
  TRespostaConsultaCNPJ answer;
  TratarRetorno(test::ReadFixture("resposta_conteudo.html"), answer,
                RegionalFormatOf("%m/%d/%y", "%H:%M:%S"));
  EXPECT_EQ(answer.Abertura, 0);
  EXPECT_EQ(answer.DataSituacao, 0);
  EXPECT_EQ(answer.CNPJ, "11.222.333/0001-81");
}

// TratarRetorno must leave Sucesso and Erro as the caller set them, while page fields it cannot
// find are reset: CNPJ and Cidade become empty and Abertura becomes 0.
TEST(TratarRetornoTest, LeavesOutcomeAloneAndEmptiesFieldsMissingFromThePage) {
  TRespostaConsultaCNPJ answer = FixtureAnswer();
  answer.Sucesso = true;
  answer.Erro = "earlier";
  // Only UF appears on this page, so every other field copied in from FixtureAnswer must be
  // cleared by the read.
  TratarRetorno("<b>UF</b>\n<b>RJ</b>\n", answer, test::BrazilianFormat());
  EXPECT_TRUE(answer.Sucesso);
  EXPECT_EQ(answer.Erro, "earlier");
  EXPECT_EQ(answer.UF, "RJ");
  EXPECT_EQ(answer.CNPJ, "");
  EXPECT_EQ(answer.Cidade, "");
  EXPECT_EQ(answer.Abertura, 0);
  // Without a CNPJ there is no line to find the company type by, so it keeps what it held.
  EXPECT_EQ(answer.EmpresaTipo, "MATRIZ");
}

// In both pages, whatever follows the label is blank or holds only tags. The test expects this to
// count as no following line, so the out_of_range from LerCampo escapes TratarRetorno uncaught.
TEST(TratarRetornoTest, LabelOnTheLastLineFailsWithTheIndexError) {
  TRespostaConsultaCNPJ answer;
  EXPECT_THROW(
      TratarRetorno("<b>X</b>\n<font>NOME EMPRESARIAL</font>\n \t\n\n", answer, test::BrazilianFormat()),
      std::out_of_range);
  EXPECT_THROW(TratarRetorno("<td><font>NOME EMPRESARIAL</font><br>\n</td>", answer, test::BrazilianFormat()),
               std::out_of_range);
}

// One field check. lines are the label and value texts in page order. field points at the record
// member to compare, so one test body serves every string field. name becomes the generated test's
// name.
struct FieldCase {
  const char* name;
  std::vector<std::string> lines;
  std::string TRespostaConsultaCNPJ::*field;
  std::string expected;
};

// Lets gtest print a case by its name instead of as a byte dump of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldTest : public ::testing::TestWithParam<FieldCase> {};

// Each label and value gets the page's markup around it; tags are no part of what is read.
TEST_P(FieldTest, ReadsAndCleansTheValue) {
  std::string page;
  // Each line becomes "<td><font><b>line</b></font><br>\r\n". Every value therefore arrives
  // wrapped in tags and ends in CRLF, and the reader must strip both before comparing.
  for (const std::string& line : GetParam().lines) page += "<td><font><b>" + line + "</b></font><br>\r\n";
  TRespostaConsultaCNPJ answer;
  TratarRetorno(page, answer, test::BrazilianFormat());
  // answer.*field reads whichever member the case names.
  EXPECT_EQ(answer.*GetParam().field, GetParam().expected);
}

using R = TRespostaConsultaCNPJ;
// The CEP cases trace the postal-code rule: only digits are kept, with a hyphen after at most five
// of them. "01.310-100" gives "01310-100", "123" gives "123-", digits past the eighth are dropped,
// and no digits gives "". Labels match only as written, in upper case with accents, though blanks
// around a label line are ignored. A value that is empty takes the next line unless that line is
// another label. A NUL inside a value must not cut off later fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTest,
    ::testing::Values(
        FieldCase{"CompanyTypeFollowsTheCnpj",
                  {"NÚMERO DE INSCRIÇÃO", "12.345", "FILIAL"},
                  &R::EmpresaTipo,
                  "FILIAL"},
        FieldCase{"NbspAloneIsAnEmptyTelephone", {"TELEFONE", "&nbsp;"}, &R::Telefone, ""},
        FieldCase{"NbspEmptiesCompanyName", {"NOME EMPRESARIAL", "&nbsp;"}, &R::RazaoSocial, ""},
        FieldCase{"NbspEmptiesPostalCode", {"CEP", "&nbsp;"}, &R::CEP, ""},
        FieldCase{
            "NbspAroundAValueTrimmed", {"ENTE FEDERATIVO RESPONSÁVEL (EFR)", " &nbsp;X "}, &R::EFR, "X"},
        FieldCase{"NbspInsideStreetFolds",
                  {"LOGRADOURO", "RUA&nbsp;&nbsp;DAS FLORES"},
                  &R::Endereco,
                  "RUA DAS FLORES"},
        FieldCase{"ReferencesDecodedTagsStayText",
                  {"NOME EMPRESARIAL", "PE&Ccedil;AS &amp; SERVI&#199;OS &lt;b&gt;&#x20AC;&lt;/b&gt;"},
                  &R::RazaoSocial,
                  "PEÇAS & SERVIÇOS <b>€</b>"},
        FieldCase{"EscapedNbspIsText", {"TELEFONE", "&amp;nbsp;&nbsp;1"}, &R::Telefone, "&nbsp; 1"},
        FieldCase{"NamedLineEndsAreSpaces",
                  {"NOME EMPRESARIAL", "A&NewLine;B&Tab;C&#13;D"},
                  &R::RazaoSocial,
                  "A B C D"},
        FieldCase{"RawControlsAreSpaces",
                  {"TELEFONE", std::string("1\x01"
                                           "2\x08"
                                           "3\x0B"
                                           "4\x1F"
                                           "5\x7F"
                                           "6\0"
                                           "7",
                                           13)},
                  &R::Telefone,
                  "1 2 3 4 5 6 7"},
        FieldCase{"C1ControlsAreSpaces", {"LOGRADOURO", "RUA\u0085A\u009B"}, &R::Endereco, "RUA A"},
        FieldCase{"NulCutsNoLaterField", {"NÚMERO", std::string("1\0", 2), "UF", "SP"}, &R::UF, "SP"},
        FieldCase{"EmptyTelephoneIsEmpty",
                  {"TELEFONE", " \t ", "ENTE FEDERATIVO RESPONSÁVEL (EFR)", "*****"},
                  &R::Telefone,
                  ""},
        FieldCase{"DecodedSpacesFold", {"BAIRRO/DISTRITO", "&#32;A&#x20;&#32; B&#9;"}, &R::Bairro, "A B"},

        FieldCase{"MaskedTradeNameIsEmpty",
                  {"TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)", "********"},
                  &R::Fantasia,
                  ""},
        FieldCase{"TradeNameKept",
                  {"TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)", "PADARIA  SOL"},
                  &R::Fantasia,
                  "PADARIA SOL"},
        FieldCase{"SpacesInCompanyNameCollapse",
                  {"NOME EMPRESARIAL", "  ACME    COMERCIO   LTDA "},
                  &R::RazaoSocial,
                  "ACME COMERCIO LTDA"},
        FieldCase{"PostalCodeWithDots", {"CEP", "01.310-100"}, &R::CEP, "01310-100"},
        FieldCase{"PostalCodeOfThreeDigits", {"CEP", "123"}, &R::CEP, "123-"},
        FieldCase{"PostalCodeOfSixDigits", {"CEP", "01310-1"}, &R::CEP, "01310-1"},
        FieldCase{"PostalCodeDigitsAfterTheEighthDropped", {"CEP", "01310-100 55"}, &R::CEP, "01310-100"},
        FieldCase{"PostalCodeWithoutDigits", {"CEP", "*****"}, &R::CEP, ""},
        FieldCase{"MixedCaseLabelNotFound", {"Nome Empresarial", "ACME"}, &R::RazaoSocial, ""},
        FieldCase{"AccentlessLabelNotFound", {"MUNICIPIO", "SAO PAULO"}, &R::Cidade, ""},
        FieldCase{"LabelWithBlanksAround", {" \t UF  ", " SP "}, &R::UF, "SP"},
        FieldCase{"EmptyEmailIsEmpty",
                  {"ENDEREÇO ELETRÔNICO", "", "TELEFONE", "(11) 1234-5678"},
                  &R::EndEletronico,
                  ""},
        FieldCase{"TelephoneAfterEmptyEmail",
                  {"ENDEREÇO ELETRÔNICO", "", "TELEFONE", "(11) 1234-5678"},
                  &R::Telefone,
                  "(11) 1234-5678"},
        FieldCase{"EmailKept",
                  {"ENDEREÇO ELETRÔNICO", "contato@acme.com.br", "TELEFONE", "1"},
                  &R::EndEletronico,
                  "contato@acme.com.br"},
        FieldCase{"EmptyValueBeforeTheNextLabelIsEmpty",
                  {"BAIRRO/DISTRITO", "", "MUNICÍPIO", "CAMPINAS"},
                  &R::Bairro,
                  ""},
        FieldCase{
            "EmptyNumberIsNotTheComplementsLabel", {"NÚMERO", " ", "COMPLEMENTO", "SALA 2"}, &R::Numero, ""},
        FieldCase{
            "ComplementAfterEmptyNumber", {"NÚMERO", "", "COMPLEMENTO", "SALA 2"}, &R::Complemento, "SALA 2"},
        FieldCase{
            "EmptyCnpjIsEmpty", {"NÚMERO DE INSCRIÇÃO", "", "DATA DE ABERTURA", "01/03/2010"}, &R::CNPJ, ""},
        FieldCase{"ValueMerelyContainingALabelKept",
                  {"LOGRADOURO", "RUA DO NÚMERO"},
                  &R::Endereco,
                  "RUA DO NÚMERO"},
        FieldCase{
            "NextLabelStillRead", {"BAIRRO/DISTRITO", "", "MUNICÍPIO", "CAMPINAS"}, &R::Cidade, "CAMPINAS"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value left empty reads the next line; when that is any label of the register's answer page, the value
// is empty.
class LabelAsValueTest : public ::testing::TestWithParam<const char*> {};

// The trade-name value line is an empty <b></b>, so the reader looks at the following line, which
// is the parameter label, and must still read the trade name as empty. The trailing X gives that
// label a line after it, so a label that is also read as a field of its own does not fail like
// LabelOnTheLastLineFailsWithTheIndexError.
TEST_P(LabelAsValueTest, ReadsAsEmpty) {
  TRespostaConsultaCNPJ answer;
  TratarRetorno(std::string("<b>TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)</b>\n<b></b>\n<b>") +
                    GetParam() + "</b>\n<b>X</b>\n",
                answer, test::BrazilianFormat());
  EXPECT_EQ(answer.Fantasia, "");
}

INSTANTIATE_TEST_SUITE_P(Rotulos, LabelAsValueTest,
                         ::testing::Values("PORTE", "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA",
                                           "CÓDIGO E DESCRIÇÃO DAS ATIVIDADES ECONÔMICAS SECUNDÁRIAS",
                                           "ENTE FEDERATIVO RESPONSÁVEL (EFR)", "SITUAÇÃO CADASTRAL",
                                           "DATA DA SITUAÇÃO CADASTRAL", "MOTIVO DE SITUAÇÃO CADASTRAL",
                                           "SITUAÇÃO ESPECIAL", "DATA DA SITUAÇÃO ESPECIAL"));

// References that the engine gives back raw inside script, style, noscript and template: nothing of those
// elements is read, so no label inside them is found and no line end reaches a value.
TEST(TratarRetornoTest, HiddenElementsAreNoPartOfTheText) {
  // Nothing inside script, style, noscript or template is read, including the lines and &NewLine;
  // they contain. This keeps their NOME EMPRESARIAL and UF lines from being found as labels.
  TRespostaConsultaCNPJ answer;
  TratarRetorno(
      "<script>\nNOME EMPRESARIAL\nFALSO&NewLine;</script><style>\nUF\nXX\n</style>"
      "<noscript>\nUF\nYY\n</noscript><template>\nUF\nZZ\n</template>\n"
      "<b>NOME EMPRESARIAL</b>\n<b>ACME<script>'&NewLine;x'</script> LTDA</b>\n<b>UF</b>\n<b>SP</b>\n",
      answer, test::BrazilianFormat());
  // The script inside the value line is removed whole. "ACME" and " LTDA" then join with the
  // single space that was outside the script.
  EXPECT_EQ(answer.RazaoSocial, "ACME LTDA");
  EXPECT_EQ(answer.UF, "SP");
}

// A candidate text and whether IsCnpj must accept it.
struct CnpjCase {
  const char* text;
  bool cnpj;
};

void PrintTo(const CnpjCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IsCnpjTest : public ::testing::TestWithParam<CnpjCase> {};

// The cases require exactly 14 characters, either bare or in the "..-/-" layout at the positions
// shown. The first twelve may be digits or upper-case letters, while the last two must be digits.
// Lower case, moved separators, spaces or a trailing blank are all rejected.
TEST_P(IsCnpjTest, OnlyTheRegistersShapes) { EXPECT_EQ(IsCnpj(GetParam().text), GetParam().cnpj); }

INSTANTIATE_TEST_SUITE_P(
    Cases, IsCnpjTest,
    ::testing::Values(CnpjCase{"11.222.333/0001-81", true}, CnpjCase{"11222333000181", true},
                      CnpjCase{"12.ABC.345/01DE-35", true}, CnpjCase{"12ABC34501DE35", true},
                      CnpjCase{"", false}, CnpjCase{"1122233300018", false},
                      CnpjCase{"112223330001811", false}, CnpjCase{"12.abc.345/01de-35", false},
                      CnpjCase{"12ABC34501DEAB", false}, CnpjCase{"11.222.333.0001-81", false},
                      CnpjCase{"11.222.333/0001-8", false}, CnpjCase{"11-222-333/0001.81", false},
                      CnpjCase{"11.222.333/0001-81 ", false}, CnpjCase{"Informe o CNPJ", false},
                      CnpjCase{"11 222 333 0001 81", false}));

struct ContentCase {
  const char* name;
  const char* content;
  // std::nullopt means the content is not taken as an answer for any CNPJ.
  std::optional<std::string> cnpj;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class AnswerCnpjTest : public ::testing::TestWithParam<ContentCase> {};

// AnswerCnpj reads the line under NÚMERO DE INSCRIÇÃO, trims it, and returns it only if IsCnpj
// accepts it. Help text, another label, or a number found only inside a script give std::nullopt.
// A label on the last line also gives std::nullopt, unlike LerCampo, which throws in that case.
TEST_P(AnswerCnpjTest, OnlyACnpjUnderTheLabelMakesAnAnswer) {
  EXPECT_EQ(AnswerCnpj(GetParam().content), GetParam().cnpj);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerCnpjTest,
    ::testing::Values(
        ContentCase{"Masked", "<b>NÚMERO DE INSCRIÇÃO</b>\n<b> 11.222.333/0001-81 </b>\n<b>MATRIZ</b>",
                    "11.222.333/0001-81"},
        ContentCase{"Alphanumeric", "<b>NÚMERO DE INSCRIÇÃO</b>\n12ABC34501DE35\n", "12ABC34501DE35"},
        ContentCase{"HelpTextUnderTheLabel",
                    "<b>NÚMERO DE INSCRIÇÃO</b>\n<i>Informe os 14 caracteres do CNPJ</i>\n", std::nullopt},
        ContentCase{"LabelOnTheLastLine", "<p>Consulta</p>\n<b>NÚMERO DE INSCRIÇÃO</b>\n", std::nullopt},
        ContentCase{"NextLabelUnderTheLabel",
                    "<b>NÚMERO DE INSCRIÇÃO</b>\n<b>DATA DE ABERTURA</b>\n01/03/2010", std::nullopt},
        ContentCase{"NoLabel", "<b>CNPJ não encontrado</b>", std::nullopt},
        ContentCase{"CnpjOnlyInsideAScript",
                    "<b>NÚMERO DE INSCRIÇÃO</b>\n<script>\n11.222.333/0001-81\n</script>\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The label must equal a whole line once blanks are trimmed, and the next line is returned
// trimmed. Only the label line is erased: {"A","  UF "," SP\t","UF","RJ"} gives "SP" and becomes
// {"A"," SP\t","UF","RJ"}. A second call therefore finds the next "UF" and gives "RJ".
TEST(LerCampoTest, TakesTheLineAfterTheFirstLabelAndDeletesOnlyTheLabel) {
  std::vector<std::string> text{"A", "  UF ", " SP\t", "UF", "RJ"};
  EXPECT_EQ(LerCampo(text, "UF"), "SP");
  EXPECT_EQ(text, (std::vector<std::string>{"A", " SP\t", "UF", "RJ"}));
  EXPECT_EQ(LerCampo(text, "UF"), "RJ");
}

// The match is case-sensitive, so "uf" is not "UF". A label that is not found gives "" and leaves
// the vector unchanged.
TEST(LerCampoTest, MissingLabelGivesEmptyTextAndLeavesTheList) {
  std::vector<std::string> text{"uf", "SP"};
  EXPECT_EQ(LerCampo(text, "UF"), "");
  EXPECT_EQ(text, (std::vector<std::string>{"uf", "SP"}));
}

// The index error is raised before anything is erased, so both lines remain in the vector.
TEST(LerCampoTest, LabelOnTheLastLineFailsAndKeepsTheList) {
  std::vector<std::string> text{"X", "UF"};
  EXPECT_THROW(LerCampo(text, "UF"), std::out_of_range);
  EXPECT_EQ(text.size(), 2u);
}

}  // namespace
}  // namespace kestcnpj
