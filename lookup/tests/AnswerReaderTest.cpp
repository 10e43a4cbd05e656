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

auto Campos(const TRespostaConsultaCNPJ& r) {
  return std::tie(r.Sucesso, r.Erro, r.CNPJ, r.EmpresaTipo, r.RazaoSocial, r.Fantasia, r.CNAE1, r.Endereco,
                  r.Numero, r.Complemento, r.CEP, r.Bairro, r.Cidade, r.UF, r.Situacao, r.NaturezaJuridica,
                  r.EndEletronico, r.Telefone, r.EFR, r.MotivoSituacaoCad, r.DataSituacao, r.Abertura);
}

TRespostaConsultaCNPJ RespostaDaFixture() {
  TRespostaConsultaCNPJ r;
  r.CNPJ = "11.222.333/0001-81";
  r.EmpresaTipo = "MATRIZ";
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
  r.EFR = "*****";
  // The motive is blank on the page, so it takes the next non-empty line, the "&nbsp;" paragraph, which
  // trims to nothing.
  return r;
}

TEST(TratarRetornoTest, ReadsTheRealisticAnswerIntoTheRecord) {
  TRespostaConsultaCNPJ lida;
  TratarRetorno(test::ReadFixture("resposta_conteudo.html"), lida, test::BrazilianFormat());
  EXPECT_EQ(Campos(lida), Campos(RespostaDaFixture()));
}

TEST(TratarRetornoTest, MonthFirstRegionalSettingReadsThePageDatesAsNone) {
  TRespostaConsultaCNPJ lida;
  TratarRetorno(test::ReadFixture("resposta_conteudo.html"), lida, RegionalFormatOf("%m/%d/%y", "%H:%M:%S"));
  EXPECT_EQ(lida.Abertura, 0);
  EXPECT_EQ(lida.DataSituacao, 0);
  EXPECT_EQ(lida.CNPJ, "11.222.333/0001-81");
}

TEST(TratarRetornoTest, LeavesOutcomeAloneAndEmptiesFieldsMissingFromThePage) {
  TRespostaConsultaCNPJ lida = RespostaDaFixture();
  lida.Sucesso = true;
  lida.Erro = "anterior";
  TratarRetorno("<b>UF</b>\n<b>RJ</b>\n", lida, test::BrazilianFormat());
  EXPECT_TRUE(lida.Sucesso);
  EXPECT_EQ(lida.Erro, "anterior");
  EXPECT_EQ(lida.UF, "RJ");
  EXPECT_EQ(lida.CNPJ, "");
  EXPECT_EQ(lida.Cidade, "");
  EXPECT_EQ(lida.Abertura, 0);
  // Without a CNPJ there is no line to find the company type by, so it keeps what it held.
  EXPECT_EQ(lida.EmpresaTipo, "MATRIZ");
}

TEST(TratarRetornoTest, LabelOnTheLastLineFailsWithTheIndexError) {
  TRespostaConsultaCNPJ lida;
  EXPECT_THROW(
      TratarRetorno("<b>X</b>\n<font>NOME EMPRESARIAL</font>\n \t\n\n", lida, test::BrazilianFormat()),
      std::out_of_range);
  EXPECT_THROW(TratarRetorno("<td><font>NOME EMPRESARIAL</font><br>\n</td>", lida, test::BrazilianFormat()),
               std::out_of_range);
}

struct CasoCampo {
  const char* nome;
  std::vector<std::string> linhas;
  std::string TRespostaConsultaCNPJ::*campo;
  std::string esperado;
};

void PrintTo(const CasoCampo& c, std::ostream* os) { *os << c.nome; }

class CampoTest : public ::testing::TestWithParam<CasoCampo> {};

// Each label and value gets the page's markup around it; tags are no part of what is read.
TEST_P(CampoTest, ReadsAndCleansTheValue) {
  std::string pagina;
  for (const std::string& linha : GetParam().linhas)
    pagina += "<td><font><b>" + linha + "</b></font><br>\r\n";
  TRespostaConsultaCNPJ lida;
  TratarRetorno(pagina, lida, test::BrazilianFormat());
  EXPECT_EQ(lida.*GetParam().campo, GetParam().esperado);
}

