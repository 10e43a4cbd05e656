/*
 * Turns an HTML fragment into plain lines and values, and reads date and time text by a regional
 * format. Hidden elements and their content are cut first, then the remaining tags; the text is
 * then split into lines and the blank ones dropped. A RegionalFormat derived from strftime-style
 * formats fixes the date order and separators that StringToDateTimeDef expects after it maps '/'
 * and ':' onto them.
 */
#include "TextFunctions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>

#include "Cp1252.h"
#include "Text.h"
#include "TimeFormat.h"

namespace kestcnpj {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Windows-1252 bytes 192 to 255 and the letter each one folds to.
constexpr std::string_view kUnaccented = "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby";
// One entry for each byte from 192 to 255, so the index b - 192 in TiraAcentos always lands inside
// the table.
static_assert(kUnaccented.size() == 64);

bool IsKeptByTiraAcentos(unsigned char c) { return c == 8 || c == 10 || c == 13 || (c >= 32 && c <= 126); }

// A number of one or more digits at the front of `text`, consumed.
std::optional<int> ReadNumber(std::string_view& text, size_t maxDigits) {
  size_t n = 0;
  while (n < text.size() && n < maxDigits && IsDigit(text[n])) ++n;
  if (n == 0) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + n, value);
  text.remove_prefix(n);
  return value;
}

bool Consume(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Two-digit years fall within fifty years of the current one.
int FullYear(int year, size_t digits) {
  // Years written with three or four digits are taken as they stand.
  if (digits > 2) return year;
  const auto today =
      std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  const int current = static_cast<int>(today.year());
  // Puts the two digits in the current century, then moves back a century when that lands more
  // than 50 years ahead and forward when it lands 50 or more behind; the result lies in
  // (current-50, current+50].
  int full = current / 100 * 100 + year;
  if (full > current + 50) full -= 100;
  if (full <= current - 50) full += 100;
  return full;
}

// Where day, month and year stand among a date's three numbers.
std::array<size_t, 3> DayMonthYearPositions(DateOrder order) {
  switch (order) {
    case DateOrder::DayMonthYear:
      return {0, 1, 2};
    case DateOrder::MonthDayYear:
      return {1, 0, 2};
    case DateOrder::YearMonthDay:
      return {2, 1, 0};
  }
  return {0, 1, 2};
}

std::optional<double> ReadDate(std::string_view& text, const RegionalFormat& format) {
  std::array<int, 3> parts{};
  std::array<size_t, 3> digits{};
  for (size_t i = 0; i < parts.size(); ++i) {
    // Each number after the first must follow the date separator directly; spaces around it are
    // not allowed.
    if (i > 0 && !Consume(text, format.dateSeparator)) return std::nullopt;
    const size_t before = text.size();
    const auto number = ReadNumber(text, 4);
    if (!number) return std::nullopt;
    parts[i] = *number;
    digits[i] = before - text.size();
  }
  const auto [iDay, iMonth, iYear] = DayMonthYearPositions(format.order);
  const int year = FullYear(parts[iYear], digits[iYear]);
  // Only a year written as 0 with three or four digits ends below 1.
  if (year < 1) return std::nullopt;
  const std::optional<std::int64_t> days =
      kest::DayCount(year, static_cast<unsigned>(parts[iMonth]), static_cast<unsigned>(parts[iDay]));
  // An empty result from kest::DayCount rejects the whole date.
  if (!days) return std::nullopt;
  return static_cast<double>(*days);
}

std::optional<double> ReadTime(std::string_view& text, const RegionalFormat& format) {
  const std::optional<kest::TClockTime> time =
      kest::ReadClockTime(text, {std::string_view(&format.timeSeparator, 1)});
  // Hours above 23 are refused; the rest of the clock time is left to kest::ReadClockTime.
  if (!time || time->hour > 23) return std::nullopt;
  return time->DayFraction();
}

// Where the first conversion with one of `letters` stands among the pieces of a format.
size_t ConversionPosition(const std::vector<kest::TFormatPiece>& pieces, std::string_view letters) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].conversion && pieces[i].letter != '\0' &&
        letters.find(pieces[i].letter) != std::string_view::npos)
      return i;
  }
  return std::string_view::npos;
}

