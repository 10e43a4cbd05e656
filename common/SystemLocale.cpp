/*
 * Reads the environment's numeric and time locales into plain strings. The decimal separator comes
 * straight from nl_langinfo_l. The separator between hours and minutes is found by scanning the
 * locale's T_FMT pattern with ScanTimeFormat. Each call makes and frees its own locale object, so
 * the process's global locale is never changed.
 */
#include "SystemLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "TimeFormat.h"

namespace kest {
namespace {

struct LocaleFree {
  void operator()(locale_t loc) const { freelocale(loc); }
};
using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

// The text after the hours in a strftime format, up to the next conversion: "%H:%M" gives ":". The
// composites %T, %R and %r name their parts only indirectly.
std::string SeparatorAfterHours(std::string_view format, std::string_view amPmFormat) {
  const std::vector<TFormatPiece> pieces = ScanTimeFormat(format);
  for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
    if (!piece->conversion) continue;
    if (piece->letter == 'T' || piece->letter == 'R') return ":";
    // %r stands for the 12-hour format, so that pattern is scanned instead; the empty second
    // argument ends any nesting. For example, T_FMT "%r" with T_FMT_AMPM "%I:%M:%S %p" gives ":".
    if (piece->letter == 'r') return SeparatorAfterHours(amPmFormat, "");
    if (piece->letter == '\0' || std::string_view("HIkl").find(piece->letter) == std::string_view::npos)
      continue;
    std::string separator;
    // Joins the literal characters up to the next conversion: "%Hh%M" gives "h", while an hour
    // conversion at the very end gives nothing and so ":".
    for (auto next = piece + 1; next != pieces.end() && !next->conversion; ++next) separator += next->text;
    return separator.empty() ? ":" : separator;
  }
  return ":";
}

}  // namespace

std::string DecimalSeparator() {
  const Locale loc(newlocale(LC_NUMERIC_MASK, "", nullptr));
  return loc ? nl_langinfo_l(RADIXCHAR, loc.get()) : ".";
}

TimeConventions TimeFormat() {
  TimeConventions conventions;
  const std::optional<TTimeFormats> formats = EnvironmentTimeFormats();
  if (!formats) return conventions;
  conventions.separator = SeparatorAfterHours(formats->time, formats->timeAmPm);
  conventions.am = formats->am;
  conventions.pm = formats->pm;
  return conventions;
}

}  // namespace kest
