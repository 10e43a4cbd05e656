// The real KestCnpj under an X server with the real browser engine, against the replica of the register's
// pages, meeting its caller through real files in a fresh temporary folder.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Cp1252.h"
#include "KestTest.h"
#include "VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using testing::StartsWith;

constexpr int kEsperaProcesso = 30000;  // ms; the bound of every wait on a program
constexpr int kEsperaCurta = 1500;      // ms; how long a program that must stay open is watched

// The response to the replica's answer page for `cnpj` as the register writes it (in its mask), as the
// caller reads it (Windows-1252, CR LF).
std::string RespostaEsperada(const std::string& cnpj = "11.222.333/0001-81") {
  std::string resposta = ReadFile(KESTCNPJ_RESPOSTA_ESPERADA);
  const std::string_view doConteudo = "11.222.333/0001-81";
  return resposta.replace(resposta.find(doConteudo), doConteudo.size(), kest::Utf8ToCp1252(cnpj));
}

// Where the register serves its query page today, and where it did before.
const QString kCaminhoConsulta = QStringLiteral("/Servicos/cnpjreva/Cnpjreva_Solicitacao.asp");
const QString kCaminhoAntigo = QStringLiteral("/PessoaJuridica/CNPJ/cnpjreva/cnpjreva_solicitacao2.asp");

// A display for the program: the one the session has, or an Xvfb server on a free display number.
class AmbienteX : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char nome[] = "kestcnpj_e2e_tests";
    static char* argv[] = {nome, nullptr};
    FAplicacao = std::make_unique<QCoreApplication>(argc, argv);
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return;
    FXvfb = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(FXvfb->name().empty()) << "Xvfb did not start";
    qputenv("DISPLAY", QByteArray::fromStdString(FXvfb->name()));
  }
  void TearDown() override {
    FXvfb.reset();
    FAplicacao.reset();
  }

 private:
  std::unique_ptr<QCoreApplication> FAplicacao;
  std::unique_ptr<VirtualDisplay> FXvfb;
};

[[maybe_unused]] testing::Environment* const kAmbiente = testing::AddGlobalTestEnvironment(new AmbienteX);

// Presses and releases the left mouse button at (x, y) of the display, as a person's click does, through
// the X server's test extension (libXtst, loaded at run time like the engine itself loads it).
bool Clicar(int x, int y) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) return false;
  const auto abrir = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto sincronizar = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
  const auto fechar = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
  const auto mover =
      reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
  const auto botao =
      reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
  void* display = abrir && sincronizar && fechar && mover && botao ? abrir(nullptr) : nullptr;
  if (!display) return false;
  mover(display, -1, x, y, 0);
  botao(display, 1, 1, 0);
  botao(display, 1, 0, 0);
  sincronizar(display, 0);
  fechar(display);
  return true;
}

// Presses and releases the Return key, as a person answering the dialog that has the focus does.
bool PressionarEnter() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) return false;
  const auto abrir = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto sincronizar = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
  const auto fechar = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
  const auto codigo =
      reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
  const auto tecla =
      reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
  void* display = abrir && sincronizar && fechar && codigo && tecla ? abrir(nullptr) : nullptr;
  if (!display) return false;
  constexpr unsigned long kReturn = 0xFF0D;
  tecla(display, codigo(display, kReturn), 1, 0);
  tecla(display, codigo(display, kReturn), 0, 0);
  sincronizar(display, 0);
  fechar(display);
  return true;
}

// The colours of the display's pixels in a rectangle (0xRRGGBB), as ImageMagick's "import" reads them;
// empty when it can't.
std::vector<unsigned long> Pixels(int x, int y, int largura, int altura) {
  QProcess import;
  import.start("import", {"-silent", "-window", "root", "-depth", "8", "-crop",
                          QStringLiteral("%1x%2+%3+%4").arg(largura).arg(altura).arg(x).arg(y), "txt:-"});
  if (!import.waitForFinished(10000)) return {};
  std::vector<unsigned long> pixels;
  for (const QByteArray& linha : import.readAllStandardOutput().split('\n')) {
    const qsizetype cerquilha = linha.indexOf(" #");
    if (linha.startsWith('#') || cerquilha < 0) continue;
    pixels.push_back(linha.mid(cerquilha + 2, 6).toULong(nullptr, 16));
  }
  return pixels;
}

