/*
 * Tests three text helpers through tables. Trim and TrimView must drop every byte up to and
 * including the space at both ends, while keeping 0x7F, the two-byte no-break space and inner
 * spaces. ReplaceAll must replace each match from left to right, either matching bytes exactly or
 * folding only ASCII letters. ScanTimeFormat must split a strftime-like format into conversion and
 * literal pieces.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Text.h"
#include "TimeFormat.h"

namespace {

struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

// Both the copying form and the view form are checked against the same expectation, so they must
// agree on every case.
TEST_P(TrimTest, RemovesCharactersUpToSpaceAtBothEnds) {
  EXPECT_EQ(kest::Trim(GetParam().text), GetParam().trimmed);
  EXPECT_EQ(kest::TrimView(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimTest,
                         ::testing::Values(TrimCase{"Nothing", "abc", "abc"},
                                           TrimCase{"Blank", " \t\r\n", ""},
                                           TrimCase{"Controls", "\x01\x1F x y\x7F \x02", "x y\x7F"},
                                           TrimCase{"NoBreakSpaceIsNotTrimmed", "\xC2\xA0x", "\xC2\xA0x"},
                                           TrimCase{"InnerSpacesStay", "  a  b  ", "a  b"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplaceCase {
  const char* name;
  std::string text, pattern, by;
  kest::TLetterCase letterCase;
  std::string replaced;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEveryOccurrenceLeftToRight) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(kest::ReplaceAll(c.text, c.pattern, c.by, c.letterCase), c.replaced);
}

using enum kest::TLetterCase;

// ReplacementIsNotSearchedAgain shows that scanning resumes after the inserted text: "aa" with
// each "a" replaced by "aa" gives "aaaa" and does not loop. AccentedLettersKeepTheirCase shows
// that IgnoreAscii folds only A to Z, so "AÇÃO" does not match "ação".
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"Every", "a.b.c", ".", "", Exact, "abc"},
                      ReplaceCase{"ReplacementIsNotSearchedAgain", "aa", "a", "aa", Exact, "aaaa"},
                      ReplaceCase{"ExactCaseOnly", ":Nome :nome", ":nome", "x", Exact, ":Nome x"},
                      ReplaceCase{"AsciiCaseIgnored", ":Nome :NOME", ":nome", "x", IgnoreAscii, "x x"},
                      ReplaceCase{"AccentedLettersKeepTheirCase", "Ação AÇÃO", "ação", "x", IgnoreAscii,
                                  "x AÇÃO"},
                      ReplaceCase{"EmptyPatternChangesNothing", "abc", "", "x", Exact, "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each piece is encoded as '%' or '.' followed by its letter, with '0' for none. "%-m" and "%OH"
// keep their flag in the text, but their letter is the conversion letter. "%%" is a conversion
// whose letter is '%'. The lone trailing "%" is a conversion with no letter. Each literal here
// reports its single character as its letter.
TEST(ScanTimeFormatTest, SplitsConversionsWithTheirFlagsFromLiterals) {
  const std::vector<kest::TFormatPiece> pieces = kest::ScanTimeFormat("%d/%-m %%%OH:%");
  std::vector<std::string> texts;
  std::string letters;
  for (const kest::TFormatPiece& piece : pieces) {
    texts.emplace_back(piece.text);
    letters += piece.conversion ? '%' : '.';
    letters += piece.letter == '\0' ? '0' : piece.letter;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"%d", "/", "%-m", " ", "%%", "%OH", ":", "%"}));
  EXPECT_EQ(letters, "%d./%m. %%%H.:%0");
}

}  // namespace
