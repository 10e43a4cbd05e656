#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <ostream>

#include "KestTest.h"
#include "ScriptedDocumentModel.h"
#include "unPrincipal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kEspera = 5000;  // ms; every wait for the window is bounded by this
const QString kFalhaCarregar =
    QStringLiteral("Não foi possível carregar a página de consulta. Tente novamente");

class AmbienteQt : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char nome[] = "kestcnpj_window_tests";
    static char* argv[] = {nome, nullptr};
    FAplicacao = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { FAplicacao.reset(); }

 private:
  std::unique_ptr<QApplication> FAplicacao;
};

[[maybe_unused]] testing::Environment* const kAmbiente = testing::AddGlobalTestEnvironment(new AmbienteQt);

// A window over a scripted browser with short intervals, in a fresh temporary folder.
class Janela : public testing::Test {
 protected:
  static constexpr auto kPiso = 30ms;

  void TearDown() override { FJanela.reset(); }

  void GravarRequisicao(const std::string& bytes) { WriteFile(FPasta / "ConsultaCnpjReq.temp", bytes); }

  // Creates and shows the window; `Modelo` is the window's browser once the window has created it.
  void Abrir() {
    FJanela = std::make_unique<TfrmPrincipal>(
        [this] {
          auto modelo = std::make_unique<TModeloRoteirizado>();
          Modelo = modelo.get();
          Modelo->Tentativas = FTentativas;
          Modelo->Atraso = FAtraso;
          Configurar(*Modelo);
          return modelo;
        },
        TIntervalos{kPiso, 5ms, 5ms});
    FJanela->show();
  }
  // Opens the window and waits for its browser, whose scripted attempts are in place from its start: the
  // floor may pass before this returns on a loaded machine.
  void AbrirComNavegador(std::vector<TResultadoTentativa> tentativas = {{}},
                         std::chrono::milliseconds atraso = 1ms) {
    FTentativas = std::move(tentativas);
    FAtraso = atraso;
    Abrir();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo != nullptr; }, kEspera));
  }

  virtual void Configurar(TModeloRoteirizado&) {}

  template <typename T = QWidget>
  T* Controle(const char* nome) {
    return FJanela->findChild<T*>(QString::fromLatin1(nome));
  }

  QString Status() { return Controle<QLabel>("panelStatus")->text(); }
  bool PaginaVisivel() {
    return Controle("panelWebBrowser")->isVisible() && !Controle("panelStatus")->isVisible();
  }
  size_t NumeroDeTentativas() { return Modelo ? Modelo->Preenchimentos.size() : 0; }

  // Waits for ten attempts, then long enough for an eleventh that must not come.
  void EsperarDezTentativas() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() >= 10; }, kEspera));
    QTest::qWait(60);
    EXPECT_EQ(NumeroDeTentativas(), 10u);
  }

  // Made before the window and put back after it.
  const TempDir FTemporaria;
  const fs::path FPasta = FTemporaria.path();
  const ScopedEnv FTmpdir{"TMPDIR", FPasta.string()};
  const ScopedEnv FEndereco{"KESTCNPJ_QUERY_URL", "http://127.0.0.1:9/consulta"};
  std::vector<TResultadoTentativa> FTentativas{{}};
  std::chrono::milliseconds FAtraso{1};
  std::unique_ptr<TfrmPrincipal> FJanela;
  TModeloRoteirizado* Modelo = nullptr;
};

using TFim = TResultadoTentativa::TFim;
const TResultadoTentativa kSemDocumento{TFim::SemDocumento, false, {}};
const TResultadoTentativa kPreenchida{TFim::Preenchida, true, {}};
const TResultadoTentativa kSemBody{TFim::Falha, false, "BODY não encontrado"};
const TResultadoTentativa kSemCampo{TFim::Falha, true, {}};
const TResultadoTentativa kTeclaFalhou{TFim::Falha, true, "O documento foi substituído"};

