#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "MessageBox.h"
#include "Paths.h"
#include "UnRaiseMsg.h"
#include "support/TempDir.h"

namespace {

class AlertLog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LC_ALL", "C", 1);
    OverrideExecutableDir(folder.dir());
  }
  void TearDown() override { OverrideExecutableDir(std::nullopt); }

  std::filesystem::path LogPath() const {
    return folder.path() / ("Alert_" + SystemUtils::ComputerName() + ".log");
  }

  TempDir folder;
};

const std::string kStamp = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )";

TEST_F(AlertLog, FirstWriteCreatesTheFileAndTheSecondAppendsBelow) {
  ASSERT_FALSE(std::filesystem::exists(LogPath()));
  WriteAlertLog("primeira");
  EXPECT_TRUE(std::regex_match(ReadFile(LogPath()), std::regex(kStamp + "primeira\r\n")));
  WriteAlertLog("segunda");
  EXPECT_TRUE(
      std::regex_match(ReadFile(LogPath()), std::regex(kStamp + "primeira\r\n" + kStamp + "segunda\r\n")));
}

struct EntryCase {
  std::string text;
  std::string written;  // what follows the timestamp and its space, before the final CR LF
};

class AlertLogEntry : public AlertLog, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(AlertLogEntry, WritesTheTextAfterTheTimestampInWindows1252) {
  WriteAlertLog(GetParam().text);
  const std::string content = ReadFile(LogPath());
  ASSERT_TRUE(std::regex_search(content, std::regex("^" + kStamp))) << content;
  EXPECT_EQ(content.substr(20), GetParam().written + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, AlertLogEntry,
                         ::testing::Values(EntryCase{"", ""},
                                           EntryCase{"linha 1\r\nlinha 2\nlinha 3",
                                                     "linha 1\r\nlinha 2\nlinha 3"},
                                           EntryCase{"ã ç é", "\xE3 \xE7 \xE9"}));

TEST_F(AlertLog, LogInAFolderThatCantExistReturnsAndLeavesNoFile) {
  const std::filesystem::path notAFolder = folder.path() / "arquivo";
  WriteFile(notAFolder, "x");
  OverrideExecutableDir(notAFolder.string() + "/");
  EXPECT_THROW(WriteAlertLog("perdida"), EInOutError);
  RaiseMsg::Log("perdida");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_EQ(ReadFile(notAFolder), "x");
}

TEST_F(AlertLog, ShowWarningShowsTheTextAndWritesNothing) {
  std::vector<std::pair<std::string, TMsgIcon>> shown;
  SetMessageBoxObserver([&](const std::string& text, TMsgIcon icon) { shown.emplace_back(text, icon); });
  ShowWarning("Atenção");
  SetMessageBoxObserver({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Atenção");
  EXPECT_EQ(shown[0].second, TMsgIcon::Warning);
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

struct ErrorCase {
  std::string text;
  std::string message;
};

class RaiseMsgError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RaiseMsgError, RaisesTheAbortWithTheTextOrTheStandardMessage) {
  try {
    RaiseMsg::Error(GetParam().text);
    FAIL() << "no failure";
  } catch (const EAbort& abort) {
    EXPECT_EQ(std::string(abort.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RaiseMsgError,
    ::testing::Values(ErrorCase{"Não foi possível!\r\nArquivo", "Não foi possível!\r\nArquivo"},
                      ErrorCase{"Falha: Operation aborted pelo usuário", "Operation aborted"},
                      ErrorCase{"operation aborted", "operation aborted"}, ErrorCase{"", ""}));

TEST(ComputerName, IsAShortUpperCaseNameWithoutDomain) {
  const std::string name = SystemUtils::ComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  EXPECT_FALSE(std::regex_search(name, std::regex("[a-z]")));
}

}  // namespace
