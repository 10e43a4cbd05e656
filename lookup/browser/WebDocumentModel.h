#pragma once

#include <QJsonArray>
#include <QWebEngineScript>
#include <chrono>
#include <memory>

#include "browser/DocumentModel.h"

class QJsonObject;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// How often a question the page has not answered yet is looked at again: after `First`, then at twice
// the last wait, up to `Longest`, for as long as the model lives. A question goes to the page again only
// when its answer can no longer come (the document it went to has gone, the engine dropped it); a page
// that merely keeps the browser busy gets no second copy.
struct TAskAgain {
  std::chrono::milliseconds First{1000};
  std::chrono::milliseconds Longest{5000};
};

// The document model over Qt WebEngine, with an off-the-record profile. Every value enters a script as
// JSON, never as script text.
class TModeloDocumentoWeb final : public IModeloDocumento {
 public:
  explicit TModeloDocumentoWeb(TAskAgain askAgain = {});
  ~TModeloDocumentoWeb() override;
  TModeloDocumentoWeb(const TModeloDocumentoWeb&) = delete;
  TModeloDocumentoWeb& operator=(const TModeloDocumentoWeb&) = delete;

  QWidget* Visao() override;
  void Navegar(const QUrl& endereco) override;
  void PrepararCampo(const TPreenchimento& preenchimento, TAoTentar aoTentar) override;
  void LerConteudo(const QString& classe, TAoLerConteudo aoLer) override;
  void OnLoadStarted(std::function<void()> aoIniciar) override;
  void AoCompletarDocumento(std::function<void(const TLoadEnd&)> aoCompletar) override;
  void AoTerminarRenderizador(std::function<void()> aoTerminar) override;

 private:
  struct TPedido;
  // Runs `funcao` (a JavaScript function's source) with `argumentos` in `mundo`; `aoResponder` gets the
  // object it returned, once a document has answered.
  void Executar(const char* funcao, const QJsonArray& argumentos, quint32 mundo,
                std::function<void(const QJsonObject&)> aoResponder);
  void Perguntar(const std::shared_ptr<TPedido>& pedido);
  void Esperar(const std::shared_ptr<TPedido>& pedido);

  const TAskAgain FAskAgain;
  // Answers that arrive once this model is gone are dropped.
  std::shared_ptr<bool> FVivo = std::make_shared<bool>(true);
  // Counts the top-level documents (and renderers) the page has had: a question asked of an earlier one
  // may never be answered.
  quint64 FDocumentGeneration = 0;
  // Declared in the order of creation; the page goes before its profile, as the engine requires.
  std::unique_ptr<QWebEngineProfile> FPerfil;
  std::unique_ptr<QWebEnginePage> FPagina;
  std::unique_ptr<QWebEngineView> FVisao;
};
