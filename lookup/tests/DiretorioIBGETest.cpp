#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "BuiltInMunicipalities.h"
#include "DiretorioIBGE.h"
#include "Text.h"
#include "TextFunctions.h"

namespace kestcnpj {
namespace {

// The IBGE code of each state: the first two digits of its municipalities' codes.
const std::map<std::string, int> kCodigoDaUF{
    {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
    {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
    {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
    {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};

TEST(BuiltInMunicipalitiesTest, HoldEveryMunicipalityOnceUnderItsStatesCode) {
  std::set<int> codigos;
  std::set<std::string> estados;
  for (const BuiltInMunicipality& m : BuiltInMunicipalities()) {
    SCOPED_TRACE(m.Municipio);
    ASSERT_TRUE(kCodigoDaUF.contains(m.UF));
    EXPECT_EQ(m.CodMunicipio / 100000, kCodigoDaUF.at(m.UF));
    EXPECT_TRUE(codigos.insert(m.CodMunicipio).second);
    EXPECT_NE(std::string(m.Municipio), "");
    estados.insert(m.UF);
  }
  EXPECT_EQ(BuiltInMunicipalities().size(), 5571u);
  EXPECT_EQ(estados.size(), 27u);
}

TEST(TDiretorioIBGETest, FindsByPrefixOrExactlyWithinOneState) {
  TDiretorioIBGE diretorio;
  diretorio.IgnorarCaixaEAcentos = true;
  EXPECT_EQ(diretorio.BuscarPorNome("sao jose do rio", "SP", false), 2);
  ASSERT_EQ(diretorio.Cidades().size(), 2u);
  EXPECT_EQ(diretorio.Cidades()[0].Municipio, "São José do Rio Pardo");
  EXPECT_EQ(diretorio.Cidades()[0].CodMunicipio, 3549706);
  EXPECT_EQ(diretorio.Cidades()[0].UF, "SP");
  EXPECT_EQ(diretorio.Cidades()[1].Municipio, "São José do Rio Preto");

  EXPECT_EQ(diretorio.BuscarPorNome("SÃO JOSÉ DO RIO PRETO", "SP", true), 1);
  EXPECT_EQ(diretorio.BuscarPorNome("SÃO JOSÉ DO RIO", "SP", true), 0);
  EXPECT_TRUE(diretorio.Cidades().empty());
}

TEST(TDiretorioIBGETest, ComparesCaseAndAccentsUnlessToldOtherwise) {
  TDiretorioIBGE diretorio;
  EXPECT_EQ(diretorio.BuscarPorNome("SAO PAULO", "SP", true), 0);
  EXPECT_EQ(diretorio.BuscarPorNome("São Paulo", "SP", true), 1);
}

TEST(TDiretorioIBGETest, RefusesABlankNameOrAnUnknownState) {
  TDiretorioIBGE diretorio;
  diretorio.IgnorarCaixaEAcentos = true;
  EXPECT_THROW(diretorio.BuscarPorNome(" \t", "SP", false), std::invalid_argument);
  EXPECT_THROW(diretorio.BuscarPorNome("Campinas", "XX", false), std::invalid_argument);
  EXPECT_THROW(diretorio.BuscarPorNome("Campinas", "", false), std::invalid_argument);
}

struct CasoCodigo {
  const char* nome;
  std::string cidade;
  std::string uf;
  std::string codigo;
};

void PrintTo(const CasoCodigo& c, std::ostream* os) { *os << c.nome; }

class ObterCodigoIBGETest : public ::testing::TestWithParam<CasoCodigo> {};

TEST_P(ObterCodigoIBGETest, ResolvesTheMunicipalityOfTheAnswer) {
  TRespostaConsultaCNPJ resposta;
  resposta.Cidade = GetParam().cidade;
  resposta.UF = GetParam().uf;
  EXPECT_EQ(ObterCodigoIBGE(resposta), GetParam().codigo);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ObterCodigoIBGETest,
    ::testing::Values(CasoCodigo{"AsThePageWritesIt", "SAO PAULO", "SP", "3550308"},
                      CasoCodigo{"WithAccents", "São Paulo", "SP", "3550308"},
                      CasoCodigo{"PrefixOfAnotherIsNoMatch", "SAO JOSE DO RIO", "SP", ""},
                      CasoCodigo{"SameNameInAnotherState", "SAO PAULO", "RJ", ""},
                      CasoCodigo{"NameSharedByStates", "BOM JESUS", "RS", "4302303"},
                      CasoCodigo{"Apostrophe", "OLHOS-D'AGUA", "MG", "3145455"},
                      CasoCodigo{"LowerCaseStateUnknown", "SAO PAULO", "sp", ""},
                      CasoCodigo{"UnknownState", "SAO PAULO", "XX", ""},
                      CasoCodigo{"BlankMunicipality", "", "SP", ""},
                      CasoCodigo{"UnknownMunicipality", "ATLANTIDA", "SP", ""},
                      CasoCodigo{"ApostropheDropped", "ALTA FLORESTA D OESTE", "RO", "1100015"},
                      CasoCodigo{"HyphenAsSpace", "EMBU GUACU", "SP", "3515103"},
                      CasoCodigo{"ApostropheAndHyphenAsSpaces", "OLHOS D AGUA", "MG", "3145455"},
                      CasoCodigo{"OlderName", "EMBU", "SP", "3515004"},
                      CasoCodigo{"OlderSpelling", "MOJI MIRIM", "SP", "3530805"},
                      CasoCodigo{"OlderSpellingWithoutAccents", "FLORINIA", "SP", "3516101"},
                      CasoCodigo{"ShortNameOfOneState", "BOM JESUS", "GO", "5203500"},
                      CasoCodigo{"OtherSpellingOnlyInItsState", "MOJI MIRIM", "MG", ""},
                      CasoCodigo{"LettersOnlyOnlyInItsState", "ALTA FLORESTA D OESTE", "MT", ""},
                      CasoCodigo{"OnlyPunctuation", "' -", "SP", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ObterCodigoIBGETest, EveryMunicipalityWrittenAsThePageDoesKeepsItsCode) {
  for (const BuiltInMunicipality& m : BuiltInMunicipalities()) {
    TRespostaConsultaCNPJ resposta;
    resposta.Cidade = kest::UpperAscii(TiraAcentos(m.Municipio));
    resposta.UF = m.UF;
    EXPECT_EQ(ObterCodigoIBGE(resposta), std::to_string(m.CodMunicipio)) << resposta.Cidade;
  }
}

TEST(GrafiasDoCadastroTest, EachNamesAMunicipalityOfItsStateThatTheExactRuleMisses) {
  std::map<int, const BuiltInMunicipality*> porCodigo;
  for (const BuiltInMunicipality& m : BuiltInMunicipalities()) porCodigo[m.CodMunicipio] = &m;
  for (const TMunicipio& grafia : RegisterSpellings()) {
    SCOPED_TRACE(grafia.Municipio);
    ASSERT_TRUE(porCodigo.contains(grafia.CodMunicipio));
    EXPECT_EQ(porCodigo[grafia.CodMunicipio]->UF, grafia.UF);
    TDiretorioIBGE diretorio;
    diretorio.IgnorarCaixaEAcentos = true;
    EXPECT_EQ(diretorio.BuscarPorNome(grafia.Municipio, grafia.UF, true), 0) << "the exact rule finds it";
    TRespostaConsultaCNPJ resposta;
    resposta.Cidade = grafia.Municipio;
    resposta.UF = grafia.UF;
    EXPECT_EQ(ObterCodigoIBGE(resposta), std::to_string(grafia.CodMunicipio));
  }
}

}  // namespace
}  // namespace kestcnpj
