// The document model over the real browser engine: its searches, the fill and the answer's reading, on
// pages given as data addresses, on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <ostream>

#include "browser/WebDocumentModel.h"

namespace {

constexpr int kEspera = 20000;  // ms; every wait for the engine is bounded by this

class AmbienteQt : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char nome[] = "kestcnpj_browser_tests";
    static char* argv[] = {nome, nullptr};
    FAplicacao = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FAplicacao.reset(); }

 private:
  std::unique_ptr<QApplication> FAplicacao;
};

[[maybe_unused]] testing::Environment* const kAmbiente = testing::AddGlobalTestEnvironment(new AmbienteQt);

QUrl Dados(const QByteArray& conteudo, const QByteArray& tipo = "text/html") {
  return QUrl(QStringLiteral("data:") + tipo + ";charset=utf-8;base64," + conteudo.toBase64());
}

class ModeloWeb : public testing::Test {
 protected:
  void SetUp() override {
    // Short waits, so that a page busy for a second or two is looked at again many times.
    FModelo = std::make_unique<TModeloDocumentoWeb>(
        TAskAgain{std::chrono::milliseconds(20), std::chrono::milliseconds(100)});
    FModelo->AoCompletarDocumento([this](const TLoadEnd&) { ++FCompletos; });
  }

  void Carregar(const QUrl& endereco) {
    const int antes = FCompletos;
    FModelo->Navegar(endereco);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FCompletos > antes; }, kEspera));
  }

  TResultadoTentativa Tentar(const QString& campo, const QString& valor) {
    std::optional<TResultadoTentativa> resultado;
    FModelo->PrepararCampo({"g-recaptcha-response", campo, valor, "OnKeyUp"},
                           [&](const TResultadoTentativa& r) { resultado = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultado.has_value(); }, kEspera));
    return resultado.value_or(TResultadoTentativa{});
  }

  std::optional<QString> LerConteudo() {
    std::optional<std::optional<QString>> lido;
    FModelo->LerConteudo("conteudo", [&](const std::optional<QString>& texto) { lido = texto; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return lido.has_value(); }, kEspera));
    return lido.value_or(std::nullopt);
  }

  // The value of a JavaScript expression in the page's own world, as text.
  QString Avaliar(const QString& expressao) {
    std::optional<QString> valor;
    static_cast<QWebEngineView*>(FModelo->Visao())
        ->page()
        ->runJavaScript("String(" + expressao + ")", [&](const QVariant& v) { valor = v.toString(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return valor.has_value(); }, kEspera));
    return valor.value_or(QString());
  }

  std::unique_ptr<TModeloDocumentoWeb> FModelo;
  int FCompletos = 0;
};

using TFim = TResultadoTentativa::TFim;

struct CasoCampo {
  const char* nome;
  QByteArray pagina;
  QByteArray tipo;
  QString campo;
  TResultadoTentativa esperado;
  const char* marcado;  // the element that must hold the value: its name attribute, or null
};

void PrintTo(const CasoCampo& caso, std::ostream* saida) { *saida << caso.nome; }

class Campo : public ModeloWeb, public testing::WithParamInterface<CasoCampo> {};

