#pragma once

#include <filesystem>
#include <string>

#include "FuncoesTexto.h"
#include "KestTest.h"

namespace teste {

inline std::string LerFixture(const std::string& nome) {
  return ReadFile(std::filesystem::path(KEST_FIXTURES_DIR) / nome);
}

// The page's dates are day/month/year, as a Brazilian user's regional setting reads them.
inline TFormatoRegional FormatoBrasileiro() { return FormatoRegionalDe("%d/%m/%Y", "%H:%M:%S"); }

// A fresh folder that TMPDIR points at while the object lives; removed with everything in it.
class PastaTemporariaDeTeste {
 public:
  const std::filesystem::path& Pasta() const { return FPasta.path(); }

 private:
  TempDir FPasta;
  ScopedEnv FTmpdir{"TMPDIR", FPasta.path().string()};
};

}  // namespace teste
