#pragma once

#include <QJsonArray>
#include <QWebEngineScript>
#include <memory>

#include "browser/ModeloDocumento.h"

class QJsonObject;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// The document model over Qt WebEngine, with an off-the-record profile. Every value enters a script as
// JSON, never as script text.
class TModeloDocumentoWeb final : public IModeloDocumento {
 public:
  TModeloDocumentoWeb();
  ~TModeloDocumentoWeb() override;
  TModeloDocumentoWeb(const TModeloDocumentoWeb&) = delete;
  TModeloDocumentoWeb& operator=(const TModeloDocumentoWeb&) = delete;

  QWidget* Visao() override;
  void Navegar(const QUrl& endereco) override;
  void PrepararCampo(const TPreenchimento& preenchimento, TAoTentar aoTentar) override;
  void LerConteudo(const QString& classe, TAoLerConteudo aoLer) override;
  void AoCompletarDocumento(std::function<void()> aoCompletar) override;
  void AoTerminarRenderizador(std::function<void()> aoTerminar) override;

 private:
  struct TPedido;
  // Runs `funcao` (a JavaScript function's source) with `argumentos` in `mundo`; `aoResponder` gets the
  // object it returned, or nullptr when no document answered in time.
  void Executar(const char* funcao, const QJsonArray& argumentos, quint32 mundo,
                std::function<void(const QJsonObject*)> aoResponder);
  void Perguntar(const std::shared_ptr<TPedido>& pedido);

  // Answers that arrive once this model is gone are dropped.
  std::shared_ptr<bool> FVivo = std::make_shared<bool>(true);
  // Declared in the order of creation; the page goes before its profile, as the engine requires.
  std::unique_ptr<QWebEngineProfile> FPerfil;
  std::unique_ptr<QWebEnginePage> FPagina;
  std::unique_ptr<QWebEngineView> FVisao;
};
