#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "KestTest.h"
#include "UnAcessoBase.h"
#include "support/FakeGestor.h"

// An object of this library that loads fixture modules the way the parameter service loads its
// module, with each module's events written to a log in a fresh folder.
class TModuleOwner : public TAcessoBase<> {
 public:
  using TAcessoBase<>::TAcessoBase;
  using TAcessoBase<>::Stack;

  TDllStackItem* Load(const std::string& dllName, const std::string& caption = "") {
    return Stack->FindModule(dllName, "GetDll_Fixture", caption.empty() ? "Módulo " + dllName : caption,
                             true);
  }
};

class ModuleLog {
 public:
  // Module `parent` loads `children` (separated by ';') when it is created, until the log goes.
  static void Children(const std::string& parent, const std::string& children) {
    setenv(("KEST_FIXTURE_LOAD_" + parent).c_str(), children.c_str(), 1);
  }
  // Module `name`'s ReleaseModules fails, `how` as FixtureModule.cpp reads it, until the log goes.
  static void ReleaseFails(const std::string& name, const std::string& how) {
    setenv(("KEST_FIXTURE_RELEASE_FAILS_" + name).c_str(), how.c_str(), 1);
  }
  std::string path() const { return (folder.path() / "modules.log").string(); }
  std::vector<std::string> Lines() const {
    std::istringstream in(ReadFile(path()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void Clear() const { WriteFile(path(), ""); }

  TempDir folder;

 private:
  const ScopedEnv logVariable{"KEST_FIXTURE_LOG", path()};
  const ScopedEnv children[3] = {{"KEST_FIXTURE_LOAD_fixture_a", std::nullopt},
                                 {"KEST_FIXTURE_LOAD_fixture_b", std::nullopt},
                                 {"KEST_FIXTURE_LOAD_fixture_c", std::nullopt}};
  const ScopedEnv releaseFailures[3] = {{"KEST_FIXTURE_RELEASE_FAILS_fixture_a", std::nullopt},
                                        {"KEST_FIXTURE_RELEASE_FAILS_fixture_b", std::nullopt},
                                        {"KEST_FIXTURE_RELEASE_FAILS_fixture_c", std::nullopt}};
};

// The handle the loader gives for an already loaded library, without keeping it loaded.
inline uintptr_t LoadedHandle(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return reinterpret_cast<uintptr_t>(handle);
}
