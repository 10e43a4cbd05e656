#pragma once

// How a table case's text shows in test names: control characters escaped, so a name stays on one line,
// and every other byte (UTF-8 included) as it is.

#include <cstdio>
#include <ostream>
#include <string_view>

inline void PrintCaseText(std::string_view text, std::ostream* os) {
  *os << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      *os << "\\r";
    } else if (c == '\n') {
      *os << "\\n";
    } else if (c == '\t') {
      *os << "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      *os << escaped;
    } else {
      *os << c;
    }
  }
  *os << '"';
}
