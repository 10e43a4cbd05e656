/*
 * Tests TratarRetorno, which reads an answer page into a TRespostaConsultaCNPJ. It also tests
 * LerCampo, which finds a label line and returns the line after it. Whole-record checks compare
 * every field at once through a tuple of references. The parameterized CampoTest builds a small
 * page from label and value lines and checks one member chosen through a pointer to member. Dates
 * are read through the regional format passed to TratarRetorno, so the same page gives day counts
 * under a day-first setting and 0 under a month-first one.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Ajudantes.h"
#include "LeitorResposta.h"

namespace {

// Ties references to every field, Sucesso and Erro included, so one EXPECT_EQ compares two records
// member by member. The tuple holds references, so both records must live until the comparison
// ends, which holds within one expression.
auto Campos(const TRespostaConsultaCNPJ& r) {
  return std::tie(r.Sucesso, r.Erro, r.CNPJ, r.EmpresaTipo, r.RazaoSocial, r.Fantasia, r.CNAE1, r.Endereco,
                  r.Numero, r.Complemento, r.CEP, r.Bairro, r.Cidade, r.UF, r.Situacao, r.NaturezaJuridica,
                  r.EndEletronico, r.Telefone, r.EFR, r.MotivoSituacaoCad, r.DataSituacao, r.Abertura);
}

// The record expected from resposta_conteudo.html. Members not set here, such as Fantasia,
// EndEletronico, Sucesso and Erro, keep their defaults, and the page must leave them that way.
TRespostaConsultaCNPJ RespostaDaFixture() {
  TRespostaConsultaCNPJ r;
  r.CNPJ = "11.222.333/0001-81";
  r.EmpresaTipo = "MATRIZ";
  // 40252 is the day count that StringToDateTimeDef gives for 15/03/2010 in TextFunctionsTest,
  // counted from 30/12/1899.
  r.Abertura = 40252;
  r.RazaoSocial = "EXEMPLO COMERCIO DE PECAS & SERVICOS LTDA";
  r.CNAE1 = "62.01-5-01 - Desenvolvimento de programas de computador sob encomenda";
  r.Endereco = "AV PAULISTA";
  r.Numero = "1000";
  r.Complemento = "CONJ 101 ANDAR 10";
  r.CEP = "01310-100";
  // The accented letter stays, because the value is decoded text and is not folded to ASCII.
  r.Bairro = "CERQUEIRA CÉSAR";
  r.Cidade = "SAO PAULO";
  r.UF = "SP";
  r.Situacao = "ATIVA";
  r.DataSituacao = 40252;
  r.NaturezaJuridica = "206-2 - Sociedade Empresária Limitada";
  r.Telefone = "(11) 3333-4444";
  // EFR keeps the asterisks as read, unlike the trade name, where a masked value gives an empty
  // field (see MaskedTradeNameIsEmpty).
  r.EFR = "*****";
  // The motive is blank on the page, so it takes the next non-empty line: the "&nbsp;" paragraph.
  r.MotivoSituacaoCad = " ";
  return r;
}

// Reads the saved page with the day/month/year setting and expects every field of the fixture
// record, with nothing missing and nothing extra.
TEST(TratarRetornoTest, ReadsTheRealisticAnswerIntoTheRecord) {
  TRespostaConsultaCNPJ lida;
  TratarRetorno(teste::LerFixture("resposta_conteudo.html"), lida, teste::FormatoBrasileiro());
  EXPECT_EQ(Campos(lida), Campos(RespostaDaFixture()));
}

// The page's day-first dates do not parse month-first, so both date fields come out as 0. Text
// fields such as the CNPJ are read as usual.
TEST(TratarRetornoTest, MonthFirstRegionalSettingReadsThePageDatesAsNone) {
  TRespostaConsultaCNPJ lida;
  TratarRetorno(teste::LerFixture("resposta_conteudo.html"), lida, FormatoRegionalDe("%m/%d/%y", "%H:%M:%S"));
  EXPECT_EQ(lida.Abertura, 0);
  EXPECT_EQ(lida.DataSituacao, 0);
  EXPECT_EQ(lida.CNPJ, "11.222.333/0001-81");
}

// TratarRetorno does not touch Sucesso or Erro. Each field it looks up is overwritten, with empty
// text or 0 when its label is absent. EmpresaTipo, found through the CNPJ line, is the exception
// shown here.
TEST(TratarRetornoTest, LeavesOutcomeAloneAndEmptiesFieldsMissingFromThePage) {
  TRespostaConsultaCNPJ lida = RespostaDaFixture();
  lida.Sucesso = true;
  lida.Erro = "anterior";
  // A page holding only the UF label and its value.
  TratarRetorno("<b>UF</b>\n<b>RJ</b>\n", lida, teste::FormatoBrasileiro());
  EXPECT_TRUE(lida.Sucesso);
  EXPECT_EQ(lida.Erro, "anterior");
  EXPECT_EQ(lida.UF, "RJ");
  EXPECT_EQ(lida.CNPJ, "");
  EXPECT_EQ(lida.Cidade, "");
  EXPECT_EQ(lida.Abertura, 0);
  // Without a CNPJ there is no line to find the company type by, so it keeps what it held.
  EXPECT_EQ(lida.EmpresaTipo, "MATRIZ");
}

// A label whose value would lie past the last line throws std::out_of_range. In the first page the
// trailing blank lines are removed before the search. In the second, the line after the label
// holds only markup, which is stripped, so the empty line goes and the label is left last.
TEST(TratarRetornoTest, LabelOnTheLastLineFailsWithTheIndexError) {
  TRespostaConsultaCNPJ lida;
  EXPECT_THROW(
      TratarRetorno("<b>X</b>\n<font>NOME EMPRESARIAL</font>\n \t\n\n", lida, teste::FormatoBrasileiro()),
      std::out_of_range);
  EXPECT_THROW(
      TratarRetorno("<td><font>NOME EMPRESARIAL</font><br>\n</td>", lida, teste::FormatoBrasileiro()),
      std::out_of_range);
}

// One field case: the page's lines in order, the record member to check, and the text that member
// must hold.
struct CasoCampo {
  const char* nome;
  std::vector<std::string> linhas;
  // Pointer to the std::string member that is read back with lida.*campo, so one test body serves
  // every text field.
  std::string TRespostaConsultaCNPJ::*campo;
  std::string esperado;
};

// Makes a failing case print as its nome instead of as the struct's raw bytes.
void PrintTo(const CasoCampo& c, std::ostream* os) { *os << c.nome; }

class CampoTest : public ::testing::TestWithParam<CasoCampo> {};

// Each label and value gets the page's markup around it; tags are no part of what is read.
TEST_P(CampoTest, ReadsAndCleansTheValue) {
  // Each entry becomes its own page line ended by CRLF, so after the tags are stripped every entry
  // is one line.
  std::string pagina;
  for (const std::string& linha : GetParam().linhas)
    pagina += "<td><font><b>" + linha + "</b></font><br>\r\n";
  TRespostaConsultaCNPJ lida;
  TratarRetorno(pagina, lida, teste::FormatoBrasileiro());
  EXPECT_EQ(lida.*GetParam().campo, GetParam().esperado);
}

using R = TRespostaConsultaCNPJ;
// Test names come from nome. A value of only &nbsp; empties some fields but gives Telefone a
// space. Trimming happens before &nbsp; becomes a space. References are decoded once, after the
// tags go, so a decoded &lt;b&gt; stays text. Runs of spaces fold to one. The CEP keeps at most
// eight digits, with a hyphen after the first five, or after all of them when fewer, so 123 gives
// 123-. Labels must match exactly, letter case and accents included. An empty value line is
// removed, so the next label is read as the value.
INSTANTIATE_TEST_SUITE_P(
    Casos, CampoTest,
    ::testing::Values(
        CasoCampo{"CompanyTypeFollowsTheCnpj",
                  {"NÚMERO DE INSCRIÇÃO", "12.345", "FILIAL"},
                  &R::EmpresaTipo,
                  "FILIAL"},
        CasoCampo{"NbspStaysInTelephone", {"TELEFONE", "&nbsp;"}, &R::Telefone, " "},
        CasoCampo{"NbspEmptiesCompanyName", {"NOME EMPRESARIAL", "&nbsp;"}, &R::RazaoSocial, ""},
        CasoCampo{"NbspEmptiesPostalCode", {"CEP", "&nbsp;"}, &R::CEP, ""},
        CasoCampo{
            "NbspReplacedAfterTrimming", {"ENTE FEDERATIVO RESPONSÁVEL (EFR)", " &nbsp;X "}, &R::EFR, " X"},
        CasoCampo{"NbspInsideStreetFolds",
                  {"LOGRADOURO", "RUA&nbsp;&nbsp;DAS FLORES"},
                  &R::Endereco,
                  "RUA DAS FLORES"},
        CasoCampo{"ReferencesDecodedTagsStayText",
                  {"NOME EMPRESARIAL", "PE&Ccedil;AS &amp; SERVI&#199;OS &lt;b&gt;&#x20AC;&lt;/b&gt;"},
                  &R::RazaoSocial,
                  "PEÇAS & SERVIÇOS <b>€</b>"},
        CasoCampo{"EscapedNbspIsText", {"TELEFONE", "&amp;nbsp;&nbsp;"}, &R::Telefone, "&nbsp; "},
        CasoCampo{"DecodedSpacesFold", {"BAIRRO/DISTRITO", "&#32;A&#x20;&#32; B&#9;"}, &R::Bairro, "A B"},

        CasoCampo{"MaskedTradeNameIsEmpty",
                  {"TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)", "********"},
                  &R::Fantasia,
                  ""},
        CasoCampo{"TradeNameKept",
                  {"TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)", "PADARIA  SOL"},
                  &R::Fantasia,
                  "PADARIA SOL"},
        CasoCampo{"SpacesInCompanyNameCollapse",
                  {"NOME EMPRESARIAL", "  ACME    COMERCIO   LTDA "},
                  &R::RazaoSocial,
                  "ACME COMERCIO LTDA"},
        CasoCampo{"PostalCodeWithDots", {"CEP", "01.310-100"}, &R::CEP, "01310-100"},
        CasoCampo{"PostalCodeOfThreeDigits", {"CEP", "123"}, &R::CEP, "123-"},
        CasoCampo{"PostalCodeOfSixDigits", {"CEP", "01310-1"}, &R::CEP, "01310-1"},
        CasoCampo{"PostalCodeDigitsAfterTheEighthDropped", {"CEP", "01310-100 55"}, &R::CEP, "01310-100"},
        CasoCampo{"PostalCodeWithoutDigits", {"CEP", "*****"}, &R::CEP, ""},
        CasoCampo{"MixedCaseLabelNotFound", {"Nome Empresarial", "ACME"}, &R::RazaoSocial, ""},
        CasoCampo{"AccentlessLabelNotFound", {"MUNICIPIO", "SAO PAULO"}, &R::Cidade, ""},
        CasoCampo{"LabelWithBlanksAround", {" \t UF  ", " SP "}, &R::UF, "SP"},
        CasoCampo{"EmptyEmailIsEmpty",
                  {"ENDEREÇO ELETRÔNICO", "", "TELEFONE", "(11) 1234-5678"},
                  &R::EndEletronico,
                  ""},
        CasoCampo{"TelephoneAfterEmptyEmail",
                  {"ENDEREÇO ELETRÔNICO", "", "TELEFONE", "(11) 1234-5678"},
                  &R::Telefone,
                  "(11) 1234-5678"},
        CasoCampo{"EmailKept",
                  {"ENDEREÇO ELETRÔNICO", "contato@acme.com.br", "TELEFONE", "1"},
                  &R::EndEletronico,
                  "contato@acme.com.br"},
        CasoCampo{"EmptyValueTakesTheNextLabel",
                  {"BAIRRO/DISTRITO", "", "MUNICÍPIO", "CAMPINAS"},
                  &R::Bairro,
                  "MUNICÍPIO"},
        CasoCampo{
            "NextLabelStillRead", {"BAIRRO/DISTRITO", "", "MUNICÍPIO", "CAMPINAS"}, &R::Cidade, "CAMPINAS"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Blanks around the label are ignored and the returned value is trimmed. Only the label line is
// erased: " SP\t" stays in the list, and the second call finds the later UF and returns RJ.
TEST(LerCampoTest, TakesTheLineAfterTheFirstLabelAndDeletesOnlyTheLabel) {
  std::vector<std::string> texto{"A", "  UF ", " SP\t", "UF", "RJ"};
  EXPECT_EQ(LerCampo(texto, "UF"), "SP");
  EXPECT_EQ(texto, (std::vector<std::string>{"A", " SP\t", "UF", "RJ"}));
  EXPECT_EQ(LerCampo(texto, "UF"), "RJ");
}

// Label matching is case-sensitive, so "uf" never matches "UF", and nothing is erased.
TEST(LerCampoTest, MissingLabelGivesEmptyTextAndLeavesTheList) {
  std::vector<std::string> texto{"uf", "SP"};
  EXPECT_EQ(LerCampo(texto, "UF"), "");
  EXPECT_EQ(texto, (std::vector<std::string>{"uf", "SP"}));
}

// The bounds check throws before anything is erased, so both lines remain.
TEST(LerCampoTest, LabelOnTheLastLineFailsAndKeepsTheList) {
  std::vector<std::string> texto{"X", "UF"};
  EXPECT_THROW(LerCampo(texto, "UF"), std::out_of_range);
  EXPECT_EQ(texto.size(), 2u);
}

}  // namespace
