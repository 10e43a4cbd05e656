#pragma once

#include <QLabel>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "HandlerQueue.h"
#include "TRespostaConsultaCNPJ.h"
#include "browser/DocumentModel.h"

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

// How long after the window shows the first attempt to prepare the query page comes (the floor), how long
// the window waits between attempts, and how often it looks for the answer while a page is loading.
//
// Attempts that find no document yet (the query page has not arrived) are not counted: the ten attempts
// are spent on documents only, so they last at least nine times `EntreTentativas` from the first document
// the window meets, however late that comes.
struct TIntervalos {
  std::chrono::milliseconds Piso{1500};
  std::chrono::milliseconds EntreTentativas{1000};
  std::chrono::milliseconds AnswerWatch{500};
};

// The program's one window: it runs one lookup of the CNPJ named by the request file in the register's
// query page and writes the response file from the answer page.
//
// The window shows first; the browser is created and sent to the query page as soon as the window is on
// the screen, so the engine's start and the page's loading overlap the floor. Each step that waits for the
// browser is a member function that the browser's answer calls, and holds the queue's turn meanwhile.
//
// The answer is looked for whenever a load ends and, while a load is under way, every `AnswerWatch`: a
// page with a resource that never arrives is read once its document has been parsed. The first content
// element that holds a CNPJ under its number label is the answer, read once; anything else is no answer
// and the session goes on.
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
    Desistiu,          // ten attempts on documents failed
    ReadingAnswer,     // an answer was found: it is read and written
    Fechada,
  };
  struct TMove {
    TEstado From, To;
  };
  // Every move the window makes, and only these; MoveTo refuses any other. An answer can be found in every
  // state from the show on, and the window can be closed in any state.
  static constexpr TMove kMoves[] = {
      {TEstado::Criada, TEstado::Carregando},               // the window shows
      {TEstado::Carregando, TEstado::PreparandoPagina},     // the floor has passed
      {TEstado::PreparandoPagina, TEstado::PaginaPronta},   // an attempt filled the field
      {TEstado::PreparandoPagina, TEstado::Desistiu},       // the tenth attempt on a document failed
      {TEstado::PaginaPronta, TEstado::PreparandoPagina},   // the renderer ended: the page is loaded again
      {TEstado::Carregando, TEstado::ReadingAnswer},        // an answer was found
      {TEstado::PreparandoPagina, TEstado::ReadingAnswer},  // an answer was found
      {TEstado::PaginaPronta, TEstado::ReadingAnswer},      // an answer was found
      {TEstado::Desistiu, TEstado::ReadingAnswer},          // an answer was found
      {TEstado::Criada, TEstado::Fechada},                  // closed, or the answer was handled
      {TEstado::Carregando, TEstado::Fechada},              // closed, or the answer was handled
      {TEstado::PreparandoPagina, TEstado::Fechada},        // closed, or the answer was handled
      {TEstado::PaginaPronta, TEstado::Fechada},            // closed, or the answer was handled
      {TEstado::Desistiu, TEstado::Fechada},                // closed, or the answer was handled
      {TEstado::ReadingAnswer, TEstado::Fechada},           // closed, or the answer was handled
  };
  using TVez = TFilaManipuladores::TVez;

  // The one way the state changes: true, with a trace line "estado <from> -> <to>: <why>", when the
  // table allows the move; false, changing nothing, when it does not.
  bool MoveTo(TEstado to, const char* why);

  void FormCreate();
  void FormShow();
  void JanelaExposta();
  void ConsultaReq();
  void CriarWebBrowser();
  void TimerExibirWebBrowserTimer();
  void WebBrowserLoadStarted();
  void WebBrowserDocumentComplete(const TLoadEnd& fim);
  void LookForTheAnswer();
  void WebBrowserRenderizadorTerminou();
  void Tentar(TVez vez);
  void ConcluirTentativa(TVez vez, const TResultadoTentativa& resultado);
  void ProcurarResposta(TVez vez);
  void LerResposta(TVez vez, const std::optional<QString>& innerHtml);
  void Fechar();
  void imgFecharClick();
  void imgMinimizarClick();

  void FalharTentativa();
  void ExibirWebBrowser();
  void ExibirStatus();
  void DefinirStatus(const QString& texto);
  void Posicionar();
  // The browser's answer, bound to the step that takes it with the queue's turn.
  template <typename... Args>
  std::function<void(Args...)> Passo(void (TfrmPrincipal::*passo)(TVez, Args...), TVez vez);

  TEstado FEstado = TEstado::Criada;
  int FTentativas = 0;
  // The last load ended on the browser's own error page.
  bool FErrorPage = false;
  // A look for the answer waits in the queue; another would find nothing new.
  bool FAnswerLookQueued = false;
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
  QTimer* FAnswerWatch;

  const TFabricaWebBrowser FFabrica;
  const TIntervalos FIntervalos;
  QUrl FEnderecoConsulta;
  TFilaManipuladores FFila;
  std::unique_ptr<IModeloDocumento> WebBrowser;
};
