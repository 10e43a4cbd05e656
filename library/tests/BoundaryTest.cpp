// The library as a host meets it: libcfgstore.so loaded with dlopen.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "cfgstore/UnDllInt.h"
#include "support/FakeGestor.h"

using ::testing::ElementsAre;

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its vtable entry.
template <class PMF>
long VtableIndex(PMF pmf) {
  // Itanium layout of a member-function pointer; `adj` is the this-pointer adjustment and is not
  // used here.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } rep;
  // A member-function pointer of any other size fails to compile here rather than being misread.
  static_assert(sizeof(pmf) == sizeof(rep));
  std::memcpy(&rep, &pmf, sizeof rep);
  // An even value is a plain function address rather than a virtual entry, so -1 makes the slot
  // comparison fail.
  if ((rep.ptr & 1) == 0) return -1;
  // Example on a 64-bit build: slot 13 is byte offset 104, stored as 105, and (105 - 1) / 8 gives
  // 13.
  return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}

// One expected position: a printable operation name, the index measured from the header's
// declaration, and the slot it must occupy.
struct SlotCase {
  const char* operation;
  long index;
  long slot;
};

// Lets gtest show a failing case by its operation name instead of raw bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.operation; }

// Stringises interface and member into a name such as "IParams::GetChar" and measures the member's
// slot from its pointer.
#define KEST_SLOT(Intf, op, slot) \
  SlotCase { #Intf "::" #op, VtableIndex(&Intf::op), slot }

class SlotIndex : public ::testing::TestWithParam<SlotCase> {};

// A mismatch means a caller built against the expected layout would reach a different operation
// than the one named.
TEST_P(SlotIndex, EveryNamedOperationSitsAtItsSlot) { EXPECT_EQ(GetParam().index, GetParam().slot); }

// Members reached through a derived interface, such as IParams::Release at 2, check that the base
// slots stay in place beneath the derived ones, which for IParams begin at 13.
INSTANTIATE_TEST_SUITE_P(
    Operations, SlotIndex,
    ::testing::Values(
        KEST_SLOT(IInterface, QueryInterface, 0), KEST_SLOT(IInterface, AddRef, 1),
        KEST_SLOT(IInterface, Release, 2), KEST_SLOT(IGenericInterface, ReleaseModules, 3),
        KEST_SLOT(IGenericInterface, SetApplicationHandle, 4),
        KEST_SLOT(IGenericInterface, OpenQueryByName, 5), KEST_SLOT(IGenericInterface, OpenQueryById, 6),
        KEST_SLOT(IGenericInterface, ExecQueryByName, 7), KEST_SLOT(IGenericInterface, ExecQueryById, 8),
        KEST_SLOT(IGenericInterface, PauseCrashReports, 9), KEST_SLOT(IGenericInterface, UnloadModule, 10),
        KEST_SLOT(IGenericInterface, GetModuleCaption, 11),
        KEST_SLOT(IGenericInterface, GetLoadedModules, 12), KEST_SLOT(IAcessoBase, GetLoadedModules, 12),
        KEST_SLOT(IParametros, ParametrosSlot13, 13), KEST_SLOT(IParametros, ParametrosSlot17, 17),
        KEST_SLOT(IParams, Release, 2), KEST_SLOT(IParams, ReleaseModules, 3),
        KEST_SLOT(IParams, GetLoadedModules, 12), KEST_SLOT(IParams, GetParamsIntf, 13),
        KEST_SLOT(IParams, GetParametros, 14), KEST_SLOT(IParams, GetUserParams, 15),
        KEST_SLOT(IParams, GetSMTPParams, 16), KEST_SLOT(IParams, GetLegacyValue, 17),
        KEST_SLOT(IParams, GetChar, 18), KEST_SLOT(IParams, GetBoolean, 19),
        KEST_SLOT(IParams, GetInteger, 20), KEST_SLOT(IParams, GetFloat, 21),
        KEST_SLOT(IParams, GetString, 22), KEST_SLOT(IParams, GetTime, 23),
        KEST_SLOT(IParams, GetOverride, 24), KEST_SLOT(IParams, HasOverride, 25),
        KEST_SLOT(IParams, ExistsLike, 26), KEST_SLOT(IParams, GetReportLogo, 27),
        KEST_SLOT(IParams, OpenTabelaParams, 28), KEST_SLOT(IParams, SetValue, 29),
        KEST_SLOT(IUserParams, GetConfig, 3), KEST_SLOT(IUserParams, SetConfig, 4),
        KEST_SLOT(ISMTPParams, GetSMTPHost, 3), KEST_SLOT(ISMTPParams, GetSMTPPort, 4),
        KEST_SLOT(ISMTPParams, GetHostText, 5), KEST_SLOT(ISMTPParams, GetSMTPUser, 6),
        KEST_SLOT(ISMTPParams, GetSMTPPassword, 7), KEST_SLOT(ISMTPParams, GetSMTPAuth, 8),
        KEST_SLOT(ISMTPParams, GetSMTPSSL, 9), KEST_SLOT(IGestor, GetAmbiente, 4),
        KEST_SLOT(IGestor, GetDatabase, 5), KEST_SLOT(IGestor, GetParams, 8),
        KEST_SLOT(IGestor, GetFormularioAtivo, 9), KEST_SLOT(IGestor, GetRecordProvider, 10),
        KEST_SLOT(IGestor, GestorSlot40, 40), KEST_SLOT(IDatabase, StartTransaction, 7),
        KEST_SLOT(IDatabase, Commit, 8), KEST_SLOT(IDatabase, Rollback, 9), KEST_SLOT(IDatabase, ExecSQL, 14),
        KEST_SLOT(IDatabase, GetInteger, 17), KEST_SLOT(IDatabase, GetString, 18),
        KEST_SLOT(IDatabase, GetChar, 19), KEST_SLOT(IDatabase, GetBoolean, 20),
        KEST_SLOT(IDatabase, GetFloat, 21), KEST_SLOT(IDatabase, GetTime, 22),
        KEST_SLOT(IDatabase, Exists, 34), KEST_SLOT(IDatabase, Open, 36),
        KEST_SLOT(IDatabase, CreateQuery, 42), KEST_SLOT(IDatabase, DatabaseSlot97, 97),
        KEST_SLOT(IAmbiente, ShowErrors, 6), KEST_SLOT(IAmbiente, GetFilial, 8),
        KEST_SLOT(IAmbiente, GetAppDir, 9), KEST_SLOT(IAmbiente, GetIniFile, 10),
        KEST_SLOT(IRecordProvider, GetRecord, 4), KEST_SLOT(IFormularioAtivo, GetComponentName, 6),
        KEST_SLOT(IDataSet, Eof, 3), KEST_SLOT(IDataSet, Next, 4), KEST_SLOT(IDataSet, FieldCount, 5),
        KEST_SLOT(IDataSet, IsNull, 6), KEST_SLOT(IDataSet, AsString, 7), KEST_SLOT(IDataSet, FieldName, 8),
        KEST_SLOT(IQuery, Execute, 3)),
    [](const auto& info) {
      // gtest names must be identifiers, so "IParams::GetChar" becomes "IParams_GetChar"; every
      // name from KEST_SLOT holds exactly one "::".
      std::string name = info.param.operation;
      return name.replace(name.find("::"), 2, "_");
    });

// Runs nm on the built library and fails when it exports any defined dynamic symbol besides the
// factory.
TEST(SharedLibrary, ExportsTheFactoryAndNothingElse) {
  const std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -D --defined-only " CFGSTORE_SO, "r"), pclose);
  ASSERT_TRUE(nm);
  std::vector<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm.get()) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // An nm line is address, type letter and name; only the third field is kept.
    fields >> address >> kind >> name;
    names.push_back(name);
  }
  EXPECT_THAT(names, ElementsAre("GetDll_Params"));
}

