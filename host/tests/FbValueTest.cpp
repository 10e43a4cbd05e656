/*
 * Checks the conversions of FbValue: text, scaled integers and reals read as integers, floats,
 * booleans, dates and times and characters, and the text forms made by ScaledText, RealText,
 * DateText, TimeText and DateTimeText. Two helpers build values. Text carries only a string.
 * Scaled carries an integer, its decimal scale and the text ScaledText makes of them, the way a
 * value read from the database carries both. Table-driven cases run as parameterized suites whose
 * PrintTo overloads show the input text or label in failures.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "FbValue.h"
#include "KestHost.h"
#include "SystemLocale.h"

namespace kesthost {
namespace {

// The other fields keep their defaults, so each conversion has to work from the text alone.
FbValue Text(std::string s) {
  FbValue v;
  v.kind = FbValue::Kind::Text;
  v.text = std::move(s);
  return v;
}

// The number is i times ten to the power of scale: 27500 with -4 is 2.7500. The text uses
// ScaledText's default separator, which the locale test below checks.
FbValue Scaled(std::int64_t i, int scale) {
  FbValue v;
  v.kind = FbValue::Kind::Integer;
  v.integer = i;
  v.scale = scale;
  v.text = ScaledText(i, scale);
  return v;
}

TEST(FbValue, TextToInteger) {
  EXPECT_EQ(ToInteger(Text(" -42 ")), -42);
  EXPECT_EQ(ToInteger(Text("+7")), 7);
  EXPECT_THROW(ToInteger(Text("4x")), DatabaseError);
  // 2147483648 is one past the largest 32-bit signed value, so the integer result must fit in 32
  // bits.
  EXPECT_THROW(ToInteger(Text("2147483648")), DatabaseError);
  EXPECT_THROW(ToInteger(Text("")), DatabaseError);
}

TEST(FbValue, ScaledNumbersRoundAndShowTheirPlaces) {
  // 2.75 gives 3 and -2.5 gives -3: these cases round halves away from zero.
  EXPECT_EQ(ToInteger(Scaled(27500, -4)), 3);
  EXPECT_EQ(ToInteger(Scaled(-25000, -4)), -3);
  EXPECT_DOUBLE_EQ(ToFloat(Scaled(27500, -4)), 2.75);
  // A value smaller than one keeps its leading zero, and a positive scale appends zeros: 12 at
  // scale 2 is 1200.
  EXPECT_EQ(ScaledText(-5, -2, "."), "-0.05");
  EXPECT_EQ(ScaledText(27500, -4, "."), "2.7500");
  EXPECT_EQ(ScaledText(27500, -4, ","), "2,7500");
  EXPECT_EQ(ScaledText(12, 2, ","), "1200");
}

TEST(FbValue, RealsShowTheGivenDecimalSeparatorAndNoThousands) {
  EXPECT_EQ(RealText(2.75, ","), "2,75");
  // No thousands grouping appears, and very small values keep their exponent form.
  EXPECT_EQ(RealText(1234567.5, ","), "1234567,5");
  EXPECT_EQ(RealText(3, ","), "3");
  EXPECT_EQ(RealText(-1.5e-20, ","), "-1,5e-20");
}

// Under whatever locale the test runs in, numbers read back from their own text form.
TEST(FbValue, NumbersFollowTheEnvironmentsLocaleAndReadBack) {
  // Passes under any locale: the separator the host uses must be the environment's, and each text
  // form must read back.
  const std::string separator = kest::DecimalSeparator();
  EXPECT_EQ(HostDecimalSeparator(), separator);
  EXPECT_EQ(Scaled(27500, -4).text, "2" + separator + "7500");
  EXPECT_DOUBLE_EQ(ToFloat(Text(Scaled(27500, -4).text)), 2.75);
  EXPECT_DOUBLE_EQ(ToFloat(Text(RealText(-0.125))), -0.125);
}

TEST(FbValue, TextToFloatTakesPointOrComma) {
  EXPECT_DOUBLE_EQ(ToFloat(Text("1.5")), 1.5);
  EXPECT_DOUBLE_EQ(ToFloat(Text("1,5")), 1.5);
  // A text mixing separators, or with more than one, is refused.
  EXPECT_THROW(ToFloat(Text("1,5.0,")), DatabaseError);
}

struct BoolCase {
  const char* text;
  bool expected;
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextToBoolean : public ::testing::TestWithParam<BoolCase> {};

TEST_P(TextToBoolean, Reads) { EXPECT_EQ(ToBoolean(Text(GetParam().text)), GetParam().expected); }

// "2" counts as true, and unrecognised text such as "x" reads as false rather than raising.
INSTANTIATE_TEST_SUITE_P(Texts, TextToBoolean,
                         ::testing::Values(BoolCase{"S", true}, BoolCase{"s", true}, BoolCase{"1", true},
                                           BoolCase{"true", true}, BoolCase{"Y", true}, BoolCase{"2", true},
                                           BoolCase{"N", false}, BoolCase{"0", false}, BoolCase{"", false},
                                           BoolCase{"false", false}, BoolCase{"x", false}));

struct TimeCase {
  const char* text;
  double days;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextToDateTime : public ::testing::TestWithParam<TimeCase> {};

// Day 0 is 30 December 1899, so 1 January 1900 is day 2 and 2024-02-29 18:00 is 45351 plus 0.75. A
// time alone is just the fraction of a day. ISO, slash and dot date forms are all read.
TEST_P(TextToDateTime, CountsDaysFrom30December1899) {
  EXPECT_NEAR(ToDateTime(Text(GetParam().text)), GetParam().days, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextToDateTime,
                         ::testing::Values(TimeCase{"08:30:00", 8.5 / 24}, TimeCase{"12:00", 0.5},
                                           TimeCase{"1899-12-30", 0}, TimeCase{"1900-01-01", 2},
                                           TimeCase{"2024-02-29 18:00", 45351.75},
                                           TimeCase{"29/02/2024", 45351}, TimeCase{"01.01.2000", 36526}));

TEST(FbValue, BadDateTimesRaise) {
  // Rejected in turn: hour 24, a 29 February in a non-leap year, a 31 April, an unknown time form,
  // and hour 25.
  for (const char* bad : {"24:00", "2023-02-29", "31/04/2024", "8h30", "2024-01-01 25:00"}) {
    EXPECT_THROW(ToDateTime(Text(bad)), DatabaseError) << bad;
  }
}

TEST(FbValue, FirebirdDatesAndTimes) {
  // A Firebird date of 15018 falls on day 0, so 15020 is 1 January 1900. Times are counted in
  // ten-thousandths of a second: 30600 seconds is 08:30, five more units show as .0005, and
  // 432000000 is 43200 seconds, half a day.
  EXPECT_EQ(DaysFromFbDate(15018), 0);
  EXPECT_EQ(DateText(15020), "1900-01-01");
  EXPECT_EQ(TimeText(30600 * 10000u), "08:30:00");
  EXPECT_EQ(TimeText(30600 * 10000u + 5), "08:30:00.0005");
  EXPECT_DOUBLE_EQ(DayFractionFromFbTime(432000000u), 0.5);
}

struct DateTimeTextCase {
  const char* label;
  TDateTime value;
  const char* text;
};

void PrintTo(const DateTimeTextCase& c, std::ostream* os) { *os << c.label; }

class DateTimeTextShows : public ::testing::TestWithParam<DateTimeTextCase> {};

TEST_P(DateTimeTextShows, TheSecondThatHasBegunOnItsOwnDay) {
  EXPECT_EQ(DateTimeText(GetParam().value), GetParam().text);
}

// One second as a fraction of a day, the unit the day counts use.
constexpr double kSecond = 1.0 / 86400;

// Time shows the second that has begun, not a rounded one: 0.7 s past noon is still 12:00:00. A
// value a hair below a whole hour, or 1e-12 before midnight, lands on that hour or on the next
// date. A whole day shows only its date, and day 0 shows only its time.
INSTANTIATE_TEST_SUITE_P(
    Values, DateTimeTextShows,
    ::testing::Values(DateTimeTextCase{"TimeOfDay", 8.5 / 24, "08:30:00"},
                      DateTimeTextCase{"HeldAHairShort", 10.0 / 24, "10:00:00"},
                      DateTimeTextCase{"FractionOfASecond", 0.5 + 0.7 * kSecond, "12:00:00"},
                      DateTimeTextCase{"LastSecondOfTheDay", 1 - 0.3 * kSecond, "23:59:59"},
                      DateTimeTextCase{"LastSecondOfADate", 45351 + 1 - 0.3 * kSecond, "2024-02-29 23:59:59"},
                      DateTimeTextCase{"AHairBeforeMidnight", 45351 + 1 - 1e-12, "2024-03-01"},
                      DateTimeTextCase{"WholeDay", 45351, "2024-02-29"},
                      DateTimeTextCase{"DateAndTime", 45351.75, "2024-02-29 18:00:00"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FbValue, CharIsTheFirstCharacterInWindows1252OrTheDefault) {
  // The first character is converted to Windows-1252: É becomes 0xC9, a character with no
  // Windows-1252 form becomes "?", and empty text gives the default.
  EXPECT_EQ(ToChar(Text("Sim"), 'x'), 'S');
  EXPECT_EQ(ToChar(Text("Ébano"), 'x'), '\xC9');
  EXPECT_EQ(ToChar(Text("日本"), 'x'), '?');
  EXPECT_EQ(ToChar(Text(""), 'x'), 'x');
}

}  // namespace
}  // namespace kesthost
