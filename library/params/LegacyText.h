#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "UnDllInt.h"

// Conversions of the texts held in the legacy parameter table, as the product's desktop platform
// read them. Each gives nothing when the text is not a value of its kind, so the caller can fall
// back to its default.

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X" (an optional sign first);
// decimals must fit a signed 32-bit integer, hexadecimals 32 bits (so "$FFFFFFFF" is -1).
std::optional<int32_t> LegacyTextToInt(const std::string& text);

// A number written with the decimal separator of the process's numeric locale (LC_NUMERIC from the
// environment), an optional sign and an optional exponent; blanks around it are allowed.
std::optional<double> LegacyTextToFloat(const std::string& text);
// The same with an explicit decimal separator.
std::optional<double> LegacyTextToFloat(const std::string& text, const std::string& decimalSeparator);

// A time of day in the time format of the process's LC_TIME locale from the environment (its
// seconds may be left out), as the fraction of a day.
std::optional<TDateTime> LegacyTextToTime(const std::string& text);
// The same with an explicit strftime-style time format (composites such as %T and %R allowed).
std::optional<TDateTime> LegacyTextToTime(const std::string& text, const std::string& timeFormat);

// The decimal separator of the environment's numeric locale ("." when it cannot be made).
std::string LocaleDecimalSeparator();
