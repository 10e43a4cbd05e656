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

#include "ArquivosTroca.h"
#include "DiretorioIBGE.h"
#include "EnderecoConsulta.h"
#include "LeitorResposta.h"
#include "browser/WebDocumentModel.h"
#include "browser/Trace.h"

// The pictures live in a static library, whose resource initialiser nothing else would pull in.
static void CarregarFiguras() { Q_INIT_RESOURCE(kestcnpj); }

namespace {

constexpr int kAlturaTopo = 49;
constexpr int kMaximoTentativas = 10;
const QString kFalhaCarregar =
    QStringLiteral("Não foi possível carregar a página de consulta. Tente novamente");
const QColor kCorTopo(182, 178, 178);
const QColor kCorStatus(112, 108, 108);

// Segoe UI is the window's typeface; where it is not installed, Open Sans is the closest at hand. Qt turns
// to a substitute only for a family it can't find, so nothing needs to list the installed ones.
void SubstituirSegoe() { QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Open Sans")); }

QFont FonteSegoe(int alturaPixels) {
  QFont fonte(QStringLiteral("Segoe UI"));
  fonte.setBold(true);
  fonte.setPixelSize(alturaPixels);
  return fonte;
}

QPixmap Figura(const QString& recurso, int lado) {
  QPixmap figura(lado, lado);
  figura.fill(Qt::transparent);
  QPainter pintor(&figura);
  QSvgRenderer(recurso).render(&pintor);
  return figura;
}

void Pintar(QWidget* controle, const QColor& fundo) {
  QPalette paleta = controle->palette();
  paleta.setColor(QPalette::Window, fundo);
  paleta.setColor(QPalette::WindowText, Qt::white);
  controle->setPalette(paleta);
  controle->setAutoFillBackground(true);
}

void PrepararBotao(QLabel* botao, const char* nome, const QString& figura) {
  botao->setObjectName(nome);
  botao->setPixmap(Figura(figura, 42));
  botao->setCursor(Qt::PointingHandCursor);
}

}  // namespace

void TImagemClicavel::mouseReleaseEvent(QMouseEvent* evento) {
  QLabel::mouseReleaseEvent(evento);
  if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint())) emit clicked();
}

TfrmPrincipal::TfrmPrincipal()
    : TfrmPrincipal([] { return std::make_unique<TModeloDocumentoWeb>(); }, TIntervalos{}) {}