using R = TRespostaConsultaCNPJ;
INSTANTIATE_TEST_SUITE_P(
    Casos, CampoTest,
    ::testing::Values(
        CasoCampo{"CompanyTypeFollowsTheCnpj",
                  {"NÚMERO DE INSCRIÇÃO", "12.345", "FILIAL"},
                  &R::EmpresaTipo,
                  "FILIAL"},
        CasoCampo{"NbspAloneIsAnEmptyTelephone", {"TELEFONE", "&nbsp;"}, &R::Telefone, ""},
        CasoCampo{"NbspEmptiesCompanyName", {"NOME EMPRESARIAL", "&nbsp;"}, &R::RazaoSocial, ""},
        CasoCampo{"NbspEmptiesPostalCode", {"CEP", "&nbsp;"}, &R::CEP, ""},
        CasoCampo{
            "NbspAroundAValueTrimmed", {"ENTE FEDERATIVO RESPONSÁVEL (EFR)", " &nbsp;X "}, &R::EFR, "X"},
        CasoCampo{"NbspInsideStreetFolds",
                  {"LOGRADOURO", "RUA&nbsp;&nbsp;DAS FLORES"},
                  &R::Endereco,
                  "RUA DAS FLORES"},
        CasoCampo{"ReferencesDecodedTagsStayText",
                  {"NOME EMPRESARIAL", "PE&Ccedil;AS &amp; SERVI&#199;OS &lt;b&gt;&#x20AC;&lt;/b&gt;"},
                  &R::RazaoSocial,
                  "PEÇAS & SERVIÇOS <b>€</b>"},
        CasoCampo{"EscapedNbspIsText", {"TELEFONE", "&amp;nbsp;&nbsp;1"}, &R::Telefone, "&nbsp; 1"},
        CasoCampo{"NamedLineEndsAreSpaces",
                  {"NOME EMPRESARIAL", "A&NewLine;B&Tab;C&#13;D"},
                  &R::RazaoSocial,
                  "A B C D"},
        CasoCampo{"RawControlsAreSpaces",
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
        CasoCampo{"C1ControlsAreSpaces", {"LOGRADOURO", "RUA\u0085A\u009B"}, &R::Endereco, "RUA A"},
        CasoCampo{"NulCutsNoLaterField", {"NÚMERO", std::string("1\0", 2), "UF", "SP"}, &R::UF, "SP"},
        CasoCampo{"EmptyTelephoneIsEmpty",
                  {"TELEFONE", " \t ", "ENTE FEDERATIVO RESPONSÁVEL (EFR)", "*****"},
                  &R::Telefone,
                  ""},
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
        CasoCampo{"EmptyValueBeforeTheNextLabelIsEmpty",
                  {"BAIRRO/DISTRITO", "", "MUNICÍPIO", "CAMPINAS"},
                  &R::Bairro,
                  ""},
        CasoCampo{
            "EmptyNumberIsNotTheComplementsLabel", {"NÚMERO", " ", "COMPLEMENTO", "SALA 2"}, &R::Numero, ""},
        CasoCampo{
            "ComplementAfterEmptyNumber", {"NÚMERO", "", "COMPLEMENTO", "SALA 2"}, &R::Complemento, "SALA 2"},
        CasoCampo{
            "EmptyCnpjIsEmpty", {"NÚMERO DE INSCRIÇÃO", "", "DATA DE ABERTURA", "01/03/2010"}, &R::CNPJ, ""},
        CasoCampo{"ValueMerelyContainingALabelKept",
                  {"LOGRADOURO", "RUA DO NÚMERO"},
                  &R::Endereco,
                  "RUA DO NÚMERO"},
        CasoCampo{
            "NextLabelStillRead", {"BAIRRO/DISTRITO", "", "MUNICÍPIO", "CAMPINAS"}, &R::Cidade, "CAMPINAS"}),
    [](const auto& info) { return std::string(info.param.nome); });

// A value left empty reads the next line; when that is any label of the register's answer page, the value
// is empty.
class RotuloComoValorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RotuloComoValorTest, ReadsAsEmpty) {
  TRespostaConsultaCNPJ lida;
  TratarRetorno(std::string("<b>TÍTULO DO ESTABELECIMENTO (NOME DE FANTASIA)</b>\n<b></b>\n<b>") +
                    GetParam() + "</b>\n<b>X</b>\n",
                lida, test::BrazilianFormat());
  EXPECT_EQ(lida.Fantasia, "");
}

INSTANTIATE_TEST_SUITE_P(Rotulos, RotuloComoValorTest,
                         ::testing::Values("PORTE", "CÓDIGO E DESCRIÇÃO DA NATUREZA JURÍDICA",
                                           "CÓDIGO E DESCRIÇÃO DAS ATIVIDADES ECONÔMICAS SECUNDÁRIAS",
                                           "ENTE FEDERATIVO RESPONSÁVEL (EFR)", "SITUAÇÃO CADASTRAL",
                                           "DATA DA SITUAÇÃO CADASTRAL", "MOTIVO DE SITUAÇÃO CADASTRAL",
                                           "SITUAÇÃO ESPECIAL", "DATA DA SITUAÇÃO ESPECIAL"));

