#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "SystemLocale.h"
#include "UnDllInt.h"

// Conversions of the texts held in the legacy parameter table, as the product's desktop platform
// read them. Each gives nothing when the text is not a value of its kind, so the caller can fall
// back to its default.

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X" (an optional sign first);
// decimals must fit a signed 32-bit integer, hexadecimals 32 bits (so "$FFFFFFFF" is -1). Leading
// spaces are skipped, trailing ones are not.
std::optional<int32_t> LegacyTextToInt(const std::string& text);

// A number written with the decimal separator of the environment's numeric locale, an optional sign
// and an optional exponent; blanks around it are allowed.
std::optional<double> LegacyTextToFloat(const std::string& text);
// The same with an explicit decimal separator.
std::optional<double> LegacyTextToFloat(const std::string& text, const std::string& decimalSeparator);

// A time of day as the fraction of a day: hours and minutes, optionally seconds and a fraction of a
// second (after a point or the environment's decimal separator), joined by the time separator of the
// environment's LC_TIME locale or by ":". A morning or afternoon word (the locale's, or AM and PM in
// any letter case) may come before or after; with one the hours run from 1 to 12, without from 0 to
// 23, whatever the locale's own format says.
std::optional<TDateTime> LegacyTextToTime(const std::string& text);
// The same with explicit conventions and decimal separator.
std::optional<TDateTime> LegacyTextToTime(const std::string& text, const kest::TimeConventions& format,
                                          const std::string& decimalSeparator);
