#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HtmlReferences.h"
#include "TextFunctions.h"

namespace kestcnpj {
namespace {

struct CasoTexto {
  const char* nome;
  std::string entrada;
  std::string esperado;
};

void PrintTo(const CasoTexto& c, std::ostream* os) { *os << c.nome; }

std::string NomeDoCaso(const ::testing::TestParamInfo<CasoTexto>& info) { return info.param.nome; }

class StripHTMLTest : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(StripHTMLTest, DeletesTagsOnly) { EXPECT_EQ(StripHTML(GetParam().entrada), GetParam().esperado); }

INSTANTIATE_TEST_SUITE_P(
    Casos, StripHTMLTest,
    ::testing::Values(CasoTexto{"NoTags", "texto simples", "texto simples"},
                      CasoTexto{"NestedValue", "<font size=\"1\"><b>ATIVA</b></font>", "ATIVA"},
                      CasoTexto{"NothingTakesATagsPlace", "A<br>B", "AB"},
                      CasoTexto{"LineBreaksBetweenTagsStay", "<td>\n<b>X</b>\n</td>", "\nX\n"},
                      CasoTexto{"StrayLessThanBeforeATagStays", "1 < 2 <b>sim</b>", "1 < 2 sim"},
                      CasoTexto{"UnclosedTagStays", "antes <b>x</b> depois <font", "antes x depois <font"},
                      CasoTexto{"GreaterThanWithoutTagStays", "a > b", "a > b"},
                      CasoTexto{"CharacterReferencesStay", "<b>A &amp; B&nbsp;</b>", "A &amp; B&nbsp;"},
                      CasoTexto{"TagAcrossLines", "x<td\nclass=\"a\">y", "xy"},
                      CasoTexto{"RemovalDoesNotJoinIntoANewTag", "<<b>b>", "<b>"}),
    NomeDoCaso);

class DropHiddenElementsTest : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(DropHiddenElementsTest, DropsWhatNobodySees) {
  EXPECT_EQ(DropHiddenElements(GetParam().entrada), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DropHiddenElementsTest,
    ::testing::Values(
        CasoTexto{"Script", "a<script>x = '&NewLine;</b>';</script>b", "ab"},
        CasoTexto{"StyleInCapitalsWithAttributes", "a<STYLE type=\"text/css\">\np{}\n</Style >b", "ab"},
        CasoTexto{"NoscriptAndTemplate", "<noscript>&Tab;</noscript>a<template><b>&NewLine;</b></template>b",
                  "ab"},
        CasoTexto{"NestedTemplateIsPartOfTheOuter", "a<template>1<template>2</template>3</template>b", "ab"},
        CasoTexto{"ScriptHoldingAnOpeningScriptTag", "a<script>'<script>'</script>b", "ab"},
        CasoTexto{"LookAlikeNamesStay", "<scripts>a</scripts><stylesheet>b",
                  "<scripts>a</scripts><stylesheet>b"},
        CasoTexto{"OtherRawTextStays", "<textarea>&NewLine;</textarea><xmp>x</xmp>",
                  "<textarea>&NewLine;</textarea><xmp>x</xmp>"},
        CasoTexto{"UnclosedRunsToTheEnd", "a<script>b", "a"}),
    NomeDoCaso);

class BlankControlCharactersTest : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(BlankControlCharactersTest, EachControlIsOneSpace) {
  EXPECT_EQ(BlankControlCharacters(GetParam().entrada), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, BlankControlCharactersTest,
                         ::testing::Values(CasoTexto{"C0", std::string("a\0b\x01\x08\x0B\x1F\t\n\rc", 11),
                                                     "a b       c"},
                                           CasoTexto{"Del",
                                                     "a\x7F"
                                                     "b",
                                                     "a b"},
                                           CasoTexto{"C1", "a\u0080b\u0085c\u009F", "a b c "},
                                           CasoTexto{"NeighboursOfC1Stay", "\u00A0\u00C7\u007E\u2028",
                                                     "\u00A0\u00C7\u007E\u2028"}),
                         NomeDoCaso);

class DecodeReferencesTest : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(DecodeReferencesTest, DecodesAsHtmlReadsThem) {
  EXPECT_EQ(DecodeReferences(GetParam().entrada), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DecodeReferencesTest,
    ::testing::Values(
        CasoTexto{"WhatTheEngineEscapes", "a &amp; b &lt;i&gt; c&nbsp;d", "a & b <i> c\u00A0d"},
        CasoTexto{"OnePassOnly", "&amp;lt; &amp;amp;", "&lt; &amp;"},
        CasoTexto{"NamesOfTheWholeList", "&Ccedil;&atilde;&euro;&hellip;&bigstar;&zwnj;|", "Çã€…★\u200C|"},
        CasoTexto{"TwoCharacterReference", "&NotEqualTilde;", "\u2242\u0338"},
        CasoTexto{"LongestName", "&CounterClockwiseContourIntegral;", "\u2233"},
        CasoTexto{"LetterCaseCounts", "&AMP;&Amp;&EURO;", "&&Amp;&EURO;"},
        CasoTexto{"WithoutSemicolonOrUnknown", "&amp &copy x &foo; & ;&;", "&amp &copy x &foo; & ;&;"},
        CasoTexto{"Decimal", "&#80;&#0000231;&#8364;&#128512;", "Pç€😀"},
        CasoTexto{"Hexadecimal", "&#x50;&#Xe7;&#x20ac;&#x1F600;", "Pç€😀"},
        CasoTexto{"Windows1252Range", "&#150;&#128;&#159;&#129;", "–€Ÿ?"},
        CasoTexto{"InvalidCodePoints", "&#0;&#xD800;&#x110000;&#99999999999999999999;",
                  "\uFFFD\uFFFD\uFFFD\uFFFD"},
        CasoTexto{"ControlCharactersAreSpaces", "a&#10;b&#x0D;c&#9;d", "a b c d"},
        CasoTexto{"MalformedNumeric", "&#; &#x; &#12 &#xG; &#-1;", "&#; &#x; &#12 &#xG; &#-1;"},
        CasoTexto{"AtTheEnd", "x&", "x&"}),
    NomeDoCaso);

struct CasoLinhas {
  const char* nome;
  std::string entrada;
  std::vector<std::string> linhas;
};

void PrintTo(const CasoLinhas& c, std::ostream* os) { *os << c.nome; }

class SplitLinesTest : public ::testing::TestWithParam<CasoLinhas> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
  EXPECT_EQ(SplitLines(GetParam().entrada), GetParam().linhas);
}

INSTANTIATE_TEST_SUITE_P(Casos, SplitLinesTest,
                         ::testing::Values(CasoLinhas{"Empty", "", {}}, CasoLinhas{"OneLine", "abc", {"abc"}},
                                           CasoLinhas{"Lf", "a\nb", {"a", "b"}},
                                           CasoLinhas{"Cr", "a\rb", {"a", "b"}},
                                           CasoLinhas{"CrLfIsOneEnd", "a\r\nb", {"a", "b"}},
                                           CasoLinhas{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                                           CasoLinhas{"TrailingEndAddsNoLine", "a\nb\n", {"a", "b"}},
                                           CasoLinhas{"EmptyLinesKept", "a\n\n\nb", {"a", "", "", "b"}},
                                           CasoLinhas{"NulIsACharacterOfItsLine",
                                                      std::string("a\nb\0c\nd", 7),
                                                      {"a", std::string("b\0c", 3), "d"}}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(RemoveEmptyLinesTest, DeletesLinesOfSpacesAndControlsOnly) {
  std::vector<std::string> linhas{"", "  \t", "a", "\x01\x1F", " b ", "&nbsp;", "\xC2\xA0"};
  RemoveEmptyLines(linhas);
  EXPECT_EQ(linhas, (std::vector<std::string>{"a", " b ", "&nbsp;", "\xC2\xA0"}));
}

class RemoverEspacosDuplosTest : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(RemoverEspacosDuplosTest, FoldsRunsOfSpaces) {
  EXPECT_EQ(RemoverEspacosDuplos(GetParam().entrada), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, RemoverEspacosDuplosTest,
                         ::testing::Values(CasoTexto{"Runs", "  A    B  C ", "A B C"},
                                           CasoTexto{"SingleSpace", " ", ""},
                                           CasoTexto{"TabsAreNotFolded", "A\t\tB", "A\t\tB"},
                                           CasoTexto{"SpaceTabSpace", "A \t B", "A \t B"}),
                         NomeDoCaso);

TEST(OnlyNumberTest, KeepsDigitsInOrder) {
  EXPECT_EQ(OnlyNumber("01.310-100"), "01310100");
  EXPECT_EQ(OnlyNumber("sem dígitos ²³"), "");
}

class TiraAcentosTest : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(TiraAcentosTest, FoldsIntoPrintableAscii) {
  EXPECT_EQ(TiraAcentos(GetParam().entrada), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, TiraAcentosTest,
                         ::testing::Values(CasoTexto{"Portuguese", "São João do Pará, Açaí",
                                                     "Sao Joao do Para, Acai"},
                                           CasoTexto{"UpperBlock", "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß",
                                                     "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"},
                                           CasoTexto{"LowerBlock", "àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ",
                                                     "aaaaaaaceeeeiiiionooooo/0uuuuyby"},
                                           CasoTexto{"KeptControls", "a\bb\nc\rd", "a\bb\nc\rd"},
                                           CasoTexto{"OtherControlsBecomeSpaces",
                                                     "a\tb\x01"
                                                     "c\x7F",
                                                     "a b c "},
                                           CasoTexto{"Cp1252SymbolsBecomeSpaces", "º€“x”", "   x "},
                                           CasoTexto{"TransliteratedOutsideTheCodePage", "Łódź", "Lodz"},
                                           CasoTexto{"NotRepresentableBecomesQuestionMark", "日本", "??"}),
                         NomeDoCaso);

struct CasoFormato {
  const char* nome;
  const char* formatoData;
  const char* formatoHora;
  DateOrder ordem;
  char separadorData;
  char separadorHora;
};

void PrintTo(const CasoFormato& c, std::ostream* os) { *os << c.nome; }

class RegionalFormatOfTest : public ::testing::TestWithParam<CasoFormato> {};

TEST_P(RegionalFormatOfTest, TakesOrderAndSeparatorsFromTheLocaleFormats) {
  const RegionalFormat formato = RegionalFormatOf(GetParam().formatoData, GetParam().formatoHora);
  EXPECT_EQ(formato.order, GetParam().ordem);
  EXPECT_EQ(formato.dateSeparator, GetParam().separadorData);
  EXPECT_EQ(formato.timeSeparator, GetParam().separadorHora);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RegionalFormatOfTest,
    ::testing::Values(CasoFormato{"Brazil", "%d/%m/%Y", "%H:%M:%S", DateOrder::DayMonthYear, '/', ':'},
                      CasoFormato{"CLocale", "%m/%d/%y", "%H:%M:%S", DateOrder::MonthDayYear, '/', ':'},
                      CasoFormato{"Germany", "%d.%m.%Y", "%T", DateOrder::DayMonthYear, '.', ':'},
                      CasoFormato{"Iso", "%F", "%H.%M.%S", DateOrder::YearMonthDay, '-', '.'},
                      CasoFormato{"ShortUs", "%D", "%r", DateOrder::MonthDayYear, '/', ':'},
                      CasoFormato{"PaddingFlags", "%-d/%-m/%Y", "%-H:%M", DateOrder::DayMonthYear, '/', ':'},
                      CasoFormato{"Unreadable", "%x", "", DateOrder::MonthDayYear, '/', ':'}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoData {
  const char* nome;
  std::string texto;
  RegionalFormat formato;
  double esperado;
};

void PrintTo(const CasoData& c, std::ostream* os) { *os << c.nome; }

class StringToDateTimeDefTest : public ::testing::TestWithParam<CasoData> {};

TEST_P(StringToDateTimeDefTest, CountsDaysSince30December1899) {
  EXPECT_DOUBLE_EQ(StringToDateTimeDef(GetParam().texto, -1, GetParam().formato), GetParam().esperado);
}

const RegionalFormat kDma = RegionalFormatOf("%d/%m/%Y", "%H:%M:%S");
const RegionalFormat kMda = RegionalFormatOf("%m/%d/%y", "%H:%M:%S");
const RegionalFormat kAmdPontos = RegionalFormatOf("%Y.%m.%d", "%H.%M.%S");

INSTANTIATE_TEST_SUITE_P(
    Casos, StringToDateTimeDefTest,
    ::testing::Values(
        CasoData{"Empty", "", kDma, 0}, CasoData{"Zero", "0", kDma, 0},
        CasoData{"DayMonthYear", "15/03/2010", kDma, 40252}, CasoData{"Epoch", "30/12/1899", kDma, 0},
        CasoData{"BeforeEpochIsNegative", "29/12/1899", kDma, -1},
        CasoData{"LeapDay", "29/02/2024", kDma, 45351}, CasoData{"NoLeapDay", "29/02/2023", kDma, -1},
        CasoData{"MonthZero", "15/00/2010", kDma, -1}, CasoData{"MonthBeyondAByte", "15/257/2010", kDma, -1},
        CasoData{"DayBeyondAByte", "257/01/2010", kDma, -1},
        CasoData{"SurroundingBlanksTrimmed", " \t15/03/2010\r\n", kDma, 40252},
        CasoData{"WithTime", "15/03/2010 18:00", kDma, 40252.75},
        CasoData{"WithSeconds", "15/03/2010 06:00:00", kDma, 40252.25},
        CasoData{"BadTime", "15/03/2010 25:00", kDma, -1},
        CasoData{"MonthFirstRegionalSettingMisreadsThePage", "15/03/2010", kMda, -1},
        CasoData{"MonthFirst", "03/15/2010", kMda, 40252},
        CasoData{"SlashStandsForTheRegionalSeparator", "2010/03/15", kAmdPontos, 40252},
        CasoData{"ColonStandsForTheRegionalTimeSeparator", "2010.03.15 12:00", kAmdPontos, 40252.5},
        CasoData{"Masked", "********", kDma, -1}, CasoData{"Words", "ATIVA", kDma, -1},
        CasoData{"TwoParts", "15/03", kDma, -1}, CasoData{"TrailingText", "15/03/2010x", kDma, -1}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(StringToDateTimeDefTest, TwoDigitYearsFallWithinFiftyYearsOfNow) {
  EXPECT_DOUBLE_EQ(StringToDateTimeDef("15/03/10", -1, kDma), 40252);
}

}  // namespace
}  // namespace kestcnpj