// References that the engine gives back raw inside script, style, noscript and template: nothing of those
// elements is read, so no label inside them is found and no line end reaches a value.
TEST(TratarRetornoTest, HiddenElementsAreNoPartOfTheText) {
  TRespostaConsultaCNPJ lida;
  TratarRetorno(
      "<script>\nNOME EMPRESARIAL\nFALSO&NewLine;</script><style>\nUF\nXX\n</style>"
      "<noscript>\nUF\nYY\n</noscript><template>\nUF\nZZ\n</template>\n"
      "<b>NOME EMPRESARIAL</b>\n<b>ACME<script>'&NewLine;x'</script> LTDA</b>\n<b>UF</b>\n<b>SP</b>\n",
      lida, test::BrazilianFormat());
  EXPECT_EQ(lida.RazaoSocial, "ACME LTDA");
  EXPECT_EQ(lida.UF, "SP");
}

struct CasoCnpj {
  const char* texto;
  bool cnpj;
};

void PrintTo(const CasoCnpj& c, std::ostream* os) { *os << '"' << c.texto << '"'; }

class IsCnpjTest : public ::testing::TestWithParam<CasoCnpj> {};

TEST_P(IsCnpjTest, OnlyTheRegistersShapes) { EXPECT_EQ(IsCnpj(GetParam().texto), GetParam().cnpj); }

INSTANTIATE_TEST_SUITE_P(
    Casos, IsCnpjTest,
    ::testing::Values(CasoCnpj{"11.222.333/0001-81", true}, CasoCnpj{"11222333000181", true},
                      CasoCnpj{"12.ABC.345/01DE-35", true}, CasoCnpj{"12ABC34501DE35", true},
                      CasoCnpj{"", false}, CasoCnpj{"1122233300018", false},
                      CasoCnpj{"112223330001811", false}, CasoCnpj{"12.abc.345/01de-35", false},
                      CasoCnpj{"12ABC34501DEAB", false}, CasoCnpj{"11.222.333.0001-81", false},
                      CasoCnpj{"11.222.333/0001-8", false}, CasoCnpj{"11-222-333/0001.81", false},
                      CasoCnpj{"11.222.333/0001-81 ", false}, CasoCnpj{"Informe o CNPJ", false},
                      CasoCnpj{"11 222 333 0001 81", false}));

struct CasoConteudo {
  const char* nome;
  const char* conteudo;
  std::optional<std::string> cnpj;
};

void PrintTo(const CasoConteudo& c, std::ostream* os) { *os << c.nome; }

class AnswerCnpjTest : public ::testing::TestWithParam<CasoConteudo> {};

TEST_P(AnswerCnpjTest, OnlyACnpjUnderTheLabelMakesAnAnswer) {
  EXPECT_EQ(AnswerCnpj(GetParam().conteudo), GetParam().cnpj);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AnswerCnpjTest,
    ::testing::Values(
        CasoConteudo{"Masked", "<b>NÚMERO DE INSCRIÇÃO</b>\n<b> 11.222.333/0001-81 </b>\n<b>MATRIZ</b>",
                     "11.222.333/0001-81"},
        CasoConteudo{"Alphanumeric", "<b>NÚMERO DE INSCRIÇÃO</b>\n12ABC34501DE35\n", "12ABC34501DE35"},
        CasoConteudo{"HelpTextUnderTheLabel",
                     "<b>NÚMERO DE INSCRIÇÃO</b>\n<i>Informe os 14 caracteres do CNPJ</i>\n", std::nullopt},
        CasoConteudo{"LabelOnTheLastLine", "<p>Consulta</p>\n<b>NÚMERO DE INSCRIÇÃO</b>\n", std::nullopt},
        CasoConteudo{"NextLabelUnderTheLabel",
                     "<b>NÚMERO DE INSCRIÇÃO</b>\n<b>DATA DE ABERTURA</b>\n01/03/2010", std::nullopt},
        CasoConteudo{"NoLabel", "<b>CNPJ não encontrado</b>", std::nullopt},
        CasoConteudo{"CnpjOnlyInsideAScript",
                     "<b>NÚMERO DE INSCRIÇÃO</b>\n<script>\n11.222.333/0001-81\n</script>\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(LerCampoTest, TakesTheLineAfterTheFirstLabelAndDeletesOnlyTheLabel) {
  std::vector<std::string> texto{"A", "  UF ", " SP\t", "UF", "RJ"};
  EXPECT_EQ(LerCampo(texto, "UF"), "SP");
  EXPECT_EQ(texto, (std::vector<std::string>{"A", " SP\t", "UF", "RJ"}));
  EXPECT_EQ(LerCampo(texto, "UF"), "RJ");
}

TEST(LerCampoTest, MissingLabelGivesEmptyTextAndLeavesTheList) {
  std::vector<std::string> texto{"uf", "SP"};
  EXPECT_EQ(LerCampo(texto, "UF"), "");
  EXPECT_EQ(texto, (std::vector<std::string>{"uf", "SP"}));
}

TEST(LerCampoTest, LabelOnTheLastLineFailsAndKeepsTheList) {
  std::vector<std::string> texto{"X", "UF"};
  EXPECT_THROW(LerCampo(texto, "UF"), std::out_of_range);
  EXPECT_EQ(texto.size(), 2u);
}

}  // namespace
}  // namespace kestcnpj
