#pragma once

#include <string>
#include <string_view>

namespace kestcnpj {

// Decodes the character references of UTF-8 `text` in one pass, left to right: "&name;" for every name
// of HTML's list (letter case counts), "&#digits;" and "&#xhex;". A numeric reference gives its
// character as HTML reads it (0, a surrogate or beyond U+10FFFF give U+FFFD, 128 to 159 the
// Windows-1252 character of that byte, "?" for the five it leaves undefined), except that a control character
// below U+0020 gives a space: a value is one line. Anything else, a reference without its ";" or an unknown
// name, stays as written.
std::string DecodeReferences(std::string_view text);

}  // namespace kestcnpj
