/*
 * Tests TIniFile, which parses INI text into sections and keys, either from a string through
 * FromText or from a path read by a default or an injected reader. Lookups of sections and keys
 * ignore letter case, and the first occurrence of a section or key is the one kept. Values are
 * trimmed and lose one matching pair of quotes. Text in Windows-1252, or in UTF-16 with a
 * byte-order mark, is read back as UTF-8.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "IniFile.h"
#include "support/CaseText.h"

namespace {

using ::testing::TestWithParam;
using ::testing::Values;

// The text mixes CRLF endings, a comment line, a key before any section, padded names, a key
// repeated in another case, a line without '=', a line with an empty name and a repeated section
// in another case. So ReadSection lists "bare line" but not the empty name, and the second
// [PARAMS] adds nothing.
TEST(IniFileTest, ListsKeysInFileOrderWithTheFirstOccurrenceWinning) {
  const TIniFile ini = TIniFile::FromText(
      "\xEF\xBB\xBF; written by hand\r\n"
      "orphan=before any section\r\n"
      "[Params]\r\n"
      "  zeta = 1  \r\n"
      "Alpha=first\r\n"
      "ALPHA=second\r\n"
      "bare line\r\n"
      "=no name\r\n"
      "[Other]\r\n"
      "x=1\r\n"
      "[PARAMS]\r\n"
      "late=ignored\r\n");
  EXPECT_EQ(ini.ReadSection("params"), (std::vector<std::string>{"zeta", "Alpha", "bare line"}));
  EXPECT_EQ(ini.ReadString("PARAMS", "alpha", "d"), "first");
  EXPECT_EQ(ini.ReadString("Params", "ZETA", "d"), "1");
  // A line without '=' is a key whose value is empty, not the default.
  EXPECT_EQ(ini.ReadString("Params", "bare line", "d"), "");
  EXPECT_EQ(ini.ReadString("Params", "late", "d"), "d");
  // A key above the first section belongs to no section and can't be read.
  EXPECT_EQ(ini.ReadString("Params", "orphan", "d"), "d");
  EXPECT_TRUE(ini.SectionExists("other"));
  EXPECT_FALSE(ini.SectionExists("missing"));
  EXPECT_TRUE(ini.ReadSection("missing").empty());
}

struct TValueCase {
  const char* line;
  const char* value;
};

// Lets gtest name each parameterized case by its line text, through PrintCaseText.
void PrintTo(const TValueCase& c, std::ostream* os) { PrintCaseText(c.line, os); }

class IniValueTest : public TestWithParam<TValueCase> {};

TEST_P(IniValueTest, ReadsTheValueAsWindowsDoes) {
  // Each case line is appended to "k", so the key is always k and the line supplies everything
  // from the '=' on, as in "k =\t spaced out \t".
  const TIniFile ini = TIniFile::FromText(std::string("[s]\nk") + GetParam().line + "\n");
  EXPECT_EQ(ini.ReadString("s", "k", "default"), GetParam().value);
}

// Quotes are stripped only when the value has at least two characters and starts and ends with the
// same quote. A lone or mismatched quote stays, and only the first '=' separates name from value.
INSTANTIATE_TEST_SUITE_P(Values, IniValueTest,
                         Values(TValueCase{"=plain", "plain"}, TValueCase{" =\t spaced out \t", "spaced out"},
                                TValueCase{"=", ""}, TValueCase{"=\"quoted \"", "quoted "},
                                TValueCase{"='single'", "single"},
                                TValueCase{"=\"unbalanced'", "\"unbalanced'"}, TValueCase{"=\"", "\""},
                                TValueCase{"=a=b", "a=b"}, TValueCase{"=São Paulo ção", "São Paulo ção"}));

// The reader is called once, with the path, during construction. Returning nullopt makes the file
// read as one with no sections.
TEST(IniFileTest, ReadsThroughTheInjectedReaderAndTreatsAnUnreadableFileAsEmpty) {
  std::vector<std::string> asked;
  const TIniFile present("/etc/host.ini", [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    return "[Params]\na=S\n";
  });
  EXPECT_EQ(asked, std::vector<std::string>{"/etc/host.ini"});
  EXPECT_EQ(present.ReadString("Params", "a", ""), "S");

  const TIniFile missing("/nowhere.ini", [](const std::string&) { return std::nullopt; });
  EXPECT_FALSE(missing.SectionExists("Params"));
}

TEST(IniFileTest, ReadsAWindows1252FileAsUtf8) {
  // These bytes are single-byte accented characters, and the reading converts them to UTF-8. Text
  // that is already UTF-8 passes through unchanged.
  const TIniFile ini = TIniFile::FromText("[Params]\ncidade=S\xE3o Jos\xE9\n");
  EXPECT_EQ(ini.ReadString("Params", "cidade", ""), "São José");
  EXPECT_EQ(TIniFile::FromText("[Params]\ncidade=São José\n").ReadString("Params", "cidade", ""), "São José");
}

// Windows writes a Unicode INI file as UTF-16 with its byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  // The mark comes first, then each 16-bit unit: high byte first for big-endian, low byte first
  // otherwise. A character outside the basic plane already arrives as two units of the u16string.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(IniFileTest, ReadsAUtf16FileByItsByteOrderMark) {
  // The emoji needs a surrogate pair, and "modo" is a line without '=', so both decoding and the
  // bare-key rule are exercised in each byte order.
  const std::u16string text = u"[Params]\r\ncidade=S\u00e3o Jos\u00e9 \U0001F600\r\nmodo\r\n";
  for (bool bigEndian : {false, true}) {
    const TIniFile ini = TIniFile::FromText(Utf16(text, bigEndian));
    EXPECT_EQ(ini.ReadString("Params", "cidade", ""), "São José 😀") << bigEndian;
    EXPECT_EQ(ini.ReadSection("Params"), (std::vector<std::string>{"cidade", "modo"})) << bigEndian;
  }
  // A lone surrogate and a cut-off last byte are no characters.
  const std::string broken = Utf16(u"[Params]\nx=a", false) + std::string("\x00\xD8", 2) + "b";
  // Each broken piece becomes one '?': the unit without its pair and the single trailing byte.
  EXPECT_EQ(TIniFile::FromText(broken).ReadString("Params", "x", ""), "a??");
}

TEST(IniFileTest, ReadsARealFileAndAMissingOne) {
  const std::string path = ::testing::TempDir() + "IniFileTest.ini";
  // Opened in binary mode so the bytes on disk are exactly the text. After removal, the same path
  // reads as empty instead of failing.
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("[Params]\nchave=valor\n", f);
  fclose(f);
  EXPECT_EQ(TIniFile(path).ReadString("params", "CHAVE", ""), "valor");
  remove(path.c_str());
  EXPECT_FALSE(TIniFile(path).SectionExists("Params"));
}

}  // namespace
