// A parameter-control module whose entry function fails with an object of its own type, as a module
// built with another runtime would.

#include "cfgstore/UnDllInt.h"

namespace {
struct ForeignFailure {
  int code = 42;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDll_Parametros(IPtr<IGenericInterface>&,
                                                                         TParamsGetDlls) {
  throw ForeignFailure{};
}
