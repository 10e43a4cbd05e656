#pragma once

#include <string>
#include <string_view>

// Text rules shared by the parameter store.

// Letters a to z become A to Z; every other byte, accented letters included, stays.
std::string UpperAscii(std::string_view text);

// Equal when they differ only in the letter case of a to z.
bool SameTextAscii(std::string_view a, std::string_view b);

// An SQL string literal: the text in single quotes, every single quote inside it doubled.
std::string QuotedStr(std::string_view text);
