#include "unPrincipal.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <iterator>

#include "AnswerReader.h"
#include "DiretorioIBGE.h"
#include "ExchangeFiles.h"
#include "QueryAddress.h"
#include "browser/Trace.h"
#include "browser/WebDocumentModel.h"

// The pictures live in a static library, whose resource initialiser nothing else would pull in. The
// initialiser is declared at global scope, so this stays outside the namespace.
static void LoadPictures() { Q_INIT_RESOURCE(kestcnpj); }

namespace kestcnpj {

namespace {

constexpr int kTopBarHeight = 49;
constexpr int kMaxAttempts = 10;
const QString kLoadFailed = QStringLiteral("Não foi possível carregar a página de consulta. Tente novamente");
const QColor kTopBarColour(182, 178, 178);
const QColor kStatusColour(112, 108, 108);

// Segoe UI is the window's typeface; where it is not installed, Open Sans is the closest at hand. Qt turns
// to a substitute only for a family it can't find, so nothing needs to list the installed ones.
void SubstituteSegoe() { QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Open Sans")); }

QFont SegoeFont(int pixelHeight) {
  QFont font(QStringLiteral("Segoe UI"));
  font.setBold(true);
  font.setPixelSize(pixelHeight);
  return font;
}

QPixmap Picture(const QString& resource, int side) {
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  QSvgRenderer(resource).render(&painter);
  return picture;
}

void Paint(QWidget* control, const QColor& background) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, Qt::white);
  control->setPalette(palette);
  control->setAutoFillBackground(true);
}

void PrepareButton(QLabel* button, const char* name, const QString& picture) {
  button->setObjectName(name);
  button->setPixmap(Picture(picture, 42));
  button->setCursor(Qt::PointingHandCursor);
}

}  // namespace

void ClickableImage::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

TfrmPrincipal::TfrmPrincipal()
    : TfrmPrincipal([] { return std::make_unique<WebDocumentModel>(); }, Intervals{}) {}

