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
  if (digits > 2) return year;
  const auto today =
      std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  const int current = static_cast<int>(today.year());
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
    if (i > 0 && !Consume(text, format.dateSeparator)) return std::nullopt;
    const size_t before = text.size();
    const auto number = ReadNumber(text, 4);
    if (!number) return std::nullopt;
    parts[i] = *number;
    digits[i] = before - text.size();
  }
  const auto [iDay, iMonth, iYear] = DayMonthYearPositions(format.order);
  const int year = FullYear(parts[iYear], digits[iYear]);
  if (year < 1) return std::nullopt;
  const std::optional<std::int64_t> days =
      kest::DayCount(year, static_cast<unsigned>(parts[iMonth]), static_cast<unsigned>(parts[iDay]));
  if (!days) return std::nullopt;
  return static_cast<double>(*days);
}

std::optional<double> ReadTime(std::string_view& text, const RegionalFormat& format) {
  const std::optional<kest::TClockTime> time =
      kest::ReadClockTime(text, {std::string_view(&format.timeSeparator, 1)});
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
  if (conversion == std::string_view::npos || conversion + 1 >= pieces.size() ||
      pieces[conversion + 1].conversion)
    return fallback;
  return pieces[conversion + 1].letter;
}

}  // namespace

std::string StripHTML(std::string_view texto) {
  std::string resultado;
  resultado.reserve(texto.size());
  size_t pos = 0;
  while (true) {
    const size_t abre = texto.find('<', pos);
    const size_t fecha = abre == std::string_view::npos ? abre : texto.find('>', abre + 1);
    if (fecha == std::string_view::npos) break;
    const size_t inicioTag = texto.rfind('<', fecha);
    resultado.append(texto.substr(pos, inicioTag - pos));
    pos = fecha + 1;
  }
  resultado.append(texto.substr(pos));
  return resultado;
}

namespace {

constexpr std::string_view kHiddenElements[] = {"script", "style", "noscript", "template"};

bool IsTagEnd(std::string_view texto, size_t pos) {
  return pos >= texto.size() || texto[pos] == '>' || texto[pos] == '/' ||
         static_cast<unsigned char>(texto[pos]) <= ' ';
}

// Whether the tag "<name" or "</name" (`closing`) of lower-case `name`, letter case aside, begins at `pos`.
bool IsTagAt(std::string_view texto, size_t pos, std::string_view name, bool closing) {
  const std::string_view open = closing ? "</" : "<";
  if (texto.substr(pos, open.size()) != open || texto.size() - pos < open.size() + name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((texto[pos + open.size() + i] | 0x20) != name[i]) return false;
  }
  return IsTagEnd(texto, pos + open.size() + name.size());
}

// Where a tag "<name" or "</name" (`closing`) of `name` begins at or after `from`; npos when none does.
size_t FindTag(std::string_view texto, std::string_view name, bool closing, size_t from) {
  for (size_t pos = from; (pos = texto.find('<', pos)) != std::string_view::npos; ++pos) {
    if (IsTagAt(texto, pos, name, closing)) return pos;
  }
  return std::string_view::npos;
}

// The first hidden element's opening tag at or after `from`, and its name.
std::pair<size_t, std::string_view> FindHiddenElement(std::string_view texto, size_t from) {
  for (size_t pos = from; (pos = texto.find('<', pos)) != std::string_view::npos; ++pos) {
    for (const std::string_view name : kHiddenElements) {
      if (IsTagAt(texto, pos, name, false)) return {pos, name};
    }
  }
  return {std::string_view::npos, {}};
}

// Where the element whose opening tag begins at `open` ends: after its closing tag's ">", or the text's end.
size_t HiddenElementEnd(std::string_view texto, size_t open, std::string_view name) {
  int depth = 1;
  for (size_t pos = open + 1; pos < texto.size(); ++pos) {
    const size_t close = FindTag(texto, name, true, pos);
    // Only a template holds markup of its own; the others hold raw text up to their closing tag.
    const size_t nested = name == "template" ? FindTag(texto, name, false, pos) : std::string_view::npos;
    if (close == std::string_view::npos) break;
    if (nested < close) {
      ++depth;
      pos = nested;
      continue;
    }
    pos = close;
    if (--depth > 0) continue;
    const size_t end = texto.find('>', close);
    return end == std::string_view::npos ? texto.size() : end + 1;
  }
  return texto.size();
}

}  // namespace

