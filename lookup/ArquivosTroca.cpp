#include "ArquivosTroca.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Cp1252.h"
#include "Text.h"

namespace kestcnpj {

namespace {

constexpr std::string_view kArquivoRequisicao = "ConsultaCnpjReq.temp";
constexpr std::string_view kArquivoResposta = "ConsultaCnpjResp.temp";

[[noreturn]] void FalhaDoSistema(const std::string& caminho) {
  throw std::system_error(errno, std::generic_category(), caminho);
}

// Closes the descriptor when the scope ends, however it ends.
class TDescritor {
 public:
  explicit TDescritor(int fd) : FFd(fd) {}
  ~TDescritor() {
    if (FFd >= 0) close(FFd);
  }
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;
  int Fd() const { return FFd; }
  // Closes now, so that a failure to close can be reported; returns close's result.
  int Fechar() { return close(std::exchange(FFd, -1)); }

 private:
  int FFd;
};

// Only a regular file is read: a FIFO or a device could block or never end.
std::string LerArquivo(const std::string& caminho) {
  TDescritor arquivo(open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (arquivo.Fd() < 0) FalhaDoSistema(caminho);
  struct stat estado {};
  if (fstat(arquivo.Fd(), &estado) != 0) FalhaDoSistema(caminho);
  if (!S_ISREG(estado.st_mode)) {
    errno = S_ISDIR(estado.st_mode) ? EISDIR : EINVAL;
    FalhaDoSistema(caminho);
  }
  std::string conteudo;
  char bloco[65536];
  while (true) {
    const ssize_t lidos = read(arquivo.Fd(), bloco, sizeof bloco);
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos < 0) FalhaDoSistema(caminho);
    if (lidos == 0) return conteudo;
    conteudo.append(bloco, static_cast<size_t>(lidos));
  }
}

void GravarTudo(int fd, std::string_view conteudo, const std::string& caminho) {
  while (!conteudo.empty()) {
    const ssize_t gravados = write(fd, conteudo.data(), conteudo.size());
    if (gravados < 0 && errno == EINTR) continue;
    if (gravados < 0) FalhaDoSistema(caminho);
    conteudo.remove_prefix(static_cast<size_t>(gravados));
  }
}

constexpr std::string_view kSufixoTemporario = ".XXXXXX";

// Written beside its final name and renamed over it, so that a failure leaves an earlier file whole.
void GravarArquivo(const std::string& caminho, std::string_view conteudo) {
  std::string temporario = caminho + std::string(kSufixoTemporario);
  TDescritor arquivo(mkostemp(temporario.data(), O_CLOEXEC));
  if (arquivo.Fd() < 0) FalhaDoSistema(caminho);
  try {
    GravarTudo(arquivo.Fd(), conteudo, caminho);
    // On disk before it takes the final name: after a crash the name holds the whole line or the old file.
    if (fsync(arquivo.Fd()) != 0) FalhaDoSistema(caminho);
    if (arquivo.Fechar() != 0 || rename(temporario.c_str(), caminho.c_str()) != 0) FalhaDoSistema(caminho);
  } catch (...) {
    unlink(temporario.c_str());
    throw;
  }
}

// The first `quantidade` characters of UTF-8 `texto`, never splitting one.
std::string_view PrimeirosCaracteres(std::string_view texto, size_t quantidade) {
  for (size_t i = 0; i < texto.size(); ++i) {
    const bool inicioDeCaractere = (static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80;
    if (inicioDeCaractere && quantidade-- == 0) return texto.substr(0, i);
  }
  return texto;
}

}  // namespace

std::string PastaTemporaria() {
  std::string pasta = std::filesystem::temp_directory_path().string();
  if (!pasta.ends_with('/')) pasta.push_back('/');
  return pasta;
}

std::string DevolveConteudoDelimitado(const std::string& aDelimitador, std::string& aLinha) {
  const size_t posicao = aDelimitador.empty() ? std::string::npos : aLinha.find(aDelimitador);
  if (posicao == std::string::npos) return {};
  std::string campo = kest::ReplaceAll(aLinha.substr(0, posicao), "[#]", "|");
  aLinha.erase(0, posicao + aDelimitador.size());
  return campo;
}

std::optional<TRequisicao> InterpretarRequisicao(std::string_view conteudoArquivo) {
  // The calling program may break the record over lines; the line ends are no part of it.
  std::string unido;
  unido.reserve(conteudoArquivo.size());
  for (const char c : conteudoArquivo) {
    if (c != '\r' && c != '\n') unido.push_back(c);
  }
  std::string conteudo = kest::Cp1252ToUtf8(unido);
  if (conteudo.empty() || DevolveConteudoDelimitado("|", conteudo) != "REQCONSULTACNPJ") return std::nullopt;
  TRequisicao requisicao;
  requisicao.CNPJ = DevolveConteudoDelimitado("|", conteudo);
  requisicao.Caption = DevolveConteudoDelimitado("|", conteudo);
  return requisicao;
}

std::optional<TRequisicao> LerRequisicao() {
  const std::string caminho = PastaTemporaria() + std::string(kArquivoRequisicao);
  std::error_code erro;
  if (!std::filesystem::exists(caminho, erro)) {
    if (erro) throw std::system_error(erro, caminho);
    return std::nullopt;
  }
  // A folder of that name is no request, and not the program's to remove.
  if (std::filesystem::is_directory(caminho, erro)) return std::nullopt;
  const std::string conteudo = LerArquivo(caminho);
  // A request is used once; one that can't be removed is simply left for the caller to replace.
  std::filesystem::remove(caminho, erro);
  return InterpretarRequisicao(conteudo);
}

void GravarResposta(const TRespostaConsultaCNPJ& resposta, const std::string& codigoIBGE) {
  const std::string atividade = kest::ReplaceAll(
      kest::ReplaceAll(std::string(PrimeirosCaracteres(resposta.CNAE1, 10)), ".", ""), "-", "");
  std::string linha = "RESPCONSULTACNPJ|";
  for (const std::string* item : {&resposta.CNPJ, &resposta.RazaoSocial, &resposta.Fantasia,
                                  &resposta.Endereco, &resposta.Numero, &resposta.CEP, &resposta.Bairro,
                                  &resposta.Complemento, &codigoIBGE, &atividade, &resposta.Telefone}) {
    // A "|" of the page would shift every later item for the caller. It is looked for after the
    // conversion, which turns look-alikes such as "｜" and "∥" into "|" and "||".
    linha += kest::ReplaceAll(kest::Utf8ToCp1252(*item), "|", "[#]") + "|";
  }
  GravarArquivo(PastaTemporaria() + std::string(kArquivoResposta), linha + "\r\n");
}

void RemoverRespostasInacabadas() noexcept {
  const std::string pasta = PastaTemporaria();
  const std::string prefixo = std::string(kArquivoResposta) + ".";
  std::error_code erro;
  for (std::filesystem::directory_iterator entrada(pasta, erro), fim; !erro && entrada != fim;
       entrada.increment(erro)) {
    const std::string nome = entrada->path().filename().string();
    if (!nome.starts_with(prefixo) || nome.size() != prefixo.size() + kSufixoTemporario.size() - 1) continue;
    // Only a plain file of this user: the folder is shared, and a link could lead anywhere.
    struct stat estado {};
    if (lstat(entrada->path().c_str(), &estado) == 0 && S_ISREG(estado.st_mode) &&
        estado.st_uid == geteuid()) {
      unlink(entrada->path().c_str());
    }
  }
}

}  // namespace kestcnpj
