/*
 * Converts parameter texts into 32-bit integers, doubles and times of day, giving nothing unless
 * the whole text is accepted. The helpers at the top scan a string_view in place: SkipText and
 * SkipBlanks advance it past what they match, and SkipHalfDay uses them to recognize a morning or
 * afternoon word. LegacyTextToInt runs its own digit loop under 32-bit limits. LegacyTextToFloat
 * rewrites the text into a plain form for std::from_chars, and LegacyTextToTime leaves the clock
 * part to kest::ReadClockTime. The shorter overloads take the separator and time conventions from
 * the environment.
 */
#include "LegacyText.h"

#include <charconv>
#include <string_view>

#include "Text.h"
#include "TimeFormat.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any non-hexadecimal character, which callers treat as a rejection.
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool SkipText(std::string_view& rest, std::string_view word) {
  // An empty word never matches, so an empty locale word is never reported as found.
  if (word.empty() || !kest::SameTextAscii(rest.substr(0, word.size()), word)) return false;
  rest.remove_prefix(word.size());
  return true;
}

// Every byte up to and including the space counts as blank, control characters among them.
void SkipBlanks(std::string_view& rest) {
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
}

enum class THalfDay { None, Am, Pm };

THalfDay SkipHalfDay(std::string_view& rest, const kest::TimeConventions& format) {
  // The locale's word is tried before the fixed "AM", and all morning words before any afternoon
  // word.
  for (const std::string_view am : {std::string_view(format.am), std::string_view("AM")}) {
    if (SkipText(rest, am)) return THalfDay::Am;
  }
  for (const std::string_view pm : {std::string_view(format.pm), std::string_view("PM")}) {
    if (SkipText(rest, pm)) return THalfDay::Pm;
  }
  return THalfDay::None;
}

}  // namespace

std::optional<int32_t> LegacyTextToInt(const std::string& text) {
  std::string_view rest(text);
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  bool negative = false;
  // The sign must come before the "$" or "0x" prefix: "-$10" is accepted, "$-10" is not.
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  if (rest.starts_with('$')) {
    base = 16;
    rest.remove_prefix(1);
  } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    rest.remove_prefix(2);
  }
  // An empty text, or a sign or prefix with no digits after it, is rejected.
  if (rest.empty()) return std::nullopt;
  // A negative decimal may reach 2147483648 so that "-2147483648" is accepted. Hexadecimal allows
  // all 32 bits whatever the sign.
  const int64_t limit = base == 16 ? 0xFFFFFFFFll : (negative ? 0x80000000ll : 0x7FFFFFFFll);
  int64_t magnitude = 0;
  for (char c : rest) {
    const int digit = base == 16 ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
    // Any other character rejects the text, a trailing space included.
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // The check runs after each digit, so magnitude stays below 16 times the limit and int64_t
    // cannot overflow.
    if (magnitude > limit) return std::nullopt;
  }
  // Hexadecimal digits give the 32-bit pattern, as the platform's conversion did.
  const auto value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  // Negating in unsigned arithmetic turns 2147483648 into the minimum int32_t without signed
  // overflow. "-$1" gives -1, and "-$FFFFFFFF" gives 1.
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

std::optional<double> LegacyTextToFloat(const std::string& text, const std::string& decimalSeparator) {
  const std::string trimmed = kest::Trim(text);
  std::string_view rest(trimmed);
  std::string plain;
  // The text is rebuilt in plain: '+' is dropped, digits are kept, and the separator becomes '.',
  // the only separator from_chars reads. With "," as separator, "-1,5e3" becomes "-1.5e3".
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    if (rest.front() == '-') plain += '-';
    rest.remove_prefix(1);
  }
  size_t digits = 0;
  auto takeDigits = [&] {
    while (!rest.empty() && IsDigit(rest.front())) {
      plain += rest.front();
      rest.remove_prefix(1);
      ++digits;
    }
  };
  takeDigits();
  // With an empty separator no fractional part is recognized, so the first non-digit ends the
  // number.
  if (!decimalSeparator.empty() && rest.starts_with(decimalSeparator)) {
    plain += '.';
    rest.remove_prefix(decimalSeparator.size());
    takeDigits();
  }
  // At least one digit is needed before or after the separator: ",5" and "5," pass this check, a
  // lone "," does not.
  if (digits == 0) return std::nullopt;
  if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
    plain += 'e';
    rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
      plain += rest.front();
      rest.remove_prefix(1);
    }
    digits = 0;
    takeDigits();
    // An exponent letter needs at least one digit after it, so "1e" and "1e+" are rejected.
    if (digits == 0) return std::nullopt;
  }
  if (!rest.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // from_chars reports a value out of range, such as "1e999", as an error, which also gives
  // nothing.
  if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::optional<double> LegacyTextToFloat(const std::string& text) {
  return LegacyTextToFloat(text, kest::DecimalSeparator());
}

std::optional<TDateTime> LegacyTextToTime(const std::string& text, const kest::TimeConventions& format,
                                          const std::string& decimalSeparator) {
  std::string_view rest(text);
  SkipBlanks(rest);
  // A half-day word may come first. If none does, one may follow the clock time.
  THalfDay half = SkipHalfDay(rest, format);
  SkipBlanks(rest);
  std::optional<kest::TClockTime> time =
      kest::ReadClockTime(rest, {format.separator, ":"}, {".", decimalSeparator});
  if (!time) return std::nullopt;
  SkipBlanks(rest);
  // A word after the time is looked for only when none came before, so "AM 10:00 PM" leaves "PM"
  // unread and is rejected.
  if (half == THalfDay::None) half = SkipHalfDay(rest, format);
  SkipBlanks(rest);
  if (!rest.empty()) return std::nullopt;
  if (half != THalfDay::None) {
    if (time->hour < 1 || time->hour > 12) return std::nullopt;
    // 12 AM maps to hour 0 and 12 PM stays 12. 3 PM becomes 3 % 12 + 12 = 15.
    time->hour = time->hour % 12 + (half == THalfDay::Pm ? 12 : 0);
  } else if (time->hour > 23) {
    return std::nullopt;
  }
  return time->DayFraction();
}

std::optional<TDateTime> LegacyTextToTime(const std::string& text) {
  return LegacyTextToTime(text, kest::TimeFormat(), kest::DecimalSeparator());
}
