/*
 * Tests the kest conversions between UTF-8 and the Windows-1252 code page through tables of cases.
 * Utf8ToCp1252 is expected to turn each character into one byte, to fall back to one plain letter
 * or to '?' when the page lacks it, and to turn each malformed byte into '?'. FirstCharToCp1252
 * yields one byte for the first character only. IsUtf8 must reject overlong forms, surrogates and
 * code points past the Unicode range. Cp1252ToUtf8 must undo Utf8ToCp1252 for the bytes that
 * decode.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Cp1252.h"

namespace {

struct ToCp1252Case {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

// Found through the parameter's namespace, so a failing case is printed by its name rather than as
// raw bytes that may not be valid text.
void PrintTo(const ToCp1252Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToCp1252Test : public ::testing::TestWithParam<ToCp1252Case> {};

TEST_P(Utf8ToCp1252Test, ConvertsToSingleBytes) {
  EXPECT_EQ(kest::Utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
}

// The last argument turns each case's name into the test's suffix, so every name must stay a
// unique identifier of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToCp1252Test,
    ::testing::Values(ToCp1252Case{"Empty", "", ""}, ToCp1252Case{"Ascii", "ABC abc 123|", "ABC abc 123|"},
                      ToCp1252Case{"PortugueseLetters", "ã ç é", "\xE3 \xE7 \xE9"},
                      ToCp1252Case{"Capitals", "SÃO JOÃO", "S\xC3O JO\xC3O"},
                      ToCp1252Case{"Euro", "€", "\x80"}, ToCp1252Case{"CurlyQuotes", "“x”", "\x93x\x94"},
                      ToCp1252Case{"Transliterated", "ő", "o"}, ToCp1252Case{"NotRepresentable", "日", "?"},
                      ToCp1252Case{"InvalidLeadByte",
                                   std::string("a\xFF"
                                               "b"),
                                   "a?b"},
                      ToCp1252Case{"TruncatedSequence", std::string("a\xC3"), "a?"},
                      ToCp1252Case{"LoneContinuation", std::string("\x80\x80x"), "??x"},
                      ToCp1252Case{"EmbeddedNul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first character counts, so "ação" gives 'a'. An empty text gives '\0', and a character
// that would need two letters gives '?' rather than the first of them.
TEST(FirstCharToCp1252Test, GivesOneCharacterOfTheCodePage) {
  const struct {
    std::string utf8;
    char cp1252;
  } cases[] = {{"Ébano", '\xC9'},
               {"ação", 'a'},
               {"€5", '\x80'},
               {"日本", '?'},
               {"ǅ", '?'} /* transliterated into two letters */,
               {"\xFFx", '?'},
               {"", '\0'}};
  for (const auto& c : cases) EXPECT_EQ(kest::FirstCharToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(IsUtf8Test, TellsWellFormedTextFromBytesOfOtherEncodings) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {{"", true},
               {"São José €5 😀", true},
               {"S\xE3o", false} /* Windows-1252 */,
               {"\xC3", false} /* cut off */,
               {"\xC0\xAF", false} /* overlong */,
               {"\xED\xA0\x80", false} /* surrogate */,
               {"\xF4\x90\x80\x80", false} /* beyond U+10FFFF */,
               {"\x80", false}};
  for (const auto& c : cases) EXPECT_EQ(kest::IsUtf8(c.text), c.utf8) << c.text;
}

// Only bytes 0x20 to 0xFF are checked. The five listed bytes must decode to "?", and every other
// byte must come back unchanged after decoding and encoding again.
TEST(Cp1252ToUtf8Test, RoundTripsEveryDefinedByte) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
      EXPECT_EQ(kest::Cp1252ToUtf8(std::string(1, static_cast<char>(b))), "?") << b;
      continue;
    }
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(kest::Utf8ToCp1252(kest::Cp1252ToUtf8(byte)), byte) << b;
  }
}

TEST(Cp1252ToUtf8Test, DecodesPortugueseText) {
  EXPECT_EQ(kest::Cp1252ToUtf8("S\xC3O PAULO \x80"), "SÃO PAULO €");
}

// 5000 repetitions of three characters must give 15000 bytes, one per character. The first three
// bytes check the order within one repetition.
TEST(Utf8ToCp1252Test, LongTextIsConvertedWhole) {
  std::string utf8;
  for (int i = 0; i < 5000; ++i) utf8 += "ção";
  const std::string out = kest::Utf8ToCp1252(utf8);
  ASSERT_EQ(out.size(), 15000u);
  EXPECT_EQ(out.substr(0, 3), "\xE7\xE3o");
}

}  // namespace
