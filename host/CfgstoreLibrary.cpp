#include <dlfcn.h>

#include "KestHost.h"

namespace kesthost {

CfgstoreLibrary::CfgstoreLibrary(const std::string& soPath) {
  handle_ = dlopen(soPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("Não foi possível carregar " + soPath + ": " + dlerror());
  entry_ = reinterpret_cast<TGetDllParams*>(dlsym(handle_, kGetDllParamsName));
  if (!entry_) {
    const std::string why = dlerror();
    dlclose(handle_);
    throw std::runtime_error(soPath + " não exporta " + kGetDllParamsName + ": " + why);
  }
}

CfgstoreLibrary::~CfgstoreLibrary() { dlclose(handle_); }

IPtr<IParams> CfgstoreLibrary::Create(const TParamsGetDlls& hosts) {
  IPtr<IParams> service;
  entry_(service, hosts);
  return service;
}

}  // namespace kesthost