// The browser engine's renderers below `pid`: the processes its zygotes fork, which keep the zygote's
// command line.
std::vector<pid_t> Renderizadores(pid_t pid) {
  const auto pai = [](const fs::path& processo) {
    std::ifstream arquivo(processo / "stat");
    std::string linha;
    std::getline(arquivo, linha);
    const std::size_t fim = linha.rfind(')');
    if (fim == std::string::npos) return pid_t{0};
    std::istringstream campos(linha.substr(fim + 2));
    char estado;
    pid_t ppid = 0;
    campos >> estado >> ppid;
    return ppid;
  };
  std::vector<pid_t> descendentes{pid};
  std::vector<pid_t> renderizadores;
  for (std::size_t k = 0; k < descendentes.size(); ++k) {
    const bool zigoto =
        ReadFile("/proc/" + std::to_string(descendentes[k]) + "/cmdline").find("--type=zygote") !=
        std::string::npos;
    for (const auto& entrada : fs::directory_iterator("/proc")) {
      const std::string nome = entrada.path().filename();
      if (nome.find_first_not_of("0123456789") != std::string::npos ||
          pai(entrada.path()) != descendentes[k]) {
        continue;
      }
      descendentes.push_back(std::stoi(nome));
      if (zigoto) renderizadores.push_back(descendentes.back());
    }
  }
  return renderizadores;
}

// One line the replica printed: its event and the data that came with it.
struct TEventoReplica {
  QString Evento;
  QJsonObject Dados;
};

class KestCnpj : public testing::Test {
 protected:
  void SetUp() override {
    // The replica reads the answer's content for every answer, so a test may rewrite its copy.
    fs::copy_file(KESTCNPJ_RESPOSTA_CONTEUDO, Conteudo());
    FReplica.start(KESTCNPJ_REPLICA, {"--conteudo", QString::fromStdString(Conteudo().string())});
    const std::optional<QString> porta = LinhaDaReplica("PORT");
    ASSERT_TRUE(porta) << FReplica.readAllStandardError().toStdString();
    FPorta = *porta;
  }

  void TearDown() override {
    for (QProcess* processo : {&FPrograma, &FReplica}) {
      processo->kill();
      processo->waitForFinished(5000);
    }
  }

  void GravarRequisicao(const std::string& utf8) {
    WriteFile(FPasta / "ConsultaCnpjReq.temp", kest::Utf8ToCp1252(utf8));
  }
  void GravarRespostaAnterior() {
    WriteFile(FPasta / "ConsultaCnpjResp.temp", "RESPCONSULTACNPJ|anterior|\r\n");
  }

  fs::path Conteudo() const { return FPasta / "conteudo.html"; }

