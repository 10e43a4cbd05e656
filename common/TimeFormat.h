#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The time formats of the user's regional settings, and a reader of their strftime patterns.
namespace kest {

// One piece of a strftime format: a conversion, whose `letter` is the one after "%" and its flags
// ("%" for "%%", none for a conversion cut off by the end), or one literal character.
struct TFormatPiece {
  bool conversion = false;
  char letter = '\0';
  std::string_view text;  // as written, flags included
};
std::vector<TFormatPiece> ScanTimeFormat(std::string_view format);

// The date and time formats of the environment's LC_TIME setting (LC_ALL, LC_TIME, LANG), whether or
// not the program called setlocale; none when it names no installed locale.
struct TTimeFormats {
  std::string date;      // D_FMT
  std::string time;      // T_FMT
  std::string timeAmPm;  // T_FMT_AMPM, what "%r" stands for
  std::string am;        // the words for the morning and the afternoon, often none
  std::string pm;
};
std::optional<TTimeFormats> EnvironmentTimeFormats();

}  // namespace kest
