#pragma once

#include <memory>

#include "UnDllBase.h"
#include "uStack.h"

// A library object that loads module libraries: owns a module stack and answers the module operations
// of the generic interface from it. The stack lives until ReleaseModules or destruction, whichever
// comes first; after that the object answers as one without modules.
template <class Intf = IAcessoBase>
class TAcessoBase : public TDllBase<Intf> {
 public:
  explicit TAcessoBase(const TParamsGetDlls& hosts)
      : TDllBase<Intf>(hosts), Stack(std::make_unique<TDllStack>(hosts)) {}
  // The stack's own destructor unloads the modules and lets no failure out.
  ~TAcessoBase() override = default;

  void ReleaseModules() override {
    TDllBase<Intf>::ReleaseModules();
    ReleaseStack();
  }
  void PauseCrashReports() override {
    TDllBase<Intf>::PauseCrashReports();
    if (Stack) Stack->PauseCrashReports();
  }
  void UnloadModule(const std::string& dllName) override {
    if (Stack) Stack->UnloadModule(dllName);
  }
  std::string GetModuleCaption(const std::string& dllName) override {
    return Stack ? Stack->GetModuleCaption(dllName) : std::string();
  }
  TStringList GetLoadedModules() override { return Stack ? Stack->GetLoadedModules() : TStringList(); }

 protected:
  std::unique_ptr<TDllStack> Stack;

 private:
  // The stack is gone afterwards even when a module's release fails; that failure reaches the caller.
  void ReleaseStack() {
    if (const std::unique_ptr<TDllStack> stack = std::move(Stack)) stack->ReleaseAll();
  }
};
