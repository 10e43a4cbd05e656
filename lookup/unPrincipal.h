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

namespace kestcnpj {

// A picture that answers a click.
class ClickableImage : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// How long after the window shows the first attempt to prepare the query page comes (the floor), how long
// the window waits between attempts, and how often it looks for the answer while a page is loading.
//
// Attempts that find no document yet (the query page has not arrived) are not counted: the ten attempts
// are spent on documents only, so they last at least nine times `betweenAttempts` from the first document
// the window meets, however late that comes.
struct Intervals {
  std::chrono::milliseconds floor{1500};
  std::chrono::milliseconds betweenAttempts{1000};
  std::chrono::milliseconds answerWatch{500};
};

// The program's one window: it runs one lookup of the CNPJ named by the request file in the register's
// query page and writes the response file from the answer page.
//
// The window shows first; the browser is created and sent to the query page as soon as the window is on
// the screen, so the engine's start and the page's loading overlap the floor. Each step that waits for the
// browser is a member function that the browser's answer calls, and holds the queue's turn meanwhile.
//
// The answer is looked for whenever a load ends and, while a load is under way, every `answerWatch`: a
// page with a resource that never arrives is read once its document has been parsed. The first content
// element that holds a CNPJ under its number label is the answer, read once; anything else is no answer
// and the session goes on.
class TfrmPrincipal : public QWidget {
  Q_OBJECT
 public:
  using WebBrowserFactory = std::function<std::unique_ptr<IDocumentModel>()>;

  // The real browser; the query page is KESTCNPJ_QUERY_URL's, or the register's own.
  TfrmPrincipal();
  TfrmPrincipal(WebBrowserFactory factory, Intervals intervals);
  ~TfrmPrincipal() override;

  const TRespostaConsultaCNPJ& Resposta() const { return FResposta; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class State {
    Created,        // not shown yet
    Loading,        // shown; the floor has not passed
    PreparingPage,  // attempts to fill the query page's field
    PageReady,      // the field is filled; the person solves the challenge
    GaveUp,         // ten attempts on documents failed
    ReadingAnswer,  // an answer was found: it is read and written
    Closed,
  };
  struct Move {
    State from, to;
  };
  // Every move the window makes, and only these; MoveTo refuses any other. An answer can be found in every
  // state from the show on, and the window can be closed in any state.
  static constexpr Move kMoves[] = {
      {State::Created, State::Loading},              // the window shows
      {State::Loading, State::PreparingPage},        // the floor has passed
      {State::PreparingPage, State::PageReady},      // an attempt filled the field
      {State::PreparingPage, State::GaveUp},         // the tenth attempt on a document failed
      {State::PageReady, State::PreparingPage},      // the renderer ended: the page is loaded again
      {State::Loading, State::ReadingAnswer},        // an answer was found
      {State::PreparingPage, State::ReadingAnswer},  // an answer was found
      {State::PageReady, State::ReadingAnswer},      // an answer was found
      {State::GaveUp, State::ReadingAnswer},         // an answer was found
      {State::Created, State::Closed},               // closed, or the answer was handled
      {State::Loading, State::Closed},               // closed, or the answer was handled
      {State::PreparingPage, State::Closed},         // closed, or the answer was handled
      {State::PageReady, State::Closed},             // closed, or the answer was handled
      {State::GaveUp, State::Closed},                // closed, or the answer was handled
      {State::ReadingAnswer, State::Closed},         // closed, or the answer was handled
  };
  using Turn = HandlerQueue::Turn;

  // The one way the state changes: true, with a trace line "estado <from> -> <to>: <why>", when the
  // table allows the move; false, changing nothing, when it does not.
  bool MoveTo(State to, const char* why);

  void FormCreate();
  void FormShow();
  void WindowExposed();
  void ConsultaReq();
  void CreateWebBrowser();
  void TimerExibirWebBrowserTimer();
  void WebBrowserLoadStarted();
  void WebBrowserDocumentComplete(const LoadEnd& end);
  void LookForTheAnswer();
  void WebBrowserRenderProcessEnded();
  void Attempt(Turn turn);
  void FinishAttempt(Turn turn, const AttemptResult& result);
  void AskForAnswer(Turn turn);
  void TakeAnswer(Turn turn, const std::optional<QString>& innerHtml);
  void Fechar();
  void imgFecharClick();
  void imgMinimizarClick();

  void AttemptFailed();
  void ShowWebBrowser();
  void ShowStatus();
  void SetStatus(const QString& text);
  void LayOut();
  // The browser's answer, bound to the step that takes it with the queue's turn.
  template <typename... Args>
  std::function<void(Args...)> Step(void (TfrmPrincipal::*step)(Turn, Args...), Turn turn);

  State state_ = State::Created;
  int FTentativas = 0;
  // The last load ended on the browser's own error page.
  bool errorPage_ = false;
  // A look for the answer waits in the queue; another would find nothing new.
  bool answerLookQueued_ = false;
  TRespostaConsultaCNPJ FResposta;
  QString FCNPJ;
  // The request file's error, reported once the window is on the screen.
  std::optional<QString> requestError_;

  QWidget* shapeTop;
  QLabel* ImgLogoKestReport;
  QLabel* lblCaption;
  ClickableImage* imgFechar;
  ClickableImage* imgMinimizar;
  QWidget* panelWebBrowser;
  QLabel* panelStatus;
  QTimer* TimerExibirWebBrowser;
  QTimer* answerWatch_;

  const WebBrowserFactory factory_;
  const Intervals intervals_;
  QUrl queryAddress_;
  HandlerQueue queue_;
  std::unique_ptr<IDocumentModel> WebBrowser;
};

}  // namespace kestcnpj
