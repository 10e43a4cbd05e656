#include "LegacyText.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <ctime>
#include <memory>

#include "Text.h"
#include "TimeFormat.h"

namespace {

struct TLocaleFree {
  void operator()(locale_t loc) const { freelocale(loc); }
};
using TLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleFree>;

// The environment's locale for one category, as the process's users configured it, whether or not
// the program called setlocale.
TLocale EnvironmentLocale(int categoryMask) { return TLocale(newlocale(categoryMask, "", nullptr)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Composite conversions spelled out, so the seconds can be found and left out.
std::string ExpandTimeFormat(const std::string& format) {
  std::string result;
  for (const kest::TFormatPiece& piece : kest::ScanTimeFormat(format)) {
    if (piece.text == "%T") {
      result += "%H:%M:%S";
    } else if (piece.text == "%R") {
      result += "%H:%M";
    } else if (piece.text == "%r") {
      result += ExpandTimeFormat(nl_langinfo(T_FMT_AMPM));
    } else {
      result += piece.text;
    }
  }
  return result;
}

std::optional<TDateTime> ParseTime(const std::string& text, const std::string& format) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), format.c_str(), &tm);
  if (!end || !kest::Trim(end).empty() || tm.tm_sec > 59) return std::nullopt;
  return (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / 86400.0;
}

}  // namespace

std::optional<int32_t> LegacyTextToInt(const std::string& text) {
  std::string_view rest(text);
  bool negative = false;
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
  if (rest.empty()) return std::nullopt;
  const int64_t limit = base == 16 ? 0xFFFFFFFFll : (negative ? 0x80000000ll : 0x7FFFFFFFll);
  int64_t magnitude = 0;
  for (char c : rest) {
    const int digit = base == 16 ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  // Hexadecimal digits give the 32-bit pattern, as the platform's conversion did.
  const auto value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

std::optional<double> LegacyTextToFloat(const std::string& text, const std::string& decimalSeparator) {
  const std::string trimmed = kest::Trim(text);
  std::string_view rest(trimmed);
  std::string plain;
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
  if (!decimalSeparator.empty() && rest.starts_with(decimalSeparator)) {
    plain += '.';
    rest.remove_prefix(decimalSeparator.size());
    takeDigits();
  }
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
    if (digits == 0) return std::nullopt;
  }
  if (!rest.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::optional<double> LegacyTextToFloat(const std::string& text) {
  return LegacyTextToFloat(text, LocaleDecimalSeparator());
}

std::optional<TDateTime> LegacyTextToTime(const std::string& text, const std::string& timeFormat) {
  const std::string format = ExpandTimeFormat(timeFormat);
  if (std::optional<TDateTime> time = ParseTime(text, format)) return time;
  // "08:30" is a time of day too: try again without the seconds and the separator before them.
  const size_t seconds = format.find("%S");
  if (seconds == std::string::npos || seconds < 2 || format[seconds - 2] == '%') return std::nullopt;
  return ParseTime(text, std::string(format).erase(seconds - 1, 3));
}

std::optional<TDateTime> LegacyTextToTime(const std::string& text) {
  const TLocale loc = EnvironmentLocale(LC_TIME_MASK);
  if (!loc) return LegacyTextToTime(text, "%H:%M:%S");
  // strptime reads the AM and PM words of the thread's locale.
  const locale_t previous = uselocale(loc.get());
  std::optional<TDateTime> time = LegacyTextToTime(text, nl_langinfo_l(T_FMT, loc.get()));
  uselocale(previous);
  return time;
}

std::string LocaleDecimalSeparator() {
  const TLocale loc = EnvironmentLocale(LC_NUMERIC_MASK);
  return loc ? nl_langinfo_l(RADIXCHAR, loc.get()) : ".";
}
