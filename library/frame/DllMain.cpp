// The library's one export.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "UnDllInt.h"
#include "UnParams.h"

namespace {

// Qt is not made to be unloaded: its thread-local data and exit handlers outlive a dlclose. A host without
// Qt of its own gets Qt with this library, and Qt then stays mapped after the library is unloaded.
int KeepQtLibraryLoaded(dl_phdr_info* info, size_t, void*) {
  if (std::strstr(info->dlpi_name, "/libQt6"))
    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

[[gnu::constructor]] void KeepQtLoaded() { dl_iterate_phdr(KeepQtLibraryLoaded, nullptr); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDll_Params(IPtr<IParams>& out,
                                                                     TParamsGetDlls hosts) {
  // `hosts`, a copy, holds the host's manager for the whole call. Built completely before `out` is touched,
  // so a failed construction leaves the caller's variable as it was.
  IPtr<IParams> created = MakeCounted<TParams>(hosts);
  out = std::move(created);
}
