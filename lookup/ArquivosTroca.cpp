#include "ArquivosTroca.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Cp1252.h"
#include "FuncoesTexto.h"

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

std::string LerArquivo(const std::string& caminho) {
  TDescritor arquivo(open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (arquivo.Fd() < 0) FalhaDoSistema(caminho);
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

void GravarArquivo(const std::string& caminho, std::string_view conteudo) {
  TDescritor arquivo(open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (arquivo.Fd() < 0) FalhaDoSistema(caminho);
  while (!conteudo.empty()) {
    const ssize_t gravados = write(arquivo.Fd(), conteudo.data(), conteudo.size());
    if (gravados < 0 && errno == EINTR) continue;
    if (gravados < 0) FalhaDoSistema(caminho);
    conteudo.remove_prefix(static_cast<size_t>(gravados));
  }
  if (arquivo.Fechar() != 0) FalhaDoSistema(caminho);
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
  std::string campo = SubstituirTodos(aLinha.substr(0, posicao), "[#]", "|");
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
  const std::string conteudo = LerArquivo(caminho);
  // A request is used once; one that can't be removed is simply left for the caller to replace.
  std::filesystem::remove(caminho, erro);
  return InterpretarRequisicao(conteudo);
}

void GravarResposta(const TRespostaConsultaCNPJ& resposta, const std::string& codigoIBGE) {
  const std::string atividade = SubstituirTodos(
      SubstituirTodos(std::string(PrimeirosCaracteres(resposta.CNAE1, 10)), ".", ""), "-", "");
  std::string linha = "RESPCONSULTACNPJ|";
  for (const std::string* item : {&resposta.CNPJ, &resposta.RazaoSocial, &resposta.Fantasia,
                                  &resposta.Endereco, &resposta.Numero, &resposta.CEP, &resposta.Bairro,
                                  &resposta.Complemento, &codigoIBGE, &atividade, &resposta.Telefone}) {
    linha += *item + "|";
  }
  GravarArquivo(PastaTemporaria() + std::string(kArquivoResposta), kest::Utf8ToCp1252(linha) + "\r\n");
}
