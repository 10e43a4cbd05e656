/*
 * Decodes HTML character references by scanning for '&' and letting DecodeOne try a numeric or
 * named reference there. On success the decoded text is appended and the whole reference skipped;
 * otherwise only the '&' is copied and scanning resumes after it. Named references are found by
 * binary search in a table the compiler checks to be sorted by name.
 */
#include "HtmlReferences.h"

#include <algorithm>
#include <iterator>

#include "Cp1252.h"
#include "Text.h"

namespace kestcnpj {

namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

constexpr NamedReference kNamedReferences[] = {
#include "HtmlReferences.inc"
};
static_assert(std::ranges::is_sorted(kNamedReferences, {}, &NamedReference::name));

constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kLongestName = 32;

bool IsDigitOf(char c, int base) {
  return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

int DigitValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool IsAlphanumeric(char c) { return IsDigitOf(c, 10) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

void AppendNumeric(std::string& out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    kest::AppendUtf8(out, kReplacement);
  } else if (c < 0x20) {
    out.push_back(' ');
  } else if (c >= 0x80 && c <= 0x9F) {
    out += kest::Cp1252ToUtf8(std::string(1, static_cast<char>(c)));
  } else {
    kest::AppendUtf8(out, c);
  }
}

// The reference that begins at `text[0]` ("&"): how many characters it takes, 0 when there is none.
size_t DecodeOne(std::string_view text, std::string& out) {
  if (text.size() > 1 && text[1] == '#') {
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    const int base = hex ? 16 : 10;
    size_t end = hex ? 3 : 2;
    char32_t value = 0;
    for (; end < text.size() && IsDigitOf(text[end], base); ++end) {
      // Capping at 0x110000 keeps long digit runs from overflowing while still sending them to
      // U+FFFD; "&#x41;" ends with value 0x41 and end 5, and returns 6.
      value = std::min<char32_t>(value * base + DigitValue(text[end]), 0x110000);
    }
    if (end == (hex ? 3u : 2u) || end == text.size() || text[end] != ';') return 0;
    AppendNumeric(out, value);
    return end + 1;
  }
  size_t end = 1;
  while (end < text.size() && end <= kLongestName && IsAlphanumeric(text[end])) ++end;
  if (end == 1 || end == text.size() || text[end] != ';') return 0;
  const std::string_view name = text.substr(1, end - 1);
  const auto found = std::ranges::lower_bound(kNamedReferences, name, {}, &NamedReference::name);
  if (found == std::end(kNamedReferences) || found->name != name) return 0;
  out.append(found->text);
  return end + 1;
}

}  // namespace

std::string DecodeReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // A failed reference copies only its '&', so "&&amp;" gives "&&".
    const size_t taken = text[i] == '&' ? DecodeOne(text.substr(i), out) : 0;
    if (taken == 0) out.push_back(text[i++]);
    i += taken;
  }
  return out;
}

}  // namespace kestcnpj
