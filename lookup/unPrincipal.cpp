#include "unPrincipal.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <exception>

#include "ArquivosTroca.h"
#include "DiretorioIBGE.h"
#include "EnderecoConsulta.h"
#include "LeitorResposta.h"
#include "browser/ModeloDocumentoWeb.h"
#include "browser/Rastro.h"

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

  connect(imgFechar, &TImagemClicavel::clicked, this, &TfrmPrincipal::imgFecharClick);
  connect(imgMinimizar, &TImagemClicavel::clicked, this, &TfrmPrincipal::imgMinimizarClick);
  connect(TimerExibirWebBrowser, &QTimer::timeout, this, &TfrmPrincipal::TimerExibirWebBrowserTimer);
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

void TfrmPrincipal::FormCreate() {
  FTentativas = 0;
  FResposta.Clear();
  Posicionar();
}

void TfrmPrincipal::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  if (FEstado != TEstado::Criada) return;
  FEstado = TEstado::Carregando;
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
  WebBrowser->AoCompletarDocumento([this] { WebBrowserDocumentComplete(); });
  WebBrowser->AoTerminarRenderizador([this] { WebBrowserRenderizadorTerminou(); });
  FEnderecoConsulta = EnderecoConsulta(qEnvironmentVariable("KESTCNPJ_QUERY_URL"), FCNPJ);
  RegistrarRastro("navegar", FEnderecoConsulta.toString());
  WebBrowser->Navegar(FEnderecoConsulta);
}

void TfrmPrincipal::TimerExibirWebBrowserTimer() {
  if (FEstado == TEstado::Carregando) FEstado = TEstado::PreparandoPagina;
  FFila.Enfileirar([this](TVez vez) { Tentar(std::move(vez)); });
}

// A page that completes after the floor is tried at once, without waiting for the next tick, even when an
// attempt is under way: that one may have met the page half loaded. Answer detection runs in every state.
void TfrmPrincipal::WebBrowserDocumentComplete() {
  RegistrarRastro("documento-completo");
  if (FEstado == TEstado::PreparandoPagina) {
    TimerExibirWebBrowser->stop();
    FFila.Enfileirar([this](TVez vez) { Tentar(std::move(vez)); });
  }
  FFila.Enfileirar([this](TVez vez) { ProcurarResposta(std::move(vez)); });
}

// A page left without its renderer stays blank: it is loaded again, and that counts as a failed attempt.
void TfrmPrincipal::WebBrowserRenderizadorTerminou() {
  RegistrarRastro("renderizador-terminou");
  if (FEstado == TEstado::Fechada) return;
  ++FTentativas;
  RegistrarRastro("tentativa", QStringLiteral("%1 renderizador").arg(FTentativas));
  WebBrowser->Navegar(FEnderecoConsulta);
  if (FEstado == TEstado::Carregando) return;
  FEstado = TEstado::PreparandoPagina;
  FalharTentativa(true);
}

void TfrmPrincipal::Tentar(TVez vez) {
  if (FEstado != TEstado::PreparandoPagina) return;
  TimerExibirWebBrowser->stop();
  ++FTentativas;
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
  const char* fim = resultado.Fim == TFim::Preenchida ? "preenchida"
                    : resultado.Fim == TFim::Falha    ? "falhou"
                                                      : "sem documento";
  RegistrarRastro("tentativa", QStringLiteral("%1 %2").arg(FTentativas).arg(fim));
  if (resultado.PassouSonda) ExibirWebBrowser();
  if (resultado.Fim == TFim::Preenchida) {
    FEstado = TEstado::PaginaPronta;
  } else {
    FalharTentativa(resultado.Fim == TFim::Falha);
  }
}

// After a failed attempt: the next tick, or none after the tenth. Only a tenth attempt that failed on a
// document sets the failure text; one that found no document leaves "Carregando..." in place.
void TfrmPrincipal::FalharTentativa(bool comDocumento) {
  if (FTentativas < kMaximoTentativas) return TimerExibirWebBrowser->start(FIntervalos.EntreTentativas);
  if (comDocumento) DefinirStatus(kFalhaCarregar);
  FEstado = TEstado::Desistiu;
}

void TfrmPrincipal::ProcurarResposta(TVez vez) {
  if (FEstado == TEstado::Fechada) return;
  WebBrowser->LerConteudo(QStringLiteral("conteudo"), Passo(&TfrmPrincipal::LerResposta, std::move(vez)));
}

// A content element whose text names no CNPJ (an error page, a page that uses the class for something
// else) is no answer: the session goes on as if it were not there. A readable answer, or one whose text
// fails the reader, ends the lookup.
void TfrmPrincipal::LerResposta(TVez, const std::optional<QString>& innerHtml) {
  if (!innerHtml || FEstado == TEstado::Fechada) return;
  try {
    TRespostaConsultaCNPJ lida;
    TratarRetorno(innerHtml->toStdString(), lida);
    if (lida.CNPJ.empty()) return RegistrarRastro("sem-resposta");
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
  RegistrarRastro("fechar");
  FEstado = TEstado::Fechada;
  FFila.Fechar();
  TimerExibirWebBrowser->stop();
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
