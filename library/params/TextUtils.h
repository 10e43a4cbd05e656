#pragma once

#include <string>
#include <string_view>

// Text rules shared by the parameter store.

// An SQL string literal: the text in single quotes, every single quote inside it doubled.
std::string QuotedStr(std::string_view text);