TEST_F(Janela, FillsTheRequestedCnpjAfterTheFloorAndShowsThePage) {
  GravarRequisicao("REQCONSULTACNPJ|12\"\\3</script>[#]x|Consulta de cliente|");
  const auto exibida = std::chrono::steady_clock::now();
  AbrirComNavegador({kPreenchida});
  EXPECT_EQ(Modelo->Navegacoes,
            std::vector<QUrl>{QUrl("http://127.0.0.1:9/consulta?cnpj=12%22%5C3%3C%2Fscript%3E%7Cx")})
      << "the browser navigates as soon as it exists";
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  EXPECT_GE(Modelo->Momentos[0] - exibida, kPiso);
  const IModeloDocumento::TPreenchimento& p = Modelo->Preenchimentos.front();
  EXPECT_EQ(p.Sonda, "g-recaptcha-response");
  EXPECT_EQ(p.Campo, "cnpj");
  EXPECT_EQ(p.Valor, "12\"\\3</script>|x");
  EXPECT_EQ(p.AtributoTecla, "OnKeyUp");
  EXPECT_EQ(Controle<QLabel>("lblCaption")->text(), "Consulta de cliente");
  EXPECT_FALSE(fs::exists(FPasta / "ConsultaCnpjReq.temp"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
  QTest::qWait(60);
  EXPECT_EQ(NumeroDeTentativas(), 1u) << "an attempt after the success";
}

TEST_F(Janela, WithoutRequestFillsEmptyTextUnderTheDefaultCaption) {
  AbrirComNavegador({kPreenchida});
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  EXPECT_EQ(Modelo->Preenchimentos.front().Valor, "");
  EXPECT_EQ(Controle<QLabel>("lblCaption")->text(), "Caption");
}

TEST_F(Janela, FitsTheScreensWorkAreaWithTheBrowserBehindTheStatus) {
  AbrirComNavegador();
  EXPECT_EQ(FJanela->geometry(), FJanela->screen()->availableGeometry());
  EXPECT_TRUE(FJanela->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(FJanela->windowTitle(), "KestCnpj");
  EXPECT_EQ(Controle("imgFechar")->geometry(), QRect(FJanela->width() - 58, 3, 42, 42));
  EXPECT_EQ(Controle("imgMinimizar")->geometry(), QRect(FJanela->width() - 114, 3, 42, 42));
  const QRect abaixoDoTopo(0, 49, FJanela->width(), FJanela->height() - 49);
  EXPECT_EQ(Controle("panelStatus")->geometry(), abaixoDoTopo);
  EXPECT_EQ(Controle("panelWebBrowser")->geometry(), abaixoDoTopo);
  EXPECT_EQ(Modelo->Visao()->size(), abaixoDoTopo.size()) << "the page is laid out at its real size";
  EXPECT_TRUE(Controle("panelStatus")->isVisible());
  EXPECT_EQ(FJanela->childAt(abaixoDoTopo.center()), Controle("panelStatus"));
  EXPECT_EQ(Status(), "Carregando...");
}

struct CasoTentativas {
  const char* nome;
  std::vector<TResultadoTentativa> resultados;
  size_t tentativas;
  QString status;
  bool paginaVisivel;
};

void PrintTo(const CasoTentativas& caso, std::ostream* saida) { *saida << caso.nome; }

class Tentativas : public Janela, public testing::WithParamInterface<CasoTentativas> {
  void Configurar(TModeloRoteirizado& modelo) override { modelo.Tentativas = GetParam().resultados; }
};

TEST_P(Tentativas, EndAtTheFirstSuccessOrTheTenth) {
  const CasoTentativas& caso = GetParam();
  Abrir();
  if (caso.tentativas == 10) {
    EsperarDezTentativas();
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return NumeroDeTentativas() == caso.tentativas; }, kEspera));
    QTest::qWait(60);
    EXPECT_EQ(NumeroDeTentativas(), caso.tentativas);
  }
  EXPECT_EQ(Status(), caso.status);
  EXPECT_EQ(PaginaVisivel(), caso.paginaVisivel);
  EXPECT_EQ(Modelo->MaximoEmAndamento, 1) << "attempts overlapped";
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Tentativas,
    testing::Values(
        CasoTentativas{"DocumentFaultGivesUpOnTheStatusPanel", {kSemBody}, 10, kFalhaCarregar, false},
        CasoTentativas{"NoCnpjFieldGivesUpBehindThePage", {kSemCampo}, 10, kFalhaCarregar, true},
        CasoTentativas{"ValueSetButKeyHandlerNotClearedFails", {kTeclaFalhou}, 10, kFalhaCarregar, true},
        CasoTentativas{
            "PageReadyAtTheThirdAttempt", {kSemDocumento, kSemBody, kPreenchida}, 3, "Carregando...", true},
        CasoTentativas{"PageReadyAtTheTenthAttempt",
                       {kSemBody, kSemBody, kSemBody, kSemBody, kSemBody, kSemBody, kSemBody, kSemBody,
                        kSemBody, kPreenchida},
                       10,
                       "Carregando...",
                       true}),
    [](const testing::TestParamInfo<CasoTentativas>& info) { return std::string(info.param.nome); });

