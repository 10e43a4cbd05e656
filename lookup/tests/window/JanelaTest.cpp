/*
 * Widget tests of TfrmPrincipal, driven through TModeloRoteirizado, a browser whose documents and
 * answers each test scripts. A global environment creates one offscreen QApplication for all
 * tests. Each Janela fixture points TMPDIR at a fresh folder, where the window reads
 * ConsultaCnpjReq.temp and writes ConsultaCnpjResp.temp, and it sets the query address. Tests wait
 * on the model's counters and recorded calls. Then they wait a little longer to show that no
 * further attempt comes, and check the status panel, the page's visibility and the response file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <ostream>

#include "KestTest.h"
#include "ModeloRoteirizado.h"
#include "unPrincipal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kEspera = 5000;  // ms; every wait for the window is bounded by this
// The exact text the status panel shows once the window gives up on the query page.
const QString kFalhaCarregar =
    QStringLiteral("Não foi possível carregar a página de consulta. Tente novamente");

class AmbienteQt : public testing::Environment {
 public:
  void SetUp() override {
    // The offscreen platform lets windows be created and shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept static because QApplication requires argc and argv to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char nome[] = "kestcnpj_window_tests";
    static char* argv[] = {nome, nullptr};
    FAplicacao = std::make_unique<QApplication>(argc, argv);
    // Keeps the windows that several tests close from asking the shared application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { FAplicacao.reset(); }

 private:
  std::unique_ptr<QApplication> FAplicacao;
};

// Registering at static initialisation makes gtest run SetUp before the first test; gtest owns the
// environment.
[[maybe_unused]] testing::Environment* const kAmbiente = testing::AddGlobalTestEnvironment(new AmbienteQt);

// A window over a scripted browser with short intervals, in a fresh temporary folder.
class Janela : public testing::Test {
 protected:
  // The window goes first, while the folder and the environment variables it may use still exist.
  void TearDown() override { FJanela.reset(); }

  // The folder is TMPDIR, where the window looks for the request.
  void GravarRequisicao(const std::string& bytes) { WriteFile(FPasta / "ConsultaCnpjReq.temp", bytes); }

  // Creates and shows the window; `Modelo` stays the window's browser.
  void Abrir() {
    // Modelo stays a non-owning pointer after the window takes the model, valid until FJanela is
    // reset.
    auto modelo = std::make_unique<TModeloRoteirizado>();
    Modelo = modelo.get();
    // Runs before the window exists, so its first look at the document already sees the scripted
    // values.
    Configurar(*Modelo);
    FJanela = std::make_unique<TfrmPrincipal>(std::move(modelo), TIntervalos{1ms, 5ms});
    FJanela->show();
  }

  // Hook for parameterized fixtures to script the model before the window is built.
  virtual void Configurar(TModeloRoteirizado&) {}

  template <typename T = QWidget>
  T* Controle(const char* nome) {
    // Controls are found by object name; a missing name gives null, which the callers dereference.
    return FJanela->findChild<T*>(QString::fromLatin1(nome));
  }

  QString Status() { return Controle<QLabel>("panelStatus")->text(); }
  // The page counts as visible when the browser panel fills everything below the 49-pixel top bar
  // and the status panel is hidden.
  bool PaginaVisivel() {
    return Controle("panelWebBrowser")->geometry() ==
               QRect(0, 49, FJanela->width(), FJanela->height() - 49) &&
           !Controle("panelStatus")->isVisible();
  }

  // Waits for ten attempts, then long enough for an eleventh that must not come.
  void EsperarDezTentativas() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Leituras >= 10; }, kEspera));
    // Leaves room for further attempts at the short intervals the window was given, so an eleventh
    // would be seen.
    QTest::qWait(60);
    EXPECT_EQ(Modelo->Leituras, 10);
  }

  // Made before the window and put back after it.
  const TempDir FTemporaria;
  // Declaration order matters: FTemporaria exists before FPasta takes its path, and both exist
  // before TMPDIR is set to it.
  const fs::path FPasta = FTemporaria.path();
  const ScopedEnv FTmpdir{"TMPDIR", FPasta.string()};
  // The scripted browser never loads this address; tests only compare it with what was navigated
  // to.
  const ScopedEnv FEndereco{"KESTCNPJ_QUERY_URL", "http://127.0.0.1:9/consulta"};
  std::unique_ptr<TfrmPrincipal> FJanela;
  TModeloRoteirizado* Modelo = nullptr;
};

TEST_F(Janela, FillsTheRequestedCnpjAndShowsThePage) {
  // The request is '|'-separated: tag, CNPJ text, caption. Traced: 12"\3</script>[#]x is filled as
  // 12"\3</script>|x, so "[#]" stands for '|'. In the address it becomes
  // cnpj=12%22%5C3%3C%2Fscript%3E%7Cx.
  GravarRequisicao("REQCONSULTACNPJ|12\"\\3</script>[#]x|Consulta de cliente|");
  Abrir();
  const TDocumentoHtml consulta = DocumentoCom({{"topo", ""}, {"g-recaptcha-response", ""}, {"cnpj", ""}});
  Modelo->Documentos = {consulta};

  // A fill is two attribute definitions on the cnpj element (index 2): its value, then an empty
  // OnKeyUp.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Atributos.size() == 2; }, kEspera));
  EXPECT_EQ(Modelo->Atributos, (std::vector<TModeloRoteirizado::TAtributoDefinido>{
                                   {2, "value", "12\"\\3</script>|x"}, {2, "OnKeyUp", ""}}));
  EXPECT_EQ(Modelo->Navegacoes,
            std::vector<QUrl>{QUrl("http://127.0.0.1:9/consulta?cnpj=12%22%5C3%3C%2Fscript%3E%7Cx")});
  EXPECT_EQ(Controle<QLabel>("lblCaption")->text(), "Consulta de cliente");
  // The request file is removed once it has been read.
  EXPECT_FALSE(fs::exists(FPasta / "ConsultaCnpjReq.temp"));
  EXPECT_TRUE(PaginaVisivel());
  QTest::qWait(60);
  // After a successful fill, no further look at the document is made.
  EXPECT_EQ(Modelo->Leituras, 1) << "attempts go on after a success";
}

TEST_F(Janela, WithoutRequestFillsEmptyTextUnderTheDefaultCaption) {
  Abrir();
  Modelo->Documentos = {DocumentoCom({{"cnpj", ""}})};
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Atributos.size() == 2; }, kEspera));
  EXPECT_EQ(Modelo->Atributos.front(), (TModeloRoteirizado::TAtributoDefinido{0, "value", ""}));
  EXPECT_EQ(Controle<QLabel>("lblCaption")->text(), "Caption");
}

TEST_F(Janela, FitsTheScreensWorkAreaWithoutFrame) {
  Abrir();
  // Before any page is ready, the browser panel has zero size and the status panel reads
  // "Carregando...".
  EXPECT_EQ(FJanela->geometry(), FJanela->screen()->availableGeometry());
  EXPECT_TRUE(FJanela->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(FJanela->windowTitle(), "KestCnpj");
  EXPECT_EQ(Controle("imgFechar")->geometry(), QRect(FJanela->width() - 58, 3, 42, 42));
  EXPECT_EQ(Controle("imgMinimizar")->geometry(), QRect(FJanela->width() - 114, 3, 42, 42));
  EXPECT_EQ(Controle("panelWebBrowser")->size(), QSize(0, 0));
  EXPECT_EQ(Status(), "Carregando...");
}

// `documentos` is the scripted sequence of looks; `atributosFalham` makes every attribute
// definition fail; `tentativas` is the expected number of looks.
struct CasoTentativas {
  const char* nome;
  std::vector<std::optional<TDocumentoHtml>> documentos;
  bool atributosFalham;
  int tentativas;
  QString status;
  bool paginaVisivel;
};

void PrintTo(const CasoTentativas& caso, std::ostream* saida) { *saida << caso.nome; }

class Tentativas : public Janela, public testing::WithParamInterface<CasoTentativas> {
  void Configurar(TModeloRoteirizado& modelo) override {
    modelo.Documentos = GetParam().documentos;
    modelo.AtributosFalham = GetParam().atributosFalham;
  }
};

TEST_P(Tentativas, EndAtTheFirstSuccessOrTheTenth) {
  const CasoTentativas& caso = GetParam();
  Abrir();
  // Ten is where the window gives up, so those cases also check that no eleventh look comes.
  if (caso.tentativas == 10) {
    EsperarDezTentativas();
  } else {
    ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Atributos.size() == 2; }, kEspera));
    QTest::qWait(60);
    EXPECT_EQ(Modelo->Leituras, caso.tentativas);
  }
  EXPECT_EQ(Status(), caso.status);
  EXPECT_EQ(PaginaVisivel(), caso.paginaVisivel);
  // A peak of one means the window never asked the browser anything before its previous answer
  // arrived.
  EXPECT_EQ(Modelo->MaximoEmAndamento, 1) << "attempts overlapped";
}

// The positional flags mean: second false, not HTML; third false, no body.
const TDocumentoHtml kSemBody{0, true, false, {}};
const TDocumentoHtml kNaoHtml{0, false, false, {}};
const TDocumentoHtml kConsulta = DocumentoCom({{"g-recaptcha-response", ""}, {"cnpj", ""}});
TDocumentoHtml CnpjSemVisaoHtml() {
  TDocumentoHtml doc = DocumentoCom({{"g-recaptcha-response", ""}, {"cnpj", ""}});
  // The cnpj element is found but has no HTML view, so the attempt fails.
  doc.Elementos[1].Html = false;
  return doc;
}

// A document that never appears leaves "Carregando..." after ten looks. A document fault shows the
// failure text over the page. An HTML page whose field is missing or cannot be filled shows the
// failure with the page still visible. A missing challenge element does not stop the fill.
// "PageReadyAtTheTenthAttempt" shows that the tenth look may still succeed.
INSTANTIATE_TEST_SUITE_P(
    Casos, Tentativas,
    testing::Values(
        CasoTentativas{"NoDocumentEverLeavesLoading", {std::nullopt}, false, 10, "Carregando...", false},
        CasoTentativas{"NoBodyGivesUpOnTheStatusPanel", {kSemBody}, false, 10, kFalhaCarregar, false},
        CasoTentativas{"NotHtmlGivesUpOnTheStatusPanel", {kNaoHtml}, false, 10, kFalhaCarregar, false},
        CasoTentativas{"NoCnpjFieldGivesUpBehindThePage",
                       {DocumentoCom({{"g-recaptcha-response", ""}})},
                       false,
                       10,
                       kFalhaCarregar,
                       true},
        CasoTentativas{
            "CnpjFieldWithoutHtmlViewFails", {CnpjSemVisaoHtml()}, false, 10, kFalhaCarregar, true},
        CasoTentativas{"DocumentReplacedWhileFillingFails", {kConsulta}, true, 10, kFalhaCarregar, true},
        CasoTentativas{
            "NoChallengeElementStillFills", {DocumentoCom({{"cnpj", ""}})}, false, 1, "Carregando...", true},
        CasoTentativas{"PageReadyAtTheThirdAttempt",
                       {std::nullopt, kSemBody, kConsulta},
                       false,
                       3,
                       "Carregando...",
                       true},
        CasoTentativas{"PageReadyAtTheTenthAttempt",
                       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, kSemBody, kConsulta},
                       false,
                       10,
                       "Carregando...",
                       true}),
    [](const testing::TestParamInfo<CasoTentativas>& info) { return std::string(info.param.nome); });

class Resposta : public Janela {
 protected:
  void SetUp() override {
    Janela::SetUp();
    // The earlier response lets tests see whether the window overwrote the file.
    WriteFile(FPasta / "ConsultaCnpjResp.temp", "earlier response\r\n");
  }
  // The browser holds the query page; the answer page with `classe` completes loading.
  void CompletarResposta(const QString& classe, TResultadoDocumento innerHtml) {
    // First the query page is filled. Then the document is swapped for one whose element 1 has
    // class `classe`, and the load-complete callback fires.
    Abrir();
    Modelo->Documentos = {kConsulta};
    ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Atributos.size() == 2; }, kEspera));
    Modelo->Documentos = {DocumentoCom({{"principal", ""}, {"", classe}})};
    Modelo->InnerHtmlDoConteudo = std::move(innerHtml);
    Modelo->CompletarDocumento();
  }
  bool Fechada() {
    return QTest::qWaitFor([this] { return !FJanela->isVisible(); }, kEspera);
  }
  std::string RespostaGravada() { return ReadFile(FPasta / "ConsultaCnpjResp.temp"); }
};

TEST_F(Resposta, ReadAnswerIsWrittenAndTheWindowCloses) {
  // The fixture's answer carries CNPJ 11.222.333/0001-81, which must follow the tag at the start
  // of the written response.
  CompletarResposta("CONTEUDO", {true, QString::fromUtf8(ReadFile(KESTCNPJ_RESPOSTA_CONTEUDO))});
  ASSERT_TRUE(Fechada());
  EXPECT_TRUE(FJanela->Resposta().Sucesso);
  EXPECT_EQ(FJanela->Resposta().Erro, "");
  EXPECT_EQ(RespostaGravada().rfind("RESPCONSULTACNPJ|11.222.333/0001-81|", 0), 0u) << RespostaGravada();
  // isVisibleTo checks the panels as laid out inside the hidden window: the status panel is back
  // in front and the browser is hidden.
  EXPECT_TRUE(Controle("panelStatus")->isVisibleTo(FJanela.get()));
  EXPECT_FALSE(Controle("panelWebBrowser")->isVisibleTo(FJanela.get()));
}

struct CasoRespostaIlegivel {
  const char* nome;
  TResultadoDocumento innerHtml;
  const char* inicioDoErro;
};

void PrintTo(const CasoRespostaIlegivel& c, std::ostream* os) { *os << c.nome; }

class RespostaIlegivel : public Resposta, public testing::WithParamInterface<CasoRespostaIlegivel> {};

TEST_P(RespostaIlegivel, ClosesWithoutResponse) {
  // "conteudo" here and "CONTEUDO" above: the letter case of the answer's class does not matter.
  CompletarResposta("conteudo", GetParam().innerHtml);
  ASSERT_TRUE(Fechada());
  EXPECT_FALSE(FJanela->Resposta().Sucesso);
  EXPECT_THAT(FJanela->Resposta().Erro, testing::StartsWith(GetParam().inicioDoErro));
  EXPECT_EQ(FJanela->Resposta().CNPJ, "");
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
}

// The first case reads the answer but finds nothing after the last label. The second case fails to
// read the inner HTML, and the model's message is appended to the error prefix.
INSTANTIATE_TEST_SUITE_P(
    Casos, RespostaIlegivel,
    testing::Values(CasoRespostaIlegivel{"LabelOnTheLastLine",
                                         {true, "<b>NÚMERO DE INSCRIÇÃO</b>\n11.222.333/0001-81\n<b>UF</b>"},
                                         "Erro ao recuperar dados: "},
                    CasoRespostaIlegivel{"DocumentGoneBeforeItsText",
                                         {false, "O documento foi substituído"},
                                         "Erro ao recuperar dados: O documento foi substituído"}),
    [](const testing::TestParamInfo<CasoRespostaIlegivel>& info) { return std::string(info.param.nome); });

TEST_F(Resposta, DocumentsWithoutTheAnswerChangeNothing) {
  Abrir();
  Modelo->Documentos = {kConsulta};
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Atributos.size() == 2; }, kEspera));
  // None of these documents has an element whose whole class is "conteudo", or they are faulty, so
  // none closes the window or writes.
  for (const auto& documento : {DocumentoCom({{"", "conteudo destaque"}}), kSemBody, kNaoHtml}) {
    Modelo->Documentos = {documento};
    Modelo->CompletarDocumento();
  }
  QTest::qWait(60);
  EXPECT_TRUE(FJanela->isVisible());
  EXPECT_TRUE(PaginaVisivel());
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
}

TEST_F(Resposta, AnswerArrivingDuringAnAttemptWaitsForItsEnd) {
  Abrir();
  // A 20 ms delay keeps the first look in progress when the load completes; a peak of one shows
  // that the answer waited for it.
  Modelo->Atraso = 20ms;
  Modelo->Documentos = {DocumentoCom({{"", "conteudo"}})};
  Modelo->InnerHtmlDoConteudo = {true, QString::fromUtf8(ReadFile(KESTCNPJ_RESPOSTA_CONTEUDO))};
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Leituras == 1; }, kEspera));
  Modelo->CompletarDocumento();
  ASSERT_TRUE(Fechada());
  EXPECT_EQ(Modelo->MaximoEmAndamento, 1) << "the answer was handled inside an attempt";
  EXPECT_TRUE(FJanela->Resposta().Sucesso);
}

TEST_F(Resposta, ClosePictureEndsWithoutResponse) {
  Abrir();
  Modelo->Documentos = {kConsulta};
  ASSERT_TRUE(QTest::qWaitFor([this] { return Modelo->Atributos.size() == 2; }, kEspera));
  QTest::mouseClick(Controle("imgFechar"), Qt::LeftButton);
  EXPECT_FALSE(FJanela->isVisible());
  Modelo->Documentos = {DocumentoCom({{"", "conteudo"}})};
  Modelo->InnerHtmlDoConteudo = {true, QString::fromUtf8(ReadFile(KESTCNPJ_RESPOSTA_CONTEUDO))};
  // A page completing after the close picture is ignored, and the earlier response stays.
  Modelo->CompletarDocumento();
  QTest::qWait(60);
  EXPECT_EQ(RespostaGravada(), "earlier response\r\n");
}

TEST_F(Janela, MinimisePictureMinimises) {
  Abrir();
  QTest::mouseClick(Controle("imgMinimizar"), Qt::LeftButton);
  EXPECT_TRUE(FJanela->isMinimized());
  EXPECT_TRUE(FJanela->isVisible());
}

TEST_F(Janela, UnreadableRequestIsReportedAndNothingIsOpened) {
  // Reading a FIFO as the request fails, with a message containing "Invalid argument", shown in a
  // modal box.
  ASSERT_EQ(mkfifo((FPasta / "ConsultaCnpjReq.temp").c_str(), 0600), 0);
  QString mensagem;
  // The box blocks inside Abrir, so a zero timer queued beforehand runs inside the box's own event
  // loop, reads its text and accepts it.
  QTimer::singleShot(0, [&mensagem] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kEspera)) return;
    if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      mensagem = caixa->text();
      caixa->accept();
    }
  });
  Abrir();
  EXPECT_TRUE(mensagem.contains("Invalid argument")) << mensagem.toStdString();
  QTest::qWait(60);
  // After the box, nothing has been navigated, the status is unchanged and the request file is
  // left in place.
  EXPECT_TRUE(Modelo->Navegacoes.empty());
  EXPECT_EQ(Status(), "Carregando...");
  EXPECT_TRUE(fs::exists(FPasta / "ConsultaCnpjReq.temp"));
}

}  // namespace
