/*
 * Splits strftime patterns into conversions and literal characters, reads the environment's
 * LC_TIME formats, parses clock times from the front of a string, and converts calendar dates to
 * and from day counts. ScanTimeFormat feeds the locale code that derives separators. ReadClockTime
 * works on a copy of its input and moves the caller's view only when it succeeds.
 */
#include "TimeFormat.h"

#include <langinfo.h>
#include <locale.h>

#include "Text.h"

namespace kest {

namespace {

// Flags and modifiers that may stand between "%" and the conversion letter; the first character
// not among them is the letter, so "%-H" gives 'H' and "%%" gives '%'.
constexpr std::string_view kStrftimeFlags = "-_0^#EO";

// With this origin, 1 January 1900 is day 2.
constexpr std::chrono::sys_days kDayCountOrigin =
    std::chrono::year_month_day{std::chrono::year(1899), std::chrono::December, std::chrono::day(30)};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One or two digits, consumed.
std::optional<int> ClockField(std::string_view& text) {
  int value = 0;
  std::size_t digits = 0;
  // Reading stops at two digits, so "123" reads 12 and leaves "3" in the text.
  for (; digits < 2 && digits < text.size() && IsDigit(text[digits]); ++digits) {
    value = value * 10 + (text[digits] - '0');
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool SkipOneOf(std::string_view& text, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    // substr stops at the end of the text, so a word longer than the rest of the text differs in
    // length and never matches.
    if (!word.empty() && SameTextAscii(text.substr(0, word.size()), word)) {
      text.remove_prefix(word.size());
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<TFormatPiece> ScanTimeFormat(std::string_view format) {
  std::vector<TFormatPiece> pieces;
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      pieces.push_back(TFormatPiece{false, format[at], format.substr(at, 1)});
      ++at;
      continue;
    }
    const std::size_t letter = format.find_first_not_of(kStrftimeFlags, at + 1);
    if (letter == std::string_view::npos) {
      pieces.push_back(TFormatPiece{true, '\0', format.substr(at)});
      break;
    }
    pieces.push_back(TFormatPiece{true, format[letter], format.substr(at, letter + 1 - at)});
    at = letter + 1;
  }
  return pieces;
}

std::optional<TTimeFormats> EnvironmentTimeFormats() {
  // The empty name takes the locale from the environment variables, not from the process's
  // setlocale state.
  const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  TTimeFormats formats{nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                       nl_langinfo_l(T_FMT_AMPM, locale), nl_langinfo_l(AM_STR, locale),
                       nl_langinfo_l(PM_STR, locale)};
  // The strings were copied into std::string above, as the results of nl_langinfo_l belong to the
  // locale being freed here.
  freelocale(locale);
  return formats;
}

std::optional<TClockTime> ReadClockTime(std::string_view& text,
                                        std::initializer_list<std::string_view> separators,
                                        std::initializer_list<std::string_view> decimalSeparators) {
  std::string_view rest = text;
  TClockTime time;
  const std::optional<int> hour = ClockField(rest);
  if (!hour || !SkipOneOf(rest, separators)) return std::nullopt;
  const std::optional<int> minute = ClockField(rest);
  if (!minute || *minute > 59) return std::nullopt;
  time.hour = *hour;
  time.minute = *minute;
  if (SkipOneOf(rest, separators)) {
    const std::optional<int> second = ClockField(rest);
    if (!second || *second > 59) return std::nullopt;
    time.second = *second;
    if (SkipOneOf(rest, decimalSeparators)) {
      if (rest.empty() || !IsDigit(rest.front())) return std::nullopt;
      // Each digit weighs a tenth of the previous one: ".25" adds 0.2 and then 0.05.
      for (double scale = 0.1; !rest.empty() && IsDigit(rest.front()); rest.remove_prefix(1), scale /= 10) {
        time.second += (rest.front() - '0') * scale;
      }
    }
  }
  // Only a full success moves the caller's view; "12:" fails and leaves the view unchanged.
  text = rest;
  return time;
}

std::optional<std::int64_t> DayCount(int year, unsigned month, unsigned day) {
  // The calendar's month and day keep one byte: 257 would pass for 1.
  if (month > 12 || day > 31) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  if (!date.ok()) return std::nullopt;
  // DayCount(1899, 12, 30) is 0 and DayCount(1900, 1, 1) is 2.
  return (std::chrono::sys_days(date) - kDayCountOrigin).count();
}

std::chrono::year_month_day DateOfDayCount(std::int64_t days) {
  return std::chrono::year_month_day(kDayCountOrigin + std::chrono::days(days));
}

}  // namespace kest
