/*
 * Parses dates and times written in the user's regional format into a day count plus a fraction of
 * a day, and cleans text taken from web pages. FormatoRegionalDoUsuario or FormatoRegionalDe
 * derive a TFormatoRegional (order of day, month and year, and both separators) from
 * strftime-style formats, and StringToDateTimeDef reads text with it through LerData and LerHora.
 * DropHiddenElements removes script, style, noscript and template elements with their content,
 * while StripHTML removes tags alone. The other helpers split and tidy lines, keep digits, blank
 * control characters or fold accents to ASCII.
 */
#include "FuncoesTexto.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>

#include "Cp1252.h"
#include "Text.h"
#include "TimeFormat.h"

namespace {

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// Windows-1252 bytes 192 to 255 and the letter each one folds to.
constexpr std::string_view kSemAcento = "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby";
// The table covers exactly bytes 192 to 255, so indexing it with a byte minus 192 stays in range.
static_assert(kSemAcento.size() == 64);

// Backspace, line feed, carriage return and printable ASCII are kept; TiraAcentos turns every
// other byte below 192 into a space.
bool EhMantidoPorTiraAcentos(unsigned char c) {
  return c == 8 || c == 10 || c == 13 || (c >= 32 && c <= 126);
}

// A number of one or more digits at the front of `texto`, consumed.
std::optional<int> LerNumero(std::string_view& texto, size_t maxDigitos) {
  // At most `maxDigitos` digits are taken: with 4, "20245" gives 2024 and leaves "5", so the value
  // always fits in an int.
  size_t n = 0;
  while (n < texto.size() && n < maxDigitos && EhDigito(texto[n])) ++n;
  if (n == 0) return std::nullopt;
  int valor = 0;
  std::from_chars(texto.data(), texto.data() + n, valor);
  texto.remove_prefix(n);
  return valor;
}

bool Consumir(std::string_view& texto, char c) {
  if (texto.empty() || texto.front() != c) return false;
  texto.remove_prefix(1);
  return true;
}

// Two-digit years fall within fifty years of the current one.
int AnoCompleto(int ano, size_t digitos) {
  // Three or four digits are taken as written, so "0024" is the year 24.
  if (digitos > 2) return ano;
  const auto hoje =
      std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  const int atual = static_cast<int>(hoje.year());
  // With a current year ending in 25, "80" first gives this century's 80, which is more than fifty
  // years ahead and so moves back a century; "74" stays in this century.
  int completo = atual / 100 * 100 + ano;
  if (completo > atual + 50) completo -= 100;
  if (completo <= atual - 50) completo += 100;
  return completo;
}

// Where day, month and year stand among a date's three numbers.
std::array<size_t, 3> PosicoesDiaMesAno(TFormatoRegional::TOrdem ordem) {
  switch (ordem) {
    case TFormatoRegional::TOrdem::DiaMesAno:
      return {0, 1, 2};
    case TFormatoRegional::TOrdem::MesDiaAno:
      return {1, 0, 2};
    case TFormatoRegional::TOrdem::AnoMesDia:
      return {2, 1, 0};
  }
  // Any value outside the three orders is read as day, month, year.
  return {0, 1, 2};
}

std::optional<double> LerData(std::string_view& texto, const TFormatoRegional& formato) {
  std::array<int, 3> partes{};
  std::array<size_t, 3> digitos{};
  for (size_t i = 0; i < partes.size(); ++i) {
    // Numbers after the first must follow the format's date separator; StringToDateTimeDef has
    // already turned each "/" into it.
    if (i > 0 && !Consumir(texto, formato.SeparadorData)) return std::nullopt;
    const size_t antes = texto.size();
    const auto numero = LerNumero(texto, 4);
    if (!numero) return std::nullopt;
    partes[i] = *numero;
    // The digit count lets AnoCompleto tell a two-digit year from a longer one.
    digitos[i] = antes - texto.size();
  }
  const auto [iDia, iMes, iAno] = PosicoesDiaMesAno(formato.Ordem);
  const int ano = AnoCompleto(partes[iAno], digitos[iAno]);
  // A year of zero, as "0000" gives, is refused; whatever else DayCount refuses also gives
  // nullopt.
  if (ano < 1) return std::nullopt;
  const std::optional<std::int64_t> dias =
      kest::DayCount(ano, static_cast<unsigned>(partes[iMes]), static_cast<unsigned>(partes[iDia]));
  if (!dias) return std::nullopt;
  return static_cast<double>(*dias);
}

std::optional<double> LerHora(std::string_view& texto, const TFormatoRegional& formato) {
  const std::optional<kest::TClockTime> hora =
      kest::ReadClockTime(texto, {std::string_view(&formato.SeparadorHora, 1)});
  // An hour above 23 is refused here; other limits are left to ReadClockTime.
  if (!hora || hora->hour > 23) return std::nullopt;
  return hora->DayFraction();
}

// Where the first conversion with one of `letras` stands among the pieces of a format.
size_t PosicaoConversao(const std::vector<kest::TFormatPiece>& pecas, std::string_view letras) {
  for (size_t i = 0; i < pecas.size(); ++i) {
    // Pieces with no letter are skipped; npos is returned when no conversion matches.
    if (pecas[i].conversion && pecas[i].letter != '\0' &&
        letras.find(pecas[i].letter) != std::string_view::npos)
      return i;
  }
  return std::string_view::npos;
}

// The character after the conversion at `conversao`, when it is no conversion of its own.
char SeparadorApos(const std::vector<kest::TFormatPiece>& pecas, size_t conversao, char padrao) {
  // The default stands when the conversion is missing, last, or followed by another conversion:
  // for "%d.%m.%Y" the piece after "%d" is ".", which becomes the separator.
  if (conversao == std::string_view::npos || conversao + 1 >= pecas.size() || pecas[conversao + 1].conversion)
    return padrao;
  return pecas[conversao + 1].letter;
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
    // The last "<" before the ">" starts the tag, so in "a<b<i>c" only "<i>" goes and "a<bc" is
    // left; a "<" never followed by ">" stays as text.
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
  // The length check comes before the loop reads the name's characters; "| 0x20" lowers ASCII
  // letters, which is why `name` must be lower-case.
  if (texto.substr(pos, open.size()) != open || texto.size() - pos < open.size() + name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((texto[pos + open.size() + i] | 0x20) != name[i]) return false;
  }
  // Requiring a name end keeps "<scripts" from counting as "<script".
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
  // Depth is counted for template alone: "<template><template></template></template>" needs both
  // closing tags. An element never closed runs to the end of the text, so everything after it is
  // dropped.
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
    // A closing tag without ">" ends the element at the text's end.
    return end == std::string_view::npos ? texto.size() : end + 1;
  }
  return texto.size();
}

}  // namespace

