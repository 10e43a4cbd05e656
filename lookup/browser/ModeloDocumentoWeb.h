#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QWebEngineScript>
#include <memory>

#include "browser/ModeloDocumento.h"

class QJsonObject;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// The document model over Qt WebEngine. Scripts run in their own world, so the page's scripts can neither
// see nor redefine what they use, and every value enters a script as JSON, never as script text.
class TModeloDocumentoWeb final : public IModeloDocumento {
 public:
  TModeloDocumentoWeb();
  ~TModeloDocumentoWeb() override;
  TModeloDocumentoWeb(const TModeloDocumentoWeb&) = delete;
  TModeloDocumentoWeb& operator=(const TModeloDocumentoWeb&) = delete;

  QWidget* Visao() override;
  void Navegar(const QUrl& endereco) override;
  void DocumentoAtual(TAoLerDocumento aoLer) override;
  void InnerHtml(const TDocumentoHtml& doc, int indice, TAoConcluir aoConcluir) override;
  void DefinirAtributo(const TDocumentoHtml& doc, int indice, const QString& nome, const QString& valor,
                       TAoConcluir aoConcluir) override;
  void AoCompletarDocumento(std::function<void()> aoCompletar) override;

 private:
  // Runs `funcao` (a JavaScript function's source) with `argumentos` in `mundo`; `aoResponder` gets the
  // object it returned, or nullptr when the script could not run at all (no document).
  void Executar(const char* funcao, const QJsonArray& argumentos,
                std::function<void(const QJsonObject*)> aoResponder,
                quint32 mundo = QWebEngineScript::ApplicationWorld);
  static std::function<void(const QJsonObject*)> Concluir(TAoConcluir aoConcluir);
  void OperarElemento(const char* funcao, const TDocumentoHtml& doc, int indice, QJsonArray extras,
                      TAoConcluir aoConcluir);

  // Answers that arrive once this model is gone are dropped.
  std::shared_ptr<bool> FVivo = std::make_shared<bool>(true);
  std::unique_ptr<QWebEngineProfile> FPerfil;
  std::unique_ptr<QWebEnginePage> FPagina;
  QPointer<QWebEngineView> FVisao;
  std::function<void()> FAoCompletar;
  quint64 FSerie = 0;
};
