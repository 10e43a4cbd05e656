#include "TimeFormat.h"

#include <langinfo.h>
#include <locale.h>

namespace kest {

namespace {

constexpr std::string_view kStrftimeFlags = "-_0^#EO";

}  // namespace

std::vector<TFormatPiece> ScanTimeFormat(std::string_view format) {
  std::vector<TFormatPiece> pieces;
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      pieces.push_back(TFormatPiece{false, format[at], format.substr(at, 1)});
      ++at;
      continue;
    }
    const std::size_t letter = format.find_first_not_of(kStrftimeFlags, at + 1);
    if (letter == std::string_view::npos) {
      pieces.push_back(TFormatPiece{true, '\0', format.substr(at)});
      break;
    }
    pieces.push_back(TFormatPiece{true, format[letter], format.substr(at, letter + 1 - at)});
    at = letter + 1;
  }
  return pieces;
}

std::optional<TTimeFormats> EnvironmentTimeFormats() {
  const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  TTimeFormats formats{nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                       nl_langinfo_l(T_FMT_AMPM, locale), nl_langinfo_l(AM_STR, locale),
                       nl_langinfo_l(PM_STR, locale)};
  freelocale(locale);
  return formats;
}

}  // namespace kest
