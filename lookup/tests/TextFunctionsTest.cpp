/*
 * Parameterized tests for the text helpers: tag stripping, dropping script, style, noscript and
 * template elements, and blanking control characters. They also cover reference decoding,
 * splitting into lines, removing blank lines, folding spaces, filtering digits, folding accents
 * and reading dates under a regional format. Each case struct carries a name that becomes both the
 * test name and, through PrintTo, the label in failure messages. The date cases count days from
 * 30/12/1899, with the time of day as the fraction.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HtmlReferences.h"
#include "TextFunctions.h"

namespace kestcnpj {
namespace {

// An input and the text a helper must return for it, under a name.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Turns the case name into the test name, so names within a suite must be unique and made only of
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class StripHTMLTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StripHTMLTest, DeletesTagsOnly) { EXPECT_EQ(StripHTML(GetParam().input), GetParam().expected); }

// Only whole tags go. A lone < or >, a tag left unclosed at the end, and the line breaks between
// tags all stay. Removing the inner <b> from <<b>b> leaves <b>, which is not removed again.
// Character references are left for decoding.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripHTMLTest,
    ::testing::Values(TextCase{"NoTags", "texto simples", "texto simples"},
                      TextCase{"NestedValue", "<font size=\"1\"><b>ATIVA</b></font>", "ATIVA"},
                      TextCase{"NothingTakesATagsPlace", "A<br>B", "AB"},
                      TextCase{"LineBreaksBetweenTagsStay", "<td>\n<b>X</b>\n</td>", "\nX\n"},
                      TextCase{"StrayLessThanBeforeATagStays", "1 < 2 <b>sim</b>", "1 < 2 sim"},
                      TextCase{"UnclosedTagStays", "antes <b>x</b> depois <font", "antes x depois <font"},
                      TextCase{"GreaterThanWithoutTagStays", "a > b", "a > b"},
                      TextCase{"CharacterReferencesStay", "<b>A &amp; B&nbsp;</b>", "A &amp; B&nbsp;"},
                      TextCase{"TagAcrossLines", "x<td\nclass=\"a\">y", "xy"},
                      TextCase{"RemovalDoesNotJoinIntoANewTag", "<<b>b>", "<b>"}),
    CaseName);

class DropHiddenElementsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DropHiddenElementsTest, DropsWhatNobodySees) {
  EXPECT_EQ(DropHiddenElements(GetParam().input), GetParam().expected);
}

// Elements are recognised by exact name in any letter case and cut together with their content
// through the end tag. A nested template ends only at the outer end tag, and a <script> inside a
// script does not nest. Look-alike names, textarea and xmp stay. An element never closed is cut to
// the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropHiddenElementsTest,
    ::testing::Values(
        TextCase{"Script", "a<script>x = '&NewLine;</b>';</script>b", "ab"},
        TextCase{"StyleInCapitalsWithAttributes", "a<STYLE type=\"text/css\">\np{}\n</Style >b", "ab"},
        TextCase{"NoscriptAndTemplate", "<noscript>&Tab;</noscript>a<template><b>&NewLine;</b></template>b",
                 "ab"},
        TextCase{"NestedTemplateIsPartOfTheOuter", "a<template>1<template>2</template>3</template>b", "ab"},
        TextCase{"ScriptHoldingAnOpeningScriptTag", "a<script>'<script>'</script>b", "ab"},
        TextCase{"LookAlikeNamesStay", "<scripts>a</scripts><stylesheet>b",
                 "<scripts>a</scripts><stylesheet>b"},
        TextCase{"OtherRawTextStays", "<textarea>&NewLine;</textarea><xmp>x</xmp>",
                 "<textarea>&NewLine;</textarea><xmp>x</xmp>"},
        TextCase{"UnclosedRunsToTheEnd", "a<script>b", "a"}),
    CaseName);

class BlankControlCharactersTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(BlankControlCharactersTest, EachControlIsOneSpace) {
  EXPECT_EQ(BlankControlCharacters(GetParam().input), GetParam().expected);
}

// Each control character becomes one space: C0 including tab, CR and LF, DEL, and C1 from U+0080
// to U+009F, whose two UTF-8 bytes give a single space. U+00A0, U+2028 and other characters next
// to the C1 range are kept. The C0 input is built with an explicit length of 11 so its embedded
// NUL is part of the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankControlCharactersTest,
    ::testing::Values(TextCase{"C0", std::string("a\0b\x01\x08\x0B\x1F\t\n\rc", 11), "a b       c"},
                      TextCase{"Del",
                               "a\x7F"
                               "b",
                               "a b"},
                      TextCase{"C1", "a\u0080b\u0085c\u009F", "a b c "},
                      TextCase{"NeighboursOfC1Stay", "\u00A0\u00C7\u007E\u2028", "\u00A0\u00C7\u007E\u2028"}),
    CaseName);

class DecodeReferencesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecodeReferencesTest, DecodesAsHtmlReadsThem) {
  EXPECT_EQ(DecodeReferences(GetParam().input), GetParam().expected);
}

// Named references need their exact letter case and their semicolon. Numeric ones from 128 to 159
// become the characters shown, with 129 giving '?'. Zero, surrogates, values above U+10FFFF and
// overflowing numbers become U+FFFD, and decoded controls become spaces. &amp;lt; decodes once, to
// &lt;.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeReferencesTest,
    ::testing::Values(
        TextCase{"WhatTheEngineEscapes", "a &amp; b &lt;i&gt; c&nbsp;d", "a & b <i> c\u00A0d"},
        TextCase{"OnePassOnly", "&amp;lt; &amp;amp;", "&lt; &amp;"},
        TextCase{"NamesOfTheWholeList", "&Ccedil;&atilde;&euro;&hellip;&bigstar;&zwnj;|", "Çã€…★\u200C|"},
        TextCase{"TwoCharacterReference", "&NotEqualTilde;", "\u2242\u0338"},
        TextCase{"LongestName", "&CounterClockwiseContourIntegral;", "\u2233"},
        TextCase{"LetterCaseCounts", "&AMP;&Amp;&EURO;", "&&Amp;&EURO;"},
        TextCase{"WithoutSemicolonOrUnknown", "&amp &copy x &foo; & ;&;", "&amp &copy x &foo; & ;&;"},
        TextCase{"Decimal", "&#80;&#0000231;&#8364;&#128512;", "Pç€😀"},
        TextCase{"Hexadecimal", "&#x50;&#Xe7;&#x20ac;&#x1F600;", "Pç€😀"},
        TextCase{"Windows1252Range", "&#150;&#128;&#159;&#129;", "–€Ÿ?"},
        TextCase{"InvalidCodePoints", "&#0;&#xD800;&#x110000;&#99999999999999999999;",
                 "\uFFFD\uFFFD\uFFFD\uFFFD"},
        TextCase{"ControlCharactersAreSpaces", "a&#10;b&#x0D;c&#9;d", "a b c d"},
        TextCase{"MalformedNumeric", "&#; &#x; &#12 &#xG; &#-1;", "&#; &#x; &#12 &#xG; &#-1;"},
        TextCase{"AtTheEnd", "x&", "x&"}),
    CaseName);

// An input text and the lines SplitLines must return for it.
struct LinesCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class SplitLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
  EXPECT_EQ(SplitLines(GetParam().input), GetParam().lines);
}

// CR, LF and the pair CR LF each end one line, while LF followed by CR counts as two ends. A final
// line end adds no empty line, and inner empty lines stay. NUL is an ordinary character, so inputs
// holding it are built with explicit lengths.
INSTANTIATE_TEST_SUITE_P(Cases, SplitLinesTest,
                         ::testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"OneLine", "abc", {"abc"}},
                                           LinesCase{"Lf", "a\nb", {"a", "b"}},
                                           LinesCase{"Cr", "a\rb", {"a", "b"}},
                                           LinesCase{"CrLfIsOneEnd", "a\r\nb", {"a", "b"}},
                                           LinesCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                                           LinesCase{"TrailingEndAddsNoLine", "a\nb\n", {"a", "b"}},
                                           LinesCase{"EmptyLinesKept", "a\n\n\nb", {"a", "", "", "b"}},
                                           LinesCase{"NulIsACharacterOfItsLine",
                                                     std::string("a\nb\0c\nd", 7),
                                                     {"a", std::string("b\0c", 3), "d"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines made only of spaces, tabs and C0 controls are removed. &nbsp; and a UTF-8 no-break space
// count as content.
TEST(RemoveEmptyLinesTest, DeletesLinesOfSpacesAndControlsOnly) {
  std::vector<std::string> lines{"", "  \t", "a", "\x01\x1F", " b ", "&nbsp;", "\xC2\xA0"};
  RemoveEmptyLines(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", " b ", "&nbsp;", "\xC2\xA0"}));
}

class RemoverEspacosDuplosTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RemoverEspacosDuplosTest, FoldsRunsOfSpaces) {
  EXPECT_EQ(RemoverEspacosDuplos(GetParam().input), GetParam().expected);
}

// Only runs of the plain space fold to one, and the ends are trimmed, so a lone space gives empty
// text. Tabs neither fold nor join the spaces around them.
INSTANTIATE_TEST_SUITE_P(Cases, RemoverEspacosDuplosTest,
                         ::testing::Values(TextCase{"Runs", "  A    B  C ", "A B C"},
                                           TextCase{"SingleSpace", " ", ""},
                                           TextCase{"TabsAreNotFolded", "A\t\tB", "A\t\tB"},
                                           TextCase{"SpaceTabSpace", "A \t B", "A \t B"}),
                         CaseName);

// Only ASCII digits count, so the superscripts ² and ³ are dropped.
TEST(OnlyNumberTest, KeepsDigitsInOrder) {
  EXPECT_EQ(OnlyNumber("01.310-100"), "01310100");
  EXPECT_EQ(OnlyNumber("sem dígitos ²³"), "");
}

class TiraAcentosTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TiraAcentosTest, FoldsIntoPrintableAscii) {
  EXPECT_EQ(TiraAcentos(GetParam().input), GetParam().expected);
}

// Letters fold to plain ASCII as the cases show, including × to x, ÷ to /, Ø and ø to 0, and Þ and
// þ to b. BS, LF and CR are kept, while other controls and symbols such as º, € and curly quotes
// become spaces. Letters outside these blocks are transliterated where possible, and anything else
// becomes '?'.
INSTANTIATE_TEST_SUITE_P(Cases, TiraAcentosTest,
                         ::testing::Values(TextCase{"Portuguese", "São João do Pará, Açaí",
                                                    "Sao Joao do Para, Acai"},
                                           TextCase{"UpperBlock", "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß",
                                                    "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"},
                                           TextCase{"LowerBlock", "àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ",
                                                    "aaaaaaaceeeeiiiionooooo/0uuuuyby"},
                                           TextCase{"KeptControls", "a\bb\nc\rd", "a\bb\nc\rd"},
                                           TextCase{"OtherControlsBecomeSpaces",
                                                    "a\tb\x01"
                                                    "c\x7F",
                                                    "a b c "},
                                           TextCase{"Cp1252SymbolsBecomeSpaces", "º€“x”", "   x "},
                                           TextCase{"TransliteratedOutsideTheCodePage", "Łódź", "Lodz"},
                                           TextCase{"NotRepresentableBecomesQuestionMark", "日本", "??"}),
                         CaseName);

// A pair of strftime-style formats, and the date order and the two separators RegionalFormatOf
// must draw from them.
struct FormatCase {
  const char* name;
  const char* dateFormat;
  const char* timeFormat;
  DateOrder order;
  char dateSeparator;
  char timeSeparator;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RegionalFormatOfTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RegionalFormatOfTest, TakesOrderAndSeparatorsFromTheLocaleFormats) {
  const RegionalFormat format = RegionalFormatOf(GetParam().dateFormat, GetParam().timeFormat);
  EXPECT_EQ(format.order, GetParam().order);
  EXPECT_EQ(format.dateSeparator, GetParam().dateSeparator);
  EXPECT_EQ(format.timeSeparator, GetParam().timeSeparator);
}

// Composite conversions count: %F gives year-month-day with '-', and %D, %T and %r give their
// usual parts. Padding flags such as %- are skipped. A date format with no day, month and year
// fields, such as %x, and an empty time format fall back to month-day-year with '/' and ':'.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionalFormatOfTest,
    ::testing::Values(FormatCase{"Brazil", "%d/%m/%Y", "%H:%M:%S", DateOrder::DayMonthYear, '/', ':'},
                      FormatCase{"CLocale", "%m/%d/%y", "%H:%M:%S", DateOrder::MonthDayYear, '/', ':'},
                      FormatCase{"Germany", "%d.%m.%Y", "%T", DateOrder::DayMonthYear, '.', ':'},
                      FormatCase{"Iso", "%F", "%H.%M.%S", DateOrder::YearMonthDay, '-', '.'},
                      FormatCase{"ShortUs", "%D", "%r", DateOrder::MonthDayYear, '/', ':'},
                      FormatCase{"PaddingFlags", "%-d/%-m/%Y", "%-H:%M", DateOrder::DayMonthYear, '/', ':'},
                      FormatCase{"Unreadable", "%x", "", DateOrder::MonthDayYear, '/', ':'}),
    [](const auto& info) { return std::string(info.param.name); });

// A date text, the regional format to read it by, and the expected day count.
struct DateCase {
  const char* name;
  std::string text;
  RegionalFormat format;
  double expected;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class StringToDateTimeDefTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(StringToDateTimeDefTest, CountsDaysSince30December1899) {
  // The default passed is -1, so an expected -1 marks rejected text, except in
  // BeforeEpochIsNegative, where -1 is the real count for 29/12/1899.
  EXPECT_DOUBLE_EQ(StringToDateTimeDef(GetParam().text, -1, GetParam().format), GetParam().expected);
}

// Day-first with four-digit years, month-first with two-digit years, and year-first with dots. The
// last one checks that the page's / and : stand for whatever separators the setting uses.
const RegionalFormat kDmy = RegionalFormatOf("%d/%m/%Y", "%H:%M:%S");
const RegionalFormat kMdy = RegionalFormatOf("%m/%d/%y", "%H:%M:%S");
const RegionalFormat kYmdDots = RegionalFormatOf("%Y.%m.%d", "%H.%M.%S");

INSTANTIATE_TEST_SUITE_P(
    Cases, StringToDateTimeDefTest,
    ::testing::Values(
        DateCase{"Empty", "", kDmy, 0}, DateCase{"Zero", "0", kDmy, 0},
        DateCase{"DayMonthYear", "15/03/2010", kDmy, 40252}, DateCase{"Epoch", "30/12/1899", kDmy, 0},
        DateCase{"BeforeEpochIsNegative", "29/12/1899", kDmy, -1},
        DateCase{"LeapDay", "29/02/2024", kDmy, 45351}, DateCase{"NoLeapDay", "29/02/2023", kDmy, -1},
        DateCase{"MonthZero", "15/00/2010", kDmy, -1}, DateCase{"MonthBeyondAByte", "15/257/2010", kDmy, -1},
        DateCase{"DayBeyondAByte", "257/01/2010", kDmy, -1},
        DateCase{"SurroundingBlanksTrimmed", " \t15/03/2010\r\n", kDmy, 40252},
        DateCase{"WithTime", "15/03/2010 18:00", kDmy, 40252.75},
        DateCase{"WithSeconds", "15/03/2010 06:00:00", kDmy, 40252.25},
        DateCase{"BadTime", "15/03/2010 25:00", kDmy, -1},
        DateCase{"MonthFirstRegionalSettingMisreadsThePage", "15/03/2010", kMdy, -1},
        DateCase{"MonthFirst", "03/15/2010", kMdy, 40252},
        DateCase{"SlashStandsForTheRegionalSeparator", "2010/03/15", kYmdDots, 40252},
        DateCase{"ColonStandsForTheRegionalTimeSeparator", "2010.03.15 12:00", kYmdDots, 40252.5},
        DateCase{"Masked", "********", kDmy, -1}, DateCase{"Words", "ATIVA", kDmy, -1},
        DateCase{"TwoParts", "15/03", kDmy, -1}, DateCase{"TrailingText", "15/03/2010x", kDmy, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// "15/03/10" reads as 2010 and gives 40252, the same as the four-digit form.
TEST(StringToDateTimeDefTest, TwoDigitYearsFallWithinFiftyYearsOfNow) {
  EXPECT_DOUBLE_EQ(StringToDateTimeDef("15/03/10", -1, kDmy), 40252);
}

}  // namespace
}  // namespace kestcnpj