std::string DropHiddenElements(std::string_view texto) {
  std::string resultado;
  resultado.reserve(texto.size());
  size_t pos = 0;
  while (true) {
    const auto [open, name] = FindHiddenElement(texto, pos);
    if (open == std::string_view::npos) break;
    resultado.append(texto.substr(pos, open - pos));
    pos = HiddenElementEnd(texto, open, name);
  }
  resultado.append(texto.substr(pos));
  return resultado;
}

std::string BlankControlCharacters(std::string_view texto) {
  std::string resultado;
  resultado.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    const auto c = static_cast<unsigned char>(texto[i]);
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    const bool c1 = c == 0xC2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(texto[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      resultado.push_back(' ');
      if (c1) ++i;
    } else {
      resultado.push_back(texto[i]);
    }
  }
  return resultado;
}

std::vector<std::string> SplitLines(std::string_view texto) {
  std::vector<std::string> linhas;
  while (!texto.empty()) {
    const size_t fim = texto.find_first_of("\r\n");
    linhas.emplace_back(texto.substr(0, fim));
    if (fim == std::string_view::npos) break;
    const bool crlf = texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n';
    texto.remove_prefix(fim + (crlf ? 2 : 1));
  }
  return linhas;
}

void RemoveEmptyLines(std::vector<std::string>& linhas) {
  std::erase_if(linhas, [](const std::string& linha) { return kest::TrimView(linha).empty(); });
}

std::string RemoverEspacosDuplos(std::string_view texto) {
  std::string resultado;
  for (const char c : kest::TrimView(texto)) {
    if (c != ' ' || resultado.empty() || resultado.back() != ' ') resultado.push_back(c);
  }
  return resultado;
}

std::string OnlyNumber(std::string_view texto) {
  std::string resultado;
  for (const char c : texto) {
    if (IsDigit(c)) resultado.push_back(c);
  }
  return resultado;
}

std::string TiraAcentos(std::string_view texto) {
  std::string bytes = kest::Utf8ToCp1252(texto);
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
    format.order = year < month  ? DateOrder::YearMonthDay
                   : day < month ? DateOrder::DayMonthYear
                                 : DateOrder::MonthDayYear;
    format.dateSeparator = SeparatorAfter(date, std::min({day, month, year}), format.dateSeparator);
  }
  const std::vector<kest::TFormatPiece> time = kest::ScanTimeFormat(timeFormat);
  format.timeSeparator = SeparatorAfter(time, ConversionPosition(time, "HIkl"), format.timeSeparator);
  return format;
}

RegionalFormat UserRegionalFormat() {
  // A locale that is not installed stands for the "C" one, whose order and separators are the defaults.
  const std::optional<kest::TTimeFormats> formats = kest::EnvironmentTimeFormats();
  return formats ? RegionalFormatOf(formats->date, formats->time) : RegionalFormat{};
}

double StringToDateTimeDef(std::string_view texto, double padrao, const RegionalFormat& formato) {
  if (texto.empty() || texto == "0") return 0;
  std::string normalizado(texto);
  std::replace(normalizado.begin(), normalizado.end(), '/', formato.dateSeparator);
  normalizado = kest::Trim(normalizado);
  std::replace(normalizado.begin(), normalizado.end(), ':', formato.timeSeparator);
  std::string_view resto = normalizado;
  const auto data = ReadDate(resto, formato);
  if (!data) return padrao;
  if (resto.empty()) return *data;
  if (resto.front() != ' ') return padrao;
  resto.remove_prefix(resto.find_first_not_of(' '));
  const auto hora = ReadTime(resto, formato);
  if (!hora || !kest::TrimView(resto).empty()) return padrao;
  return *data + *hora;
}

}  // namespace kestcnpj
