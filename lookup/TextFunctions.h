#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestcnpj {

// Text functions of the answer reader. Texts are UTF-8.

// Deletes the tags: each "<" with the first ">" after it. A stray "<" before a tag stays, an unclosed tag
// stays, nothing takes a tag's place and character references are kept as written.
std::string StripHTML(std::string_view text);

// Deletes the elements whose content is no text a person sees: "script", "style", "noscript" and
// "template" (letter case aside), from the opening tag to the end of the closing one; a nested "template"
// is part of its outer one. An element left open runs to the end of the text.
std::string DropHiddenElements(std::string_view text);

// Splits at CR, LF or CR LF. A NUL is a character like any other, not the text's end.
std::vector<std::string> SplitLines(std::string_view text);

// Every control character (C0, TAB, LF, CR and NUL included, DEL, and the C1 range U+0080 to U+009F) as
// one space; the rest of UTF-8 `text` stays.
std::string BlankControlCharacters(std::string_view text);

// Deletes the lines that are empty once trimmed.
void RemoveEmptyLines(std::vector<std::string>& lines);

// Trims, then folds every run of U+0020 into one.
std::string RemoverEspacosDuplos(std::string_view text);

// Keeps the digits 0 to 9.
std::string OnlyNumber(std::string_view text);

// Folds the text into printable ASCII: through Windows-1252, accented letters to their base letter, every
// other byte outside backspace, LF, CR and 32 to 126 to a space.
std::string TiraAcentos(std::string_view text);

// The user's regional short-date order and separators.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
struct RegionalFormat {
  DateOrder order = DateOrder::MonthDayYear;
  char dateSeparator = '/';
  char timeSeparator = ':';
};

// Derives the order and separators from strftime formats such as "%d/%m/%Y" and "%H:%M:%S".
RegionalFormat RegionalFormatOf(std::string_view dateFormat, std::string_view timeFormat);

// The LC_TIME setting of the environment (LC_ALL, LC_TIME, LANG), the "C" one when it names no
// installed locale.
RegionalFormat UserRegionalFormat();

// Reads "date[ time]" in the regional order into days since 30 December 1899 with the time as the
// fraction; "/" and ":" in the text stand for the regional separators. Empty text and "0" give 0,
// anything unreadable gives `fallback`.
double StringToDateTimeDef(std::string_view text, double fallback,
                           const RegionalFormat& format = UserRegionalFormat());

}  // namespace kestcnpj
