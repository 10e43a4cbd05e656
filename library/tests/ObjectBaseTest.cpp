/*
 * Checks the library-wide state that each TDllBase construction takes from its host record: the
 * gestor, the application window, three reserved values and four grid layout hooks. Record stamps
 * distinct reserved values so a test can tell which construction wrote them. The grid layout test
 * sends reads and writes through the fake gestor's user params. The QueryRegistry fixture
 * registers the two params queries on one object and checks lookup by name and by number against
 * the statements the fake database records. The last tests cover an object with no modules, and
 * the QueryInterface and reference-count lifetime.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MessageBox.h"
#include "UnAcessoBase.h"
#include "UnParamsPQ.h"
#include "support/FakeGestor.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds three consecutive reserved values so each field is checked separately, e.g. 200 gives
// 200, 201 and 202. The ull suffix makes the sums unsigned long long, so they do not wrap at 32
// bits before assignment.
TParamsGetDlls Record(IPtr<IGestor> gestor, TWindowHandle appHandle, uint32_t reserved) {
  TParamsGetDlls hosts = fake::HostRecord(std::move(gestor), appHandle);
  hosts.Reserved1 = reserved;
  hosts.Reserved2 = reserved + 1ull;
  hosts.Reserved3 = reserved + 2ull;
  return hosts;
}

// The second construction's record wins for every library-wide value. The library also lets go of
// the first gestor, so only the test's own reference to it is left.
TEST(LibraryWideState, EveryConstructionOverwritesItWithItsRecord) {
  const IPtr<fake::Gestor> first = fake::MakeGestor();
  const IPtr<fake::Gestor> second = fake::MakeGestor();
  const IPtr<TDllBase<>> older = MakeCounted<TDllBase<>>(Record(IPtr<IGestor>(first), 11, 100));
  const IPtr<TDllBase<>> newer = MakeCounted<TDllBase<>>(Record(IPtr<IGestor>(second), 22, 200));

  EXPECT_EQ(LibraryGestor().get(), second.get());
  EXPECT_EQ(first->RefCount(), 1);  // only the test's own reference is left
  EXPECT_EQ(ApplicationWindow(), 22u);
  EXPECT_EQ(LibraryReserved().Reserved1, 200u);
  EXPECT_EQ(LibraryReserved().Reserved2, 201u);
  EXPECT_EQ(LibraryReserved().Reserved3, 202u);
  // Odd slots are expected to carry only a Read hook and even slots only a Write hook. All of them
  // name the newest object as installer.
  for (int slot = 1; slot <= 4; ++slot) {
    const TGridLayoutHook& hook = GridLayoutHook(slot);
    EXPECT_EQ(hook.Installer, newer.get());
    EXPECT_EQ(hook.Read != nullptr, slot % 2 == 1) << slot;
    EXPECT_EQ(hook.Write != nullptr, slot % 2 == 0) << slot;
  }
}

// The handle set after construction replaces the window value 5 that came from the record.
TEST(LibraryWideState, SetApplicationHandleAdoptsTheHandle) {
  const IPtr<TDllBase<>> object = MakeCounted<TDllBase<>>(Record(IPtr<IGestor>(fake::MakeGestor()), 5, 0));
  object->SetApplicationHandle(0x4200);
  EXPECT_EQ(ApplicationWindow(), 0x4200u);
}

// The layout is stored under "ColumnPosition." + the gestor's component name + "|" + form + "." +
// grid. A key that has never been written reads as an empty string.
TEST(GridLayout, KeepsTheLayoutInTheUserSettingsOfTheCurrentForm) {
  const IPtr<fake::UserParams> user = MakeCounted<fake::UserParams>();
  const IPtr<fake::Gestor> gestor = fake::MakeGestor();
  gestor->state->params = MakeCounted<fake::Params>(IPtr<IUserParams>(user));
  gestor->state->componentName = "frmClientes";
  const IPtr<TDllBase<>> object = MakeCounted<TDllBase<>>(Record(IPtr<IGestor>(gestor), 0, 0));

  EXPECT_EQ(ReadGridLayout("frmCadastro", "grdItens"), "");
  WriteGridLayout("frmCadastro", "grdItens", "0,120;1,80");
  EXPECT_THAT(user->values, ElementsAre(std::pair<const std::string, std::string>(
                                "ColumnPosition.frmClientes|frmCadastro.grdItens", "0,120;1,80")));
  EXPECT_EQ(ReadGridLayout("frmCadastro", "grdItens"), "0,120;1,80");
  // Clears the shared fake state's params so the user params are not kept alive through it after
  // the test.
  gestor->state->params.reset();
}

// The object is constructed with this gestor before SetUp runs, because members are initialised
// first. SetUp then wires in the fake database and registers GetTabelaParams as number 1 and
// UpdateInsertParams as number 2. Parameter values are already quoted SQL literals because they
// are inserted unchanged.
class QueryRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    gestor->state->database = IPtr<IDatabase>(database);
    object->Queries.Add(std::make_unique<TPQGetTabelaParams>());
    object->Queries.Add(std::make_unique<TPQUpdateInsertParams>());
    params.AddParam("Nome", "'cor'", false);
    params.AddParam("Valor", "'azul'", false);
  }
  void TearDown() override { gestor->state->database.reset(); }

  IPtr<fake::Gestor> gestor = fake::MakeGestor();
  IPtr<fake::Database> database = MakeCounted<fake::Database>();
  IPtr<TDllBase<>> object = MakeCounted<TDllBase<>>(fake::HostRecord(IPtr<IGestor>(gestor)));
  TKestParamList params;
};

// The name and number 2 both reach the update statement, and number 1 opens the select. The branch
// in the expected text is 1, the fake gestor's default.
TEST_F(QueryRegistry, RunsAQueryFoundByNameOrNumber) {
  object->ExecQueryByName("UpdateInsertParams", &params);
  object->ExecQueryById(2, &params);
  object->OpenQueryById(1, nullptr);
  const std::string write = "update or insert into params(nome, valor, filial) values('cor', 'azul', 1)";
  EXPECT_THAT(database->statements, ElementsAre(write, write, "select nome, valor from params "));
}

// Name lookup is case-sensitive, and numbers 0 and 3 match nothing. A miss opens nothing (false)
// and executes nothing.
TEST_F(QueryRegistry, FindsNothingForAnotherNameOrNumber) {
  EXPECT_FALSE(object->OpenQueryByName("gettabelaparams", nullptr));
  EXPECT_FALSE(object->OpenQueryById(3, nullptr));
  object->ExecQueryByName("updateinsertparams", &params);
  object->ExecQueryById(0, &params);
  EXPECT_THAT(database->statements, IsEmpty());
}

// With no query registered and no module loaded, each call answers empty or false or does nothing.
// PauseCrashReports still raises the library-wide pause count by one.
TEST(DllBase, AnswersAsAnObjectWithoutModules) {
  const IPtr<TDllBase<>> object =
      MakeCounted<TDllBase<>>(fake::HostRecord(IPtr<IGestor>(fake::MakeGestor())));
  EXPECT_FALSE(object->OpenQueryByName("GetTabelaParams", nullptr));
  EXPECT_EQ(object->GetModuleCaption("ctrlvals.dll"), "");
  EXPECT_THAT(object->GetLoadedModules(), IsEmpty());
  object->ReleaseModules();
  object->UnloadModule("ctrlvals.dll");
  const int pauses = CrashReportPauses();
  object->PauseCrashReports();
  EXPECT_EQ(CrashReportPauses(), pauses + 1);
}

// GUID_NULL answers with the object itself plus a new reference. Any other GUID gives
// E_NOINTERFACE and nulls the out pointer. The object survives until both references are gone.
TEST(InterfacedObject, AnswersTheNullIdentifierWithItsMainInterfaceAndDiesWithItsLastReference) {
  const int live = LiveObjectCount();
  IPtr<IAcessoBase> object = MakeCounted<TAcessoBase<>>(fake::HostRecord(IPtr<IGestor>(fake::MakeGestor())));
  EXPECT_EQ(LiveObjectCount(), live + 1);

  void* answer = nullptr;
  EXPECT_EQ(object->QueryInterface(GUID_NULL, &answer), S_OK_RESULT);
  EXPECT_EQ(answer, object.get());
  // Adopt takes over the reference that QueryInterface added without adding one. This is why
  // resetting `object` alone leaves the live count unchanged.
  IPtr<IAcessoBase> second = IPtr<IAcessoBase>::Adopt(static_cast<IAcessoBase*>(answer));

  TGUID other;
  other.D1 = 1;
  answer = &other;
  EXPECT_EQ(object->QueryInterface(other, &answer), E_NOINTERFACE_RESULT);
  EXPECT_EQ(answer, nullptr);

  object.reset();
  EXPECT_EQ(LiveObjectCount(), live + 1);
  second.reset();
  EXPECT_EQ(LiveObjectCount(), live);
}

}  // namespace
