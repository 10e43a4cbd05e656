/*
 * Holds the newest host record library-wide: manager, reserved values, skin handle, grid layout
 * hooks and the crash-report pause count. ApplyHostRecord overwrites it, and the accessors read
 * it. The grid layout handlers reach the user settings through the manager's active form, so they
 * need a host record with a manager applied first.
 */
#include "UnDllBase.h"

#include <QDialog>
#include <memory>

#include "MessageBox.h"

namespace {

struct TLibraryState {
  IPtr<IGestor> Gestor;
  TReservedValues Reserved;
  const void* SkinData = nullptr;
  std::array<TGridLayoutHook, 4> GridHooks;
  int CrashReportPauses = 0;
};

// Dropped when the library unloads: a call into the host, whose manager must still exist then.
TLibraryState state;

// Built anew at each call from the form active then, so a layout follows whichever form is current
// when the grid reads or writes.
std::string GridSection() {
  return "ColumnPosition." + state.Gestor->GetFormularioAtivo()->GetComponentName();
}

IPtr<IUserParams> UserParams() { return state.Gestor->GetParams()->GetParamsIntf()->GetUserParams(); }

std::string ReadLayout(const std::string& ownerName, const std::string& gridName) {
  return UserParams()->GetConfig(GridSection(), ownerName + "." + gridName, "");
}

void WriteLayout(const std::string& ownerName, const std::string& gridName, const std::string& layout) {
  UserParams()->SetConfig(GridSection(), ownerName + "." + gridName, layout);
}

}  // namespace

IPtr<IGestor> LibraryGestor() { return state.Gestor; }

TReservedValues LibraryReserved() { return state.Reserved; }

// Slots are 1-based; at() throws std::out_of_range outside 1..4, since slot 0 becomes a huge
// size_t index.
const TGridLayoutHook& GridLayoutHook(int slot) {
  return state.GridHooks.at(static_cast<std::size_t>(slot - 1));
}

std::string ReadGridLayout(const std::string& ownerName, const std::string& gridName) {
  const TGridLayoutHook& hook = GridLayoutHook(1);
  return hook.Read ? hook.Read(ownerName, gridName) : std::string();
}

void WriteGridLayout(const std::string& ownerName, const std::string& gridName, const std::string& layout) {
  const TGridLayoutHook& hook = GridLayoutHook(2);
  if (hook.Write) hook.Write(ownerName, gridName, layout);
}

int CrashReportPauses() { return state.CrashReportPauses; }

void detail::ApplyHostRecord(const TParamsGetDlls& hosts, const void* installer) {
  state.Gestor = hosts.Gestor;
  state.Reserved.Reserved1 = hosts.Reserved1;
  SetApplicationWindow(hosts.AppHandle);
  // There is no skin engine: the handle is kept, nothing is drawn with it.
  state.SkinData = hosts.SkinData;
  state.Reserved.Reserved2 = hosts.Reserved2;
  state.Reserved.Reserved3 = hosts.Reserved3;
  // Each slot records installer, the object whose construction applied this record, so the hooks
  // always name the newest object.
  state.GridHooks = {
      TGridLayoutHook{ReadLayout, nullptr, installer}, TGridLayoutHook{nullptr, WriteLayout, installer},
      TGridLayoutHook{ReadLayout, nullptr, installer}, TGridLayoutHook{nullptr, WriteLayout, installer}};
}

// There is no crash reporter to stop; the count is what a reporter would see.
void detail::PauseCrashReporter() { ++state.CrashReportPauses; }

int detail::ShowModalAndFree(QDialog* form) {
  // Taking ownership before exec deletes the form even when exec throws.
  const std::unique_ptr<QDialog> owned(form);
  return owned->exec();
}
