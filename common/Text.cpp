/*
 * Byte-level text helpers: trimming, ASCII case folding, replacement with or without regard to
 * case, SQL quoting and UTF-8 encoding. Case handling goes through the single-character LowerAscii
 * and UpperAscii, so it never depends on the C locale. The string forms, SameTextAscii and the
 * IgnoreAscii mode of ReplaceAll all build on them.
 */
#include "Text.h"

#include <algorithm>

namespace kest {

namespace {

// Bytes 0 to 32, the control characters and the space, count as blank; bytes above 127 are
// compared as unsigned and so are never blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // ranges::equal also compares the lengths, so a prefix never counts as equal.
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view by,
                       TLetterCase letterCase) {
  if (pattern.empty()) return std::string(text);
  const bool fold = letterCase == TLetterCase::IgnoreAscii;
  // Folding keeps every byte in its place, so the positions found in the lowered copy also index
  // the original text. The result is copied from the original, so its letter case is kept.
  const std::string foldedText = fold ? LowerAscii(text) : std::string();
  const std::string foldedPattern = fold ? LowerAscii(pattern) : std::string();
  const std::string_view searched = fold ? std::string_view(foldedText) : text;
  const std::string_view sought = fold ? std::string_view(foldedPattern) : pattern;
  std::string result;
  std::size_t from = 0;
  for (auto at = searched.find(sought); at != std::string_view::npos; at = searched.find(sought, from)) {
    result.append(text.substr(from, at - from)).append(by);
    // The search resumes after the match, so overlapping matches are skipped: "aaa" with the
    // pattern "aa" is replaced once.
    from = at + pattern.size();
  }
  return result.append(text.substr(from));
}

std::string QuotedStr(std::string_view text) {
  std::string result = "'";
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  result += '\'';
  return result;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Each branch starts the lead byte with one high bit per byte of the sequence. For example, "é",
  // U+00E9, gives 0xC3 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace kest
