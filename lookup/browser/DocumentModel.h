#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

// What one attempt to prepare the query page found in the top-level document.
struct TResultadoTentativa {
  enum class TFim {
    SemDocumento,  // the first navigation has not committed yet: there is no document to look at
    Falha,         // the document or its field failed one of the searches, or the field could not be set
    Preenchida,    // the field holds the value and its key handler is gone
  };
  TFim Fim = TFim::SemDocumento;
  // The document passed the first search (the probe), so the page may be shown.
  bool PassouSonda = false;
  QString Erro;  // what failed, when a failure has a message
};

// How a load ended: `Ok` is the engine's result, true when the document has completely loaded; false when
// the load failed or was cut short. `ErrorPage` when the browser shows its own error page in place of the
// server's document (connection refused, name not found); a server's own error page (a 404 with its text)
// is a document like any other.
struct TLoadEnd {
  bool Ok = true;
  bool ErrorPage = false;
};

// The embedded browser as the window uses it. Operations answer through their callbacks on the window's
// thread, later than the call, and other events may arrive in between. An operation waits for as long as
// the page keeps the browser busy (its own script, an open alert): it answers once the page lets it run.
class IModeloDocumento {
 public:
  struct TPreenchimento {
    QString Sonda;          // id looked up first, as a readiness probe; the element found is not used
    QString Campo;          // id of the field
    QString Valor;          // set as the field's "value" attribute
    QString AtributoTecla;  // the field's key handler attribute, set to empty text
  };
  using TAoTentar = std::function<void(const TResultadoTentativa&)>;
  // The answer element's inner HTML; nullopt when there is none or the document could not be searched.
  using TAoLerConteudo = std::function<void(const std::optional<QString>&)>;

  virtual ~IModeloDocumento() = default;

  // The browser's widget, owned by the model; the window places it.
  virtual QWidget* Visao() = 0;
  virtual void Navegar(const QUrl& endereco) = 0;
  // In the top-level document: searches the element with id `Sonda`, then the field with id `Campo`
  // (the first element below the body, in document order, whose id equals the text without regard to
  // case), sets its value and clears its key handler, all in one go.
  virtual void PrepararCampo(const TPreenchimento& preenchimento, TAoTentar aoTentar) = 0;
  // The inner HTML of the first element below the top-level document's body whose whole class attribute
  // equals `classe` without regard to case, when it is an HTML element and whole: the document has been
  // parsed, or the parser has gone past the element's end.
  virtual void LerConteudo(const QString& classe, TAoLerConteudo aoLer) = 0;
  // Runs `aoIniciar` whenever the browser starts loading a page (a navigation is under way).
  virtual void OnLoadStarted(std::function<void()> aoIniciar) = 0;
  // Runs `aoCompletar` whenever a load has ended. A page with a resource that never arrives never gets
  // here.
  virtual void AoCompletarDocumento(std::function<void(const TLoadEnd&)> aoCompletar) = 0;
  // Runs `aoTerminar` when the process that renders the pages has ended (crashed or killed).
  virtual void AoTerminarRenderizador(std::function<void()> aoTerminar) = 0;
};
