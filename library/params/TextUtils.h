#pragma once

#include <string>
#include <string_view>

#include "Text.h"

// Text rules shared by the parameter store.

// Letters a to z become A to Z; every other byte, accented letters included, stays.
std::string UpperAscii(std::string_view text);

// Equal when they differ only in the letter case of a to z.
bool SameTextAscii(std::string_view a, std::string_view b);

// The statements' texts are quoted as everywhere else in the product.
using kest::QuotedStr;
