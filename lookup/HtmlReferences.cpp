#include "HtmlReferences.h"

#include <algorithm>
#include <iterator>

#include "Cp1252.h"
#include "Text.h"

namespace {

struct TReferencia {
  std::string_view Nome;
  std::string_view Texto;
};

constexpr TReferencia kReferencias[] = {
#include "HtmlReferences.inc"
};
static_assert(std::ranges::is_sorted(kReferencias, {}, &TReferencia::Nome));

constexpr char32_t kSubstituto = 0xFFFD;
constexpr size_t kMaiorNome = 32;

bool Digito(char c, int base) {
  return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

int ValorDigito(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool Alfanumerico(char c) { return Digito(c, 10) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

void AcrescentarNumerico(std::string& saida, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    kest::AppendUtf8(saida, kSubstituto);
  } else if (c < 0x20) {
    saida.push_back(' ');
  } else if (c >= 0x80 && c <= 0x9F) {
    saida += kest::Cp1252ToUtf8(std::string(1, static_cast<char>(c)));
  } else {
    kest::AppendUtf8(saida, c);
  }
}

// The reference that begins at `texto[0]` ("&"): how many characters it takes, 0 when there is none.
size_t DecodificarUma(std::string_view texto, std::string& saida) {
  if (texto.size() > 1 && texto[1] == '#') {
    const bool hexadecimal = texto.size() > 2 && (texto[2] == 'x' || texto[2] == 'X');
    const int base = hexadecimal ? 16 : 10;
    size_t fim = hexadecimal ? 3 : 2;
    char32_t valor = 0;
    for (; fim < texto.size() && Digito(texto[fim], base); ++fim) {
      valor = std::min<char32_t>(valor * base + ValorDigito(texto[fim]), 0x110000);
    }
    if (fim == (hexadecimal ? 3u : 2u) || fim == texto.size() || texto[fim] != ';') return 0;
    AcrescentarNumerico(saida, valor);
    return fim + 1;
  }
  size_t fim = 1;
  while (fim < texto.size() && fim <= kMaiorNome && Alfanumerico(texto[fim])) ++fim;
  if (fim == 1 || fim == texto.size() || texto[fim] != ';') return 0;
  const std::string_view nome = texto.substr(1, fim - 1);
  const auto achada = std::ranges::lower_bound(kReferencias, nome, {}, &TReferencia::Nome);
  if (achada == std::end(kReferencias) || achada->Nome != nome) return 0;
  saida.append(achada->Texto);
  return fim + 1;
}

}  // namespace

std::string DecodificarReferencias(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (size_t i = 0; i < texto.size();) {
    const size_t tomados = texto[i] == '&' ? DecodificarUma(texto.substr(i), saida) : 0;
    if (tomados == 0) saida.push_back(texto[i++]);
    i += tomados;
  }
  return saida;
}