  // Starts KestCnpj on the replica's query page (or another of its paths) with these query parameters.
  void Iniciar(const QString& parametros, const QString& caminho = kCaminhoConsulta) {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    const QString pasta = QString::fromStdString(FPasta.string());
    ambiente.insert("TMPDIR", pasta);
    ambiente.insert("XDG_RUNTIME_DIR", pasta);
    ambiente.insert("KESTCNPJ_TRACE", pasta + "/rastro");
    ambiente.insert("KESTCNPJ_QUERY_URL", "http://127.0.0.1:" + FPorta + caminho + "?" + parametros);
    if (geteuid() == 0) ambiente.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ambiente.insert("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
    FPrograma.setProcessEnvironment(ambiente);
    FPrograma.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FPrograma.setStandardOutputFile(QProcess::nullDevice());
    FPrograma.start(KESTCNPJ_PROGRAMA, {});
    ASSERT_TRUE(FPrograma.waitForStarted(kEsperaProcesso));
  }

  // True when the program ends by itself within the bound; otherwise it is killed.
  bool TerminaSozinho(int espera = kEsperaProcesso) {
    if (FPrograma.waitForFinished(espera)) return FPrograma.exitStatus() == QProcess::NormalExit;
    FPrograma.kill();
    return false;
  }

  // True when the program is still running after a while.
  bool ContinuaAberto() { return !FPrograma.waitForFinished(kEsperaCurta); }

  // The rest of the first line the replica prints that begins with `evento`.
  std::optional<QString> LinhaDaReplica(const QString& evento) {
    QDeadlineTimer prazo(kEsperaProcesso);
    while (true) {
      while (FReplica.canReadLine()) {
        const QString linha = QString::fromUtf8(FReplica.readLine()).trimmed();
        if (linha.startsWith(evento + ' ')) return linha.mid(evento.size() + 1);
      }
      if (prazo.hasExpired() || !FReplica.waitForReadyRead(static_cast<int>(prazo.remainingTime()))) {
        return std::nullopt;
      }
    }
  }

  // What the replica saw of an event: "<milliseconds> <json object>".
  std::optional<QJsonObject> EventoDaReplica(const QString& evento) {
    const std::optional<QString> linha = LinhaDaReplica(evento);
    if (!linha) return std::nullopt;
    return QJsonDocument::fromJson(linha->section(' ', 1).toUtf8()).object();
  }

  // The program's trace: its steps with their details, in order.
  std::vector<std::pair<std::string, std::string>> Rastro() {
    std::vector<std::pair<std::string, std::string>> passos;
    std::ifstream arquivo(FPasta / "rastro");
    for (std::string linha; std::getline(arquivo, linha);) {
      const QStringList partes = QString::fromStdString(linha).split(' ');
      if (partes.size() < 3) continue;
      const QJsonArray detalhe =
          QJsonDocument::fromJson("[" + partes.mid(2).join(' ').toUtf8() + "]").array();
      passos.emplace_back(partes[1].toStdString(), detalhe.at(0).toString().toStdString());
    }
    return passos;
  }

  std::string DetalheDoRastro(const std::string& passo) {
    for (const auto& [p, detalhe] : Rastro()) {
      if (p == passo) return detalhe;
    }
    return "<" + passo + " not traced>";
  }

  // True when the trace holds these steps in this order, others between them, each with a detail that
  // ends with the given text.
  bool EmOrdem(std::initializer_list<std::pair<std::string_view, std::string_view>> esperados) {
    auto proximo = esperados.begin();
    for (const auto& [passo, detalhe] : Rastro()) {
      if (proximo == esperados.end()) break;
      if (passo == proximo->first && detalhe.ends_with(proximo->second)) ++proximo;
    }
    return proximo == esperados.end();
  }

  // Waits until the trace holds these steps in this order; false after the bound.
  bool EsperarOrdem(std::initializer_list<std::pair<std::string_view, std::string_view>> esperados) {
    for (QDeadlineTimer prazo(kEsperaProcesso); !prazo.hasExpired(); FPrograma.waitForFinished(50)) {
      if (EmOrdem(esperados)) return true;
    }
    return EmOrdem(esperados);
  }

  // The trace's steps, one "<step> <detail>" each, for a failure's message.
  std::string TextoDoRastro() {
    std::string texto;
    for (const auto& [passo, detalhe] : Rastro()) texto += passo + " " + detalhe + "\n";
    return texto;
  }

  // Waits until the trace holds `passo` with `detalhe` (any detail when null); false after the bound.
  bool EsperarRastro(const std::string& passo, const char* detalhe = nullptr, int espera = kEsperaProcesso) {
    QDeadlineTimer prazo(espera);
    while (!prazo.hasExpired()) {
      for (const auto& [p, d] : Rastro()) {
        if (p == passo && (!detalhe || d == detalhe)) return true;
      }
      FPrograma.waitForFinished(50);
    }
    return false;
  }

  bool ExisteResposta() { return fs::exists(FPasta / "ConsultaCnpjResp.temp"); }
  std::string Resposta() { return ReadFile(FPasta / "ConsultaCnpjResp.temp"); }

  const TempDir FTemporaria;
  const fs::path FPasta = FTemporaria.path();
  QString FPorta;
  QProcess FReplica;
  QProcess FPrograma;
};

// Quotes, a backslash and a closing script tag: the field must get exactly this text and run nothing.
const char kCnpjHostil[] = "11.222.333/0001-81\"'\\</script><script>document.title='x'</script>";

TEST_F(KestCnpj, WritesTheResponseAndEndsByItself) {
  GravarRequisicao(std::string("REQCONSULTACNPJ|") + kCnpjHostil + "|Cliente Ação Ltda|");
  const fs::path inacabada = FPasta / "ConsultaCnpjResp.temp.k1LLed";
  WriteFile(inacabada, "RESPCONSULTACNPJ|meia");
  Iniciar("auto=1");

  const std::optional<QJsonObject> campo = EventoDaReplica("CAMPO");
  ASSERT_TRUE(campo);
  EXPECT_EQ((*campo)["cnpj"].toString().toStdString(), kCnpjHostil);
  EXPECT_EQ((*campo)["onkeyup"].toString(), "");
  EXPECT_FALSE((*campo)["mascara"].toBool()) << "the page's own key handler still runs";
  const std::optional<QJsonObject> enviado = EventoDaReplica("RESPOSTA");
  ASSERT_TRUE(enviado);
  EXPECT_EQ((*enviado)["formulario"]["cnpj"].toString().toStdString(), kCnpjHostil);

  ASSERT_TRUE(TerminaSozinho());
  // The register answers for the CNPJ it knows, not for this text, which is none.
  EXPECT_EQ(Resposta(), RespostaEsperada());
  EXPECT_FALSE(fs::exists(FPasta / "ConsultaCnpjReq.temp"));
  EXPECT_FALSE(fs::exists(inacabada)) << "a killed run's half-written response stays";
  EXPECT_EQ(DetalheDoRastro("caption"), "Cliente Ação Ltda");
}

// The register's pages as they are today, and an answer whose values test the response's text: one row of
// the table per field, all in one lookup.
TEST_F(KestCnpj, AlphanumericCnpjAndAwkwardValuesThroughTheRegistersPages) {
  const std::string cnpj = "12.ABC.345/01DE-35";
  std::string conteudo = ReadFile(Conteudo());
  for (const auto& [daFixture, valor] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"EXEMPLO COMERCIO DE PECAS &amp; SERVICOS LTDA",
            "PE&Ccedil;AS &amp; SERVI&#199;OS &lt;b&gt;LTDA&lt;/b&gt;"},
           {"AV PAULISTA", "AV A|B &#124; C"},
           {"<b>1000</b>", "<b>1&#xFF5C;2 3\u2502 4</b>"},
           {"CONJ 101   ANDAR 10", "SALA &#x2223; 3 \u2225 4"},
           {"CERQUEIRA CÉSAR", "&euro;&hellip;&#x1F600;&amp;nbsp;&nbsp;&amp;amp;"},
       }) {
    const size_t onde = conteudo.find(daFixture);
    ASSERT_NE(onde, std::string::npos) << daFixture;
    conteudo.replace(onde, daFixture.size(), valor);
  }
  WriteFile(Conteudo(), conteudo);
  GravarRequisicao("REQCONSULTACNPJ|" + cnpj + "|Cliente|");
  Iniciar("auto=1");

  const std::optional<QJsonObject> consulta = EventoDaReplica("CONSULTA");
  ASSERT_TRUE(consulta);
  EXPECT_EQ((*consulta)["cnpj"].toString().toStdString(), cnpj) << "the address's cnpj item";
  const std::optional<QJsonObject> pagina = EventoDaReplica("PAGINA");
  ASSERT_TRUE(pagina);
  EXPECT_EQ((*pagina)["cnpj"].toString().toStdString(), cnpj) << "the field as the page loaded";
  const std::optional<QJsonObject> enviado = EventoDaReplica("RESPOSTA");
  ASSERT_TRUE(enviado);
  EXPECT_EQ((*enviado)["endereco"].toString(), "/Servicos/cnpjreva/Cnpjreva_Comprovante.asp");
  EXPECT_EQ((*enviado)["formulario"]["cnpj"].toString().toStdString(), cnpj);
  EXPECT_NE((*enviado)["formulario"]["h-captcha-response"].toString(), "") << "\"Sou humano\" ticked";

  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(),
            "RESPCONSULTACNPJ|12.ABC.345/01DE-35|PE\xC7"
            "AS & SERVI\xC7OS <b>LTDA</b>||AV A[#]B [#] C|1[#]2 3[#] 4|"
            "01310-100|\x80\x85?&nbsp; &amp;|SALA [#] 3 [#][#] 4|3550308|6201501|(11) 3333-4444|\r\n");
}

