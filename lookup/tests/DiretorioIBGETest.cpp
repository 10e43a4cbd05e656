/*
 * Tests the built-in municipality table, the TDiretorioIBGE name search, and ObterCodigoIBGE,
 * which turns an answer's Cidade and UF into a municipality code string. The table is checked
 * against kStateCode for code ranges, uniqueness and counts. The directory is checked for prefix
 * and exact search, with and without case and accent folding. ObterCodigoIBGE is checked against
 * every table entry written in upper case without accents, and against the register spellings that
 * exact search misses.
 */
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
const std::map<std::string, int> kStateCode{
    {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
    {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
    {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
    {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};

TEST(BuiltInMunicipalitiesTest, HoldEveryMunicipalityOnceUnderItsStatesCode) {
  std::set<int> codes;
  std::set<std::string> states;
  for (const BuiltInMunicipality& m : BuiltInMunicipalities()) {
    SCOPED_TRACE(m.Municipio);
    ASSERT_TRUE(kStateCode.contains(m.UF));
    // Dividing by 100000 drops the last five digits and leaves the state prefix. For example,
    // 3550308 / 100000 = 35, which is SP's code.
    EXPECT_EQ(m.CodMunicipio / 100000, kStateCode.at(m.UF));
    // set::insert reports false in .second when the code is already present, so a duplicate code
    // fails here.
    EXPECT_TRUE(codes.insert(m.CodMunicipio).second);
    EXPECT_NE(std::string(m.Municipio), "");
    states.insert(m.UF);
  }
  // The table must hold exactly 5571 entries spread over all 27 states.
  EXPECT_EQ(BuiltInMunicipalities().size(), 5571u);
  EXPECT_EQ(states.size(), 27u);
}

// With folding on, a non-exact search (false) matches by prefix: "sao jose do rio" finds both SP
// names, in the order shown, through Cidades(). The return value is the match count. An exact
// search needs the whole name, and a search that finds nothing leaves Cidades() empty.
TEST(TDiretorioIBGETest, FindsByPrefixOrExactlyWithinOneState) {
  TDiretorioIBGE directory;
  directory.IgnorarCaixaEAcentos = true;
  EXPECT_EQ(directory.BuscarPorNome("sao jose do rio", "SP", false), 2);
  ASSERT_EQ(directory.Cidades().size(), 2u);
  EXPECT_EQ(directory.Cidades()[0].Municipio, "São José do Rio Pardo");
  EXPECT_EQ(directory.Cidades()[0].CodMunicipio, 3549706);
  EXPECT_EQ(directory.Cidades()[0].UF, "SP");
  EXPECT_EQ(directory.Cidades()[1].Municipio, "São José do Rio Preto");

  EXPECT_EQ(directory.BuscarPorNome("SÃO JOSÉ DO RIO PRETO", "SP", true), 1);
  EXPECT_EQ(directory.BuscarPorNome("SÃO JOSÉ DO RIO", "SP", true), 0);
  EXPECT_TRUE(directory.Cidades().empty());
}

// Without IgnorarCaixaEAcentos, the name must match in case and accents, so "SAO PAULO" finds
// nothing.
TEST(TDiretorioIBGETest, ComparesCaseAndAccentsUnlessToldOtherwise) {
  TDiretorioIBGE directory;
  EXPECT_EQ(directory.BuscarPorNome("SAO PAULO", "SP", true), 0);
  EXPECT_EQ(directory.BuscarPorNome("São Paulo", "SP", true), 1);
}

// A name that is only blanks, or a state that is unknown or empty, raises std::invalid_argument
// instead of returning 0.
TEST(TDiretorioIBGETest, RefusesABlankNameOrAnUnknownState) {
  TDiretorioIBGE directory;
  directory.IgnorarCaixaEAcentos = true;
  EXPECT_THROW(directory.BuscarPorNome(" \t", "SP", false), std::invalid_argument);
  EXPECT_THROW(directory.BuscarPorNome("Campinas", "XX", false), std::invalid_argument);
  EXPECT_THROW(directory.BuscarPorNome("Campinas", "", false), std::invalid_argument);
}

struct CodeCase {
  const char* name;
  std::string city;
  std::string uf;
  std::string code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ObterCodigoIBGETest : public ::testing::TestWithParam<CodeCase> {};

// ObterCodigoIBGE gives "" for every failure, including an unknown or lower-case state that would
// make BuscarPorNome throw.
TEST_P(ObterCodigoIBGETest, ResolvesTheMunicipalityOfTheAnswer) {
  TRespostaConsultaCNPJ answer;
  answer.Cidade = GetParam().city;
  answer.UF = GetParam().uf;
  EXPECT_EQ(ObterCodigoIBGE(answer), GetParam().code);
}

// The cases show that apostrophes and hyphens may be dropped or written as spaces. Older names and
// spellings resolve only within their own state. A prefix of a longer name, or the right name
// under the wrong state, gives "".
INSTANTIATE_TEST_SUITE_P(
    Cases, ObterCodigoIBGETest,
    ::testing::Values(CodeCase{"AsThePageWritesIt", "SAO PAULO", "SP", "3550308"},
                      CodeCase{"WithAccents", "São Paulo", "SP", "3550308"},
                      CodeCase{"PrefixOfAnotherIsNoMatch", "SAO JOSE DO RIO", "SP", ""},
                      CodeCase{"SameNameInAnotherState", "SAO PAULO", "RJ", ""},
                      CodeCase{"NameSharedByStates", "BOM JESUS", "RS", "4302303"},
                      CodeCase{"Apostrophe", "OLHOS-D'AGUA", "MG", "3145455"},
                      CodeCase{"LowerCaseStateUnknown", "SAO PAULO", "sp", ""},
                      CodeCase{"UnknownState", "SAO PAULO", "XX", ""},
                      CodeCase{"BlankMunicipality", "", "SP", ""},
                      CodeCase{"UnknownMunicipality", "ATLANTIDA", "SP", ""},
                      CodeCase{"ApostropheDropped", "ALTA FLORESTA D OESTE", "RO", "1100015"},
                      CodeCase{"HyphenAsSpace", "EMBU GUACU", "SP", "3515103"},
                      CodeCase{"ApostropheAndHyphenAsSpaces", "OLHOS D AGUA", "MG", "3145455"},
                      CodeCase{"OlderName", "EMBU", "SP", "3515004"},
                      CodeCase{"OlderSpelling", "MOJI MIRIM", "SP", "3530805"},
                      CodeCase{"OlderSpellingWithoutAccents", "FLORINIA", "SP", "3516101"},
                      CodeCase{"ShortNameOfOneState", "BOM JESUS", "GO", "5203500"},
                      CodeCase{"OtherSpellingOnlyInItsState", "MOJI MIRIM", "MG", ""},
                      CodeCase{"LettersOnlyOnlyInItsState", "ALTA FLORESTA D OESTE", "MT", ""},
                      CodeCase{"OnlyPunctuation", "' -", "SP", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every table name, once made upper case and stripped of accents, must lead back to its own code.
// Two names in one state that fold to the same text would fail here.
TEST(ObterCodigoIBGETest, EveryMunicipalityWrittenAsThePageDoesKeepsItsCode) {
  for (const BuiltInMunicipality& m : BuiltInMunicipalities()) {
    TRespostaConsultaCNPJ answer;
    answer.Cidade = kest::UpperAscii(TiraAcentos(m.Municipio));
    answer.UF = m.UF;
    EXPECT_EQ(ObterCodigoIBGE(answer), std::to_string(m.CodMunicipio)) << answer.Cidade;
  }
}

// Each register spelling must name a code in the table under the same state. It must not be found
// by an exact search, which would make the entry redundant. It must still resolve through
// ObterCodigoIBGE.
TEST(RegisterSpellingsTest, EachNamesAMunicipalityOfItsStateThatTheExactRuleMisses) {
  std::map<int, const BuiltInMunicipality*> byCode;
  for (const BuiltInMunicipality& m : BuiltInMunicipalities()) byCode[m.CodMunicipio] = &m;
  for (const TMunicipio& spelling : RegisterSpellings()) {
    SCOPED_TRACE(spelling.Municipio);
    ASSERT_TRUE(byCode.contains(spelling.CodMunicipio));
    EXPECT_EQ(byCode[spelling.CodMunicipio]->UF, spelling.UF);
    TDiretorioIBGE directory;
    directory.IgnorarCaixaEAcentos = true;
    EXPECT_EQ(directory.BuscarPorNome(spelling.Municipio, spelling.UF, true), 0) << "the exact rule finds it";
    TRespostaConsultaCNPJ answer;
    answer.Cidade = spelling.Municipio;
    answer.UF = spelling.UF;
    EXPECT_EQ(ObterCodigoIBGE(answer), std::to_string(spelling.CodMunicipio));
  }
}

}  // namespace
}  // namespace kestcnpj
