#pragma once

#include <string>

// How the people at this computer write numbers and times: the locale that the environment names
// (LC_ALL, LC_NUMERIC, LC_TIME, LANG), whether or not the program called setlocale, read afresh on
// every call.
namespace kest {

// The decimal separator of the environment's numeric locale; "." when that locale can't be made.
std::string DecimalSeparator();

// The time format of the environment's LC_TIME locale: the separator between hours and minutes
// (":" when the format names none) and its words for the morning and the afternoon (often none).
struct TimeConventions {
  std::string separator = ":";
  std::string am;
  std::string pm;
};
TimeConventions TimeFormat();

}  // namespace kest
