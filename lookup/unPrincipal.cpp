#include "unPrincipal.h"

#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <stdexcept>

#include "ArquivosTroca.h"
#include "DiretorioIBGE.h"
#include "EnderecoConsulta.h"
#include "LeitorResposta.h"
#include "browser/ModeloDocumentoWeb.h"
#include "browser/Rastro.h"

TfrmPrincipal* frmPrincipal = nullptr;

// The pictures live in a static library, whose resource initialiser nothing else would pull in.
static void CarregarFiguras() { Q_INIT_RESOURCE(kestcnpj); }

namespace {

constexpr int kAlturaTopo = 49;
constexpr int kMaximoTentativas = 10;
const QColor kCorTopo(182, 178, 178);
const QColor kCorStatus(112, 108, 108);

// Segoe UI is the window's typeface; where it is not installed, Open Sans is the closest at hand.
void SubstituirSegoe() {
  if (!QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) {
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Open Sans"));
  }
}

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

// Each handler stops its timer first and starts it again when it wants another tick: one-shot timers.
void PrepararTimer(QTimer* timer, const char* nome, std::chrono::milliseconds intervalo) {
  timer->setObjectName(nome);
  timer->setInterval(intervalo);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
}

bool MesmoTexto(const QString& a, const QString& b) {
  const QLocale local;
  return local.toLower(a).localeAwareCompare(local.toLower(b)) == 0;
}

template <typename Criterio>
std::optional<int> ProcurarElemento(const TDocumentoHtml& Doc, Criterio atende) {
  if (!Doc.Html) throw std::runtime_error("Documento HTML inválido");
  if (!Doc.TemBody) throw std::runtime_error("BODY não encontrado");
  for (std::size_t i = 0; i < Doc.Elementos.size(); ++i) {
    if (atende(Doc.Elementos[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

// The element found, viewed as an HTML element; an element without that view is an error.
std::optional<int> ElementoHtml(const TDocumentoHtml& Doc, std::optional<int> indice) {
  if (indice && !Doc.Elementos[*indice].Html) throw std::runtime_error("Interface não suportada");
  return indice;
}

}  // namespace

void TImagemClicavel::mouseReleaseEvent(QMouseEvent* evento) {
  QLabel::mouseReleaseEvent(evento);
  if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint())) emit clicked();
}

TfrmPrincipal::TfrmPrincipal() : TfrmPrincipal(std::make_unique<TModeloDocumentoWeb>(), TIntervalos{}) {}

TfrmPrincipal::TfrmPrincipal(std::unique_ptr<IModeloDocumento> webBrowser, TIntervalos intervalos)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      shapeTop(new QWidget(this)),
      ImgLogoKestReport(new QLabel(this)),
      lblCaption(new QLabel(QStringLiteral("Caption"), this)),
      imgFechar(new TImagemClicavel(this)),
      imgMinimizar(new TImagemClicavel(this)),
      panelStatus(new QLabel(QStringLiteral("Carregando..."), this)),
      panelWebBrowser(new QWidget(this)),
      WebBrowser(std::move(webBrowser)),
      TimerInicializar(new QTimer(this)),
      TimerExibirWebBrowser(new QTimer(this)) {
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
  panelStatus->setObjectName("panelStatus");
  panelStatus->setTextFormat(Qt::PlainText);
  panelStatus->setAlignment(Qt::AlignCenter);
  panelStatus->setFont(FonteSegoe(20));
  Pintar(panelStatus, kCorStatus);
  panelWebBrowser->setObjectName("panelWebBrowser");
  // The browser is created with the window, and is sized to the page's area from the start although the
  // empty panel hides it: its engine and renderer are warm when the first attempt shows the page.
  WebBrowser->Visao()->setParent(panelWebBrowser);
  WebBrowser->Visao()->setObjectName("WebBrowser");
  PrepararTimer(TimerInicializar, "TimerInicializar", intervalos.Inicializar);
  PrepararTimer(TimerExibirWebBrowser, "TimerExibirWebBrowser", intervalos.ExibirWebBrowser);

  connect(imgFechar, &TImagemClicavel::clicked, this, &TfrmPrincipal::imgFecharClick);
  connect(imgMinimizar, &TImagemClicavel::clicked, this, &TfrmPrincipal::imgMinimizarClick);
  connect(TimerInicializar, &QTimer::timeout, this, &TfrmPrincipal::TimerInicializarTimer);
  connect(TimerExibirWebBrowser, &QTimer::timeout, this,
          [this] { Enfileirar([this] { TimerExibirWebBrowserTimer(); }); });
  WebBrowser->AoCompletarDocumento([this] {
    RegistrarRastro("documento-completo");
    Enfileirar([this] { WebBrowserDocumentComplete(); });
  });
  FormCreate();
}

TfrmPrincipal::~TfrmPrincipal() {
  // The browser's widget goes with its model, before the panel that holds it.
  delete WebBrowser->Visao();
}

void TfrmPrincipal::FormCreate() {
  FTentativas = 0;
  FResposta.Clear();
  Posicionar();
}

void TfrmPrincipal::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  if (FExibida) return;
  FExibida = true;
  FormShow();
}

void TfrmPrincipal::FormShow() {
  setGeometry(screen()->availableGeometry());
  RegistrarRastro("janela", QStringLiteral("%1 %2 %3 %4").arg(x()).arg(y()).arg(width()).arg(height()));
  try {
    ConsultaReq();
  } catch (const std::exception& erro) {
    RegistrarRastro("erro-requisicao", QString::fromUtf8(erro.what()));
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(erro.what()));
    return;
  }
  TimerInicializar->start();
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

void TfrmPrincipal::TimerInicializarTimer() {
  TimerInicializar->stop();
  FEnderecoConsulta = EnderecoConsulta(qEnvironmentVariable("KESTCNPJ_QUERY_URL"), FCNPJ);
  RegistrarRastro("navegar", FEnderecoConsulta.toString());
  WebBrowser->Navegar(FEnderecoConsulta);
  TimerExibirWebBrowser->start();
}

void TfrmPrincipal::TimerExibirWebBrowserTimer() {
  TimerExibirWebBrowser->stop();
  ++FTentativas;
  WebBrowser->DocumentoAtual([this](std::optional<TDocumentoHtml> doc) {
    if (!doc) return EncerrarTentativa(TFimTentativa::SemDocumento, false);
    // The page is shown once the document has passed the first search, but only when the attempt ends:
    // showing it before filling the field would have the engine lay out the page before it fills it.
    bool exibir = false;
    std::optional<int> cnpj;
    try {
      GetElementById(*doc, QStringLiteral("g-recaptcha-response"));
      exibir = true;
      cnpj = ElementoHtml(*doc, GetElementById(*doc, QStringLiteral("cnpj")));
    } catch (const std::exception& erro) {
      RegistrarRastro("erro-tentativa", QString::fromUtf8(erro.what()));
    }
    if (!cnpj) return EncerrarTentativa(TFimTentativa::Falha, exibir);
    WebBrowser->DefinirAtributo(
        *doc, *cnpj, QStringLiteral("value"), FCNPJ,
        [this, doc = *doc, cnpj](const TResultadoDocumento& valor) {
          if (!valor.Ok) return EncerrarTentativa(TFimTentativa::Falha, true);
          WebBrowser->DefinirAtributo(
              doc, *cnpj, QStringLiteral("OnKeyUp"), QString(), [this](const TResultadoDocumento& onKeyUp) {
                EncerrarTentativa(onKeyUp.Ok ? TFimTentativa::Sucesso : TFimTentativa::Falha, true);
              });
        });
  });
}

void TfrmPrincipal::EncerrarTentativa(TFimTentativa fim, bool exibirPagina) {
  if (exibirPagina) ExibirWebBrowser();
  RegistrarRastro("tentativa", QStringLiteral("%1 %2")
                                   .arg(FTentativas)
                                   .arg(fim == TFimTentativa::Sucesso ? "preenchida"
                                        : fim == TFimTentativa::Falha ? "falhou"
                                                                      : "sem documento"));
  if (fim == TFimTentativa::Falha && FTentativas >= kMaximoTentativas) {
    DefinirStatus(QStringLiteral("Não foi possível carregar a página de consulta. Tente novamente"));
  }
  if (fim != TFimTentativa::Sucesso && FTentativas < kMaximoTentativas) TimerExibirWebBrowser->start();
  ConcluirManipulador();
}

void TfrmPrincipal::WebBrowserDocumentComplete() {
  WebBrowser->DocumentoAtual([this](std::optional<TDocumentoHtml> doc) {
    std::optional<int> conteudo;
    try {
      if (doc) conteudo = ElementoHtml(*doc, GetElementByClassName(*doc, QStringLiteral("conteudo")));
    } catch (const std::exception&) {
      conteudo.reset();
    }
    if (!conteudo) return ConcluirManipulador();
    // The text is asked for before the page is hidden: hiding it first would have the engine rework its
    // view before it answers, which costs more than the whole reading.
    WebBrowser->InnerHtml(*doc, *conteudo, [this](const TResultadoDocumento& innerHtml) {
      panelStatus->show();
      panelWebBrowser->hide();
      LerResposta(innerHtml);
      Fechar();
      ConcluirManipulador();
    });
  });
}

void TfrmPrincipal::LerResposta(const TResultadoDocumento& innerHtml) {
  try {
    if (!innerHtml.Ok) throw std::runtime_error(innerHtml.Texto.toStdString());
    TratarRetorno(innerHtml.Texto.toStdString(), FResposta);
    FResposta.Sucesso = true;
    FResposta.Erro.clear();
    const std::string codigo = ObterCodigoIBGE(FResposta);
    GravarResposta(FResposta, codigo);
    RegistrarRastro("resposta-gravada");
  } catch (const std::exception& erro) {
    FResposta.Clear();
    FResposta.Erro = std::string("Erro ao recuperar dados: ") + erro.what();
    RegistrarRastro("erro-resposta", QString::fromStdString(FResposta.Erro));
  }
}

std::optional<int> TfrmPrincipal::GetElementById(const TDocumentoHtml& Doc, const QString& Id) {
  return ProcurarElemento(Doc, [&Id](const TElementoDocumento& e) { return MesmoTexto(e.Id, Id); });
}

std::optional<int> TfrmPrincipal::GetElementByClassName(const TDocumentoHtml& Doc, const QString& ClassName) {
  return ProcurarElemento(Doc, [&ClassName](const TElementoDocumento& e) {
    return !e.Classe.isEmpty() && MesmoTexto(e.Classe, ClassName);
  });
}

void TfrmPrincipal::Fechar() {
  RegistrarRastro("fechar");
  FFechada = true;
  FFila.clear();
  TimerInicializar->stop();
  TimerExibirWebBrowser->stop();
  close();
}

void TfrmPrincipal::imgFecharClick() { Fechar(); }

void TfrmPrincipal::imgMinimizarClick() { showMinimized(); }

void TfrmPrincipal::ExibirWebBrowser() {
  if (FWebBrowserAcoplado) return;
  RegistrarRastro("exibir-pagina");
  panelStatus->hide();
  FWebBrowserAcoplado = true;
  Posicionar();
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
  panelWebBrowser->setGeometry(FWebBrowserAcoplado ? abaixoDoTopo : QRect(186, 88, 0, 0));
  WebBrowser->Visao()->setGeometry(0, 0, abaixoDoTopo.width(), abaixoDoTopo.height());
}

void TfrmPrincipal::Enfileirar(TManipulador manipulador) {
  if (FFechada) return;
  FFila.push_back(std::move(manipulador));
  if (!FManipulando) IniciarProximoManipulador();
}

void TfrmPrincipal::ConcluirManipulador() {
  FManipulando = false;
  IniciarProximoManipulador();
}

void TfrmPrincipal::IniciarProximoManipulador() {
  if (FFila.empty() || FFechada) return;
  TManipulador proximo = std::move(FFila.front());
  FFila.pop_front();
  FManipulando = true;
  proximo();
}
