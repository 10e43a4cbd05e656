#pragma once

#include <string>
#include <string_view>

// Text rules that both programs follow. Texts are bytes: only the ASCII letters have a letter case.
namespace kest {

// Removes every byte up to the space (blanks and control characters) from both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// Letters A to Z become a to z, or a to z become A to Z; every other byte, accented letters included,
// stays. The same in every locale.
char LowerAscii(char c);
char UpperAscii(char c);
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// Equal when they differ only in the letter case of A to Z.
bool SameTextAscii(std::string_view a, std::string_view b);

enum class TLetterCase { Exact, IgnoreAscii };

// Replaces every `pattern` by `by`, left to right, never looking into a replacement. An empty pattern
// changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view by,
                       TLetterCase letterCase = TLetterCase::Exact);

// An SQL string literal: the text in single quotes, every single quote inside it doubled.
std::string QuotedStr(std::string_view text);

// Appends the code point `c` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kest
