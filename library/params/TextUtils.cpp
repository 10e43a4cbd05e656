/*
 * Provides ASCII-only upper-casing and case-blind comparison. Bytes outside a to z, including
 * non-ASCII UTF-8 bytes, are left unchanged.
 */
#include "TextUtils.h"

#include <algorithm>

namespace {

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperAsciiChar);
  return result;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so texts of different length never match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAsciiChar(x) == UpperAsciiChar(y); });
}
