// The limit KestCnpj is measured against: the same job done by the bare browser engine. A frameless window
// fitted to the screen is shown at once and the engine is created right after it is on the screen; the
// page is loaded, its CNPJ field filled once, no earlier than 1.5 s after the show (the program's floor),
// and the inner HTML of the first element of class "conteudo" of a loaded page is written to a file; then
// the program quits.
//
//   bench_bare_engine URL CNPJ OUTPUT_FILE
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
constexpr char kFill[] = R"js((value => {
  const field = document.getElementById('cnpj');
  if (!field) return false;
  field.value = value;
  field.setAttribute('value', value);
  field.setAttribute('onkeyup', '');
  return true;
}))js";

constexpr char kReadContent[] = R"js((() => {
  const e = document.querySelector('[class="conteudo"]');
  return e ? e.innerHTML : null;
})())js";

class ExposeWatch : public QObject {
 public:
  explicit ExposeWatch(std::function<void()> onExpose) : onExpose_(std::move(onExpose)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && onExpose_) {
      QTimer::singleShot(0, std::exchange(onExpose_, nullptr));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onExpose_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  if (argc != 4) {
    std::fputs("usage: bench_bare_engine URL CNPJ OUTPUT_FILE\n", stderr);
    return 2;
  }
  const QUrl address(QString::fromLocal8Bit(argv[1]));
  const QString cnpj = QString::fromLocal8Bit(argv[2]);
  const QString output = QString::fromLocal8Bit(argv[3]);

  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setGeometry(window.screen()->availableGeometry());
  window.show();
  QElapsedTimer sinceShown;
  sinceShown.start();

  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<QWebEnginePage> page;
  std::unique_ptr<QWebEngineView> view;
  bool loaded = false;
  bool filled = false;
  const auto fill = [&] {
    if (filled || !loaded || sinceShown.elapsed() < 1500) return;
    filled = true;
    page->runJavaScript(QString::fromLatin1(kFill) + "(" +
                        QJsonDocument(QJsonObject{{"v", cnpj}}).toJson(QJsonDocument::Compact) + ".v)");
  };
  ExposeWatch exposeWatch([&] {
    kestcnpj::Trace("janela-exposta");
    profile = std::make_unique<QWebEngineProfile>();
    page = std::make_unique<QWebEnginePage>(profile.get());
    view = std::make_unique<QWebEngineView>(&window);
    view->setPage(page.get());
    view->setGeometry(window.rect());
    view->show();
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&] {
      kestcnpj::Trace("documento-completo");
      loaded = true;
      fill();
      page->runJavaScript(kReadContent, [&](const QVariant& content) {
        if (content.typeId() != QMetaType::QString) return;
        QFile file(output);
        if (file.open(QIODevice::WriteOnly)) file.write(content.toString().toUtf8());
        kestcnpj::Trace("resposta-gravada");
        QCoreApplication::quit();
      });
    });
    page->load(address);
  });
  window.windowHandle()->installEventFilter(&exposeWatch);
  QTimer::singleShot(1500, fill);
  const int status = QApplication::exec();
  view.reset();
  page.reset();
  return status;
}