TEST_F(KestCnpj, UnsolvedChallengeGetsTheErrorPageAndNoResponse) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("auto=semdesafio");
  ASSERT_TRUE(EventoDaReplica("RESPOSTA"));
  EXPECT_TRUE(ContinuaAberto());
  EXPECT_FALSE(ExisteResposta());
}

TEST_F(KestCnpj, RenamedFieldIsFilledFromTheAddress) {
  GravarRequisicao("REQCONSULTACNPJ|11.222.333/0001-81|Cliente|");
  Iniciar("pagina=renomeado");
  const std::optional<QJsonObject> pagina = EventoDaReplica("PAGINA");
  ASSERT_TRUE(pagina);
  EXPECT_EQ((*pagina)["cnpj"].toString(), "11.222.333/0001-81");
}

TEST_F(KestCnpj, AnswerClassInCapitalsIsRecognised) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("auto=1&resposta=maiusculas");
  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(), RespostaEsperada());
}

TEST_F(KestCnpj, UnreadableAnswerEndsWithoutResponse) {
  GravarRespostaAnterior();
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("auto=1&resposta=rotulo");
  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(), "RESPCONSULTACNPJ|anterior|\r\n");
  EXPECT_THAT(DetalheDoRastro("erro-resposta"), StartsWith("Erro ao recuperar dados: "));
}

