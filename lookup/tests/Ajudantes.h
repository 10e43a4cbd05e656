/*
 * Test helpers: whole files read and written as bytes, fixtures loaded from the KEST_FIXTURES_DIR
 * folder, a day/month/year regional format, and a scoped temporary folder that TMPDIR points at
 * while it lives.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "FuncoesTexto.h"

namespace teste {

inline std::string LerArquivoBinario(const std::filesystem::path& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  // An unopenable file throws; an empty one gives empty text.
  if (!arquivo) throw std::runtime_error("cannot open " + caminho.string());
  return {std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>()};
}

inline void GravarArquivoBinario(const std::filesystem::path& caminho, const std::string& conteudo) {
  std::ofstream(caminho, std::ios::binary) << conteudo;
}

inline std::string LerFixture(const std::string& nome) {
  return LerArquivoBinario(std::filesystem::path(KEST_FIXTURES_DIR) / nome);
}

// The page's dates are day/month/year, as a Brazilian user's regional setting reads them.
inline TFormatoRegional FormatoBrasileiro() { return FormatoRegionalDe("%d/%m/%Y", "%H:%M:%S"); }

// A fresh folder that TMPDIR points at while the object lives; removed with everything in it.
class PastaTemporariaDeTeste {
 public:
  PastaTemporariaDeTeste() {
    std::string modelo = (std::filesystem::temp_directory_path() / "kestcnpj-teste-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so it needs this
    // writable copy.
    if (mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPasta = modelo;
    const char* anterior = getenv("TMPDIR");
    // Kept so the destructor can put the earlier TMPDIR back, or unset it when there was none.
    FAnterior = anterior ? std::optional<std::string>(anterior) : std::nullopt;
    setenv("TMPDIR", modelo.c_str(), 1);
  }
  ~PastaTemporariaDeTeste() {
    if (FAnterior) {
      setenv("TMPDIR", FAnterior->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignorado;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FPasta, ignorado);
  }
  // A copy would restore TMPDIR and remove the folder a second time.
  PastaTemporariaDeTeste(const PastaTemporariaDeTeste&) = delete;
  PastaTemporariaDeTeste& operator=(const PastaTemporariaDeTeste&) = delete;

  const std::filesystem::path& Pasta() const { return FPasta; }

 private:
  std::filesystem::path FPasta;
  std::optional<std::string> FAnterior;
};

}  // namespace teste