class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at once, so an unresolved one fails here; RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    handle = dlopen(CFGSTORE_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The factory is found by its exported name, the same way a host finds it.
    entry = reinterpret_cast<TGetDllParams*>(dlsym(handle, kGetDllParamsName));
    ASSERT_NE(entry, nullptr);
  }
  void TearDown() override {
    // A test that closed the library itself sets the handle to null, so it is not closed twice.
    if (handle != nullptr) dlclose(handle);
  }

  void* handle = nullptr;
  TGetDllParams* entry = nullptr;
  // Each fake gestor starts with the fixture's own reference; the tests read the counts to see who
  // else holds them.
  IPtr<fake::Gestor> first = fake::MakeGestor();
  IPtr<fake::Gestor> second = fake::MakeGestor();
};

TEST_F(LoadedLibrary, EachCallMakesANewServiceAndTheLibraryFollowsTheNewestGestor) {
  IPtr<IParams> a;
  IPtr<IParams> b;
  // The factory fills `a` with a new service and also keeps a library-wide reference to the newest
  // gestor it was given.
  entry(a, fake::HostRecord(IPtr<IGestor>(first)));
  // Taken after the first call, so the count includes the library-wide reference.
  const int heldByA = first->RefCount();
  entry(b, fake::HostRecord(IPtr<IGestor>(second)));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  // The library-wide reference moved from the first gestor to the second.
  EXPECT_EQ(first->RefCount(), heldByA - 1);
  EXPECT_EQ(first->RefCount(), 1);  // a service holds no reference of its own
  b.reset();
  EXPECT_EQ(second->RefCount(), 2);  // the test's and the library-wide one
  a.reset();
  // Releasing the older service leaves the first gestor's count unchanged, since only the test
  // still holds it.
  EXPECT_EQ(first->RefCount(), 1);
}