TEST_F(KestCnpj, AnswerAmongOtherClassesIsNotTheAnswer) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("auto=1&resposta=destaque");
  ASSERT_TRUE(EventoDaReplica("RESPOSTA"));
  EXPECT_TRUE(ContinuaAberto());
  EXPECT_FALSE(ExisteResposta());
}

TEST_F(KestCnpj, WithoutRequestTheFieldGetsEmptyText) {
  GravarRespostaAnterior();
  Iniciar("auto=1");
  const std::optional<QJsonObject> campo = EventoDaReplica("CAMPO");
  ASSERT_TRUE(campo);
  EXPECT_EQ((*campo)["cnpj"].toString(), "");
  EXPECT_EQ((*campo)["onkeyup"].toString(), "");
  EXPECT_EQ(DetalheDoRastro("caption"), "Caption");
  EXPECT_TRUE(ContinuaAberto());
  EXPECT_EQ(Resposta(), "RESPCONSULTACNPJ|anterior|\r\n");
}

TEST_F(KestCnpj, ClosePictureEndsWithoutResponse) {
  GravarRespostaAnterior();
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("");
  ASSERT_TRUE(EventoDaReplica("CAMPO"));
  // The close picture sits 58 px left of the window's right edge and 3 px below its top, 42 px square.
  const QStringList janela = QString::fromStdString(DetalheDoRastro("janela")).split(' ');
  ASSERT_EQ(janela.size(), 4);
  ASSERT_TRUE(Clicar(janela[0].toInt() + janela[2].toInt() - 58 + 21, janela[1].toInt() + 3 + 21));
  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(), "RESPCONSULTACNPJ|anterior|\r\n");
}

struct CasoPagina {
  const char* nome;
  const char* pagina;
  const char* primeiraTentativa;  // how the first attempt on a document ended
  const char* erro;               // the error that failed it, if any
  bool paginaExibida;
  const QString& caminho = kCaminhoConsulta;
};

void PrintTo(const CasoPagina& caso, std::ostream* saida) { *saida << caso.nome; }

class PaginaDeConsulta : public KestCnpj, public testing::WithParamInterface<CasoPagina> {};

TEST_P(PaginaDeConsulta, FirstAttemptMeetsTheRealDocument) {
  const CasoPagina& caso = GetParam();
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar(QStringLiteral("pagina=") + caso.pagina, caso.caminho);
  // Attempts before the page has arrived find no document and are no attempts on it.
  std::string primeira;
  for (QDeadlineTimer prazo(kEsperaProcesso); primeira.empty() && !prazo.hasExpired();
       FPrograma.waitForFinished(50)) {
    for (const auto& [passo, detalhe] : Rastro()) {
      if (passo == "tentativa" && detalhe != "sem documento") {
        primeira = detalhe.substr(detalhe.find(' ') + 1);  // without its number
        break;
      }
    }
  }
  EXPECT_EQ(primeira, caso.primeiraTentativa) << TextoDoRastro();
  if (caso.erro) {
    EXPECT_EQ(DetalheDoRastro("erro-tentativa"), caso.erro);
  }
  EXPECT_EQ(!DetalheDoRastro("exibir-pagina").starts_with("<"), caso.paginaExibida);
}

INSTANTIATE_TEST_SUITE_P(
    Variantes, PaginaDeConsulta,
    testing::Values(CasoPagina{"WithoutBody", "semcorpo", "falhou", "BODY não encontrado", false},
                    CasoPagina{"XmlDocument", "xml", "falhou", "Documento HTML inválido", false},
                    CasoPagina{"WithoutCnpjField", "semcnpj", "falhou", nullptr, true},
                    CasoPagina{"WithoutChallenge", "semdesafio", "preenchida", nullptr, true},
                    CasoPagina{"FormerAddressAnswers404", "", "falhou", nullptr, true, kCaminhoAntigo}),
    [](const testing::TestParamInfo<CasoPagina>& info) { return std::string(info.param.nome); });

