// Stands in for the product's parameter-control module "ctrlvals.dll": its root object implements
// IParametros, as the real module's does.

#include "UnAcessoBase.h"

namespace {

class TParametrosFixture : public TAcessoBase<IParametros> {
 public:
  using TAcessoBase<IParametros>::TAcessoBase;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDll_Parametros(IPtr<IGenericInterface>& out,
                                                                         TParamsGetDlls hosts) {
  out = MakeCounted<TParametrosFixture>(hosts);
}
