#pragma once

#include <QLabel>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "FilaManipuladores.h"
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

// How long after the window shows the first attempt to prepare the query page comes (the floor), and how
// long the window waits between attempts.
struct TIntervalos {
  std::chrono::milliseconds Piso{1500};
  std::chrono::milliseconds EntreTentativas{1000};
};

// The program's one window: it runs one lookup of the CNPJ named by the request file in the register's
// query page and writes the response file from the answer page.
//
// The window shows first; the browser is created and sent to the query page as soon as the window is on
// the screen, so the engine's start and the page's loading overlap the floor. Each step that waits for the
// browser is a member function that the browser's answer calls, and holds the queue's turn meanwhile.
class TfrmPrincipal : public QWidget {
  Q_OBJECT
 public:
  using TFabricaWebBrowser = std::function<std::unique_ptr<IModeloDocumento>()>;

  // The real browser; the query page is KESTCNPJ_QUERY_URL's, or the register's own.
  TfrmPrincipal();
  TfrmPrincipal(TFabricaWebBrowser fabrica, TIntervalos intervalos);
  ~TfrmPrincipal() override;

  const TRespostaConsultaCNPJ& Resposta() const { return FResposta; }

 protected:
  void showEvent(QShowEvent* evento) override;
  void resizeEvent(QResizeEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  enum class TEstado {
    Criada,            // not shown yet
    Carregando,        // shown; the floor has not passed
    PreparandoPagina,  // attempts to fill the query page's field
    PaginaPronta,      // the field is filled; the person solves the challenge
    Desistiu,          // ten attempts failed
    Fechada,
  };
  using TVez = TFilaManipuladores::TVez;

  void FormCreate();
  void FormShow();
  void JanelaExposta();
  void ConsultaReq();
  void CriarWebBrowser();
  void TimerExibirWebBrowserTimer();
  void WebBrowserDocumentComplete();
  void WebBrowserRenderizadorTerminou();
  void Tentar(TVez vez);
  void ConcluirTentativa(TVez vez, const TResultadoTentativa& resultado);
  void ProcurarResposta(TVez vez);
  void LerResposta(TVez vez, const std::optional<QString>& innerHtml);
  void Fechar();
  void imgFecharClick();
  void imgMinimizarClick();

  void FalharTentativa(bool comDocumento);
  void ExibirWebBrowser();
  void ExibirStatus();
  void DefinirStatus(const QString& texto);
  void Posicionar();
  // The browser's answer, bound to the step that takes it with the queue's turn.
  template <typename... Args>
  std::function<void(Args...)> Passo(void (TfrmPrincipal::*passo)(TVez, Args...), TVez vez);

  TEstado FEstado = TEstado::Criada;
  int FTentativas = 0;
  TRespostaConsultaCNPJ FResposta;
  QString FCNPJ;
  // The request file's error, reported once the window is on the screen.
  std::optional<QString> FErroRequisicao;

  QWidget* shapeTop;
  QLabel* ImgLogoKestReport;
  QLabel* lblCaption;
  TImagemClicavel* imgFechar;
  TImagemClicavel* imgMinimizar;
  QWidget* panelWebBrowser;
  QLabel* panelStatus;
  QTimer* TimerExibirWebBrowser;

  const TFabricaWebBrowser FFabrica;
  const TIntervalos FIntervalos;
  QUrl FEnderecoConsulta;
  TFilaManipuladores FFila;
  std::unique_ptr<IModeloDocumento> WebBrowser;
};