// The page's own script keeps the renderer busy past the window's waits, 40 s past the 30 s after which
// the window once stopped asking: the question waits, and the answer is read once the page is free.
TEST_F(KestCnpj, AnswerPageBusyAfterLoadingIsStillRead) {
  constexpr int kOcupada = 40000;
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar(QStringLiteral("auto=1&resposta=ocupada&espera=%1").arg(kOcupada));
  ASSERT_TRUE(TerminaSozinho(kOcupada + kEsperaProcesso));
  EXPECT_EQ(Resposta(), RespostaEsperada());
  EXPECT_TRUE(EmOrdem({{"estado", "PaginaPronta: campo preenchido"},
                       {"documento-completo", "ok"},
                       {"script-atrasado", ""},
                       {"resposta-gravada", ""}}))
      << TextoDoRastro();
}

// An alert of the answer page holds the page until the person closes it, however late.
TEST_F(KestCnpj, AnswerPageWithAnAlertIsReadOnceTheAlertIsClosed) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("auto=1&resposta=alerta");
  ASSERT_TRUE(EventoDaReplica("RESPOSTA"));
  // The window has asked and goes on waiting; the alert is still open.
  ASSERT_TRUE(EsperarRastro("script-atrasado"));
  EXPECT_TRUE(ContinuaAberto());
  EXPECT_FALSE(ExisteResposta());
  ASSERT_TRUE(PressionarEnter());
  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(), RespostaEsperada());
}

// An answer page that never completes loading: an image never served, or a body shorter than announced.
// The answer is read while its load is still under way, and written once.
TEST_F(KestCnpj, AnswerPageThatNeverCompletesIsRead) {
  for (const char* resposta : {"recurso", "truncada"}) {
    SCOPED_TRACE(resposta);
    fs::remove(FPasta / "rastro");
    fs::remove(FPasta / "ConsultaCnpjResp.temp");
    GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
    Iniciar(QStringLiteral("auto=1&resposta=") + resposta);
    ASSERT_TRUE(TerminaSozinho());
    EXPECT_EQ(Resposta(), RespostaEsperada());
    // The answer page's load started after the field was filled, and never ended.
    const std::vector<std::pair<std::string, std::string>> rastro = Rastro();
    const auto preenchido = std::find(rastro.begin(), rastro.end(),
                                      std::pair<std::string, std::string>{"estado",
                                                                          "PreparandoPagina -> "
                                                                          "PaginaPronta: campo preenchido"});
    ASSERT_NE(preenchido, rastro.end()) << TextoDoRastro();
    EXPECT_EQ(std::count_if(preenchido, rastro.end(),
                            [](const auto& p) { return p.first == "documento-completo"; }),
              0)
        << TextoDoRastro();
    EXPECT_EQ(std::count_if(rastro.begin(), rastro.end(),
                            [](const auto& p) { return p.first == "resposta-gravada"; }),
              1);
    EXPECT_TRUE(EmOrdem({{"carga-iniciada", ""},
                         {"estado", "ReadingAnswer: resposta encontrada"},
                         {"resposta-gravada", ""},
                         {"estado", "ReadingAnswer -> Fechada: fechar"}}))
        << TextoDoRastro();
  }
}

// Attempts before the query page has arrived find no document and use up none of the ten attempts:
// "Carregando..." stays, nothing blank is shown, and the page is filled once it arrives, here 13 s after
// it was asked for, when the ten attempts (the floor, then one a second) once ran out at about 10.5 s.
TEST_F(KestCnpj, QueryPageArrivingLateIsFilledWhenItArrives) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("atraso=13000");
  ASSERT_TRUE(EventoDaReplica("CAMPO"));
  ASSERT_TRUE(EsperarRastro("exibir-pagina"));
  // Every attempt before the page came found nothing; the first to find the page filled it.
  std::vector<std::string> passos;
  for (const auto& [passo, detalhe] : Rastro()) {
    if (passo == "tentativa" || passo == "exibir-pagina" || passo == "status")
      passos.push_back(passo + " " + detalhe);
  }
  ASSERT_GE(passos.size(), 3u) << TextoDoRastro();
  EXPECT_EQ(passos.back(), "exibir-pagina ");
  EXPECT_THAT(passos[passos.size() - 2], testing::EndsWith(" preenchida"));
  for (std::size_t i = 0; i + 2 < passos.size(); ++i) EXPECT_EQ(passos[i], "tentativa sem documento");
}