TEST_F(LoadedLibrary, AServiceMadeEarlierReadsThroughTheNewestGestor) {
  const IPtr<fake::Database> firstDatabase = MakeCounted<fake::Database>();
  const IPtr<fake::Database> secondDatabase = MakeCounted<fake::Database>();
  first->state->database = IPtr<IDatabase>(firstDatabase);
  second->state->database = IPtr<IDatabase>(secondDatabase);
  IPtr<IParams> older;
  IPtr<IParams> newer;
  entry(older, fake::HostRecord(IPtr<IGestor>(first)));
  entry(newer, fake::HostRecord(IPtr<IGestor>(second)));
  // Clearing after both services are built drops what their construction sent, so only the read
  // below is counted.
  firstDatabase->statements.clear();
  secondDatabase->statements.clear();
  // The empty fake database holds no such value, so the default comes back; the statement lists
  // show which gestor's database answered.
  EXPECT_EQ(older->GetString("empresa_nome", "padrão"), "padrão");
  EXPECT_TRUE(firstDatabase->statements.empty());
  EXPECT_FALSE(secondDatabase->statements.empty());
  older.reset();
  newer.reset();
  first->state->database.reset();
  second->state->database.reset();
}

TEST_F(LoadedLibrary, ReplacesAndReleasesWhatTheVariableHeld) {
  IPtr<IParams> service;
  entry(service, fake::HostRecord(IPtr<IGestor>(first)));
  // Calling the factory on a filled variable releases the service it held before storing the new
  // one.
  entry(service, fake::HostRecord(IPtr<IGestor>(second)));
  EXPECT_EQ(first->RefCount(), 1);  // the first service is gone
  service.reset();
  EXPECT_EQ(second->RefCount(), 2);
}

TEST_F(LoadedLibrary, AFailedConstructionLeavesTheVariableAsItWas) {
  IPtr<IParams> service;
  entry(service, fake::HostRecord(IPtr<IGestor>(first)));
  IParams* const held = service.get();
  // Counted after the first call, so the count includes the library-wide reference.
  const int heldRefs = first->RefCount();
  // The service reads its INI overrides while it is built, so a host that can't answer stops it.
  second->state->failAmbiente = true;
  // The construction failure reaches the caller as an exception, and `service` must still hold the
  // first service.
  EXPECT_THROW(entry(service, fake::HostRecord(IPtr<IGestor>(second))), std::runtime_error);
  EXPECT_EQ(service.get(), held);
  EXPECT_EQ(first->RefCount(), heldRefs - 1);  // only the library-wide reference moved on
  // The failure comes from asking the host, not from the library refusing before it asked.
  EXPECT_GT(second->state->hostCalls, 0);
  service.reset();
  EXPECT_EQ(first->RefCount(), 1);
}

TEST_F(LoadedLibrary, AnswersTheNullIdentifierWithTheParameterService) {
  IPtr<IParams> service;
  entry(service, fake::HostRecord(IPtr<IGestor>(first)));
  void* answer = nullptr;
  // The null identifier is answered with the service itself and an added reference, which the test
  // gives back with Release.
  ASSERT_EQ(service->QueryInterface(GUID_NULL, &answer), S_OK_RESULT);
  EXPECT_EQ(answer, static_cast<void*>(service.get()));
  static_cast<IParams*>(answer)->Release();
}

TEST_F(LoadedLibrary, UnloadingDropsTheLibraryWideGestor) {
  IPtr<IParams> service;
  entry(service, fake::HostRecord(IPtr<IGestor>(first)));
  service.reset();
  // With the service gone, only the test's reference and the library-wide one remain.
  EXPECT_EQ(first->RefCount(), 2);
  // Unloading the library releases its library-wide reference, leaving only the test's.
  dlclose(handle);
  handle = nullptr;
  EXPECT_EQ(first->RefCount(), 1);
}

TEST_F(LoadedLibrary, TheHostCatchesTheAbortRaisedInsideTheLibrary) {
  IPtr<IParams> service;
  entry(service, fake::HostRecord(IPtr<IGestor>(first)));
  // No parameter-control module is installed here, so asking for it ends in the abort.
  EXPECT_THROW(service->GetParametros(), EAbort);
}

}  // namespace
