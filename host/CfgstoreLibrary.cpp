/*
 * Loads a shared library with dlopen, finds its exported entry point by name, and calls that entry
 * to build an IParams service from a record holding the gestor. HostSession takes or creates the
 * gestor, loads the library, builds the service, and hands it to the gestor through ParamsLink,
 * which sets it on construction and sets it back to null on destruction.
 */
#include <dlfcn.h>

#include "KestHost.h"

namespace kesthost {

CfgstoreLibrary::CfgstoreLibrary(const std::string& soPath) {
  handle_ = dlopen(soPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("Não foi possível carregar " + soPath + ": " + dlerror());
  entry_ = reinterpret_cast<TGetDllParams*>(dlsym(handle_, kGetDllParamsName));
  if (!entry_) {
    // The error text is taken before dlclose, which may replace what dlerror reports.
    const std::string why = dlerror();
    dlclose(handle_);
    throw std::runtime_error(soPath + " não exporta " + kGetDllParamsName + ": " + why);
  }
}

// The handle is never null here, because the constructor throws when dlopen fails.
CfgstoreLibrary::~CfgstoreLibrary() { dlclose(handle_); }

IPtr<IParams> CfgstoreLibrary::Create(const TParamsGetDlls& hosts) {
  IPtr<IParams> service;
  entry_(service, hosts);
  return service;
}

namespace {

TParamsGetDlls HostRecord(IPtr<IGestor> gestor) {
  TParamsGetDlls hosts;
  hosts.Gestor = std::move(gestor);
  return hosts;
}

}  // namespace

HostSession::HostSession(IPtr<IGestor> gestor, const std::string& libraryPath)
    : gestor_(std::move(gestor)),
      library_(libraryPath),
      params_(library_.Create(HostRecord(gestor_))),
      link_(gestor_.get(), params_) {}

HostSession::HostSession(const HostConfig& config, const std::string& libraryPath)
    : HostSession(CreateGestor(config), libraryPath) {}

HostSession::ParamsLink::ParamsLink(IGestor* gestor, IPtr<IParams> params) : gestor_(gestor) {
  SetGestorParams(gestor_, std::move(params));
}

HostSession::ParamsLink::~ParamsLink() { SetGestorParams(gestor_, nullptr); }

}  // namespace kesthost
