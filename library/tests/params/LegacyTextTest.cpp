/*
 * Tests the legacy text readers LegacyTextToInt, LegacyTextToFloat and LegacyTextToTime, which
 * return nullopt for any text they reject. The float and time readers take a decimal separator and
 * time conventions that otherwise come from the environment's locale. It also tests the text
 * helpers used for SQL and names: ASCII-only upper-casing and comparison, quoting and trimming.
 * Each parameterized suite pairs an input text with its expected result, and the PrintTo overloads
 * name the cases by their text.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <ostream>

#include "KestTest.h"
#include "LegacyText.h"
#include "Text.h"
#include "TextUtils.h"
#include "support/CaseText.h"

namespace {

using ::testing::TestWithParam;
using ::testing::Values;

struct TIntCase {
  const char* text;
  // nullopt where the text must be rejected.
  std::optional<int32_t> value;
};

void PrintTo(const TIntCase& c, std::ostream* os) { PrintCaseText(c.text, os); }

class LegacyIntTest : public TestWithParam<TIntCase> {};

TEST_P(LegacyIntTest, Converts) { EXPECT_EQ(LegacyTextToInt(GetParam().text), GetParam().value); }

// Accepted forms are an optional sign, then decimal digits or hex after "$", "0x" or "0X", with
// leading spaces but no trailing spaces or tabs, and a result that fits 32 bits. Hex is read as an
// unsigned bit pattern, so "$FFFFFFFF" gives -1 while "$100000000" is out of range. A sign may
// come before "$", so "-$10" gives -16.
INSTANTIATE_TEST_SUITE_P(
    Texts, LegacyIntTest,
    Values(TIntCase{"42", 42}, TIntCase{"-42", -42}, TIntCase{"+7", 7}, TIntCase{"007", 7},
           TIntCase{"2147483647", 2147483647}, TIntCase{"-2147483648", INT32_MIN},
           TIntCase{"2147483648", std::nullopt}, TIntCase{"-2147483649", std::nullopt},
           TIntCase{"99999999999999999999", std::nullopt}, TIntCase{"$1F", 31}, TIntCase{"0x1f", 31},
           TIntCase{"0XFF", 255}, TIntCase{"$FFFFFFFF", -1}, TIntCase{"-$10", -16},
           TIntCase{"$100000000", std::nullopt}, TIntCase{"$", std::nullopt}, TIntCase{"0x", std::nullopt},
           TIntCase{"", std::nullopt}, TIntCase{"-", std::nullopt}, TIntCase{"12a", std::nullopt},
           TIntCase{"1.5", std::nullopt}, TIntCase{"S", std::nullopt}, TIntCase{"$G", std::nullopt},
           TIntCase{"  12", 12}, TIntCase{" -$10", -16}, TIntCase{"12 ", std::nullopt},
           TIntCase{"\t12", std::nullopt}, TIntCase{" ", std::nullopt}));

struct TFloatCase {
  const char* text;
  // The separator the text is read with. It may be longer than one byte.
  const char* separator;
  std::optional<double> value;
};

void PrintTo(const TFloatCase& c, std::ostream* os) { PrintCaseText(c.text, os); }

class LegacyFloatTest : public TestWithParam<TFloatCase> {};

TEST_P(LegacyFloatTest, Converts) {
  EXPECT_EQ(LegacyTextToFloat(GetParam().text, GetParam().separator), GetParam().value);
}

// Only the given separator counts as the decimal point, so "1.5" fails under ",". Surrounding
// spaces, a missing integer or fraction part and an exponent are accepted. Group separators,
// overflow such as "1e999", nan, inf and hex are rejected. The last case uses a two-byte UTF-8
// separator.
INSTANTIATE_TEST_SUITE_P(Texts, LegacyFloatTest,
                         Values(TFloatCase{"1,5", ",", 1.5}, TFloatCase{"1.5", ",", std::nullopt},
                                TFloatCase{"1.5", ".", 1.5}, TFloatCase{"1,5", ".", std::nullopt},
                                TFloatCase{" -12,25 ", ",", -12.25}, TFloatCase{"+3", ",", 3.0},
                                TFloatCase{",5", ",", 0.5}, TFloatCase{"5,", ",", 5.0},
                                TFloatCase{"1,5E3", ",", 1500.0}, TFloatCase{"2e-2", ",", 0.02},
                                TFloatCase{"1e", ",", std::nullopt}, TFloatCase{",", ",", std::nullopt},
                                TFloatCase{"", ",", std::nullopt}, TFloatCase{"1.000,5", ",", std::nullopt},
                                TFloatCase{"1e999", ",", std::nullopt}, TFloatCase{"nan", ",", std::nullopt},
                                TFloatCase{"inf", ",", std::nullopt}, TFloatCase{"0x10", ",", std::nullopt},
                                TFloatCase{"3\xC2\xB7"
                                           "5",
                                           "\xC2\xB7", 3.5}));

struct TTimeCase {
  const char* text;
  // The time as a fraction of a day, so 12:00 is 0.5 and 06:00 is 0.25.
  std::optional<TDateTime> value;
  kest::TimeConventions format = {};  // ":" without morning and afternoon words
  // The separator accepted before a seconds fraction besides ".", as "08:30:00,25" shows.
  const char* decimalSeparator = ",";
};

void PrintTo(const TTimeCase& c, std::ostream* os) { PrintCaseText(c.text, os); }

class LegacyTimeTest : public TestWithParam<TTimeCase> {};

TEST_P(LegacyTimeTest, ConvertsToADayFraction) {
  const std::optional<TDateTime> time =
      LegacyTextToTime(GetParam().text, GetParam().format, GetParam().decimalSeparator);
  ASSERT_EQ(time.has_value(), GetParam().value.has_value());
  if (time) {
    // Compared within 1e-9 of a day, because fractions like 86399/86400 aren't exact in binary.
    EXPECT_NEAR(*time, *GetParam().value, 1e-9);
  }
}

// Conventions are the time separator, the morning word and the afternoon word. kFinland has no
// words and uses "." between fields.
const kest::TimeConventions kUnitedStates{":", "AM", "PM"};
const kest::TimeConventions kFinland{".", "", ""};
// 8.5 hours out of 24, the day fraction of 8:30, about 0.354.
constexpr double kHalfPastEight = 8.5 / 24;

// With AM and PM words, 12 AM is midnight and 12 PM is noon, the words match in any case, and a
// 24-hour time without a word still reads, while "13:00 PM" is rejected. Hours run 0 to 23,
// minutes and seconds 0 to 59, and seconds are optional. A fraction needs digits and may follow
// only the seconds. ":" is accepted even under kFinland.
INSTANTIATE_TEST_SUITE_P(
    Texts, LegacyTimeTest,
    Values(TTimeCase{"12:00:00", 0.5}, TTimeCase{"06:00", 0.25}, TTimeCase{"23:59:59", 86399.0 / 86400},
           TTimeCase{" 18:00:00 ", 0.75}, TTimeCase{"00:00:00", 0.0}, TTimeCase{"8:30", kHalfPastEight},
           TTimeCase{"08:30:00.5000", kHalfPastEight + 0.5 / 86400},
           TTimeCase{"08:30:00,25", kHalfPastEight + 0.25 / 86400},
           TTimeCase{"06:00:00 PM", 0.75, kUnitedStates}, TTimeCase{"12:00 am", 0.0, kUnitedStates},
           TTimeCase{"12:00 PM", 0.5, kUnitedStates}, TTimeCase{"PM 6:00", 0.75},
           TTimeCase{"08:30:00", kHalfPastEight, kUnitedStates}, TTimeCase{"13:30", 13.5 / 24, kUnitedStates},
           TTimeCase{"08.30.00", kHalfPastEight, kFinland}, TTimeCase{"08:30", kHalfPastEight, kFinland},
           TTimeCase{"13:00 PM", std::nullopt, kUnitedStates}, TTimeCase{"0:30 AM", std::nullopt},
           TTimeCase{"08:30:00.", std::nullopt}, TTimeCase{"08:30.5", std::nullopt},
           TTimeCase{"24:00:00", std::nullopt}, TTimeCase{"12:60:00", std::nullopt},
           TTimeCase{"12:00:60", std::nullopt}, TTimeCase{"12", std::nullopt},
           TTimeCase{"123:00", std::nullopt}, TTimeCase{"12:00:00 x", std::nullopt},
           TTimeCase{"", std::nullopt}, TTimeCase{"meio-dia", std::nullopt}));

// Under LC_ALL=C the separator is "." and the overloads without conventions read "2.5" and noon.
TEST(LegacyTextTest, EnvironmentLocaleGivesTheCLocalesRulesHere) {
  const ScopedEnv locale("LC_ALL", "C");
  EXPECT_EQ(kest::DecimalSeparator(), ".");
  EXPECT_EQ(LegacyTextToFloat("2.5"), 2.5);
  EXPECT_EQ(LegacyTextToTime("12:00:00"), 0.5);
}

// Runs under each locale of the test matrix too: the environment's conventions read what the platform
// writes there, and the locale named must exist (a missing one reads as C and would prove nothing).
TEST(LegacyTextTest, TheEnvironmentsLocaleReadsItsOwnNumbersAndTimes) {
  // newlocale with an empty name resolves the locale from LC_ALL, LC_* and LANG. A null result
  // means that locale isn't installed. The handle is freed at once because only its existence is
  // checked.
  const locale_t named = newlocale(LC_ALL_MASK, "", nullptr);
  ASSERT_NE(named, nullptr) << "the locale named by LC_ALL, LC_* or LANG is not installed";
  freelocale(named);
  const std::string separator = kest::DecimalSeparator();
  // Each text is built with the locale's own separator, so the same expectations hold under every
  // locale of the matrix.
  EXPECT_EQ(LegacyTextToFloat("-2" + separator + "75"), -2.75);
  EXPECT_EQ(LegacyTextToFloat("1" + separator + "5E3"), 1500.0);
  EXPECT_NEAR(LegacyTextToTime("08:30:00").value_or(-1), 8.5 / 24, 1e-9);
  EXPECT_NEAR(LegacyTextToTime("13:30").value_or(-1), 13.5 / 24, 1e-9);
  // "." is read as a seconds fraction whatever the locale's separator is, and so is the locale's
  // own separator on the next line.
  EXPECT_NEAR(LegacyTextToTime("08:30:00.5000").value_or(-1), 8.5 / 24 + 0.5 / 86400, 1e-9);
  EXPECT_NEAR(LegacyTextToTime("08:30:00" + separator + "5").value_or(-1), 8.5 / 24 + 0.5 / 86400, 1e-9);
}

struct TTextCase {
  const char* text;
  // Also the text that must compare equal to text when ASCII case is ignored.
  const char* upper;
  const char* quoted;
  const char* trimmed;
};

void PrintTo(const TTextCase& c, std::ostream* os) { PrintCaseText(c.text, os); }

class TextUtilsTest : public TestWithParam<TTextCase> {};

// QuotedStr wraps the text in single quotes and doubles each inner quote. UpperAscii changes only
// a to z, so accented letters keep their case. Trim removes spaces, tabs and line breaks at both
// ends but leaves inner ones.
TEST_P(TextUtilsTest, FollowsTheSqlAndCaseRules) {
  EXPECT_EQ(kest::UpperAscii(GetParam().text), GetParam().upper);
  EXPECT_EQ(QuotedStr(GetParam().text), GetParam().quoted);
  EXPECT_EQ(kest::Trim(GetParam().text), GetParam().trimmed);
  EXPECT_TRUE(kest::SameTextAscii(GetParam().text, GetParam().upper));
}

INSTANTIATE_TEST_SUITE_P(Texts, TextUtilsTest,
                         Values(TTextCase{"nf_fatura", "NF_FATURA", "'nf_fatura'", "nf_fatura"},
                                TTextCase{"O'Brien", "O'BRIEN", "'O''Brien'", "O'Brien"},
                                TTextCase{"ação", "AçãO", "'ação'", "ação"}, TTextCase{"", "", "''", ""},
                                TTextCase{"\t x' \r\n", "\t X' \r\n", "'\t x'' \r\n'", "x'"}));

// Only ASCII letters fold, so accented letters in different cases stay unequal.
TEST(TextUtilsTest, AccentedLettersDifferInCase) { EXPECT_FALSE(kest::SameTextAscii("ação", "AÇÃO")); }

}  // namespace