TfrmPrincipal::TfrmPrincipal(TFabricaWebBrowser fabrica, TIntervalos intervalos)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      shapeTop(new QWidget(this)),
      ImgLogoKestReport(new QLabel(this)),
      lblCaption(new QLabel(QStringLiteral("Caption"), this)),
      imgFechar(new TImagemClicavel(this)),
      imgMinimizar(new TImagemClicavel(this)),
      panelWebBrowser(new QWidget(this)),
      panelStatus(new QLabel(QStringLiteral("Carregando..."), this)),
      TimerExibirWebBrowser(new QTimer(this)),
      FAnswerWatch(new QTimer(this)),
      FFabrica(std::move(fabrica)),
      FIntervalos(intervalos) {
  CarregarFiguras();
  SubstituirSegoe();
  setWindowTitle(QStringLiteral("KestCnpj"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(1000, 600);

  shapeTop->setObjectName("shapeTop");
  Pintar(shapeTop, kCorTopo);
  ImgLogoKestReport->setObjectName("ImgLogoKestReport");
  ImgLogoKestReport->setGeometry(6, 8, 37, 37);
  ImgLogoKestReport->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ImgLogoKestReport->setPixmap(Figura(QStringLiteral(":/kestcnpj/logo.svg"), 32));
  lblCaption->setObjectName("lblCaption");
  lblCaption->setTextFormat(Qt::PlainText);
  lblCaption->setFont(FonteSegoe(27));
  lblCaption->setStyleSheet(QStringLiteral("color: white"));
  lblCaption->move(48, 6);
  lblCaption->adjustSize();
  PrepararBotao(imgFechar, "imgFechar", QStringLiteral(":/kestcnpj/fechar.svg"));
  PrepararBotao(imgMinimizar, "imgMinimizar", QStringLiteral(":/kestcnpj/minimizar.svg"));
  // The browser's panel has the page's size from the start, behind the status panel, so the engine lays
  // out and paints the page while the person still sees "Carregando...".
  panelWebBrowser->setObjectName("panelWebBrowser");
  panelStatus->setObjectName("panelStatus");
  panelStatus->setTextFormat(Qt::PlainText);
  panelStatus->setAlignment(Qt::AlignCenter);
  panelStatus->setFont(FonteSegoe(20));
  Pintar(panelStatus, kCorStatus);
  // One-shot: each attempt starts the next tick only when it wants one.
  TimerExibirWebBrowser->setObjectName("TimerExibirWebBrowser");
  TimerExibirWebBrowser->setSingleShot(true);
  TimerExibirWebBrowser->setTimerType(Qt::PreciseTimer);
  FAnswerWatch->setInterval(FIntervalos.AnswerWatch);

  connect(imgFechar, &TImagemClicavel::clicked, this, &TfrmPrincipal::imgFecharClick);
  connect(imgMinimizar, &TImagemClicavel::clicked, this, &TfrmPrincipal::imgMinimizarClick);
  connect(TimerExibirWebBrowser, &QTimer::timeout, this, &TfrmPrincipal::TimerExibirWebBrowserTimer);
  connect(FAnswerWatch, &QTimer::timeout, this, &TfrmPrincipal::LookForTheAnswer);
  FormCreate();
}

TfrmPrincipal::~TfrmPrincipal() = default;

template <typename... Args>
std::function<void(Args...)> TfrmPrincipal::Passo(void (TfrmPrincipal::*passo)(TVez, Args...), TVez vez) {
  // The browser keeps its callbacks copyable; the ticket inside stays one, and goes back with the last copy
  // when the browser drops the answer.
  auto guardada = std::make_shared<TVez>(std::move(vez));
  return [this, passo, guardada](Args... args) { (this->*passo)(std::move(*guardada), args...); };
}

bool TfrmPrincipal::MoveTo(TEstado to, const char* why) {
  static constexpr const char* kNames[] = {"Criada",   "Carregando",    "PreparandoPagina", "PaginaPronta",
                                           "Desistiu", "ReadingAnswer", "Fechada"};
  static_assert(std::size(kNames) == static_cast<size_t>(TEstado::Fechada) + 1);
  const QString move =
      QStringLiteral("%1 -> %2: %3")
          .arg(kNames[static_cast<size_t>(FEstado)], kNames[static_cast<size_t>(to)], QString::fromUtf8(why));
  const bool allowed =
      std::ranges::any_of(kMoves, [&](const TMove& m) { return m.From == FEstado && m.To == to; });
  RegistrarRastro(allowed ? "estado" : "estado-recusado", move);
  if (allowed) FEstado = to;
  return allowed;
}

void TfrmPrincipal::FormCreate() {
  FTentativas = 0;
  FResposta.Clear();
  Posicionar();
}

void TfrmPrincipal::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  if (FEstado != TEstado::Criada) return;
  MoveTo(TEstado::Carregando, "janela exibida");
  FormShow();
}

void TfrmPrincipal::FormShow() {
  setGeometry(screen()->availableGeometry());
  RegistrarRastro("janela", QStringLiteral("%1 %2 %3 %4").arg(x()).arg(y()).arg(width()).arg(height()));
  try {
    ConsultaReq();
  } catch (const std::exception& erro) {
    FErroRequisicao = QString::fromUtf8(erro.what());
    RegistrarRastro("erro-requisicao", *FErroRequisicao);
  }
  if (!FErroRequisicao) TimerExibirWebBrowser->start(FIntervalos.Piso);
  windowHandle()->installEventFilter(this);
}

// Whatever comes next waits until the window is on the screen: the browser's start would hold back the
// window's first paint, and an error box shown earlier would end up beneath the window.
bool TfrmPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == windowHandle() && evento->type() == QEvent::Expose && windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    QTimer::singleShot(0, this, &TfrmPrincipal::JanelaExposta);
  }
  return QWidget::eventFilter(objeto, evento);
}

void TfrmPrincipal::JanelaExposta() {
  RegistrarRastro("janela-exposta");
  if (FEstado == TEstado::Fechada || WebBrowser) return;
  if (!FErroRequisicao) return CriarWebBrowser();
  QMessageBox caixa(QMessageBox::Critical, windowTitle(), *FErroRequisicao, QMessageBox::Ok, this);
  caixa.exec();
}

void TfrmPrincipal::ConsultaReq() {
  const std::optional<TRequisicao> requisicao = LerRequisicao();
  if (requisicao) {
    FCNPJ = QString::fromStdString(requisicao->CNPJ);
    lblCaption->setText(QString::fromStdString(requisicao->Caption));
    lblCaption->adjustSize();
  }
  RegistrarRastro("caption", lblCaption->text());
  RegistrarRastro("cnpj", FCNPJ);
}

