#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

// One element below a document's body, as the window's searches see it.
struct TElementoDocumento {
  QString Id;
  QString Classe;     // the class attribute's whole text
  bool Html = false;  // the element has an HTML element view
};

// One look at the browser's top-level document. Its elements are addressed by their index in
// `Elementos` (document order); the addresses hold while this look is the latest at that document.
struct TDocumentoHtml {
  quint64 Serie = 0;
  bool Html = false;
  bool TemBody = false;
  std::vector<TElementoDocumento> Elementos;  // empty unless Html and TemBody
};

// The answer of an operation on an element: its text, or the error's message when Ok is false.
struct TResultadoDocumento {
  bool Ok = false;
  QString Texto;
};

// The embedded browser as the window uses it. Operations answer through their callbacks on the window's
// thread, later than the call, and other events may arrive in between.
class IModeloDocumento {
 public:
  using TAoLerDocumento = std::function<void(std::optional<TDocumentoHtml>)>;
  using TAoConcluir = std::function<void(const TResultadoDocumento&)>;

  virtual ~IModeloDocumento() = default;

  // The browser's widget; whoever places it in a parent widget owns it from then on.
  virtual QWidget* Visao() = 0;
  virtual void Navegar(const QUrl& endereco) = 0;
  // The top-level document; nullopt while the browser has none.
  virtual void DocumentoAtual(TAoLerDocumento aoLer) = 0;
  virtual void InnerHtml(const TDocumentoHtml& doc, int indice, TAoConcluir aoConcluir) = 0;
  // Matches the attribute's name without regard to case; "value" also changes what a field shows.
  virtual void DefinirAtributo(const TDocumentoHtml& doc, int indice, const QString& nome,
                               const QString& valor, TAoConcluir aoConcluir) = 0;
  // Runs `aoCompletar` whenever a document has completely loaded.
  virtual void AoCompletarDocumento(std::function<void()> aoCompletar) = 0;
};
