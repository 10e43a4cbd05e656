// The library's one export.

#include "UnDllInt.h"
#include "UnParams.h"

extern "C" __attribute__((visibility("default"))) void GetDll_Params(IPtr<IParams>& out,
                                                                     TParamsGetDlls hosts) {
  const IPtr<IGestor> gestor = hosts.Gestor;
  // Built completely before `out` is touched, so a failed construction leaves the caller's variable as it
  // was.
  IPtr<IParams> created(new TParams(hosts));
  out = std::move(created);
}