TfrmPrincipal::TfrmPrincipal(WebBrowserFactory factory, Intervals intervals)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      shapeTop(new QWidget(this)),
      ImgLogoKestReport(new QLabel(this)),
      lblCaption(new QLabel(QStringLiteral("Caption"), this)),
      imgFechar(new ClickableImage(this)),
      imgMinimizar(new ClickableImage(this)),
      panelWebBrowser(new QWidget(this)),
      panelStatus(new QLabel(QStringLiteral("Carregando..."), this)),
      TimerExibirWebBrowser(new QTimer(this)),
      answerWatch_(new QTimer(this)),
      factory_(std::move(factory)),
      intervals_(intervals) {
  LoadPictures();
  SubstituteSegoe();
  setWindowTitle(QStringLiteral("KestCnpj"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(1000, 600);

  shapeTop->setObjectName("shapeTop");
  Paint(shapeTop, kTopBarColour);
  ImgLogoKestReport->setObjectName("ImgLogoKestReport");
  ImgLogoKestReport->setGeometry(6, 8, 37, 37);
  ImgLogoKestReport->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ImgLogoKestReport->setPixmap(Picture(QStringLiteral(":/kestcnpj/logo.svg"), 32));
  lblCaption->setObjectName("lblCaption");
  lblCaption->setTextFormat(Qt::PlainText);
  lblCaption->setFont(SegoeFont(27));
  lblCaption->setStyleSheet(QStringLiteral("color: white"));
  lblCaption->move(48, 6);
  lblCaption->adjustSize();
  PrepareButton(imgFechar, "imgFechar", QStringLiteral(":/kestcnpj/fechar.svg"));
  PrepareButton(imgMinimizar, "imgMinimizar", QStringLiteral(":/kestcnpj/minimizar.svg"));
  // The browser's panel has the page's size from the start, behind the status panel, so the engine lays
  // out and paints the page while the person still sees "Carregando...".
  panelWebBrowser->setObjectName("panelWebBrowser");
  panelStatus->setObjectName("panelStatus");
  panelStatus->setTextFormat(Qt::PlainText);
  panelStatus->setAlignment(Qt::AlignCenter);
  panelStatus->setFont(SegoeFont(20));
  Paint(panelStatus, kStatusColour);
  // One-shot: each attempt starts the next tick only when it wants one.
  TimerExibirWebBrowser->setObjectName("TimerExibirWebBrowser");
  TimerExibirWebBrowser->setSingleShot(true);
  TimerExibirWebBrowser->setTimerType(Qt::PreciseTimer);
  answerWatch_->setInterval(intervals_.answerWatch);

  connect(imgFechar, &ClickableImage::clicked, this, &TfrmPrincipal::imgFecharClick);
  connect(imgMinimizar, &ClickableImage::clicked, this, &TfrmPrincipal::imgMinimizarClick);
  connect(TimerExibirWebBrowser, &QTimer::timeout, this, &TfrmPrincipal::TimerExibirWebBrowserTimer);
  connect(answerWatch_, &QTimer::timeout, this, &TfrmPrincipal::LookForTheAnswer);
  FormCreate();
}

TfrmPrincipal::~TfrmPrincipal() = default;

template <typename... Args>
std::function<void(Args...)> TfrmPrincipal::Step(void (TfrmPrincipal::*step)(Turn, Args...), Turn turn) {
  // The browser keeps its callbacks copyable; the ticket inside stays one, and goes back with the last copy
  // when the browser drops the answer.
  auto held = std::make_shared<Turn>(std::move(turn));
  return [this, step, held](Args... args) { (this->*step)(std::move(*held), args...); };
}

bool TfrmPrincipal::MoveTo(State to, const char* why) {
  // The states as the trace names them, which the end-to-end tests and the scripts read.
  static constexpr const char* kNames[] = {"Criada",   "Carregando",    "PreparandoPagina", "PaginaPronta",
                                           "Desistiu", "ReadingAnswer", "Fechada"};
  static_assert(std::size(kNames) == static_cast<size_t>(State::Closed) + 1);
  const QString move =
      QStringLiteral("%1 -> %2: %3")
          .arg(kNames[static_cast<size_t>(state_)], kNames[static_cast<size_t>(to)], QString::fromUtf8(why));
  const bool allowed =
      std::ranges::any_of(kMoves, [&](const Move& m) { return m.from == state_ && m.to == to; });
  Trace(allowed ? "estado" : "estado-recusado", move);
  if (allowed) state_ = to;
  return allowed;
}

void TfrmPrincipal::FormCreate() {
  FTentativas = 0;
  FResposta.Clear();
  LayOut();
}

void TfrmPrincipal::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (state_ != State::Created) return;
  MoveTo(State::Loading, "janela exibida");
  FormShow();
}

void TfrmPrincipal::FormShow() {
  setGeometry(screen()->availableGeometry());
  Trace("janela", QStringLiteral("%1 %2 %3 %4").arg(x()).arg(y()).arg(width()).arg(height()));
  try {
    ConsultaReq();
  } catch (const std::exception& error) {
    requestError_ = QString::fromUtf8(error.what());
    Trace("erro-requisicao", *requestError_);
  }
  if (!requestError_) TimerExibirWebBrowser->start(intervals_.floor);
  windowHandle()->installEventFilter(this);
}

// Whatever comes next waits until the window is on the screen: the browser's start would hold back the
// window's first paint, and an error box shown earlier would end up beneath the window.
bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    QTimer::singleShot(0, this, &TfrmPrincipal::WindowExposed);
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmPrincipal::WindowExposed() {
  Trace("janela-exposta");
  if (state_ == State::Closed || WebBrowser) return;
  if (!requestError_) return CreateWebBrowser();
  QMessageBox box(QMessageBox::Critical, windowTitle(), *requestError_, QMessageBox::Ok, this);
  box.exec();
}

void TfrmPrincipal::ConsultaReq() {
  const std::optional<Request> request = ReadRequest();
  if (request) {
    FCNPJ = QString::fromStdString(request->CNPJ);
    lblCaption->setText(QString::fromStdString(request->Caption));
    lblCaption->adjustSize();
  }
  Trace("caption", lblCaption->text());
  Trace("cnpj", FCNPJ);
}

void TfrmPrincipal::CreateWebBrowser() {
  WebBrowser = factory_();
  WebBrowser->View()->setParent(panelWebBrowser);
  WebBrowser->View()->setObjectName("WebBrowser");
  WebBrowser->View()->show();
  LayOut();
  WebBrowser->OnLoadStarted([this] { WebBrowserLoadStarted(); });
  WebBrowser->OnLoadFinished([this](const LoadEnd& end) { WebBrowserDocumentComplete(end); });
  WebBrowser->OnRenderProcessEnded([this] { WebBrowserRenderProcessEnded(); });
  queryAddress_ = QueryAddress(qEnvironmentVariable("KESTCNPJ_QUERY_URL"), FCNPJ);
  Trace("navegar", queryAddress_.toString());
  WebBrowser->Navigate(queryAddress_);
}

void TfrmPrincipal::TimerExibirWebBrowserTimer() {
  if (state_ == State::Loading) MoveTo(State::PreparingPage, "piso");
  queue_.Enqueue([this](Turn turn) { Attempt(std::move(turn)); });
}

// A load under way may never end (a resource that never arrives): its document is looked at meanwhile.
void TfrmPrincipal::WebBrowserLoadStarted() {
  Trace("carga-iniciada");
  errorPage_ = false;
  if (state_ != State::Closed) answerWatch_->start();
}

// A page that completes after the floor is tried at once, without waiting for the next tick, even when an
// attempt is under way: that one may have met the page half loaded. Answer detection runs in every state.
void TfrmPrincipal::WebBrowserDocumentComplete(const LoadEnd& end) {
  Trace("documento-completo",
        QStringLiteral("%1%2").arg(end.ok ? "ok" : "falhou", end.errorPage ? ", pagina de erro" : ""));
  answerWatch_->stop();
  errorPage_ = end.errorPage;
  if (state_ == State::PreparingPage) {
    TimerExibirWebBrowser->stop();
    queue_.Enqueue([this](Turn turn) { Attempt(std::move(turn)); });
  }
  LookForTheAnswer();
}

void TfrmPrincipal::LookForTheAnswer() {
  if (answerLookQueued_ || state_ == State::Closed || state_ == State::ReadingAnswer) return;
  answerLookQueued_ = true;
  queue_.Enqueue([this](Turn turn) { AskForAnswer(std::move(turn)); });
}

// A page left without its renderer stays blank: it is loaded again, and that counts as a failed attempt
// while the window is preparing or has prepared the page. Before the floor the floor's attempt comes; once
// given up, the window tries no more.
void TfrmPrincipal::WebBrowserRenderProcessEnded() {
  Trace("renderizador-terminou");
  if (state_ == State::Closed || state_ == State::ReadingAnswer) return;
  WebBrowser->Navigate(queryAddress_);
  if (state_ != State::PreparingPage && state_ != State::PageReady) return;
  ++FTentativas;
  Trace("tentativa", QStringLiteral("%1 renderizador").arg(FTentativas));
  if (state_ == State::PageReady) MoveTo(State::PreparingPage, "renderizador terminou");
  AttemptFailed();
}

void TfrmPrincipal::Attempt(Turn turn) {
  if (state_ != State::PreparingPage) return;
  TimerExibirWebBrowser->stop();
  // A window kept off the screen until the floor gets its browser now, and finds no document yet.
  if (!WebBrowser) CreateWebBrowser();
  WebBrowser->FillField(
      {QStringLiteral("g-recaptcha-response"), QStringLiteral("cnpj"), FCNPJ, QStringLiteral("OnKeyUp")},
      Step(&TfrmPrincipal::FinishAttempt, std::move(turn)));
}

void TfrmPrincipal::FinishAttempt(Turn, const AttemptResult& result) {
  using Outcome = AttemptResult::Outcome;
  if (state_ != State::PreparingPage) return;
  if (!result.error.isEmpty()) Trace("erro-tentativa", result.error);
  // Until the query page has arrived there is nothing to try: such an attempt uses up none of the ten.
  if (result.outcome == Outcome::NoDocument && !errorPage_) {
    Trace("tentativa", QStringLiteral("sem documento"));
    return TimerExibirWebBrowser->start(intervals_.betweenAttempts);
  }
  ++FTentativas;
  const char* how = result.outcome == Outcome::Filled ? "preenchida"
                    : errorPage_                      ? "pagina de erro"
                                                      : "falhou";
  Trace("tentativa", QStringLiteral("%1 %2").arg(FTentativas).arg(how));
  if (result.outcome == Outcome::Filled) {
    ShowWebBrowser();
    MoveTo(State::PageReady, "campo preenchido");
    return;
  }
  // The browser's own error page stays behind the status panel.
  if (result.passedProbe && !errorPage_) ShowWebBrowser();
  AttemptFailed();
}

// After a failed attempt: the next tick, or none after the tenth, which sets the failure text. Over the
// browser's own error page the status panel shows, so that the text is seen.
void TfrmPrincipal::AttemptFailed() {
  if (FTentativas < kMaxAttempts) return TimerExibirWebBrowser->start(intervals_.betweenAttempts);
  SetStatus(kLoadFailed);
  if (errorPage_) ShowStatus();
  MoveTo(State::GaveUp, "dez tentativas falharam");
}

void TfrmPrincipal::AskForAnswer(Turn turn) {
  answerLookQueued_ = false;
  if (state_ == State::Closed || state_ == State::ReadingAnswer) return;
  WebBrowser->ReadContent(QStringLiteral("conteudo"), Step(&TfrmPrincipal::TakeAnswer, std::move(turn)));
}

// A content element without a CNPJ under its number label (an error page, a page that uses the class for
// something else, a label followed by help text) is no answer: the session goes on as if it were not
// there. An answer, readable or one whose text fails the reader, ends the lookup.
void TfrmPrincipal::TakeAnswer(Turn, const std::optional<QString>& innerHtml) {
  if (!innerHtml || state_ == State::Closed || state_ == State::ReadingAnswer) return;
  const std::string html = innerHtml->toStdString();
  if (!AnswerCnpj(html)) return Trace("sem-resposta");
  MoveTo(State::ReadingAnswer, "resposta encontrada");
  answerWatch_->stop();
  TimerExibirWebBrowser->stop();
  try {
    TRespostaConsultaCNPJ answer;
    TratarRetorno(html, answer);
    ShowStatus();
    FResposta = answer;
    FResposta.Sucesso = true;
    FResposta.Erro.clear();
    GravarResposta(FResposta, ObterCodigoIBGE(FResposta));
    Trace("resposta-gravada");
  } catch (const std::exception& error) {
    ShowStatus();
    FResposta.Clear();
    FResposta.Erro = std::string("Erro ao recuperar dados: ") + error.what();
    Trace("erro-resposta", QString::fromStdString(FResposta.Erro));
  }
  Fechar();
}

void TfrmPrincipal::Fechar() {
  if (!MoveTo(State::Closed, "fechar")) return;
  queue_.Close();
  TimerExibirWebBrowser->stop();
  answerWatch_->stop();
  close();
}

void TfrmPrincipal::imgFecharClick() { Fechar(); }

void TfrmPrincipal::imgMinimizarClick() { showMinimized(); }

void TfrmPrincipal::ShowWebBrowser() {
  if (panelStatus->isHidden()) return;
  Trace("exibir-pagina");
  panelStatus->hide();
}

void TfrmPrincipal::ShowStatus() {
  panelStatus->show();
  panelWebBrowser->hide();
}

void TfrmPrincipal::SetStatus(const QString& text) {
  panelStatus->setText(text);
  Trace("status", text);
}

void TfrmPrincipal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

// The design is 1000 × 600: the two pictures keep their distance to the right edge, the panels fill
// what lies below the top bar.
void TfrmPrincipal::LayOut() {
  const int fullWidth = width();
  const QRect belowTopBar(0, kTopBarHeight, fullWidth, height() - kTopBarHeight);
  shapeTop->setGeometry(0, 0, fullWidth, kTopBarHeight);
  imgFechar->setGeometry(fullWidth - (1000 - 942), 3, 42, 42);
  imgMinimizar->setGeometry(fullWidth - (1000 - 886), 3, 42, 42);
  panelStatus->setGeometry(belowTopBar);
  panelWebBrowser->setGeometry(belowTopBar);
  if (WebBrowser) WebBrowser->View()->setGeometry(0, 0, belowTopBar.width(), belowTopBar.height());
}

}  // namespace kestcnpj