// Attempts that find no document use up none of the ten: a query page that arrives after more ticks than
// the ten would have lasted is still tried ten times, and filled when it can be.
struct CasoSemDocumento {
  const char* nome;
  TResultadoTentativa pagina;  // what the attempts find once the page has arrived
  QString status;
  bool paginaVisivel;
};

void PrintTo(const CasoSemDocumento& caso, std::ostream* saida) { *saida << caso.nome; }

class PaginaAtrasada : public Janela, public testing::WithParamInterface<CasoSemDocumento> {};

TEST_P(PaginaAtrasada, IsTriedTenTimesOnceItArrives) {
  constexpr size_t kSemDocumentoAntes = 25;
  std::vector<TResultadoTentativa> tentativas(kSemDocumentoAntes, kSemDocumento);
  tentativas.push_back(GetParam().pagina);
  AbrirComNavegador(tentativas);
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() > kSemDocumentoAntes; }, kEspera));
  EXPECT_EQ(Status(), "Carregando...") << "given up before the page arrived";
  const size_t fim = GetParam().pagina.Fim == TFim::Preenchida ? 1 : 10;
  ASSERT_TRUE(QTest::qWaitFor([&] { return NumeroDeTentativas() == kSemDocumentoAntes + fim; }, kEspera));
  QTest::qWait(60);
  EXPECT_EQ(NumeroDeTentativas(), kSemDocumentoAntes + fim);
  EXPECT_EQ(Status(), GetParam().status);
  EXPECT_EQ(PaginaVisivel(), GetParam().paginaVisivel);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PaginaAtrasada,
    testing::Values(CasoSemDocumento{"Filled", kPreenchida, "Carregando...", true},
                    CasoSemDocumento{"WithoutCnpjField", kSemCampo, kFalhaCarregar, true}),
    [](const testing::TestParamInfo<CasoSemDocumento>& info) { return std::string(info.param.nome); });

// The browser's own error page (the query page's server refused the connection): the page stays behind
// the status panel, which shows the failure text after the tenth attempt, whatever the attempts found.
TEST_F(Janela, BrowsersErrorPageGivesUpOnTheVisibleStatusPanel) {
  // The first attempts, which find no document, leave the failed load time to arrive.
  std::vector<TResultadoTentativa> tentativas(20, kSemDocumento);
  tentativas.push_back(kSemCampo);
  AbrirComNavegador(tentativas);
  Modelo->StartLoad();
  Modelo->CompletarDocumento({false, true});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Status() == kFalhaCarregar; }, kEspera));
  EXPECT_TRUE(Controle("panelStatus")->isVisible());
  EXPECT_FALSE(PaginaVisivel());
}

// A page that completes loading before the floor is left to the floor's attempt; one that completes after
// it is tried at once, without waiting for the next tick.
TEST_F(Janela, PageCompletingAfterTheFloorIsTriedAtOnce) {
  constexpr auto kPisoLongo = 300ms;
  FJanela = std::make_unique<TfrmPrincipal>(
      [this] {
        auto modelo = std::make_unique<TModeloRoteirizado>();
        Modelo = modelo.get();
        Modelo->Tentativas = {kSemDocumento, kPreenchida};
        return modelo;
      },
      TIntervalos{kPisoLongo, 10s});
  const auto exibida = std::chrono::steady_clock::now();
  FJanela->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo != nullptr; }, kEspera));
  Modelo->CompletarDocumento();
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  EXPECT_GE(Modelo->Momentos[0] - exibida, kPisoLongo) << "an attempt before the floor";
  QTest::qWait(20);
  Modelo->CompletarDocumento();
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 2; }, 5000))
      << "the completed page waited for the next tick";
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
}

TEST_F(Janela, EndedRendererReloadsThePageAndCountsAsAFailedAttempt) {
  AbrirComNavegador({kPreenchida});
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
  Modelo->TerminarRenderizador();
  EXPECT_EQ(Modelo->Navegacoes.size(), 2u);
  EXPECT_EQ(Modelo->Navegacoes.back(), Modelo->Navegacoes.front());
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 2; }, kEspera))
      << "the reloaded page is filled again";
  // Eight more endings bring the count to ten: then the window gives up.
  for (int i = 0; i < 8; ++i) Modelo->TerminarRenderizador();
  EXPECT_EQ(Status(), kFalhaCarregar);
  QTest::qWait(60);
  EXPECT_EQ(NumeroDeTentativas(), 2u);
}

