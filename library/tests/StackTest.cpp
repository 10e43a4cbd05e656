/*
 * Tests TModuleOwner's module stack using fixture libraries that write each event to ModuleLog. It
 * covers release order, tree listing, caption lookup, targeted unloading, crash report pauses, the
 * lockDlls maintenance file, and load and release failures. ModuleLog::Children makes a fixture
 * load the listed children, and ReleaseFails makes its release fail in a given way. The
 * ModuleStack fixture runs each test in a fresh working directory, where lockDlls is read. It
 * records every message box text and the log at that moment, and expects the Information icon.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>

#include "MessageBox.h"
#include "Paths.h"
#include "UnRaiseMsg.h"
#include "support/ModuleTree.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Expected message when fixture_noexport.so cannot give the "Controle de Parâmetros" module.
const std::string kLoadFailed =
    "Não foi possível carregar o módulo de Controle de Parâmetros!\r\n contido na dll "
    "\"fixture_noexport.so\"";
// Expected message when lockDlls lists the library.
const std::string kMaintenance =
    "O módulo \"Controle de Parâmetros\" está em manutenção.\r\nEspera alguns momentos e tente abri-lo "
    "novamente.";

class ModuleStack : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxObserver([this](const std::string& text, TMsgIcon icon) {
      messages.push_back(text);
      EXPECT_EQ(icon, TMsgIcon::Information);
      // Keeping the log as it stood at the message shows whether a library was unloaded before the
      // user was told.
      logAtMessage = log.Lines();
    });
  }
  // Clears the observer so later code cannot call into this destroyed fixture.
  void TearDown() override { SetMessageBoxObserver({}); }
  void Lock(const std::string& content) const { WriteFile(workDir.path() / "lockDlls", content); }

  TempDir workDir;
  // Declared after workDir, so the folder exists when entered and the old directory is restored
  // before the folder is removed.
  const ScopedCwd cwd{workDir.path()};
  ModuleLog log;
  IPtr<TModuleOwner> owner = MakeCounted<TModuleOwner>(fake::HostRecord(IPtr<IGestor>(fake::MakeGestor())));
  std::vector<std::string> messages;
  std::vector<std::string> logAtMessage;
};

// The last loaded module goes first. Each module logs four events: its own ReleaseModules,
// SetApplicationHandle with its library handle, destruction and unload. Afterwards Stack is null
// and a second release does nothing.
TEST_F(ModuleStack, ReleasesModulesMostRecentFirstEachInSixSteps) {
  for (const char* name : {"fixture_a.so", "fixture_b.so", "fixture_c.so"}) owner->Load(name);
  // Taken before the release so it can be compared with the handle logged at SetApplicationHandle.
  const uintptr_t handleC = LoadedHandle(ExecutableDir() + "fixture_c.so");
  ASSERT_NE(handleC, 0u);
  log.Clear();
  owner->ReleaseModules();
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_THAT(
      std::vector<std::string>(lines.begin(), lines.begin() + 4),
      ElementsAre("fixture_c ReleaseModules", "fixture_c SetApplicationHandle " + std::to_string(handleC),
                  "fixture_c destroyed", "fixture_c unloaded"));
  EXPECT_EQ(lines[4], "fixture_b ReleaseModules");
  EXPECT_EQ(lines[11], "fixture_a unloaded");
  EXPECT_EQ(owner->Stack, nullptr);
  log.Clear();
  owner->ReleaseModules();
  EXPECT_THAT(log.Lines(), IsEmpty());
  EXPECT_THAT(owner->GetLoadedModules(), IsEmpty());
  EXPECT_EQ(owner->GetModuleCaption("fixture_a.so"), "");
}

// ReleaseModules cascades down to the leaf. Then each module is handed its handle, destroyed and
// unloaded, from the leaf up.
TEST_F(ModuleStack, ReleasesATreeFromTheLeavesUp) {
  ModuleLog::Children("fixture_a", "fixture_b.so");
  ModuleLog::Children("fixture_b", "fixture_c.so");
  owner->Load("fixture_a.so");
  log.Clear();
  owner.reset();
  EXPECT_THAT(log.Lines(),
              ElementsAre("fixture_a ReleaseModules", "fixture_b ReleaseModules", "fixture_c ReleaseModules",
                          ::testing::StartsWith("fixture_c SetApplicationHandle "), "fixture_c destroyed",
                          "fixture_c unloaded", ::testing::StartsWith("fixture_b SetApplicationHandle "),
                          "fixture_b destroyed", "fixture_b unloaded",
                          ::testing::StartsWith("fixture_a SetApplicationHandle "), "fixture_a destroyed",
                          "fixture_a unloaded"));
}

// Pre-order: a, then b with its child c, a's own c, then the separately loaded c. Each load is its
// own entry, so duplicates stay.
TEST_F(ModuleStack, ListsTheTreeInPreOrderWithDuplicates) {
  ModuleLog::Children("fixture_a", "fixture_b.so;fixture_c.so");
  ModuleLog::Children("fixture_b", "fixture_c.so");
  owner->Load("fixture_a.so");
  owner->Load("fixture_c.so");
  EXPECT_THAT(owner->GetLoadedModules(),
              ElementsAre("fixture_a.so", "fixture_b.so", "fixture_c.so", "fixture_c.so", "fixture_c.so"));
}

// "Primeiro" is found for a. c is first met as a's child, under the default "Módulo <library>"
// caption, before the explicit "Terceiro". b was never loaded, so it gives "".
TEST_F(ModuleStack, FindsCaptionsDepthFirstInLoadOrder) {
  ModuleLog::Children("fixture_a", "fixture_c.so");
  owner->Load("fixture_a.so", "Primeiro");
  owner->Load("fixture_c.so", "Terceiro");
  EXPECT_EQ(owner->GetModuleCaption("fixture_a.so"), "Primeiro");
  EXPECT_EQ(owner->GetModuleCaption("fixture_c.so"), "Módulo fixture_c.so");
  EXPECT_EQ(owner->GetModuleCaption("fixture_b.so"), "");
}

// The request passes down through a and b, and b unloads c. The owner's stack still holds one
// entry and the listing drops c.
TEST_F(ModuleStack, UnloadsALibraryThatOnlyADeeperModuleLoaded) {
  ModuleLog::Children("fixture_a", "fixture_b.so");
  ModuleLog::Children("fixture_b", "fixture_c.so");
  owner->Load("fixture_a.so");
  log.Clear();
  owner->UnloadModule("fixture_c.so");
  EXPECT_THAT(log.Lines(), ElementsAre("fixture_a UnloadModule fixture_c.so",
                                       "fixture_b UnloadModule fixture_c.so", "fixture_c ReleaseModules",
                                       ::testing::StartsWith("fixture_c SetApplicationHandle "),
                                       "fixture_c destroyed", "fixture_c unloaded"));
  EXPECT_EQ(owner->Stack->Count(), 1u);
  EXPECT_THAT(owner->GetLoadedModules(), ElementsAre("fixture_a.so", "fixture_b.so"));
}

// The library counts one pause and forwards it to every module in pre-order.
TEST_F(ModuleStack, PassesPausesToEveryModuleOfTheTree) {
  ModuleLog::Children("fixture_a", "fixture_b.so");
  owner->Load("fixture_a.so");
  owner->Load("fixture_c.so");
  log.Clear();
  const int pauses = CrashReportPauses();
  owner->PauseCrashReports();
  EXPECT_EQ(CrashReportPauses(), pauses + 1);
  EXPECT_THAT(log.Lines(), ElementsAre("fixture_a PauseCrashReports", "fixture_b PauseCrashReports",
                                       "fixture_c PauseCrashReports"));
}

// FindModule matches library, entry name and caption together. A different caption loads a new
// instance that goes on top, making two entries.
TEST_F(ModuleStack, FindsAnEntryByAllThreeNamesAndLoadsAnotherForADifferentCaption) {
  TDllStackItem* first = owner->Load("fixture_a.so");
  EXPECT_EQ(owner->Stack->FindModule("fixture_a.so", "GetDll_Fixture", "Módulo fixture_a.so", false), first);
  EXPECT_EQ(owner->Stack->FindModule("fixture_a.so", "GetDll_Fixture", "Outro", false), nullptr);
  TDllStackItem* second = owner->Load("fixture_a.so", "Outro");
  EXPECT_NE(second->ModuleIntf, first->ModuleIntf);
  EXPECT_EQ(owner->Stack->TopItem(), second);
  EXPECT_EQ(owner->Stack->Count(), 2u);
}

// A ".dll" name loads the ".so" of the same stem from the executable folder but is listed under
// the name given.
TEST_F(ModuleStack, LoadsAWindowsLibraryNameFromTheExecutablesFolderAndKeepsTheName) {
  owner->Load("fixture_b.dll");
  EXPECT_THAT(owner->GetLoadedModules(), ElementsAre("fixture_b.dll"));
  EXPECT_NE(LoadedHandle(ExecutableDir() + "fixture_b.so"), 0u);
}

// On an empty stack, lookups find nothing, TopItem is null, and the calls log nothing.
TEST_F(ModuleStack, AnEmptyStackFindsNothingAndDoesNothing) {
  EXPECT_EQ(owner->Stack->FindModule("fixture_a.so", "GetDll_Fixture", "x", false), nullptr);
  EXPECT_EQ(owner->Stack->TopItem(), nullptr);
  owner->UnloadModule("fixture_a.so");
  owner->PauseCrashReports();
  EXPECT_EQ(owner->GetModuleCaption("fixture_a.so"), "");
  EXPECT_THAT(owner->GetLoadedModules(), IsEmpty());
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// What `call` failed with; "" when it did not fail.
template <class Call>
std::string FailureOf(Call call) {
  // Only exceptions derived from std::exception are caught. Any other type propagates to the
  // caller.
  try {
    call();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

struct ReleaseFailureCase {
  const char* how;  // as FixtureModule.cpp reads it
  bool silent;      // the caller gets the silent abort
  std::string text;
};

void PrintTo(const ReleaseFailureCase& c, std::ostream* os) { *os << c.how; }

class ReleaseFailure : public ModuleStack, public ::testing::WithParamInterface<ReleaseFailureCase> {};

// The failed module is still destroyed and unloaded, without a SetApplicationHandle, and a and c
// stay. The caller sees a text failure unchanged and an abort as EAbort. A foreign failure is
// replaced with a message naming the library.
TEST_P(ReleaseFailure, UnloadsTheLibraryThenTellsTheCallerWhatTheModuleSaid) {
  for (const char* name : {"fixture_a.so", "fixture_b.so", "fixture_c.so"}) owner->Load(name);
  ModuleLog::ReleaseFails("fixture_b", GetParam().how);
  log.Clear();
  try {
    owner->UnloadModule("fixture_b.so");
    FAIL() << "the failure was lost";
  } catch (const std::exception& failure) {
    EXPECT_EQ(dynamic_cast<const EAbort*>(&failure) != nullptr, GetParam().silent);
    EXPECT_EQ(failure.what(), GetParam().text);
  }
  EXPECT_THAT(log.Lines(), ElementsAre("fixture_a UnloadModule fixture_b.so", "fixture_b ReleaseModules",
                                       "fixture_b destroyed", "fixture_b unloaded"));
  EXPECT_EQ(LoadedHandle(ExecutableDir() + "fixture_b.so"), 0u);
  EXPECT_THAT(owner->GetLoadedModules(), ElementsAre("fixture_a.so", "fixture_c.so"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReleaseFailure,
    ::testing::Values(ReleaseFailureCase{"text", false, "fixture_b could not release"},
                      ReleaseFailureCase{"abort", true, "Operation aborted"},
                      ReleaseFailureCase{
                          "foreign", false,
                          "O módulo da dll \"fixture_b.so\" falhou ao liberar os seus módulos."}),
    [](const auto& info) { return std::string(info.param.how); });

// A failure in the middle of the tree still releases c fully. b and a are destroyed and unloaded
// without SetApplicationHandle, the failure reaches the caller and Stack ends null.
TEST_F(ModuleStack, AFailedReleaseInATreeStillUnloadsEveryModuleFromTheLeavesUp) {
  ModuleLog::Children("fixture_a", "fixture_b.so");
  ModuleLog::Children("fixture_b", "fixture_c.so");
  ModuleLog::ReleaseFails("fixture_b", "text");
  owner->Load("fixture_a.so");
  log.Clear();
  EXPECT_EQ(FailureOf([&] { owner->ReleaseModules(); }), "fixture_b could not release");
  EXPECT_THAT(log.Lines(),
              ElementsAre("fixture_a ReleaseModules", "fixture_b ReleaseModules", "fixture_c ReleaseModules",
                          ::testing::StartsWith("fixture_c SetApplicationHandle "), "fixture_c destroyed",
                          "fixture_c unloaded", "fixture_b destroyed", "fixture_b unloaded",
                          "fixture_a destroyed", "fixture_a unloaded"));
  EXPECT_EQ(owner->Stack, nullptr);
}

// c's failure and a's abort both skip SetApplicationHandle, while b is released normally. Only the
// first failure, c's text, reaches the caller.
TEST_F(ModuleStack, ReleasingAllGoesOnPastAFailureAndTellsTheFirst) {
  for (const char* name : {"fixture_a.so", "fixture_b.so", "fixture_c.so"}) owner->Load(name);
  ModuleLog::ReleaseFails("fixture_c", "text");
  ModuleLog::ReleaseFails("fixture_a", "abort");
  log.Clear();
  EXPECT_EQ(FailureOf([&] { owner->ReleaseModules(); }), "fixture_c could not release");
  EXPECT_THAT(
      log.Lines(),
      ElementsAre("fixture_c ReleaseModules", "fixture_c destroyed", "fixture_c unloaded",
                  "fixture_b ReleaseModules", ::testing::StartsWith("fixture_b SetApplicationHandle "),
                  "fixture_b destroyed", "fixture_b unloaded", "fixture_a ReleaseModules",
                  "fixture_a destroyed", "fixture_a unloaded"));
  EXPECT_EQ(owner->Stack, nullptr);
}

// Dropping the owner lets no failure out. The failed release is instead written to the alert log
// in the executable folder.
TEST_F(ModuleStack, ADestructorUnloadsEveryModuleAndLogsAFailedRelease) {
  for (const char* name : {"fixture_a.so", "fixture_b.so"}) owner->Load(name);
  ModuleLog::ReleaseFails("fixture_b", "text");
  TempDir logFolder;
  // Points the log at a temp folder and restores the folder before the checks.
  OverrideExecutableDir(logFolder.dir());
  log.Clear();
  owner.reset();
  OverrideExecutableDir(std::nullopt);
  EXPECT_THAT(log.Lines(), ElementsAre("fixture_b ReleaseModules", "fixture_b destroyed",
                                       "fixture_b unloaded", "fixture_a ReleaseModules",
                                       ::testing::StartsWith("fixture_a SetApplicationHandle "),
                                       "fixture_a destroyed", "fixture_a unloaded"));
  EXPECT_THAT(ReadFile(logFolder.path() / ("Alert_" + SystemUtils::ComputerName() + ".log")),
              ::testing::EndsWith(" fixture_b could not release\r\n"));
}

struct LockCase {
  const char* label;
  std::string content;
  bool refused;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.label; }

class MaintenanceLock : public ModuleStack, public ::testing::WithParamInterface<LockCase> {};

// A lockDlls line refuses a load only if, after blanks and line ends are trimmed, it equals the
// library name in the same case. A refusal shows the maintenance message once, throws an EAbort
// without a message of its own, and adds nothing to the stack.
TEST_P(MaintenanceLock, RefusesOnlyAnExactlyListedName) {
  Lock(GetParam().content);
  if (GetParam().refused) {
    try {
      owner->Stack->FindModule("fixture_a.so", "GetDll_Fixture", "Controle de Parâmetros", true);
      FAIL() << "loaded";
    } catch (const EAbort& abort) {
      EXPECT_STREQ(abort.what(), "Operation aborted");
      EXPECT_FALSE(abort.HasOwnMessage());
    }
    EXPECT_THAT(messages, ElementsAre(kMaintenance));
    EXPECT_EQ(owner->Stack->Count(), 0u);
  } else {
    EXPECT_NE(owner->Stack->FindModule("fixture_a.so", "GetDll_Fixture", "Controle de Parâmetros", true),
              nullptr);
    EXPECT_THAT(messages, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MaintenanceLock,
    ::testing::Values(LockCase{"Empty", "", false}, LockCase{"Listed", "fixture_a.so", true},
                      LockCase{"BlankPadded", "  \tfixture_a.so \r\n", true},
                      LockCase{"AmongOthers", "ctrlvals.dll\r\nfixture_a.so\r\nfixture_b.so", true},
                      LockCase{"OtherCase", "FIXTURE_A.SO\n", false},
                      LockCase{"PartOfALongerLine", "fixture_a.so.old\nold fixture_a.so\n", false}),
    [](const auto& info) { return std::string(info.param.label); });

// The lock is consulted only when a new load is needed. An existing entry is returned with no
// message.
TEST_F(ModuleStack, AModuleLoadedBeforeItWasLockedIsStillFound) {
  TDllStackItem* loaded = owner->Load("fixture_a.so");
  Lock("fixture_a.so\n");
  EXPECT_EQ(owner->Load("fixture_a.so"), loaded);
  EXPECT_THAT(messages, IsEmpty());
}

// The lock file is read again on each load, so a changed file lets a refused library load.
TEST_F(ModuleStack, ARefusedLoadReadsTheLockAgainNextTime) {
  Lock("fixture_a.so\n");
  EXPECT_THROW(owner->Load("fixture_a.so"), EAbort);
  Lock("fixture_b.so\n");
  EXPECT_NE(owner->Load("fixture_a.so"), nullptr);
  EXPECT_EQ(messages.size(), 1u);
}

// ":dllname" in the caption becomes the library name inside the failure message.
TEST_F(ModuleStack, PutsTheLibraryNameEvenIntoACaptionThatAsksForIt) {
  EXPECT_THROW(owner->Stack->LoadModule("fixture_noexport.so", "GetDll_Fixture", "Controle :dllname"),
               EAbort);
  EXPECT_THAT(messages, ElementsAre("Não foi possível carregar o módulo de Controle fixture_noexport.so!\r\n"
                                    " contido na dll \"fixture_noexport.so\""));
}

struct FailureCase {
  const char* label;
  std::string dllName;
  bool loads;  // the library itself loads, so it must be gone again before the message
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class LoadFailure : public ModuleStack, public ::testing::WithParamInterface<FailureCase> {};

// Each failure gives one message and leaves the stack empty. When the library itself had loaded,
// it is unloaded before the message is shown.
TEST_P(LoadFailure, TellsTheUserAndLeavesNothingBehind) {
  const std::string& name = GetParam().dllName;
  EXPECT_THROW(owner->Stack->FindModule(name, "GetDll_Fixture", "Controle de Parâmetros", true), EAbort);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(
      messages[0],
      "Não foi possível carregar o módulo de Controle de Parâmetros!\r\n contido na dll \"" + name + "\"");
  EXPECT_EQ(owner->Stack->Count(), 0u);
  if (GetParam().loads) {
    // Turns the library name into its log stem, e.g. "fixture_noexport.so" gives "fixture_noexport
    // unloaded".
    const std::string unloaded = name.substr(0, name.find('.')) + " unloaded";
    EXPECT_THAT(logAtMessage, ElementsAre(unloaded));
    EXPECT_EQ(LoadedHandle(ExecutableDir() + name), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, LoadFailure,
                         ::testing::Values(FailureCase{"Missing", "nao_existe.dll", false},
                                           FailureCase{"NoEntry", "fixture_noexport.so", true},
                                           FailureCase{"EntryThrows", "fixture_throws.so", true},
                                           FailureCase{"EntryThrowsLock", "fixture_throwslock.so", true},
                                           FailureCase{"NoRootObject", "fixture_noobject.so", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModuleStack, ExactLoadFailureText) {
  EXPECT_THROW(
      owner->Stack->FindModule("fixture_noexport.so", "GetDll_Fixture", "Controle de Parâmetros", true),
      EAbort);
  EXPECT_THAT(messages, ElementsAre(kLoadFailed));
}

// A failure of a type outside the known ones (here int) passes through unchanged, shows no
// message, and leaves the stack empty.
TEST_F(ModuleStack, AFailureOfAForeignTypePassesThroughUntold) {
  EXPECT_THROW(owner->Load("fixture_foreign.so"), int);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(owner->Stack->Count(), 0u);
}

}  // namespace
