#pragma once

#include <array>
#include <string>

#include "MessageBox.h"
#include "TInterfacedObject.h"
#include "UnDllInt.h"
#include "UnKestQueries.h"

class QDialog;

// ---------------------------------------------------------------------------------------------------
// Library-wide state: every TDllBase construction overwrites it with its host record, so it always
// reflects the newest object; destruction undoes none of it.

// The host's manager service of the newest host record: the library's one holder of it, through which
// every object, query and module stack reaches the host. The newest record wins because a process has
// one host: a new record means that host has made its manager anew, and an older manager may be on its
// way out, so objects made earlier must follow the newest one rather than keep their own.
IPtr<IGestor> LibraryGestor();

struct TReservedValues {
  uint32_t Reserved1 = 0;
  uint64_t Reserved2 = 0;
  uint64_t Reserved3 = 0;
};
TReservedValues LibraryReserved();

// How a grid keeps its column layout in the user's settings: under the section "ColumnPosition." plus
// the name of the host's current form component, with the key "<owner>.<grid>".
using TGridLayoutRead = std::string (*)(const std::string& ownerName, const std::string& gridName);
using TGridLayoutWrite = void (*)(const std::string& ownerName, const std::string& gridName,
                                  const std::string& layout);

// Slots 1 and 3 hold the read handler, 2 and 4 the write handler, each with the object that installed it.
struct TGridLayoutHook {
  TGridLayoutRead Read = nullptr;
  TGridLayoutWrite Write = nullptr;
  const void* Installer = nullptr;
};
const TGridLayoutHook& GridLayoutHook(int slot);

// What a grid calls; without an installed handler there is no layout to read and nothing is written.
std::string ReadGridLayout(const std::string& ownerName, const std::string& gridName);
void WriteGridLayout(const std::string& ownerName, const std::string& gridName, const std::string& layout);

// Every crash-report pause so far; nothing resumes.
int CrashReportPauses();

namespace detail {
void ApplyHostRecord(const TParamsGetDlls& hosts, const void* installer);
void PauseCrashReporter();
int ShowModalAndFree(QDialog* form);
}  // namespace detail

// ---------------------------------------------------------------------------------------------------

// The base of every object the library hands out and of every module's root object: applies the host
// record library-wide, keeps a registry of queries for the generic query operations and supplies the
// default module operations (an object without modules).
template <class Intf = IGenericInterface>
class TDllBase : public TInterfacedObject<Intf> {
 public:
  explicit TDllBase(const TParamsGetDlls& hosts) { detail::ApplyHostRecord(hosts, this); }

  // Shows the window modally and destroys it, also when showing fails; returns its modal result.
  virtual int ShowModalAndFree(QDialog* form) { return detail::ShowModalAndFree(form); }

  void ReleaseModules() override {}
  void SetApplicationHandle(TWindowHandle handle) override { SetApplicationWindow(handle); }
  IPtr<IDataSet> OpenQueryByName(const std::string& name, TKestParamList* params) override {
    TKestQuery* query = Queries.FindByName(name);
    return query ? query->Open(params) : nullptr;
  }
  IPtr<IDataSet> OpenQueryById(int32_t id, TKestParamList* params) override {
    TKestQuery* query = Queries.FindByNumber(id);
    return query ? query->Open(params) : nullptr;
  }
  void ExecQueryByName(const std::string& name, TKestParamList* params) override {
    if (TKestQuery* query = Queries.FindByName(name)) query->Execute(params);
  }
  void ExecQueryById(int32_t id, TKestParamList* params) override {
    if (TKestQuery* query = Queries.FindByNumber(id)) query->Execute(params);
  }
  void PauseCrashReports() override { detail::PauseCrashReporter(); }
  void UnloadModule(const std::string&) override {}
  std::string GetModuleCaption(const std::string&) override { return {}; }
  TStringList GetLoadedModules() override { return {}; }

  TKestQueryList Queries;
};
