/*
 * Tests two time helpers. ReadClockTime reads a time of day from the front of a string_view with
 * the given time and decimal separators; it moves the view past what it read only on success and
 * leaves it untouched on refusal. DayCount counts days from 30 December 1899 and returns no value
 * for an impossible date. DateOfDayCount must map each valid count back to the same year, month
 * and day.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "TimeFormat.h"

namespace {

struct ClockCase {
  const char* name;
  std::string text;
  std::optional<double> seconds;  // of the day; none when refused
  std::string rest;               // what is left of the text
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class ReadClockTimeTest : public ::testing::TestWithParam<ClockCase> {};

// Separators ":" and "h" (either case), the fraction after "." or ",".
TEST_P(ReadClockTimeTest, ReadsFromTheFrontAndMovesPastOnlyWhatItRead) {
  std::string_view text = GetParam().text;
  // The view is passed by reference, so after the call it holds only the unread rest that the last
  // check compares.
  const std::optional<kest::TClockTime> time = kest::ReadClockTime(text, {":", "h", ""}, {".", ","});
  ASSERT_EQ(time.has_value(), GetParam().seconds.has_value());
  if (time) {
    // DayFraction times 86400 gives seconds; for example, "8:30" gives 8·3600 + 30·60 = 30600.
    EXPECT_NEAR(time->DayFraction() * 86400, *GetParam().seconds, 1e-6);
  }
  EXPECT_EQ(text, GetParam().rest);
}

// These cases pin down the reading rules. The hour has no upper limit (99:00 gives 356400 s).
// Minutes take at most two digits, so "08:305" leaves "5". "H" matches the separator "h". Minutes
// or seconds of 60 are refused. A separator or decimal mark with nothing after it refuses the
// whole time.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadClockTimeTest,
    ::testing::Values(ClockCase{"HoursAndMinutes", "8:30", 30600, ""},
                      ClockCase{"WithSeconds", "08:30:15 PM", 30615, " PM"},
                      ClockCase{"WithAFraction", "08:30:15,25", 30615.25, ""},
                      ClockCase{"SeparatorInAnyCase", "08H30h05", 30605, ""},
                      ClockCase{"HourLeftToTheCaller", "99:00", 99 * 3600, ""},
                      ClockCase{"ThirdDigitLeft", "08:305", 30600, "5"},
                      ClockCase{"SixtyMinutesRefused", "08:60", std::nullopt, "08:60"},
                      ClockCase{"SixtySecondsRefused", "08:30:60", std::nullopt, "08:30:60"},
                      ClockCase{"FractionWithoutDigitsRefused", "08:30:15.", std::nullopt, "08:30:15."},
                      ClockCase{"SeparatorWithoutSecondsRefused", "08:30:", std::nullopt, "08:30:"},
                      ClockCase{"NoSeparatorRefused", "0830", std::nullopt, "0830"},
                      ClockCase{"Empty", "", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// With no decimal separators given, "." is not read as part of the seconds, so the seconds stay 15
// and ".5" is left in the view.
TEST(ReadClockTimeTest, WithoutDecimalSeparatorsTheSecondsAreWhole) {
  std::string_view text = "08:30:15.5";
  const std::optional<kest::TClockTime> time = kest::ReadClockTime(text, {":"});
  ASSERT_TRUE(time);
  EXPECT_EQ(time->second, 15);
  EXPECT_EQ(text, ".5");
}

struct DateCase {
  const char* name;
  int year;
  unsigned month;
  unsigned day;
  // Holds no value for a date that DayCount must refuse.
  std::optional<std::int64_t> days;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class DayCountTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DayCountTest, CountsFrom30December1899AndBack) {
  const DateCase& c = GetParam();
  EXPECT_EQ(kest::DayCount(c.year, c.month, c.day), c.days);
  if (c.days) {
    const std::chrono::year_month_day date = kest::DateOfDayCount(*c.days);
    EXPECT_EQ(static_cast<int>(date.year()), c.year);
    EXPECT_EQ(static_cast<unsigned>(date.month()), c.month);
    EXPECT_EQ(static_cast<unsigned>(date.day()), c.day);
  }
}

// CenturyNotLeap traced: 30 and 31 December 1899 are days 0 and 1, so 1 January 1900 is day 2.
// Adding 31 days of January and 28 of February (1900 is not a leap year) gives 61 for 1 March. The
// PastAByte cases use 257, which would wrap to 1 if kept in a byte, so they must be refused rather
// than read as January or the 1st.
INSTANTIATE_TEST_SUITE_P(Dates, DayCountTest,
                         ::testing::Values(DateCase{"Origin", 1899, 12, 30, 0},
                                           DateCase{"DayBefore", 1899, 12, 29, -1},
                                           DateCase{"LeapDay", 2024, 2, 29, 45351},
                                           DateCase{"CenturyNotLeap", 1900, 3, 1, 61},
                                           DateCase{"LeapDayOfACommonYear", 2023, 2, 29, std::nullopt},
                                           DateCase{"ThirtyFirstOfApril", 2024, 4, 31, std::nullopt},
                                           DateCase{"MonthZero", 2024, 0, 1, std::nullopt},
                                           DateCase{"MonthPastAByte", 2024, 257, 1, std::nullopt},
                                           DateCase{"DayPastAByte", 2024, 1, 257, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
