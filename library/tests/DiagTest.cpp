/*
 * Tests the alert log, the warning and error helpers, the headless message box and the computer
 * name. The AlertLog fixture points the executable's folder at a temporary folder and
 * XDG_STATE_HOME below it, in the C locale, so every log lands somewhere the test owns; TearDown
 * restores the real folder. Log entries are checked for a 20-character timestamp, which is then
 * stripped, and split on CR LF. Parameterised suites cover the bytes written, the fallback to the
 * state folder and the abort messages.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <ostream>
#include <vector>

#include "KestTest.h"
#include "MessageBox.h"
#include "Paths.h"
#include "UnRaiseMsg.h"
#include "support/CaseText.h"

namespace {

class AlertLog : public ::testing::Test {
 protected:
  // The folder override is process-wide, so it is set before each test and undone after it, or it
  // would leak into later tests.
  void SetUp() override { OverrideExecutableDir(folder.dir()); }
  void TearDown() override { OverrideExecutableDir(std::nullopt); }

  std::filesystem::path LogPath() const { return folder.path() / LogName(); }
  // The log's file name carries the computer name, so the test builds it the same way.
  static std::string LogName() { return "Alert_" + SystemUtils::ComputerName() + ".log"; }

  // Members are built in declaration order: `folder` exists before `stateHome` reads its path, and
  // the C locale fixes the stamp's separators.
  const ScopedEnv locale{"LC_ALL", "C"};
  TempDir folder;
  // Where the log goes when the executable's folder fails it: never the real user's home.
  const ScopedEnv stateHome{"XDG_STATE_HOME", (folder.path() / "state").string()};
};

// Length of "dd/mm/yyyy hh:nn:ss ": nineteen characters plus the trailing space.
constexpr std::size_t kStampSize = 20;

// "dd/mm/yyyy hh:nn:ss " in the C locale's separators.
bool StartsWithStamp(const std::string& text) {
  // Each '0' marks a digit place; every other character must match exactly.
  const std::string shape = "00/00/0000 00:00:00 ";
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// The entries of a log, each without its timestamp, which must be there.
std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> entries;
  std::string::size_type start = 0;
  while (start < log.size()) {
    EXPECT_TRUE(StartsWithStamp(log.substr(start))) << log.substr(start);
    // When no CR LF follows, `end` is npos and substr takes the rest, which makes the last entry
    // run to the end.
    const auto end = log.find("\r\n", start);
    // An entry that contains CR LF itself would be split here; the multi-line case below is
    // checked on the raw content instead.
    entries.push_back(log.substr(start + kStampSize, end - start - kStampSize));
    start = end == std::string::npos ? log.size() : end + 2;
  }
  return entries;
}

TEST_F(AlertLog, FirstWriteCreatesTheFileAndTheSecondAppendsBelow) {
  ASSERT_FALSE(std::filesystem::exists(LogPath()));
  WriteAlertLog("primeira");
  EXPECT_EQ(Entries(ReadFile(LogPath())), std::vector<std::string>{"primeira"});
  WriteAlertLog("segunda");
  EXPECT_EQ(Entries(ReadFile(LogPath())), (std::vector<std::string>{"primeira", "segunda"}));
  // The last entry also ends with CR LF.
  EXPECT_EQ(ReadFile(LogPath()).substr(ReadFile(LogPath()).size() - 2), "\r\n");
}

struct EntryCase {
  std::string text;
  std::string written;  // what follows the timestamp and its space, before the final CR LF
};

void PrintTo(const EntryCase& c, std::ostream* os) { PrintCaseText(c.text, os); }

class AlertLogEntry : public AlertLog, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(AlertLogEntry, WritesTheTextAfterTheTimestampInWindows1252) {
  WriteAlertLog(GetParam().text);
  const std::string content = ReadFile(LogPath());
  ASSERT_TRUE(StartsWithStamp(content)) << content;
  // Everything after the stamp must match exactly, including the final CR LF.
  EXPECT_EQ(content.substr(kStampSize), GetParam().written + "\r\n");
}

// Non-ASCII text is expected as single Windows-1252 bytes, while CR, LF and an empty text pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, AlertLogEntry,
                         ::testing::Values(EntryCase{"", ""},
                                           EntryCase{"linha 1\r\nlinha 2\nlinha 3",
                                                     "linha 1\r\nlinha 2\nlinha 3"},
                                           EntryCase{"ã ç é", "\xE3 \xE7 \xE9"}));

TEST_F(AlertLog, NeitherFolderWritableThrowsAndLogReturnsNothing) {
  // A plain file used as a folder path makes both the executable folder and the state folder
  // unusable.
  const std::filesystem::path notAFolder = folder.path() / "arquivo";
  WriteFile(notAFolder, "x");
  OverrideExecutableDir(notAFolder.string() + "/");
  const ScopedEnv state("XDG_STATE_HOME", notAFolder.string());
  EXPECT_THROW(WriteAlertLog("perdida"), EInOutError);
  // WriteAlertLog reports the failure by throwing, while RaiseMsg::Log turns it into an empty
  // optional.
  EXPECT_EQ(RaiseMsg::Log("perdida"), std::nullopt);
  // Only the blocking file exists afterwards, and the next check shows its content is untouched.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_EQ(ReadFile(notAFolder), "x");
}

struct StateCase {
  const char* label;
  std::optional<std::string> xdgStateHome;  // below the test's folder when relative to it ("@/...")
  std::string home;
  std::string expectedFolder;  // below the test's folder
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.label; }

class AlertLogFallback : public AlertLog, public ::testing::WithParamInterface<StateCase> {};

// Root writes anywhere, so a folder's mode can't stop the log; a folder in place of the log's file can.
TEST_P(AlertLogFallback, AnExecutableFolderThatCantTakeTheLogSendsItToTheUsersStateFolder) {
  const std::filesystem::path exeDir = folder.path() / "bin";
  // The log's own file name is taken by a directory, so opening the log for writing fails there.
  std::filesystem::create_directories(exeDir / LogName());
  OverrideExecutableDir(exeDir.string() + "/");
  const auto below = [&](const std::string& p) {
    // "@/xdg/" becomes the test folder followed by "xdg/"; dropping "@/" relies on folder.dir()
    // ending in '/', as the concatenations below do.
    return p.starts_with("@") ? folder.dir() + p.substr(2) : p;
  };
  // For the unset case, nullopt leaves XDG_STATE_HOME absent.
  const ScopedEnv xdg("XDG_STATE_HOME", GetParam().xdgStateHome
                                            ? std::optional(below(*GetParam().xdgStateHome))
                                            : std::nullopt);
  const ScopedEnv home("HOME", folder.dir() + GetParam().home);

  // The relative "relativo/estado" is ignored, so that case expects HOME's .local/state, as
  // StateDir chooses.
  const std::string expected = folder.dir() + GetParam().expectedFolder + "kest/" + LogName();
  EXPECT_EQ(WriteAlertLog("primeira"), expected);
  // The second entry, written through RaiseMsg::Log, reaches the same file and appends to it.
  EXPECT_EQ(RaiseMsg::Log("segunda"), expected);
  EXPECT_EQ(Entries(ReadFile(expected)), (std::vector<std::string>{"primeira", "segunda"}));
  struct stat made {};
  ASSERT_EQ(stat((folder.dir() + GetParam().expectedFolder + "kest").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u) << "the state folder is the user's alone";
  EXPECT_TRUE(std::filesystem::is_directory(exeDir / LogName()))
      << "the executable's folder is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Folders, AlertLogFallback,
                         ::testing::Values(StateCase{"XdgStateHome", "@/xdg/", "casa", "xdg/"},
                                           StateCase{"HomeWhenXdgStateHomeIsUnset", std::nullopt, "casa",
                                                     "casa/.local/state/"},
                                           StateCase{"HomeWhenXdgStateHomeIsRelative", "relativo/estado",
                                                     "casa", "casa/.local/state/"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AlertLog, ShowWarningShowsTheTextAndWritesNothing) {
  std::vector<std::pair<std::string, TMsgIcon>> shown;
  SetMessageBoxObserver([&](const std::string& text, TMsgIcon icon) { shown.emplace_back(text, icon); });
  ShowWarning("Atenção");
  SetMessageBoxObserver({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Atenção");
  EXPECT_EQ(shown[0].second, TMsgIcon::Warning);
  // A warning is only shown, so the log file must not appear.
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

struct ErrorCase {
  std::string text;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { PrintCaseText(c.text, os); }

class RaiseMsgError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RaiseMsgError, RaisesTheAbortWithTheTextOrTheStandardMessage) {
  try {
    RaiseMsg::Error(GetParam().text);
    FAIL() << "no failure";
  } catch (const EAbort& abort) {
    EXPECT_EQ(std::string(abort.what()), GetParam().message);
    EXPECT_EQ(abort.HasOwnMessage(), GetParam().message != "Operation aborted");
  }
}

// "Operation aborted" anywhere in the text replaces the whole message, a different letter case
// leaves the text as it is, and HasOwnMessage is false only for the standard message.
INSTANTIATE_TEST_SUITE_P(
    Texts, RaiseMsgError,
    ::testing::Values(ErrorCase{"Não foi possível!\r\nArquivo", "Não foi possível!\r\nArquivo"},
                      ErrorCase{"Falha: Operation aborted pelo usuário", "Operation aborted"},
                      ErrorCase{"operation aborted", "operation aborted"}, ErrorCase{"", ""}));

// A console host or a test never waits on a box that nobody can see or close.
TEST(MessageBox, ReturnsAtOnceWhenNoDisplayShowsIt) {
  // The offscreen platform makes the GUI count as absent, so ShowMessageBox only notifies the
  // observer and writes to standard error.
  const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char program[] = "library_diag_tests";
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Kest Gestor");
  // With an application present, its display name takes precedence over the executable's name.
  EXPECT_EQ(ApplicationTitle(), "Kest Gestor");
  std::vector<std::string> shown;
  SetMessageBoxObserver([&](const std::string& text, TMsgIcon) { shown.push_back(text); });
  ShowMessageBox("Módulo indisponível", TMsgIcon::Information);
  SetMessageBoxObserver({});
  EXPECT_EQ(shown, std::vector<std::string>{"Módulo indisponível"});
}

TEST(ComputerName, IsAShortUpperCaseNameWithoutDomain) {
  // The name goes into the alert log's file name, so it must be short, free of a domain part and
  // upper case.
  const std::string name = SystemUtils::ComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
}

}  // namespace