// The character after the conversion at `conversion`, when it is no conversion of its own.
char SeparatorAfter(const std::vector<kest::TFormatPiece>& pieces, size_t conversion, char fallback) {
  // Two adjacent conversions, a conversion at the end, or none found keep `fallback`.
  if (conversion == std::string_view::npos || conversion + 1 >= pieces.size() ||
      pieces[conversion + 1].conversion)
    return fallback;
  return pieces[conversion + 1].letter;
}

}  // namespace

std::string StripHTML(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t lessThan = text.find('<', pos);
    // Without a '>' after the next '<', the rest is plain text and is kept as is.
    const size_t greaterThan = lessThan == std::string_view::npos ? lessThan : text.find('>', lessThan + 1);
    if (greaterThan == std::string_view::npos) break;
    // The last '<' before the '>' opens the tag, so stray ones stay: "1<2<b>x" gives "1<2x".
    const size_t tagStart = text.rfind('<', greaterThan);
    result.append(text.substr(pos, tagStart - pos));
    pos = greaterThan + 1;
  }
  result.append(text.substr(pos));
  return result;
}

namespace {

constexpr std::string_view kHiddenElements[] = {"script", "style", "noscript", "template"};

bool IsTagEnd(std::string_view text, size_t pos) {
  return pos >= text.size() || text[pos] == '>' || text[pos] == '/' ||
         static_cast<unsigned char>(text[pos]) <= ' ';
}

// Whether the tag "<name" or "</name" (`closing`) of lower-case `name`, letter case aside, begins at `pos`.
bool IsTagAt(std::string_view text, size_t pos, std::string_view name, bool closing) {
  const std::string_view open = closing ? "</" : "<";
  if (text.substr(pos, open.size()) != open || text.size() - pos < open.size() + name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // ORing with 0x20 folds upper-case letters to lower case, which is why `name` must be lower
    // case.
    if ((text[pos + open.size() + i] | 0x20) != name[i]) return false;
  }
  // The name must end here, so "<scripts>" is no script tag.
  return IsTagEnd(text, pos + open.size() + name.size());
}

// Where a tag "<name" or "</name" (`closing`) of `name` begins at or after `from`; npos when none does.
size_t FindTag(std::string_view text, std::string_view name, bool closing, size_t from) {
  for (size_t pos = from; (pos = text.find('<', pos)) != std::string_view::npos; ++pos) {
    if (IsTagAt(text, pos, name, closing)) return pos;
  }
  return std::string_view::npos;
}

// The first hidden element's opening tag at or after `from`, and its name.
std::pair<size_t, std::string_view> FindHiddenElement(std::string_view text, size_t from) {
  for (size_t pos = from; (pos = text.find('<', pos)) != std::string_view::npos; ++pos) {
    for (const std::string_view name : kHiddenElements) {
      if (IsTagAt(text, pos, name, false)) return {pos, name};
    }
  }
  return {std::string_view::npos, {}};
}

// Where the element whose opening tag begins at `open` ends: after its closing tag's ">", or the text's end.
size_t HiddenElementEnd(std::string_view text, size_t open, std::string_view name) {
  int depth = 1;
  for (size_t pos = open + 1; pos < text.size(); ++pos) {
    const size_t close = FindTag(text, name, true, pos);
    // Only a template holds markup of its own; the others hold raw text up to their closing tag.
    const size_t nested = name == "template" ? FindTag(text, name, false, pos) : std::string_view::npos;
    if (close == std::string_view::npos) break;
    // A nested opening template before the next closing tag needs one more closing tag; for the
    // other names `nested` is npos and never wins this test.
    if (nested < close) {
      ++depth;
      pos = nested;
      continue;
    }
    pos = close;
    if (--depth > 0) continue;
    // Ends after the closing tag's own '>', or at the text's end when that '>' is missing.
    const size_t end = text.find('>', close);
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  return text.size();
}

}  // namespace

std::string DropHiddenElements(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (true) {
    // Drops the element with its tags and content, e.g. "a<script>x</script>b" gives "ab".
    const auto [open, name] = FindHiddenElement(text, pos);
    if (open == std::string_view::npos) break;
    result.append(text.substr(pos, open - pos));
    pos = HiddenElementEnd(text, open, name);
  }
  result.append(text.substr(pos));
  return result;
}

std::string BlankControlCharacters(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      result.push_back(' ');
      if (c1) ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // Breaks at '\r', '\n' or "\r\n". No empty line follows a final break, so "a\n" gives one line
    // and "a\n\nb" gives three.
    const size_t end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

void RemoveEmptyLines(std::vector<std::string>& lines) {
  std::erase_if(lines, [](const std::string& line) { return kest::TrimView(line).empty(); });
}

std::string RemoverEspacosDuplos(std::string_view text) {
  std::string result;
  for (const char c : kest::TrimView(text)) {
    // Only runs of ' ' collapse. The text is trimmed first, so "  a   b " gives "a b".
    if (c != ' ' || result.empty() || result.back() != ' ') result.push_back(c);
  }
  return result;
}

std::string OnlyNumber(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (IsDigit(c)) result.push_back(c);
  }
  return result;
}

std::string TiraAcentos(std::string_view text) {
  // Works byte by byte on the Windows-1252 form, so the result has one byte for each byte that
  // conversion yields.
  std::string bytes = kest::Utf8ToCp1252(text);
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 192) {
      c = kUnaccented[b - 192];
    } else if (!IsKeptByTiraAcentos(b)) {
      c = ' ';
    }
  }
  return bytes;
}

