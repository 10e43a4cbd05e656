/*
 * Converts the values read from Firebird into the host's typed reads, and turns Firebird's date
 * and time encodings into the host's day counts and texts. Each conversion switches on the value's
 * kind. Texts are trimmed and then parsed by lenient local parsers, which take an optional plus
 * sign, a comma decimal separator and several date forms. Any text that does not parse raises
 * DatabaseError through NotA. The formatting functions share Firebird's time unit of 1/10000 s,
 * and DateTimeText builds its output from DateText and TimeText.
 */
#include "FbValue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "Cp1252.h"
#include "KestHost.h"
#include "SystemLocale.h"
#include "Text.h"
#include "TimeFormat.h"

namespace kesthost {
namespace {

// Firebird counts days from 17 November 1858 (the modified Julian day), the host's date-times from
// 30 December 1899.
constexpr std::int32_t kFbDateOfDelphiEpoch = 15018;
constexpr double kFbTimeUnitsPerDay = 864000000.0;  // ISC_TIME counts 1/10000 s

// Every conversion failure raises through here. The message quotes v.text, which for a value that
// is not text is the form AsString shows.
[[noreturn]] void NotA(const char* what, const std::string& text) {
  throw DatabaseError("'" + text + "' não é " + what + " válido");
}

// Takes an optional leading plus sign, which from_chars rejects by itself, and nothing else around
// the digits. The whole view must be used up, so "12a" and "" give none.
std::optional<std::int64_t> ParseInt(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Accepts a point or a comma as the decimal separator, since texts come from people.
std::optional<double> ParseReal(std::string_view s) {
  std::string t(s);
  // Commas become points only when the text has no point. "1,5" reads as 1.5, but in "1.234,5" the
  // comma stays and stops the parse, so it gives none.
  if (t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
  std::string_view u = t;
  if (!u.empty() && u.front() == '+') u.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(u.data(), u.data() + u.size(), v);
  // from_chars can read "inf" and "nan", so non-finite results are refused here as well.
  if (ec != std::errc() || end != u.data() + u.size() || u.empty() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Applies the decimal scale: integer 12345 with scale -2 gives 123.45.
double ScaledValue(const FbValue& v) { return static_cast<double>(v.integer) * std::pow(10.0, v.scale); }

// Reads digits into `out`, at least one and at most `maxDigits`.
bool Digits(std::string_view& s, unsigned maxDigits, unsigned& out) {
  unsigned n = 0;
  out = 0;
  // Stops at the first non-digit or after maxDigits, and leaves the rest in `s` for the next step.
  while (n < maxDigits && !s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
    out = out * 10 + static_cast<unsigned>(s.front() - '0');
    s.remove_prefix(1);
    ++n;
  }
  return n > 0;
}

bool Take(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

std::optional<double> ParseTimeOfDay(std::string_view s) {
  const std::optional<kest::TClockTime> time = kest::ReadClockTime(s, {":"}, {"."});
  // The clock reading must take up the whole text and its hour must be at most 23. The result is a
  // fraction of a day.
  if (!time || !s.empty() || time->hour > 23) return std::nullopt;
  return time->DayFraction();
}

// Takes `s` by reference, so ParseDateTime sees whatever follows the date.
std::optional<double> ParseDate(std::string_view& s) {
  unsigned a = 0, b = 0, c = 0;
  unsigned y = 0, m = 0, d = 0;
  if (!Digits(s, 4, a)) return std::nullopt;
  // A dash after the first group means year-month-day, as in "2024-03-05". Otherwise the first
  // group is the day and the same '/' or '.' must appear twice, so "05/03/2024" gives day 5, month
  // 3, year 2024.
  if (Take(s, '-')) {
    if (!Digits(s, 2, b) || !Take(s, '-') || !Digits(s, 2, c)) return std::nullopt;
    y = a, m = b, d = c;
  } else {
    const char sep = s.empty() ? '\0' : s.front();
    // A first group above 31 cannot be a day, so a four-digit year followed by a slash is refused.
    if ((sep != '/' && sep != '.') || a > 31) return std::nullopt;
    s.remove_prefix(1);
    if (!Digits(s, 2, b) || !Take(s, sep) || !Digits(s, 4, c)) return std::nullopt;
    y = c, m = b, d = a;
  }
  const std::optional<std::int64_t> days = kest::DayCount(static_cast<int>(y), m, d);
  if (!days) return std::nullopt;
  return static_cast<double>(*days);
}

std::optional<double> ParseDateTime(std::string_view s) {
  // A bare time of day is tried first and gives a day fraction alone (day 0), so "10:30" never
  // reaches ParseDate.
  if (auto t = ParseTimeOfDay(s)) return t;
  auto days = ParseDate(s);
  if (!days) return std::nullopt;
  if (s.empty()) return days;
  // Date and time are joined by one space or a 'T'. The time part is trimmed, so extra spaces
  // after the separator still pass.
  if (!Take(s, ' ') && !Take(s, 'T')) return std::nullopt;
  auto t = ParseTimeOfDay(kest::TrimView(s));
  if (!t) return std::nullopt;
  return *days + *t;
}

}  // namespace

std::int32_t ToInteger(const FbValue& v) {
  double d = 0;
  switch (v.kind) {
    case FbValue::Kind::Text: {
      // The text must be a whole integer within the 32-bit range; "1.5" raises instead of being
      // rounded.
      auto i = ParseInt(kest::TrimView(v.text));
      if (!i || *i < std::numeric_limits<std::int32_t>::min() ||
          *i > std::numeric_limits<std::int32_t>::max())
        NotA("um número inteiro", v.text);
      return static_cast<std::int32_t>(*i);
    }
    case FbValue::Kind::Integer:
      // Scaled values are rounded half away from zero: 150 with scale -2 is 1.5 and gives 2. A
      // DateTime keeps only its day count, truncated toward zero.
      d = v.scale == 0 ? static_cast<double>(v.integer) : std::round(ScaledValue(v));
      break;
    case FbValue::Kind::Real:
      d = std::round(v.real);
      break;
    case FbValue::Kind::DateTime:
      d = std::trunc(v.real);
      break;
    case FbValue::Kind::Boolean:
      return v.boolean ? 1 : 0;
    // A null leaves d at 0, so it gives 0.
    case FbValue::Kind::Null:
      break;
  }
  // Written as a negated range test so that a NaN, which fails both comparisons, raises as well.
  if (!(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max()))
    NotA("um número inteiro", v.text);
  return static_cast<std::int32_t>(d);
}

double ToFloat(const FbValue& v) {
  switch (v.kind) {
    case FbValue::Kind::Text: {
      auto d = ParseReal(kest::TrimView(v.text));
      if (!d) NotA("um número", v.text);
      return *d;
    }
    case FbValue::Kind::Integer:
      return ScaledValue(v);
    case FbValue::Kind::Real:
    case FbValue::Kind::DateTime:
      return v.real;
    case FbValue::Kind::Boolean:
      return v.boolean ? 1 : 0;
    case FbValue::Kind::Null:
      break;
  }
  return 0;
}

bool ToBoolean(const FbValue& v) {
  switch (v.kind) {
    case FbValue::Kind::Text: {
      const std::string t = kest::UpperAscii(kest::TrimView(v.text));
      // Compared after trimming and upper-casing, so " sim " is true. Anything else is read as a
      // number, so "0" and "N" are false and "2" is true.
      for (const char* yes : {"S", "SIM", "T", "TRUE", "Y", "YES", "V"}) {
        if (t == yes) return true;
      }
      auto d = ParseReal(t);
      return d && *d != 0;
    }
    case FbValue::Kind::Integer:
      return v.integer != 0;
    case FbValue::Kind::Real:
      return v.real != 0;
    case FbValue::Kind::DateTime:
      return true;
    case FbValue::Kind::Boolean:
      return v.boolean;
    case FbValue::Kind::Null:
      break;
  }
  return false;
}

// Uses the text form whatever the kind.
char ToChar(const FbValue& v, char def) { return v.text.empty() ? def : kest::FirstCharToCp1252(v.text); }

TDateTime ToDateTime(const FbValue& v) {
  switch (v.kind) {
    case FbValue::Kind::Text: {
      auto d = ParseDateTime(kest::TrimView(v.text));
      if (!d) NotA("uma data ou hora", v.text);
      return *d;
    }
    case FbValue::Kind::Integer:
      // A number is taken as a day count since 30 December 1899, after its scale is applied.
      return ScaledValue(v);
    case FbValue::Kind::Real:
    case FbValue::Kind::DateTime:
      return v.real;
    case FbValue::Kind::Boolean:
    case FbValue::Kind::Null:
      break;
  }
  // A boolean or a null has no date reading and raises here.
  NotA("uma data ou hora", v.text);
}

double DaysFromFbDate(std::int32_t fbDate) { return static_cast<double>(fbDate - kFbDateOfDelphiEpoch); }

double DayFractionFromFbTime(std::uint32_t fbTime) { return fbTime / kFbTimeUnitsPerDay; }

std::string DateText(std::int32_t fbDate) {
  const std::chrono::year_month_day date = kest::DateOfDayCount(fbDate - kFbDateOfDelphiEpoch);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buf;
}

std::string TimeText(std::uint32_t fbTime) {
  // fbTime counts 1/10000 s since midnight. 452965000 splits into 45296 s and 5000, which gives
  // "12:34:56.5000"; a zero fraction is left off.
  const unsigned frac = fbTime % 10000;
  unsigned s = fbTime / 10000;
  char buf[32];
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%04u", s / 3600, s / 60 % 60, s % 60, frac);
  } else {
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
  }
  return buf;
}

std::string DateTimeText(TDateTime t) {
  // The clock shows the second that has begun, as a clock does: 23:59:59.7 is still 23:59:59 of its
  // day. Rounding to whole seconds would show a moment that has not come, and "24:00:00" at the end of a
  // day. The fraction is first rounded to Firebird's unit, so that a time whose day fraction a double
  // holds a hair short (10:00:00 as 0.41666...) keeps its second; only that hair can reach the next day.
  double day = std::floor(t);
  auto units = static_cast<std::uint32_t>(std::llround((t - day) * kFbTimeUnitsPerDay));
  // Rounding can reach exactly one day's worth of units. That is carried into the next day instead
  // of being shown as 24:00:00.
  if (units == static_cast<std::uint32_t>(kFbTimeUnitsPerDay)) {
    day += 1;
    units = 0;
  }
  // Drops the fraction of the second, so 23:59:59.7 shows as 23:59:59.
  const std::uint32_t wholeSeconds = units / 10000u * 10000u;
  const std::string clock = TimeText(wholeSeconds);
  // Day 0 (30 December 1899) shows as the clock only, so a date-time on that day reads like a bare
  // time.
  if (day == 0) return clock;
  const std::string date = DateText(static_cast<std::int32_t>(day) + kFbDateOfDelphiEpoch);
  // At midnight only the date is written: 1.0 gives the date alone, while 1.5 gives the date and
  // "12:00:00".
  return wholeSeconds == 0 ? date : date + " " + clock;
}

const std::string& HostDecimalSeparator() {
  // A function-local static, so it is read once on the first call and later locale changes are not
  // seen.
  static const std::string separator = kest::DecimalSeparator();
  return separator;
}

std::string ScaledText(std::int64_t value, int scale, const std::string& decimalSeparator) {
  if (scale >= 0) {
    std::string s = std::to_string(value);
    // A positive scale appends one zero per step: 12 with scale 2 gives "1200". Zero stays "0".
    if (value != 0) s.append(static_cast<std::size_t>(scale), '0');
    return s;
  }
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  const auto places = static_cast<std::size_t>(-scale);
  // Pads with zeros to keep at least one digit before the separator. -5 with scale -2 gives "005",
  // which becomes "-0", the separator, then "05".
  const std::string padded =
      digits.size() > places ? digits : std::string(places + 1 - digits.size(), '0') + digits;
  std::string out = value < 0 ? "-" : "";
  out.append(padded, 0, padded.size() - places);
  out += decimalSeparator;
  out.append(padded, padded.size() - places, places);
  return out;
}

std::string RealText(double value, const std::string& decimalSeparator) {
  char buf[32];
  // %.15g keeps up to 15 significant digits and may use an exponent, as in 1e+20, which has no
  // point to replace.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string text = buf;
  if (const auto point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text;
}

}  // namespace kesthost
