#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UnDllInt.h"

// One module library loaded by a TDllStack.
struct TDllStackItem {
  void* DllHandle = nullptr;
  // The module's root object; lives in the module's code, so it is dropped before the library.
  IPtr<IGenericInterface> ModuleIntf;
  std::string DllName;  // as the caller gave it
  std::string ModuleCaption;
  std::string EntryName;
};

// The module libraries that one object loaded, bottom (first loaded) to top. Each module gets the
// stack's copy of the host record, and requests that concern the whole tree (release, pause, unload,
// caption, list) pass down to the modules, which answer for their own modules in turn.
class TDllStack {
 public:
  explicit TDllStack(const TParamsGetDlls& hosts);
  ~TDllStack();
  TDllStack(const TDllStack&) = delete;
  TDllStack& operator=(const TDllStack&) = delete;

  // The first entry with all three names equal (letter case counts); when there is none and
  // `LoadIfMissing` is set, a newly loaded one; otherwise none.
  TDllStackItem* FindModule(const std::string& DllName, const std::string& EntryName,
                            const std::string& ModuleCaption, bool LoadIfMissing);
  // Refuses a library listed in "lockDlls" of the current directory, loads it, calls its entry with the
  // host record and pushes the entry. On a failure the user is told and EAbort ends the call; a failure
  // that is no std::exception passes through untold.
  TDllStackItem* LoadModule(const std::string& DllName, const std::string& EntryName,
                            const std::string& ModuleCaption);
  void UnloadModule(const std::string& DllName);
  std::string GetModuleCaption(const std::string& DllName);
  // File names of the whole tree in pre-order, duplicates kept.
  TStringList GetLoadedModules();
  void PauseCrashReports();
  // Unloads every module, the most recent first.
  void ReleaseAll();
  [[noreturn]] void ShowModuleMessage(const std::string& ModuleCaption, const std::string& DllName,
                                      bool maintenance);
  TDllStackItem* TopItem() const;
  std::size_t Count() const { return items_.size(); }

  std::string MsgLoadFailed;
  std::string MsgMaintenance;
  // The host record given at construction, without the host's manager: a module gets the library-wide
  // one that is current when it is loaded.
  const TParamsGetDlls Hosts;

 private:
  void InitMessages();
  void UnloadEntry(std::size_t index);

  std::vector<std::unique_ptr<TDllStackItem>> items_;
};
