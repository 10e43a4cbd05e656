/*
 * Tests TOverrideList, which collects name and value pairs from an INI section and from
 * command-line arguments and answers Has and Get ignoring letter case. Section keys are filtered
 * and rewritten by their value, and arguments are split by SplitArgument. An argument pair
 * replaces every earlier pair of its name and moves to the end, while Items otherwise keeps
 * insertion order. The last test checks that the same rules hold with tens of thousands of names.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "IniFile.h"
#include "Overrides.h"
#include "support/CaseText.h"

namespace {

using ::testing::TestWithParam;
using ::testing::Values;
using TPairs = std::vector<TOverrideList::TPair>;

TEST(OverridesTest, IniSectionSwitchesAndValues) {
  TOverrideList list;
  // The values "S", "s" and "1" become the key's own name, and "0", "N" and "n" drop the key. Any
  // other value, even an empty one or "SS" and "00", is kept as written. The section name matches
  // in any case.
  list.AddIniSection(TIniFile::FromText("[params]\na=S\nb=0\nc=N\nd=x\ne=\nf=s\ng=1\nh=n\ni=SS\nj=00\n"),
                     "Params");
  EXPECT_EQ(list.Items(),
            (TPairs{{"a", "a"}, {"d", "x"}, {"e", ""}, {"f", "f"}, {"g", "g"}, {"i", "SS"}, {"j", "00"}}));
  EXPECT_TRUE(list.Has("A"));
  EXPECT_TRUE(list.Has("e"));
  EXPECT_FALSE(list.Has("b"));
  EXPECT_FALSE(list.Has("c"));
  EXPECT_EQ(list.Get("D"), "x");
  EXPECT_EQ(list.Get("e"), "");
  // Get gives an empty string both for an absent name and for one whose value is empty, so only
  // Has tells them apart.
  EXPECT_EQ(list.Get("missing"), "");
}

TEST(OverridesTest, AFileWithoutTheSectionAddsNothing) {
  TOverrideList list;
  // Only the named section is read, so a file without it adds no pairs.
  list.AddIniSection(TIniFile::FromText("[Outra]\na=1\n"), "Params");
  EXPECT_TRUE(list.Items().empty());
}

struct TArgumentCase {
  const char* argument;
  const char* name;
  const char* value;
};

void PrintTo(const TArgumentCase& c, std::ostream* os) { PrintCaseText(c.argument, os); }

class ArgumentTest : public TestWithParam<TArgumentCase> {};

TEST_P(ArgumentTest, SplitsIntoNameAndValue) {
  const auto [name, value] = TOverrideList::SplitArgument(GetParam().argument);
  EXPECT_EQ(name, GetParam().name);
  EXPECT_EQ(value, GetParam().value);
}

// When the value would come out empty, as for "a=", for whitespace or for a bare pair of quotes,
// the whole argument becomes the value. Otherwise the value is trimmed, loses at most one double
// quote at each end, each end on its own, and is trimmed again. The name keeps its spaces, and
// gtest's own flags split like any other argument.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    Values(TArgumentCase{"a=1", "a", "1"}, TArgumentCase{"bare", "bare", "bare"},
           TArgumentCase{"a=", "a", "a="}, TArgumentCase{"a=b=c", "a", "b=c"}, TArgumentCase{"=x", "=x", "x"},
           TArgumentCase{"=", "=", "="}, TArgumentCase{"a= \"quoted text\" ", "a", "quoted text"},
           TArgumentCase{"a=\" inner \"", "a", "inner"}, TArgumentCase{"a=\"\"", "a", "a=\"\""},
           TArgumentCase{"a=\"\"x\"\"", "a", "\"x\""}, TArgumentCase{"a=\"open", "a", "open"},
           TArgumentCase{"a=close\"", "a", "close"}, TArgumentCase{"a=\t\r\n", "a", "a=\t\r\n"},
           TArgumentCase{" a = 1", " a ", "1"},
           TArgumentCase{"--gtest_filter=X.*", "--gtest_filter", "X.*"}));

TEST(OverridesTest, ALaterArgumentReplacesAnEarlierPairOfTheSameNameAndGoesLast) {
  TOverrideList list;
  list.AddIniSection(TIniFile::FromText("[Params]\na=S\nb=x\n"), "Params");
  // A=1 and B=2 remove the section's a and b, and C=3 removes the bare c added just before it.
  // Only argument pairs remain, each under the argument's spelling of the name.
  list.AddArguments({"A=1", "c", "B=2", "C=3"});
  EXPECT_EQ(list.Items(), (TPairs{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
  EXPECT_EQ(list.Get("a"), "1");
}

// The rules hold at the size of the largest INI files and command lines met: the first key of a name
// in the file wins, a later argument replaces every earlier pair of its name in any letter case and goes
// last, the rest keeps its order.
TEST(OverridesTest, ManyNamesFollowTheSameRulesAsAFew) {
  constexpr int kNames = 60'000;
  std::string ini = "[Params]\n";
  for (int i = 0; i < kNames; ++i) ini += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  // The upper-case repeats of every even key are ignored because the first key of a name wins, so
  // the list still holds exactly kNames pairs.
  for (int i = 0; i < kNames; i += 2) ini += "K" + std::to_string(i) + "=segunda\n";
  TOverrideList list;
  list.AddIniSection(TIniFile::FromText(ini), "Params");
  ASSERT_EQ(list.Items().size(), static_cast<std::size_t>(kNames));
  EXPECT_EQ(list.Get("K2"), "v2");

  std::vector<std::string> arguments;
  for (int i = 0; i < kNames; i += 3) arguments.push_back("K" + std::to_string(i) + "=a");
  // Every multiple of 3 arrives twice, first as K and then as k, and the second replaces the
  // first. Each ends last with value "b" plus its number, under the lower-case spelling.
  for (int i = 0; i < kNames; i += 3) arguments.push_back("k" + std::to_string(i) + "=b" + std::to_string(i));
  arguments.push_back("novo");
  list.AddArguments(arguments);
  const auto& items = list.Items();
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kNames + 1));
  // The 20,000 multiples of 3, from 0 to 59997, moved to the end, which leaves 40,000 section
  // pairs in front. Because k0 moved, the first pair is k1, and the last pair kept in front is
  // k59999.
  const std::size_t kept = kNames - kNames / 3;
  EXPECT_EQ(items[0], (TOverrideList::TPair{"k1", "v1"}));
  EXPECT_EQ(items[kept - 1],
            (TOverrideList::TPair{"k" + std::to_string(kNames - 1), "v" + std::to_string(kNames - 1)}));
  EXPECT_EQ(items[kept], (TOverrideList::TPair{"k0", "b0"}));
  EXPECT_EQ(items[kept + 1], (TOverrideList::TPair{"k3", "b3"}));
  EXPECT_EQ(items.back(), (TOverrideList::TPair{"novo", "novo"}));
  EXPECT_EQ(list.Get("K300"), "b300");
  EXPECT_EQ(list.Get("k301"), "v301");
  EXPECT_FALSE(list.Has("k" + std::to_string(kNames)));
}

TEST(OverridesTest, ABareArgumentAnswersToItsNameInAnyCase) {
  TOverrideList list;
  // A bare argument's value is the argument itself, so it keeps its original letter case while Has
  // and Get match any case.
  list.AddArguments({"Modo_Teste"});
  EXPECT_TRUE(list.Has("MODO_TESTE"));
  EXPECT_EQ(list.Get("modo_teste"), "Modo_Teste");
}

}  // namespace
