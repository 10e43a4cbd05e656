#pragma once

#include <utility>

#include "UnDllBase.h"

// Makes `gestor` the library-wide manager for the life of the scope, the way every object the library
// hands out does when it is built. The end of the scope leaves the library without one, so no host
// object outlives the test inside the library's state.
class ScopedLibraryGestor {
 public:
  explicit ScopedLibraryGestor(IPtr<IGestor> gestor) { Apply(std::move(gestor)); }
  ~ScopedLibraryGestor() { Apply(nullptr); }
  ScopedLibraryGestor(const ScopedLibraryGestor&) = delete;
  ScopedLibraryGestor& operator=(const ScopedLibraryGestor&) = delete;

 private:
  static void Apply(IPtr<IGestor> gestor) {
    TParamsGetDlls hosts;
    hosts.Gestor = std::move(gestor);
    MakeCounted<TDllBase<>>(hosts);
  }
};