void TfrmPrincipal::CriarWebBrowser() {
  WebBrowser = FFabrica();
  WebBrowser->Visao()->setParent(panelWebBrowser);
  WebBrowser->Visao()->setObjectName("WebBrowser");
  WebBrowser->Visao()->show();
  Posicionar();
  WebBrowser->OnLoadStarted([this] { WebBrowserLoadStarted(); });
  WebBrowser->AoCompletarDocumento([this](const TLoadEnd& fim) { WebBrowserDocumentComplete(fim); });
  WebBrowser->AoTerminarRenderizador([this] { WebBrowserRenderizadorTerminou(); });
  FEnderecoConsulta = EnderecoConsulta(qEnvironmentVariable("KESTCNPJ_QUERY_URL"), FCNPJ);
  RegistrarRastro("navegar", FEnderecoConsulta.toString());
  WebBrowser->Navegar(FEnderecoConsulta);
}

void TfrmPrincipal::TimerExibirWebBrowserTimer() {
  if (FEstado == TEstado::Carregando) MoveTo(TEstado::PreparandoPagina, "piso");
  FFila.Enfileirar([this](TVez vez) { Tentar(std::move(vez)); });
}

// A load under way may never end (a resource that never arrives): its document is looked at meanwhile.
void TfrmPrincipal::WebBrowserLoadStarted() {
  RegistrarRastro("carga-iniciada");
  FErrorPage = false;
  if (FEstado != TEstado::Fechada) FAnswerWatch->start();
}

// A page that completes after the floor is tried at once, without waiting for the next tick, even when an
// attempt is under way: that one may have met the page half loaded. Answer detection runs in every state.
void TfrmPrincipal::WebBrowserDocumentComplete(const TLoadEnd& fim) {
  RegistrarRastro("documento-completo", QStringLiteral("%1%2").arg(fim.Ok ? "ok" : "falhou",
                                                                   fim.ErrorPage ? ", pagina de erro" : ""));
  FAnswerWatch->stop();
  FErrorPage = fim.ErrorPage;
  if (FEstado == TEstado::PreparandoPagina) {
    TimerExibirWebBrowser->stop();
    FFila.Enfileirar([this](TVez vez) { Tentar(std::move(vez)); });
  }
  LookForTheAnswer();
}

void TfrmPrincipal::LookForTheAnswer() {
  if (FAnswerLookQueued || FEstado == TEstado::Fechada || FEstado == TEstado::ReadingAnswer) return;
  FAnswerLookQueued = true;
  FFila.Enfileirar([this](TVez vez) { ProcurarResposta(std::move(vez)); });
}

// A page left without its renderer stays blank: it is loaded again, and that counts as a failed attempt
// while the window is preparing or has prepared the page. Before the floor the floor's attempt comes; once
// given up, the window tries no more.
void TfrmPrincipal::WebBrowserRenderizadorTerminou() {
  RegistrarRastro("renderizador-terminou");
  if (FEstado == TEstado::Fechada || FEstado == TEstado::ReadingAnswer) return;
  WebBrowser->Navegar(FEnderecoConsulta);
  if (FEstado != TEstado::PreparandoPagina && FEstado != TEstado::PaginaPronta) return;
  ++FTentativas;
  RegistrarRastro("tentativa", QStringLiteral("%1 renderizador").arg(FTentativas));
  if (FEstado == TEstado::PaginaPronta) MoveTo(TEstado::PreparandoPagina, "renderizador terminou");
  FalharTentativa();
}

void TfrmPrincipal::Tentar(TVez vez) {
  if (FEstado != TEstado::PreparandoPagina) return;
  TimerExibirWebBrowser->stop();
  // A window kept off the screen until the floor gets its browser now, and finds no document yet.
  if (!WebBrowser) CriarWebBrowser();
  WebBrowser->PrepararCampo(
      {QStringLiteral("g-recaptcha-response"), QStringLiteral("cnpj"), FCNPJ, QStringLiteral("OnKeyUp")},
      Passo(&TfrmPrincipal::ConcluirTentativa, std::move(vez)));
}

void TfrmPrincipal::ConcluirTentativa(TVez, const TResultadoTentativa& resultado) {
  using TFim = TResultadoTentativa::TFim;
  if (FEstado != TEstado::PreparandoPagina) return;
  if (!resultado.Erro.isEmpty()) RegistrarRastro("erro-tentativa", resultado.Erro);
  // Until the query page has arrived there is nothing to try: such an attempt uses up none of the ten.
  if (resultado.Fim == TFim::SemDocumento && !FErrorPage) {
    RegistrarRastro("tentativa", QStringLiteral("sem documento"));
    return TimerExibirWebBrowser->start(FIntervalos.EntreTentativas);
  }
  ++FTentativas;
  const char* fim = resultado.Fim == TFim::Preenchida ? "preenchida"
                    : FErrorPage                      ? "pagina de erro"
                                                      : "falhou";
  RegistrarRastro("tentativa", QStringLiteral("%1 %2").arg(FTentativas).arg(fim));
  if (resultado.Fim == TFim::Preenchida) {
    ExibirWebBrowser();
    MoveTo(TEstado::PaginaPronta, "campo preenchido");
    return;
  }
  // The browser's own error page stays behind the status panel.
  if (resultado.PassouSonda && !FErrorPage) ExibirWebBrowser();
  FalharTentativa();
}

