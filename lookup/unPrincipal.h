#pragma once

#include <QLabel>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "TRespostaConsultaCNPJ.h"
#include "browser/ModeloDocumento.h"

class QTimer;

// A picture that answers a click.
class TImagemClicavel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* evento) override;
};

// How long the window waits before navigating, and between attempts to prepare the query page.
struct TIntervalos {
  std::chrono::milliseconds Inicializar{500};
  std::chrono::milliseconds ExibirWebBrowser{1000};
};

// The program's one window: it runs one lookup of the CNPJ named by the request file in the register's
// query page and writes the response file from the answer page.
//
// The browser answers asynchronously, so the window's handlers (an attempt to prepare the page, the
// handling of a completed document) run one after another through a queue: a handler that waits for the
// browser holds the queue until its last answer has come back.
class TfrmPrincipal : public QWidget {
  Q_OBJECT
 public:
  // The real browser; the query page is KESTCNPJ_QUERY_URL's, or the register's own.
  TfrmPrincipal();
  TfrmPrincipal(std::unique_ptr<IModeloDocumento> webBrowser, TIntervalos intervalos);
  ~TfrmPrincipal() override;

  // Document searches: the index of the first element below the body, in document order, whose id (or
  // whole class attribute) equals the text without regard to case. Throw std::runtime_error when the
  // document is not HTML or has no body.
  static std::optional<int> GetElementById(const TDocumentoHtml& Doc, const QString& Id);
  static std::optional<int> GetElementByClassName(const TDocumentoHtml& Doc, const QString& ClassName);

  const TRespostaConsultaCNPJ& Resposta() const { return FResposta; }

 protected:
  void showEvent(QShowEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;

 private:
  enum class TFimTentativa { Sucesso, Falha, SemDocumento };
  using TManipulador = std::function<void()>;

  void FormCreate();
  void FormShow();
  void ConsultaReq();
  void TimerInicializarTimer();
  void TimerExibirWebBrowserTimer();
  void EncerrarTentativa(TFimTentativa fim, bool exibirPagina);
  void WebBrowserDocumentComplete();
  void LerResposta(const TResultadoDocumento& innerHtml);
  void Fechar();
  void imgFecharClick();
  void imgMinimizarClick();

  void ExibirWebBrowser();
  void DefinirStatus(const QString& texto);
  void Posicionar();
  // Runs `manipulador` once no other handler runs; the handler calls ConcluirManipulador when done.
  void Enfileirar(TManipulador manipulador);
  void ConcluirManipulador();
  void IniciarProximoManipulador();

  int FTentativas = 0;
  TRespostaConsultaCNPJ FResposta;
  QString FCNPJ;

  QWidget* shapeTop;
  QLabel* ImgLogoKestReport;
  QLabel* lblCaption;
  TImagemClicavel* imgFechar;
  TImagemClicavel* imgMinimizar;
  QLabel* panelStatus;
  QWidget* panelWebBrowser;
  std::unique_ptr<IModeloDocumento> WebBrowser;
  QTimer* TimerInicializar;
  QTimer* TimerExibirWebBrowser;

  QUrl FEnderecoConsulta;
  bool FWebBrowserAcoplado = false;
  bool FExibida = false;
  bool FFechada = false;
  bool FManipulando = false;
  std::deque<TManipulador> FFila;
};

extern TfrmPrincipal* frmPrincipal;