TEST_P(Campo, FindsTheFirstMatchingFieldAndFillsIt) {
  const CasoCampo& caso = GetParam();
  Carregar(Dados(caso.pagina, caso.tipo));
  const TResultadoTentativa resultado = Tentar(caso.campo, "12.ABC.345/01DE-35\"'</script>");
  EXPECT_EQ(resultado.Fim, caso.esperado.Fim);
  EXPECT_EQ(resultado.PassouSonda, caso.esperado.PassouSonda);
  EXPECT_EQ(resultado.Erro, caso.esperado.Erro);
  if (caso.marcado) {
    const QString elemento = QStringLiteral("document.getElementsByName('%1')[0]").arg(caso.marcado);
    EXPECT_EQ(Avaliar(elemento + ".value"), "12.ABC.345/01DE-35\"'</script>");
    EXPECT_EQ(Avaliar(elemento + ".getAttribute('value')"), "12.ABC.345/01DE-35\"'</script>");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Campo,
    testing::Values(
        CasoCampo{"IdInOtherLetterCase",
                  "<input id=CNPJ name=a>",
                  "text/html",
                  "cnpj",
                  {TFim::Preenchida, true, {}},
                  "a"},
        CasoCampo{"AccentedIdInOtherCase",
                  "<input id='AÇÃO' name=a>",
                  "text/html",
                  "ação",
                  {TFim::Preenchida, true, {}},
                  "a"},
        CasoCampo{"FirstOfSeveral",
                  "<input id=x name=z><input id=cnpj name=a><input id=cnpj name=b>",
                  "text/html",
                  "cnpj",
                  {TFim::Preenchida, true, {}},
                  "a"},
        CasoCampo{"PrefixIsNoMatch",
                  "<input id=cnpj2 name=a>",
                  "text/html",
                  "cnpj",
                  {TFim::Falha, true, {}},
                  nullptr},
        CasoCampo{"FieldWithoutHtmlView",
                  "<svg><g id=cnpj></g></svg>",
                  "text/html",
                  "cnpj",
                  {TFim::Falha, true, "Interface não suportada"},
                  nullptr},
        CasoCampo{"NoBody",
                  "<body><input id=cnpj><script>document.body.remove()</script></body>",
                  "text/html",
                  "cnpj",
                  {TFim::Falha, false, "BODY não encontrado"},
                  nullptr},
        CasoCampo{
            "ValueSetButKeyHandlerRefused",
            "<input id=cnpj name=a><script>const c = document.getElementById('cnpj');"
            "const definir = c.setAttribute.bind(c); c.setAttribute = (n, v) => {"
            "if (n.toLowerCase() === 'onkeyup') throw new Error('recusado'); definir(n, v); };</script>",
            "text/html",
            "cnpj",
            {TFim::Falha, true, "recusado"},
            "a"},
        CasoCampo{"XmlDocument",
                  "<?xml version='1.0'?><c><cnpj id='cnpj'/></c>",
                  "application/xml",
                  "cnpj",
                  {TFim::Falha, false, "Documento HTML inválido"},
                  nullptr}),
    [](const testing::TestParamInfo<CasoCampo>& info) { return std::string(info.param.nome); });

TEST_F(ModeloWeb, FillClearsThePagesOwnKeyHandler) {
  Carregar(Dados("<input id=cnpj name=a onKeyUp='window.rodou = true'>"));
  EXPECT_EQ(Tentar("cnpj", "1").Fim, TFim::Preenchida);
  EXPECT_EQ(Avaliar("document.getElementById('cnpj').getAttribute('onkeyup')"), "");
  Avaliar("document.getElementById('cnpj').dispatchEvent(new KeyboardEvent('keyup'))");
  EXPECT_EQ(Avaliar("window.rodou"), "undefined");
}

// The engine's initial empty page has a body, but it is not the query page's document.
TEST_F(ModeloWeb, NoDocumentBeforeTheFirstNavigationCommits) {
  EXPECT_EQ(Tentar("cnpj", "1").Fim, TFim::SemDocumento);
  EXPECT_EQ(LerConteudo(), std::nullopt);
}

// A page whose own script keeps the renderer busy long past every wait: the question is answered once the
// page is free, and went to the page once.
TEST_F(ModeloWeb, BusyPageAnswersOnceFreeAndIsAskedOnce) {
  Carregar(
      Dados("<input id=cnpj name=a><script>window.buscas = 0;"
            "const todos = HTMLElement.prototype.getElementsByTagName;"
            "HTMLElement.prototype.getElementsByTagName = function (n) { ++window.buscas; return "
            "todos.call(this, n); "
            "};</script>"));
  // Sent before the question, so the question waits behind it.
  static_cast<QWebEngineView*>(FModelo->Visao())
      ->page()
      ->runJavaScript("const fim = Date.now() + 2000; while (Date.now() < fim) {} window.livre = true;");
  std::optional<TResultadoTentativa> resultado;
  FModelo->PrepararCampo({"g-recaptcha-response", "cnpj", "1", "OnKeyUp"},
                         [&](const TResultadoTentativa& r) { resultado = r; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultado.has_value(); }, kEspera));
  EXPECT_EQ(resultado->Fim, TFim::Preenchida);
  EXPECT_EQ(Avaliar("window.livre"), "true");
  // One run of the attempt searches twice: the probe, then the field.
  EXPECT_EQ(Avaliar("window.buscas"), "2");
}

struct CasoConteudo {
  const char* nome;
  QByteArray pagina;
  std::optional<QString> esperado;
};

void PrintTo(const CasoConteudo& caso, std::ostream* saida) { *saida << caso.nome; }

class Conteudo : public ModeloWeb, public testing::WithParamInterface<CasoConteudo> {};

TEST_P(Conteudo, ReadsTheFirstElementOfTheWholeClass) {
  Carregar(Dados(GetParam().pagina));
  EXPECT_EQ(LerConteudo(), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Conteudo,
    testing::Values(
        CasoConteudo{"ClassInOtherLetterCase", "<p class=menu>x</p><div class=CONTEUDO>A\n<b>B</b></div>",
                     "A\n<b>B</b>"},
        CasoConteudo{"FirstOfSeveral", "<div class=conteudo>1</div><div class=conteudo>2</div>", "1"},
        CasoConteudo{"ClassAmongOthersIsNotTheClass",
                     "<div class='conteudo destaque'>1</div><div class=' conteudo'>2</div>", std::nullopt},
        CasoConteudo{"WithoutHtmlView", "<svg><g class=conteudo></g></svg><div class=conteudo>2</div>",
                     std::nullopt},
        CasoConteudo{"None", "<div>1</div>", std::nullopt}),
    [](const testing::TestParamInfo<CasoConteudo>& info) { return std::string(info.param.nome); });

}  // namespace