RegionalFormat RegionalFormatOf(std::string_view dateFormat, std::string_view timeFormat) {
  const std::string dateText =
      kest::ReplaceAll(kest::ReplaceAll(dateFormat, "%D", "%m/%d/%y"), "%F", "%Y-%m-%d");
  const std::vector<kest::TFormatPiece> date = kest::ScanTimeFormat(dateText);
  RegionalFormat format;
  const size_t day = ConversionPosition(date, "de"), month = ConversionPosition(date, "mbB"),
               year = ConversionPosition(date, "yY");
  if (day != std::string::npos && month != std::string::npos && year != std::string::npos) {
    // A year before the month means year-month-day; otherwise the day's place decides: "%d/%m/%Y"
    // gives DayMonthYear and "%m/%d/%y" gives MonthDayYear.
    format.order = year < month  ? DateOrder::YearMonthDay
                   : day < month ? DateOrder::DayMonthYear
                                 : DateOrder::MonthDayYear;
    format.dateSeparator = SeparatorAfter(date, std::min({day, month, year}), format.dateSeparator);
  }
  const std::vector<kest::TFormatPiece> time = kest::ScanTimeFormat(timeFormat);
  // The time separator follows the first hour conversion among H, I, k and l.
  format.timeSeparator = SeparatorAfter(time, ConversionPosition(time, "HIkl"), format.timeSeparator);
  return format;
}

RegionalFormat UserRegionalFormat() {
  // A locale that is not installed stands for the "C" one, whose order and separators are the defaults.
  const std::optional<kest::TTimeFormats> formats = kest::EnvironmentTimeFormats();
  return formats ? RegionalFormatOf(formats->date, formats->time) : RegionalFormat{};
}

double StringToDateTimeDef(std::string_view text, double fallback, const RegionalFormat& format) {
  // Empty text and "0" give 0, not `fallback`.
  if (text.empty() || text == "0") return 0;
  std::string normalized(text);
  // Page dates written with '/' and ':' are mapped onto the format's separators, so "05/03/2024
  // 10:30" still reads under a format that uses '.' for dates.
  std::replace(normalized.begin(), normalized.end(), '/', format.dateSeparator);
  normalized = kest::Trim(normalized);
  std::replace(normalized.begin(), normalized.end(), ':', format.timeSeparator);
  std::string_view rest = normalized;
  const auto data = ReadDate(rest, format);
  if (!data) return fallback;
  if (rest.empty()) return *data;
  // Anything after the date other than spaces and a time gives `fallback`; the time's fraction is
  // added to the day count.
  if (rest.front() != ' ') return fallback;
  rest.remove_prefix(rest.find_first_not_of(' '));
  const auto time = ReadTime(rest, format);
  if (!time || !kest::TrimView(rest).empty()) return fallback;
  return *data + *time;
}

}  // namespace kestcnpj
