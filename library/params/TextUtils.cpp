#include "TextUtils.h"

std::string QuotedStr(std::string_view text) {
  std::string result = "'";
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  result += '\'';
  return result;
}