class Resposta : public Janela {
 protected:
  void SetUp() override {
    Janela::SetUp();
    WriteFile(FPasta / "ConsultaCnpjResp.temp", "earlier response\r\n");
  }
  // The browser holds the filled query page; the answer page with this content element completes loading.
  void CompletarResposta(std::optional<QString> conteudo) {
    AbrirComNavegador({kPreenchida});
    ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
    Modelo->Conteudo = std::move(conteudo);
    Modelo->CompletarDocumento();
  }
  bool Fechada() {
    return QTest::qWaitFor([this] { return !FJanela->isVisible(); }, kEspera);
  }
  std::string RespostaGravada() { return ReadFile(FPasta / "ConsultaCnpjResp.temp"); }
  static QString Fixture() { return QString::fromUtf8(ReadFile(KESTCNPJ_RESPOSTA_CONTEUDO)); }
};

TEST_F(Resposta, ReadAnswerIsWrittenAndTheWindowCloses) {
  CompletarResposta(Fixture());
  ASSERT_TRUE(Fechada());
  EXPECT_TRUE(FJanela->Resposta().Sucesso);
  EXPECT_EQ(FJanela->Resposta().Erro, "");
  EXPECT_EQ(RespostaGravada().rfind("RESPCONSULTACNPJ|11.222.333/0001-81|", 0), 0u) << RespostaGravada();
  EXPECT_TRUE(Controle("panelStatus")->isVisibleTo(FJanela.get()));
  EXPECT_FALSE(Controle("panelWebBrowser")->isVisibleTo(FJanela.get()));
}

TEST_F(Resposta, LabelOnTheLastLineClosesWithoutResponse) {
  CompletarResposta("<b>NÚMERO DE INSCRIÇÃO</b>\n11.222.333/0001-81\n<b>UF</b>");
  ASSERT_TRUE(Fechada());
  EXPECT_FALSE(FJanela->Resposta().Sucesso);
  EXPECT_THAT(FJanela->Resposta().Erro, testing::StartsWith("Erro ao recuperar dados: "));
  EXPECT_EQ(FJanela->Resposta().CNPJ, "");
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
}

// A load that never ends (an image of the answer page that never arrives): the answer is read all the
// same, while the load is under way, once.
TEST_F(Resposta, AnswerOfALoadThatNeverEndsIsRead) {
  AbrirComNavegador({kPreenchida});
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
  Modelo->StartLoad();
  QTest::qWait(30);
  EXPECT_TRUE(FJanela->isVisible());
  Modelo->Conteudo = Fixture();
  ASSERT_TRUE(Fechada());
  EXPECT_TRUE(FJanela->Resposta().Sucesso);
  EXPECT_EQ(RespostaGravada().rfind("RESPCONSULTACNPJ|11.222.333/0001-81|", 0), 0u) << RespostaGravada();
  EXPECT_EQ(Modelo->MaximoEmAndamento, 1) << "two looks for the answer at once";
}

// The answer found by the watch over the load, then by the load's end, then by another document's: it is
// written once, and nothing is written after the window has closed.
TEST_F(Resposta, AnswerFoundManyTimesIsWrittenOnce) {
  AbrirComNavegador({kPreenchida});
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
  Modelo->Conteudo = Fixture();
  Modelo->StartLoad();
  Modelo->CompletarDocumento();
  Modelo->CompletarDocumento();
  ASSERT_TRUE(Fechada());
  WriteFile(FPasta / "ConsultaCnpjResp.temp", "read by the caller\r\n");
  Modelo->CompletarDocumento();
  QTest::qWait(60);
  EXPECT_EQ(RespostaGravada(), "read by the caller\r\n");
}

// Once the load has ended, nothing is looked at until the next document.
TEST_F(Resposta, NoLookForTheAnswerBetweenLoads) {
  AbrirComNavegador({kPreenchida});
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
  Modelo->StartLoad();
  Modelo->CompletarDocumento();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Leituras >= 1; }, kEspera));
  QTest::qWait(60);
  const int leituras = Modelo->Leituras;
  QTest::qWait(60);
  EXPECT_EQ(Modelo->Leituras, leituras);
}

struct CasoSemResposta {
  const char* nome;
  std::optional<QString> conteudo;
};

void PrintTo(const CasoSemResposta& c, std::ostream* os) { *os << c.nome; }

class SemResposta : public Resposta, public testing::WithParamInterface<CasoSemResposta> {};

