// The limit KestCnpj is measured against: the same job done by the bare browser engine. A frameless window
// fitted to the screen is shown at once and the engine is created right after it is on the screen; the
// page is loaded, its CNPJ field filled once, no earlier than 1.5 s after the show (the program's floor),
// and the inner HTML of the first element of class "conteudo" of a loaded page is written to a file; then
// the program quits.
//
//   bench_motor_puro URL CNPJ OUTPUT_FILE
//
// KESTCNPJ_TRACE=<file> records the same steps, in the same format, as KestCnpj's trace: janela-exposta,
// documento-completo and resposta-gravada.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "browser/Trace.h"

namespace {

// Fills the field and empties its key handler, as KestCnpj does.
constexpr char kPreencher[] = R"js((valor => {
  const campo = document.getElementById('cnpj');
  if (!campo) return false;
  campo.value = valor;
  campo.setAttribute('value', valor);
  campo.setAttribute('onkeyup', '');
  return true;
}))js";

constexpr char kLerConteudo[] = R"js((() => {
  const e = document.querySelector('[class="conteudo"]');
  return e ? e.innerHTML : null;
})())js";

class TExposicao : public QObject {
 public:
  explicit TExposicao(std::function<void()> aoExpor) : FAoExpor(std::move(aoExpor)) {}
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Expose && FAoExpor) {
      QTimer::singleShot(0, std::exchange(FAoExpor, nullptr));
    }
    return QObject::eventFilter(objeto, evento);
  }

 private:
  std::function<void()> FAoExpor;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication aplicacao(argc, argv);
  if (argc != 4) {
    std::fputs("usage: bench_motor_puro URL CNPJ OUTPUT_FILE\n", stderr);
    return 2;
  }
  const QUrl endereco(QString::fromLocal8Bit(argv[1]));
  const QString cnpj = QString::fromLocal8Bit(argv[2]);
  const QString saida = QString::fromLocal8Bit(argv[3]);

  QWidget janela(nullptr, Qt::Window | Qt::FramelessWindowHint);
  janela.setGeometry(janela.screen()->availableGeometry());
  janela.show();
  QElapsedTimer desdeAExibicao;
  desdeAExibicao.start();

  std::unique_ptr<QWebEngineProfile> perfil;
  std::unique_ptr<QWebEnginePage> pagina;
  std::unique_ptr<QWebEngineView> visao;
  bool carregada = false;
  bool preenchida = false;
  const auto preencher = [&] {
    if (preenchida || !carregada || desdeAExibicao.elapsed() < 1500) return;
    preenchida = true;
    pagina->runJavaScript(QString::fromLatin1(kPreencher) + "(" +
                          QJsonDocument(QJsonObject{{"v", cnpj}}).toJson(QJsonDocument::Compact) + ".v)");
  };
  TExposicao exposicao([&] {
    RegistrarRastro("janela-exposta");
    perfil = std::make_unique<QWebEngineProfile>();
    pagina = std::make_unique<QWebEnginePage>(perfil.get());
    visao = std::make_unique<QWebEngineView>(&janela);
    visao->setPage(pagina.get());
    visao->setGeometry(janela.rect());
    visao->show();
    QObject::connect(pagina.get(), &QWebEnginePage::loadFinished, [&] {
      RegistrarRastro("documento-completo");
      carregada = true;
      preencher();
      pagina->runJavaScript(kLerConteudo, [&](const QVariant& conteudo) {
        if (conteudo.typeId() != QMetaType::QString) return;
        QFile arquivo(saida);
        if (arquivo.open(QIODevice::WriteOnly)) arquivo.write(conteudo.toString().toUtf8());
        RegistrarRastro("resposta-gravada");
        QCoreApplication::quit();
      });
    });
    pagina->load(endereco);
  });
  janela.windowHandle()->installEventFilter(&exposicao);
  QTimer::singleShot(1500, preencher);
  const int resultado = QApplication::exec();
  visao.reset();
  pagina.reset();
  return resultado;
}
