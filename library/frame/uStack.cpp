#include "uStack.h"

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "MessageBox.h"
#include "Paths.h"
#include "Text.h"
#include "UnDllBase.h"
#include "UnRaiseMsg.h"

namespace {

constexpr const char* kLockFile = "lockDlls";

// The maintenance lock's refusal, told apart by its type: a module's own failure may carry any text.
class EMaintenanceLock : public std::runtime_error {
 public:
  EMaintenanceLock() : std::runtime_error("lock") {}
};

TParamsGetDlls WithoutGestor(TParamsGetDlls hosts) {
  hosts.Gestor.reset();
  return hosts;
}

// Read afresh on every load, so a library can be locked and unlocked while the host runs.
void CheckMaintenanceLock(const std::string& dllName) {
  std::error_code error;
  const auto status = std::filesystem::status(kLockFile, error);
  if (!std::filesystem::exists(status)) return;
  std::ifstream in;
  if (std::filesystem::is_regular_file(status)) in.open(kLockFile, std::ios::binary);
  if (!in) throw std::runtime_error("lockDlls can't be read");
  for (std::string line; std::getline(in, line);) {
    if (kest::TrimView(line) == dllName) throw EMaintenanceLock();
  }
  if (in.bad()) throw std::runtime_error("lockDlls can't be read");
}

// A name without a folder is looked for beside the host executable first, then where the loader
// looks; a Windows library name gets a second chance as a shared object.
void* OpenAnywhere(const std::string& name) {
  if (name.find('/') == std::string::npos) {
    if (void* handle = dlopen((ExecutableDir() + name).c_str(), RTLD_NOW)) return handle;
  }
  return dlopen(name.c_str(), RTLD_NOW);
}

void* OpenLibrary(const std::string& dllName) {
  void* handle = OpenAnywhere(dllName);
  const std::string windowsSuffix = ".dll";
  if (handle == nullptr && dllName.ends_with(windowsSuffix)) {
    handle = OpenAnywhere(dllName.substr(0, dllName.size() - windowsSuffix.size()) + ".so");
  }
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(reason != nullptr ? reason : "");
  }
  return handle;
}

}  // namespace

TDllStack::TDllStack(const TParamsGetDlls& hosts) : Hosts(WithoutGestor(hosts)) { InitMessages(); }

TDllStack::~TDllStack() {
  // A failure must not leave a destructor, which would end the process; the modules are all unloaded
  // by then, and what went wrong goes to the alert log.
  try {
    ReleaseAll();
  } catch (const std::exception& error) {
    RaiseMsg::Log(error.what());
  }
}

void TDllStack::InitMessages() {
  MsgLoadFailed = "Não foi possível carregar o módulo de :modulo!\r\n contido na dll \":dllname\"";
  MsgMaintenance =
      "O módulo \":modulo\" está em manutenção.\r\nEspera alguns momentos e tente abri-lo novamente.";
}

TDllStackItem* TDllStack::FindModule(const std::string& DllName, const std::string& EntryName,
                                     const std::string& ModuleCaption, bool LoadIfMissing) {
  for (const auto& item : items_) {
    if (item->DllName == DllName && item->ModuleCaption == ModuleCaption && item->EntryName == EntryName) {
      return item.get();
    }
  }
  return LoadIfMissing ? LoadModule(DllName, EntryName, ModuleCaption) : nullptr;
}

TDllStackItem* TDllStack::LoadModule(const std::string& DllName, const std::string& EntryName,
                                     const std::string& ModuleCaption) {
  auto item = std::make_unique<TDllStackItem>();
  item->DllName = DllName;
  item->ModuleCaption = ModuleCaption;
  item->EntryName = EntryName;
  bool maintenance = false;
  try {
    CheckMaintenanceLock(DllName);
    item->DllHandle = OpenLibrary(DllName);
    auto* entry = reinterpret_cast<TGetDllModule*>(dlsym(item->DllHandle, EntryName.c_str()));
    if (entry == nullptr) throw std::runtime_error("missing export " + EntryName);
    TParamsGetDlls hosts = Hosts;
    hosts.Gestor = LibraryGestor();
    entry(item->ModuleIntf, hosts);
    // A module without a root object could answer nothing later; better refused now.
    if (!item->ModuleIntf) throw std::runtime_error("no root object");
    items_.push_back(std::move(item));
    return items_.back().get();
  } catch (const EMaintenanceLock&) {
    maintenance = true;
  } catch (const std::exception&) {
  }
  // The failure object is gone by now, so the module's code that may have made it can go too.
  item->ModuleIntf.reset();
  if (item->DllHandle != nullptr) dlclose(item->DllHandle);
  ShowModuleMessage(ModuleCaption, DllName, maintenance);
}

void TDllStack::ShowModuleMessage(const std::string& ModuleCaption, const std::string& DllName,
                                  bool maintenance) {
  const std::string& message = maintenance ? MsgMaintenance : MsgLoadFailed;
  ShowMessageBox(kest::ReplaceAll(kest::ReplaceAll(message, ":modulo", ModuleCaption), ":dllname", DllName),
                 TMsgIcon::Information);
  throw EAbort();
}

void TDllStack::UnloadEntry(std::size_t index) {
  std::unique_ptr<TDllStackItem> item = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  // The library goes whatever its module's release does. The module's failure object lives in the
  // library's code (its type, its text, its destructor), so what it said is copied into a failure of
  // this library's own before the library is unloaded, and that copy reaches the caller.
  std::exception_ptr failure;
  try {
    item->ModuleIntf->ReleaseModules();
    item->ModuleIntf->SetApplicationHandle(reinterpret_cast<TWindowHandle>(item->DllHandle));
  } catch (const EAbort& abort) {
    failure = std::make_exception_ptr(abort.HasOwnMessage() ? EAbort(abort.what()) : EAbort());
  } catch (const std::exception& error) {
    failure = std::make_exception_ptr(std::runtime_error(error.what()));
  } catch (...) {
    failure = std::make_exception_ptr(
        std::runtime_error("O módulo da dll \"" + item->DllName + "\" falhou ao liberar os seus módulos."));
  }
  item->ModuleIntf.reset();
  dlclose(item->DllHandle);
  if (failure) std::rethrow_exception(failure);
}

void TDllStack::UnloadModule(const std::string& DllName) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->DllName == DllName) {
      UnloadEntry(i);
      return;
    }
    items_[i]->ModuleIntf->UnloadModule(DllName);
  }
}

std::string TDllStack::GetModuleCaption(const std::string& DllName) {
  for (const auto& item : items_) {
    if (item->DllName == DllName) return item->ModuleCaption;
    std::string caption = item->ModuleIntf->GetModuleCaption(DllName);
    if (!caption.empty()) return caption;
  }
  return {};
}

TStringList TDllStack::GetLoadedModules() {
  TStringList names;
  for (const auto& item : items_) {
    names.push_back(item->DllName);
    TStringList below = item->ModuleIntf->GetLoadedModules();
    names.insert(names.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
  }
  return names;
}

void TDllStack::PauseCrashReports() {
  for (const auto& item : items_) item->ModuleIntf->PauseCrashReports();
}

void TDllStack::ReleaseAll() {
  // Every module goes even when one fails to release its own; the first failure is told once all are
  // gone.
  std::exception_ptr first;
  while (!items_.empty()) {
    try {
      UnloadEntry(items_.size() - 1);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

TDllStackItem* TDllStack::TopItem() const { return items_.empty() ? nullptr : items_.back().get(); }
