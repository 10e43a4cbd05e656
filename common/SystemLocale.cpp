#include "SystemLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <type_traits>

namespace kest {
namespace {

struct LocaleFree {
  void operator()(locale_t loc) const { freelocale(loc); }
};
using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

Locale EnvironmentLocale(int categoryMask) { return Locale(newlocale(categoryMask, "", nullptr)); }

// The text after the hours in a strftime format, up to the next conversion: "%H:%M" gives ":". The
// composites %T, %R and %r name their parts only indirectly.
std::string SeparatorAfterHours(const std::string& format, locale_t loc) {
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char conversion = format[++i];
    if (conversion == 'T' || conversion == 'R') return ":";
    if (conversion == 'r') return SeparatorAfterHours(nl_langinfo_l(T_FMT_AMPM, loc), loc);
    if (conversion != 'H' && conversion != 'I' && conversion != 'k' && conversion != 'l') continue;
    const std::size_t end = format.find('%', i + 1);
    const std::string separator = format.substr(i + 1, end == std::string::npos ? end : end - i - 1);
    return separator.empty() ? ":" : separator;
  }
  return ":";
}

}  // namespace

std::string DecimalSeparator() {
  const Locale loc = EnvironmentLocale(LC_NUMERIC_MASK);
  return loc ? nl_langinfo_l(RADIXCHAR, loc.get()) : ".";
}

TimeConventions TimeFormat() {
  const Locale loc = EnvironmentLocale(LC_TIME_MASK);
  TimeConventions conventions;
  if (!loc) return conventions;
  conventions.separator = SeparatorAfterHours(nl_langinfo_l(T_FMT, loc.get()), loc.get());
  conventions.am = nl_langinfo_l(AM_STR, loc.get());
  conventions.pm = nl_langinfo_l(PM_STR, loc.get());
  return conventions;
}

}  // namespace kest
