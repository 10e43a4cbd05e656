#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The time formats of the user's regional settings, a reader of their strftime patterns, a reader of
// clock times, and calendar dates as the host's day counts.
namespace kest {

// One piece of a strftime format: a conversion, whose `letter` is the one after "%" and its flags
// ("%" for "%%", none for a conversion cut off by the end), or one literal character.
struct TFormatPiece {
  bool conversion = false;
  char letter = '\0';
  std::string_view text;  // as written, flags included
};
std::vector<TFormatPiece> ScanTimeFormat(std::string_view format);

// The date and time formats of the environment's LC_TIME setting (LC_ALL, LC_TIME, LANG), whether or
// not the program called setlocale; none when it names no installed locale.
struct TTimeFormats {
  std::string date;      // D_FMT
  std::string time;      // T_FMT
  std::string timeAmPm;  // T_FMT_AMPM, what "%r" stands for
  std::string am;        // the words for the morning and the afternoon, often none
  std::string pm;
};
std::optional<TTimeFormats> EnvironmentTimeFormats();

// A clock time as written: hours, minutes, and seconds with their fraction.
struct TClockTime {
  int hour = 0;
  int minute = 0;
  double second = 0;
  // The part of a day it stands for.
  double DayFraction() const { return (hour * 3600.0 + minute * 60.0 + second) / 86400.0; }
};

// Reads "h:m[:s[.f]]" from the front of `text` and, when it succeeds, moves `text` past it: one or two
// digits for each of hours, minutes and seconds, one or more for the fraction. `separators` are what may
// stand between the fields and `decimalSeparators` what may stand before the fraction (none: whole
// seconds only), each matched regardless of the case of A to Z; an empty one never matches. Minutes and
// seconds above 59 are refused; the hour is the caller's to check, which knows whether a 12-hour
// clock is meant.
std::optional<TClockTime> ReadClockTime(std::string_view& text,
                                        std::initializer_list<std::string_view> separators,
                                        std::initializer_list<std::string_view> decimalSeparators = {});

// Day counts from 30 December 1899, the origin of the host's date-times: of a calendar date (none for
// a date that the calendar lacks, such as 31 April or 29 February of a common year), and back.
std::optional<std::int64_t> DayCount(int year, unsigned month, unsigned day);
std::chrono::year_month_day DateOfDayCount(std::int64_t days);

}  // namespace kest
