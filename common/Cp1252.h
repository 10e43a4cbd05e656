#pragma once

#include <string>
#include <string_view>

// Conversion between the UTF-8 texts used inside the programs and Windows-1252, the 8-bit code page
// of the files and logs that the product's Windows programs share with us.
namespace kest {

// A character that Windows-1252 cannot hold is transliterated where glibc knows how ("ő" becomes
// "o"), otherwise it becomes "?". Invalid UTF-8 becomes "?" byte by byte.
std::string Utf8ToCp1252(std::string_view utf8);

// The five byte values that Windows-1252 leaves undefined become "?".
std::string Cp1252ToUtf8(std::string_view cp1252);

// Whether the text is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text);

// The first character of a UTF-8 text as one Windows-1252 character, converted as above; "?" when it
// takes more than one (a transliteration such as "DZ") and NUL for an empty text.
char FirstCharToCp1252(std::string_view utf8);

}  // namespace kest