// After a failed attempt: the next tick, or none after the tenth, which sets the failure text. Over the
// browser's own error page the status panel shows, so that the text is seen.
void TfrmPrincipal::FalharTentativa() {
  if (FTentativas < kMaximoTentativas) return TimerExibirWebBrowser->start(FIntervalos.EntreTentativas);
  DefinirStatus(kFalhaCarregar);
  if (FErrorPage) ExibirStatus();
  MoveTo(TEstado::Desistiu, "dez tentativas falharam");
}

void TfrmPrincipal::ProcurarResposta(TVez vez) {
  FAnswerLookQueued = false;
  if (FEstado == TEstado::Fechada || FEstado == TEstado::ReadingAnswer) return;
  WebBrowser->LerConteudo(QStringLiteral("conteudo"), Passo(&TfrmPrincipal::LerResposta, std::move(vez)));
}

// A content element without a CNPJ under its number label (an error page, a page that uses the class for
// something else, a label followed by help text) is no answer: the session goes on as if it were not
// there. An answer, readable or one whose text fails the reader, ends the lookup.
void TfrmPrincipal::LerResposta(TVez, const std::optional<QString>& innerHtml) {
  if (!innerHtml || FEstado == TEstado::Fechada || FEstado == TEstado::ReadingAnswer) return;
  const std::string html = innerHtml->toStdString();
  if (!AnswerCnpj(html)) return RegistrarRastro("sem-resposta");
  MoveTo(TEstado::ReadingAnswer, "resposta encontrada");
  FAnswerWatch->stop();
  TimerExibirWebBrowser->stop();
  try {
    TRespostaConsultaCNPJ lida;
    TratarRetorno(html, lida);
    ExibirStatus();
    FResposta = lida;
    FResposta.Sucesso = true;
    FResposta.Erro.clear();
    GravarResposta(FResposta, ObterCodigoIBGE(FResposta));
    RegistrarRastro("resposta-gravada");
  } catch (const std::exception& erro) {
    ExibirStatus();
    FResposta.Clear();
    FResposta.Erro = std::string("Erro ao recuperar dados: ") + erro.what();
    RegistrarRastro("erro-resposta", QString::fromStdString(FResposta.Erro));
  }
  Fechar();
}

void TfrmPrincipal::Fechar() {
  if (!MoveTo(TEstado::Fechada, "fechar")) return;
  FFila.Fechar();
  TimerExibirWebBrowser->stop();
  FAnswerWatch->stop();
  close();
}

void TfrmPrincipal::imgFecharClick() { Fechar(); }

void TfrmPrincipal::imgMinimizarClick() { showMinimized(); }

void TfrmPrincipal::ExibirWebBrowser() {
  if (panelStatus->isHidden()) return;
  RegistrarRastro("exibir-pagina");
  panelStatus->hide();
}

void TfrmPrincipal::ExibirStatus() {
  panelStatus->show();
  panelWebBrowser->hide();
}

void TfrmPrincipal::DefinirStatus(const QString& texto) {
  panelStatus->setText(texto);
  RegistrarRastro("status", texto);
}

void TfrmPrincipal::resizeEvent(QResizeEvent* evento) {
  QWidget::resizeEvent(evento);
  Posicionar();
}

// The design is 1000 × 600: the two pictures keep their distance to the right edge, the panels fill
// what lies below the top bar.
void TfrmPrincipal::Posicionar() {
  const int largura = width();
  const QRect abaixoDoTopo(0, kAlturaTopo, largura, height() - kAlturaTopo);
  shapeTop->setGeometry(0, 0, largura, kAlturaTopo);
  imgFechar->setGeometry(largura - (1000 - 942), 3, 42, 42);
  imgMinimizar->setGeometry(largura - (1000 - 886), 3, 42, 42);
  panelStatus->setGeometry(abaixoDoTopo);
  panelWebBrowser->setGeometry(abaixoDoTopo);
  if (WebBrowser) WebBrowser->Visao()->setGeometry(0, 0, abaixoDoTopo.width(), abaixoDoTopo.height());
}