// Nothing is written, the page stays, and the next document is still looked at.
TEST_P(SemResposta, ChangesNothing) {
  CompletarResposta(GetParam().conteudo);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Leituras == 1; }, kEspera));
  QTest::qWait(60);
  EXPECT_TRUE(FJanela->isVisible());
  EXPECT_TRUE(PaginaVisivel());
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
  Modelo->Conteudo = Fixture();
  Modelo->CompletarDocumento();
  ASSERT_TRUE(Fechada());
  EXPECT_TRUE(FJanela->Resposta().Sucesso);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SemResposta,
    testing::Values(CasoSemResposta{"NoContentElement", std::nullopt},
                    CasoSemResposta{"ErrorPage", "<div><b>CNPJ não encontrado</b></div>"},
                    CasoSemResposta{"NoCnpjUnderItsLabel",
                                    "<b>NÚMERO DE INSCRIÇÃO</b>\n<b>DATA DE ABERTURA</b>\n"
                                    "01/03/2010"},
                    CasoSemResposta{"HelpTextUnderTheLabel",
                                    "<b>NÚMERO DE INSCRIÇÃO</b>\n<i>Digite os 14 caracteres do CNPJ</i>\n"
                                    "<b>NOME EMPRESARIAL</b>\n<i>Aparece após a consulta</i>"},
                    CasoSemResposta{"LabelOnTheLastLine", "<p>Consulta</p>\n<b>NÚMERO DE INSCRIÇÃO</b>"}),
    [](const testing::TestParamInfo<CasoSemResposta>& info) { return std::string(info.param.nome); });

// A content element without a CNPJ before the floor: attempts go on and fill the field.
TEST_F(Resposta, ContentWithoutCnpjOnTheQueryPageStillGetsFilled) {
  AbrirComNavegador({kPreenchida});
  Modelo->Conteudo = "<p>Consulte aqui</p>";
  Modelo->CompletarDocumento();
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  ASSERT_TRUE(QTest::qWaitFor([this] { return PaginaVisivel(); }, kEspera));
  EXPECT_TRUE(FJanela->isVisible());
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
}

TEST_F(Resposta, AnswerArrivingDuringAnAttemptWaitsForItsEnd) {
  AbrirComNavegador({kSemCampo}, 20ms);
  Modelo->Conteudo = Fixture();
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  Modelo->CompletarDocumento();
  ASSERT_TRUE(Fechada());
  EXPECT_EQ(Modelo->MaximoEmAndamento, 1) << "the answer was handled inside an attempt";
  EXPECT_TRUE(FJanela->Resposta().Sucesso);
}

TEST_F(Resposta, ClosePictureEndsWithoutResponse) {
  AbrirComNavegador({kPreenchida});
  ASSERT_TRUE(QTest::qWaitFor([this] { return NumeroDeTentativas() == 1; }, kEspera));
  QTest::mouseClick(Controle("imgFechar"), Qt::LeftButton);
  EXPECT_FALSE(FJanela->isVisible());
  Modelo->Conteudo = Fixture();
  Modelo->CompletarDocumento();
  QTest::qWait(60);
  EXPECT_EQ(Modelo->Leituras, 0);
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
}

TEST_F(Janela, MinimisePictureMinimises) {
  Abrir();
  QTest::mouseClick(Controle("imgMinimizar"), Qt::LeftButton);
  EXPECT_TRUE(FJanela->isMinimized());
  EXPECT_TRUE(FJanela->isVisible());
}

TEST_F(Janela, UnreadableRequestIsReportedOnceShownAndNothingIsOpened) {
  ASSERT_EQ(mkfifo((FPasta / "ConsultaCnpjReq.temp").c_str(), 0600), 0);
  // The box runs its own event loop, so it is answered from a timer.
  QString mensagem;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&mensagem] {
    if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      mensagem = caixa->text();
      caixa->accept();
    }
  });
  vigia.start(5);
  Abrir();
  ASSERT_TRUE(QTest::qWaitFor([&mensagem] { return !mensagem.isEmpty(); }, kEspera));
  EXPECT_TRUE(mensagem.contains("Invalid argument")) << mensagem.toStdString();
  QTest::qWait(60);
  EXPECT_EQ(Modelo, nullptr) << "the browser was started";
  EXPECT_EQ(Status(), "Carregando...");
  EXPECT_TRUE(fs::exists(FPasta / "ConsultaCnpjReq.temp"));
}

}  // namespace