TEST_F(KestCnpj, QueryPageNeverAnsweringLeavesLoading) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("atraso=nunca");
  ASSERT_TRUE(EsperarRastro("tentativa", "sem documento"));
  EXPECT_TRUE(ContinuaAberto());
  EXPECT_EQ(DetalheDoRastro("exibir-pagina"), "<exibir-pagina not traced>");
  EXPECT_EQ(DetalheDoRastro("status"), "<status not traced>");
  EXPECT_FALSE(EmOrdem({{"estado", "-> Desistiu: dez tentativas falharam"}}));
}

// The browser's own error page (nothing listens at the query page's address): after the last attempt the
// status panel, with the failure text, covers it.
TEST_F(KestCnpj, BrowsersErrorPageIsCoveredByTheStatusPanelWithTheFailure) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  FReplica.kill();
  FReplica.waitForFinished(5000);
  Iniciar("");
  ASSERT_TRUE(EsperarRastro("estado", "PreparandoPagina -> Desistiu: dez tentativas falharam"));
  EXPECT_TRUE(EmOrdem({{"documento-completo", "falhou, pagina de erro"},
                       {"tentativa", "pagina de erro"},
                       {"status", "Não foi possível carregar a página de consulta. Tente novamente"},
                       {"estado", "Desistiu: dez tentativas falharam"}}))
      << TextoDoRastro();
  EXPECT_EQ(DetalheDoRastro("exibir-pagina"), "<exibir-pagina not traced>");
  // The panel's grey, not the error page, fills the area below the top bar.
  const QStringList janela = QString::fromStdString(DetalheDoRastro("janela")).split(' ');
  ASSERT_EQ(janela.size(), 4);
  const std::vector<unsigned long> canto = Pixels(janela[0].toInt() + 5, janela[1].toInt() + 60, 1, 1);
  EXPECT_EQ(canto, std::vector<unsigned long>{0x706C6C});
  EXPECT_TRUE(ContinuaAberto());
}

struct CasoSemResposta {
  const char* nome;
  const char* parametros;
  const char* evento;  // the replica's event after which the page is looked at
};

void PrintTo(const CasoSemResposta& caso, std::ostream* saida) { *saida << caso.nome; }

class SemResposta : public KestCnpj, public testing::WithParamInterface<CasoSemResposta> {};

// A content element without a CNPJ is no answer: nothing is written and the window stays.
TEST_P(SemResposta, WritesNothingAndStaysOpen) {
  GravarRespostaAnterior();
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar(GetParam().parametros);
  ASSERT_TRUE(EventoDaReplica(GetParam().evento));
  EXPECT_TRUE(EsperarRastro("sem-resposta"));
  EXPECT_TRUE(ContinuaAberto());
  EXPECT_EQ(Resposta(), "RESPCONSULTACNPJ|anterior|\r\n");
}

// A page that only looks like the answer is no answer: the session goes on, the field is filled, the
// challenge solved, and the register's answer written.
TEST_F(KestCnpj, QueryPageCarryingTheAnswersClassIsNoAnswer) {
  for (const char* pagina : {"conteudo", "conteudorotulo"}) {
    SCOPED_TRACE(pagina);
    fs::remove(FPasta / "rastro");
    GravarRespostaAnterior();
    GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
    Iniciar(QStringLiteral("auto=1&pagina=") + pagina);
    ASSERT_TRUE(TerminaSozinho());
    EXPECT_EQ(Resposta(), RespostaEsperada());
    EXPECT_TRUE(EmOrdem({{"sem-resposta", ""}, {"tentativa", " preenchida"}, {"resposta-gravada", ""}}))
        << TextoDoRastro();
    EXPECT_FALSE(EmOrdem({{"erro-resposta", ""}}));
  }
}

// The person changed the field before submitting: the response carries the CNPJ the register answered
// for, not the one asked for.
TEST_F(KestCnpj, ResponseCarriesTheRegistersCnpj) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("auto=1&trocar=12ABC34501DE35");
  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(), RespostaEsperada("12.ABC.345/01DE-35"));
}

// What the answer page holds that no person sees, and values left empty, one row per variant of the page.
struct CasoValores {
  const char* nome;
  const char* resposta;
  const char* linha;
};

void PrintTo(const CasoValores& caso, std::ostream* saida) { *saida << caso.nome; }

class Valores : public KestCnpj, public testing::WithParamInterface<CasoValores> {};