// The text between hidden elements is copied as it is; their tags and content are dropped.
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

// Each C0 control, DEL or two-byte C1 character becomes one space, so "a\tb" gives "a b".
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

// CRLF, CR and LF each end a line; a final line end adds no empty line, "a\n\nb" gives "a", "" and
// "b", and empty text gives no lines.
std::vector<std::string> SepararLinhas(std::string_view texto) {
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
  // A line of only whitespace, as TrimView sees it, is removed too.
  std::erase_if(linhas, [](const std::string& linha) { return kest::TrimView(linha).empty(); });
}

// Trims, then keeps one space of each run of spaces; other whitespace is untouched.
std::string RemoverEspacosDuplos(std::string_view texto) {
  std::string resultado;
  for (const char c : kest::TrimView(texto)) {
    if (c != ' ' || resultado.empty() || resultado.back() != ' ') resultado.push_back(c);
  }
  return resultado;
}

// "12.345-6" gives "123456".
std::string OnlyNumber(std::string_view texto) {
  std::string resultado;
  for (const char c : texto) {
    if (EhDigito(c)) resultado.push_back(c);
  }
  return resultado;
}

std::string TiraAcentos(std::string_view texto) {
  // Through Windows-1252 each accented letter is one byte; after the loop every byte is ASCII,
  // since each byte from 128 up is replaced.
  std::string bytes = kest::Utf8ToCp1252(texto);
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 192) {
      c = kSemAcento[b - 192];
    } else if (!EhMantidoPorTiraAcentos(b)) {
      c = ' ';
    }
  }
  return bytes;
}

TFormatoRegional FormatoRegionalDe(std::string_view formatoData, std::string_view formatoHora) {
  // "%D" and "%F" are expanded first so that their day, month and year are found.
  const std::string textoData =
      kest::ReplaceAll(kest::ReplaceAll(formatoData, "%D", "%m/%d/%y"), "%F", "%Y-%m-%d");
  const std::vector<kest::TFormatPiece> data = kest::ScanTimeFormat(textoData);
  TFormatoRegional formato;
  const size_t dia = PosicaoConversao(data, "de"), mes = PosicaoConversao(data, "mbB"),
               ano = PosicaoConversao(data, "yY");
  if (dia != std::string::npos && mes != std::string::npos && ano != std::string::npos) {
    using Ordem = TFormatoRegional::TOrdem;
    // Positions are piece indices: "%d/%m/%Y" gives day 0, month 2 and year 4, so day before month
    // is DiaMesAno.
    formato.Ordem = ano < mes ? Ordem::AnoMesDia : dia < mes ? Ordem::DiaMesAno : Ordem::MesDiaAno;
    // The separator is the character after the first of the three conversions, and the defaults
    // stay unless all three were found.
    formato.SeparadorData = SeparadorApos(data, std::min({dia, mes, ano}), formato.SeparadorData);
  }
  const std::vector<kest::TFormatPiece> hora = kest::ScanTimeFormat(formatoHora);
  // The time separator is the character after the hour conversion.
  formato.SeparadorHora = SeparadorApos(hora, PosicaoConversao(hora, "HIkl"), formato.SeparadorHora);
  return formato;
}

TFormatoRegional FormatoRegionalDoUsuario() {
  // A locale that is not installed stands for the "C" one, whose order and separators are the defaults.
  const std::optional<kest::TTimeFormats> formatos = kest::EnvironmentTimeFormats();
  return formatos ? FormatoRegionalDe(formatos->date, formatos->time) : TFormatoRegional{};
}

double StringToDateTimeDef(std::string_view texto, double padrao, const TFormatoRegional& formato) {
  // Empty text and "0" give 0, not `padrao`.
  if (texto.empty() || texto == "0") return 0;
  std::string normalizado(texto);
  // Replacing "/" before trimming and ":" afterwards lets text with those separators be read
  // whatever the regional ones are.
  std::replace(normalizado.begin(), normalizado.end(), '/', formato.SeparadorData);
  normalizado = kest::Trim(normalizado);
  std::replace(normalizado.begin(), normalizado.end(), ':', formato.SeparadorHora);
  std::string_view resto = normalizado;
  const auto data = LerData(resto, formato);
  if (!data) return padrao;
  if (resto.empty()) return *data;
  // Date and time must be parted by spaces; anything else after the date gives `padrao`.
  if (resto.front() != ' ') return padrao;
  resto.remove_prefix(resto.find_first_not_of(' '));
  const auto hora = LerHora(resto, formato);
  // Text left after the time makes the whole value fail.
  if (!hora || !kest::TrimView(resto).empty()) return padrao;
  return *data + *hora;
}
