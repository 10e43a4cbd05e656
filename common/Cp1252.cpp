#include "Cp1252.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kest {
namespace {

// One converter per direction and thread; iconv_open is far dearer than a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; `skip` says how many input bytes to drop, replaced by "?", when iconv refuses the
  // bytes at the given position.
  template <class Skip>
  std::string Run(std::string_view in, Skip skip) {
    // glibc transliterates by the thread's LC_CTYPE; the plain "C" locale knows almost no rules.
    // Freed again when a library that holds this code is unloaded.
    static const struct TranslitLocale {
      locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
      ~TranslitLocale() {
        if (loc) freelocale(loc);
      }
    } translit;
    const locale_t previous = translit.loc ? uselocale(translit.loc) : nullptr;
    std::string out = Convert(in, skip);
    if (previous) uselocale(previous);
    return out;
  }

 private:
  template <class Skip>
  std::string Convert(std::string_view in, Skip skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst);
      if (rc != static_cast<size_t>(-1) || errno == E2BIG) {
        continue;
      }
      const size_t n = std::min(srcLeft, skip(std::string_view(src, srcLeft)));
      out.push_back('?');
      src += n;
      srcLeft -= n;
    }
    return out;
  }

  iconv_t cd_;
};

// The length of the UTF-8 sequence that `lead` begins; 0 when it begins none.
size_t Utf8LeadLength(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
}

// Length of the UTF-8 sequence at the start of `s` when it is well formed, else 1.
size_t Utf8SequenceLength(std::string_view s) {
  const size_t len = Utf8LeadLength(static_cast<unsigned char>(s[0]));
  if (len == 0 || len > s.size()) {
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return len;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  thread_local Converter converter("WINDOWS-1252//TRANSLIT", "UTF-8");
  return converter.Run(utf8, Utf8SequenceLength);
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  thread_local Converter converter("UTF-8", "WINDOWS-1252");
  return converter.Run(cp1252, [](std::string_view) { return size_t{1}; });
}

bool IsUtf8(std::string_view text) {
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // below these, overlong
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t len = Utf8LeadLength(lead);
    if (len == 0 || len > text.size() - at) return false;
    if (len == 1) {
      ++at;
      continue;
    }
    char32_t code = lead & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < kLeast[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += len;
  }
  return true;
}

char FirstCharToCp1252(std::string_view utf8) {
  if (utf8.empty()) return '\0';
  const std::string converted = Utf8ToCp1252(utf8.substr(0, Utf8SequenceLength(utf8)));
  return converted.size() == 1 ? converted.front() : '?';
}

}  // namespace kest
