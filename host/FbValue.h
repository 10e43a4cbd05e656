#pragma once

// One column value read from Firebird and the conversions behind IDatabase's typed reads.

#include <cstdint>
#include <string>

#include "cfgstore/UnDllInt.h"

namespace kesthost {

struct FbValue {
  enum class Kind { Null, Text, Integer, Real, DateTime, Boolean };
  Kind kind = Kind::Null;
  std::string text;          // Text: the contents; every other kind: how AsString shows it
  std::int64_t integer = 0;  // Integer: the unscaled value
  int scale = 0;             // Integer: value = integer * 10^scale (NUMERIC/DECIMAL have scale < 0)
  double real = 0;           // Real; DateTime: days since 30 December 1899
  bool boolean = false;

  bool IsNull() const { return kind == Kind::Null; }
};

// Each conversion expects a value that is not null; a text that doesn't hold the type asked for
// raises DatabaseError naming the text.
std::int32_t ToInteger(const FbValue& v);
double ToFloat(const FbValue& v);
// Text: true for S, SIM, T, TRUE, Y, YES, V and 1 (letter case ignored) and any other nonzero number;
// everything else false. Numbers: nonzero. Date-times: never false.
bool ToBoolean(const FbValue& v);
// The first character of the text form as a Windows-1252 character ("?" when that code page lacks
// it); an empty text gives `def`.
char ToChar(const FbValue& v, char def);
// Date-time columns as they are; texts "hh:mm[:ss[.fff]]", "yyyy-mm-dd[ hh:mm[:ss]]",
// "dd/mm/yyyy[ hh:mm[:ss]]" or "dd.mm.yyyy[ ...]"; numbers as a day count.
TDateTime ToDateTime(const FbValue& v);

// Firebird's day and time encodings to day counts since 30 December 1899, and the text shown for them.
double DaysFromFbDate(std::int32_t fbDate);
double DayFractionFromFbTime(std::uint32_t fbTime);
std::string DateText(std::int32_t fbDate);
std::string TimeText(std::uint32_t fbTime);
// "hh:mm:ss" for a time of day, "yyyy-mm-dd" for a whole day, both for the rest.
std::string DateTimeText(TDateTime t);
// Numbers as the platform's field-to-text conversion writes them: with the decimal separator of the
// environment's numeric locale (taken once, when the host first writes a number), no thousands
// separator.
const std::string& HostDecimalSeparator();
std::string ScaledText(std::int64_t value, int scale,
                       const std::string& decimalSeparator = HostDecimalSeparator());
std::string RealText(double value, const std::string& decimalSeparator = HostDecimalSeparator());

}  // namespace kesthost