TEST_P(Valores, ResponseIsOneLineOfThePagesText) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar(QStringLiteral("auto=1&resposta=") + GetParam().resposta);
  ASSERT_TRUE(TerminaSozinho());
  EXPECT_EQ(Resposta(), GetParam().linha);
}

INSTANTIATE_TEST_SUITE_P(
    Variantes, Valores,
    testing::Values(
        // Script, style, noscript and template contents dropped; line-end references of textarea and xmp,
        // and the control characters the page's script put into the complement, as spaces.
        CasoValores{"HiddenTextAndControlCharacters", "oculto",
                    "RESPCONSULTACNPJ|11.222.333/0001-81|EXEMPLO LTDA||AV PAULISTA|1000|01310-100|"
                    "CERQUEIRA C\xC9SAR|A B C D E F G H|3550308|6201501|(11) 3333-4444|\r\n"},
        CasoValores{
            "EmptyTradeNameAndTelephone", "vazios",
            "RESPCONSULTACNPJ|11.222.333/0001-81|EXEMPLO COMERCIO DE PECAS & SERVICOS LTDA||AV PAULISTA|"
            "1000|01310-100|CERQUEIRA C\xC9SAR|CONJ 101 ANDAR 10|3550308|6201501||\r\n"}),
    [](const testing::TestParamInfo<CasoValores>& info) { return std::string(info.param.nome); });

INSTANTIATE_TEST_SUITE_P(
    Variantes, SemResposta,
    testing::Values(CasoSemResposta{"ErrorPage", "auto=1&resposta=erro", "RESPOSTA"},
                    CasoSemResposta{"QueryPageUsingTheClassIsStillFilled", "pagina=conteudo", "CAMPO"}),
    [](const testing::TestParamInfo<CasoSemResposta>& info) { return std::string(info.param.nome); });

TEST_F(KestCnpj, KilledRendererReloadsThePageAndFillsItAgain) {
  GravarRequisicao("REQCONSULTACNPJ|11222333000181|Cliente|");
  Iniciar("");
  ASSERT_TRUE(EventoDaReplica("CAMPO"));
  const std::vector<pid_t> renderizadores = Renderizadores(static_cast<pid_t>(FPrograma.processId()));
  ASSERT_FALSE(renderizadores.empty());
  for (const pid_t pid : renderizadores) kill(pid, SIGKILL);
  ASSERT_TRUE(EventoDaReplica("CAMPO")) << "the reloaded page was not filled";
  EXPECT_TRUE(EsperarOrdem({{"estado", "PreparandoPagina -> PaginaPronta: campo preenchido"},
                            {"renderizador-terminou", ""},
                            {"tentativa", " renderizador"},
                            {"estado", "PaginaPronta -> PreparandoPagina: renderizador terminou"},
                            {"tentativa", " preenchida"},
                            {"estado", "PreparandoPagina -> PaginaPronta: campo preenchido"}}))
      << TextoDoRastro();
}

// Without a window manager nothing orders the windows but the order they appear in: the box must come
// after the full-screen window.
TEST_F(KestCnpj, RequestErrorBoxShowsAboveTheWindow) {
  ASSERT_EQ(mkfifo((FPasta / "ConsultaCnpjReq.temp").c_str(), 0600), 0);
  Iniciar("");
  ASSERT_TRUE(EsperarRastro("erro-requisicao"));
  const QStringList janela = QString::fromStdString(DetalheDoRastro("janela")).split(' ');
  ASSERT_EQ(janela.size(), 4);
  const int x = janela[0].toInt(), y = janela[1].toInt(), largura = janela[2].toInt(),
            altura = janela[3].toInt();
  const unsigned long kCinzaStatus = 0x706C6C;
  // The status panel's corner shows the window; the middle, above the panel's caption, the box.
  const auto caixaVisivel = [&] {
    const std::vector<unsigned long> canto = Pixels(x + 5, y + altura - 6, 1, 1);
    const std::vector<unsigned long> meio = Pixels(x + largura / 2 - 40, y + altura / 2 - 30, 80, 30);
    return canto == std::vector<unsigned long>{kCinzaStatus} &&
           std::any_of(meio.begin(), meio.end(), [&](unsigned long cor) { return cor != kCinzaStatus; });
  };
  QDeadlineTimer prazo(10000);
  while (!caixaVisivel() && !prazo.hasExpired()) FPrograma.waitForFinished(100);
  EXPECT_TRUE(caixaVisivel());
  EXPECT_EQ(DetalheDoRastro("navegar"), "<navegar not traced>");
}

}  // namespace
