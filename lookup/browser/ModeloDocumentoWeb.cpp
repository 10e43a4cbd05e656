#include "browser/ModeloDocumentoWeb.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <utility>

#include "browser/Rastro.h"

namespace {

using namespace std::chrono_literals;

// A script that misses its deadline is asked again: the engine drops an answer whose document went away,
// and a page whose own script keeps the renderer busy answers late. The total bounds the wait.
constexpr auto kPrazoScript = 3s;
constexpr auto kPrazoTotal = 30s;

// Shared by both scripts: no document until the first navigation has committed (the engine's initial
// empty document is not one), the document searches' errors, and the comparison of names.
constexpr char kBusca[] = R"js(
  const semDocumento = document.URL === 'about:blank';
  const erroDocumento = !(document instanceof HTMLDocument) ? 'Documento HTML inválido'
                        : !document.body ? 'BODY não encontrado' : '';
  const mesmoTexto = (a, b) => a.toLocaleLowerCase().localeCompare(b.toLocaleLowerCase()) === 0;
  const primeiro = criterio => {
    const todos = document.body.getElementsByTagName('*');
    for (let i = 0; i < todos.length; ++i) {
      if (criterio(todos[i])) return todos[i];
    }
    return null;
  };)js";

// An event handler set through an attribute belongs to the world that set it, and the page's own key
// handler lives in the page's world: so the attempt runs there.
constexpr char kPrepararCampo[] = R"js(function (p) {
  BUSCA
  if (semDocumento) return {fim: 'semdocumento'};
  if (erroDocumento) return {fim: 'falha', erro: erroDocumento};
  primeiro(e => mesmoTexto(e.id, p.sonda));
  const campo = primeiro(e => mesmoTexto(e.id, p.campo));
  if (!campo) return {fim: 'falha', sonda: true, erro: ''};
  if (!(campo instanceof HTMLElement)) return {fim: 'falha', sonda: true, erro: 'Interface não suportada'};
  const definir = (nome, valor) => {
    const existente = Array.from(campo.attributes).find(a => a.name.toLowerCase() === nome.toLowerCase());
    campo.setAttribute(existente ? existente.name : nome, valor);
  };
  try {
    definir('value', p.valor);
    if ('value' in campo) campo.value = p.valor;
    definir(p.tecla, '');
  } catch (erro) {
    return {fim: 'falha', sonda: true, erro: String(erro && erro.message || erro)};
  }
  return {fim: 'preenchida', sonda: true};
})js";

// Reads in a world of its own, which the page's scripts can neither see nor redefine.
constexpr char kLerConteudo[] = R"js(function (classe) {
  BUSCA
  if (semDocumento || erroDocumento) return {};
  const e = primeiro(e => { const c = e.getAttribute('class') ?? ''; return c !== '' && mesmoTexto(c, classe); });
  return e instanceof HTMLElement ? {texto: e.innerHTML} : {};
})js";

QByteArray ComBusca(const char* funcao) { return QByteArray(funcao).replace("BUSCA", kBusca); }

}  // namespace

struct TModeloDocumentoWeb::TPedido {
  QString Script;
  quint32 Mundo;
  std::function<void(const QJsonObject*)> AoResponder;  // empty once answered
  QDeadlineTimer Total{kPrazoTotal};
};

TModeloDocumentoWeb::TModeloDocumentoWeb()
    : FPerfil(std::make_unique<QWebEngineProfile>()),
      FPagina(std::make_unique<QWebEnginePage>(FPerfil.get())),
      FVisao(std::make_unique<QWebEngineView>()) {
  FVisao->setPage(FPagina.get());
}

TModeloDocumentoWeb::~TModeloDocumentoWeb() { *FVivo = false; }

QWidget* TModeloDocumentoWeb::Visao() { return FVisao.get(); }

void TModeloDocumentoWeb::Navegar(const QUrl& endereco) { FPagina->load(endereco); }

void TModeloDocumentoWeb::AoCompletarDocumento(std::function<void()> aoCompletar) {
  QObject::connect(FPagina.get(), &QWebEnginePage::loadFinished,
                   [aoCompletar = std::move(aoCompletar)] { aoCompletar(); });
}

void TModeloDocumentoWeb::AoTerminarRenderizador(std::function<void()> aoTerminar) {
  QObject::connect(FPagina.get(), &QWebEnginePage::renderProcessTerminated,
                   [aoTerminar = std::move(aoTerminar)] { aoTerminar(); });
}

void TModeloDocumentoWeb::Executar(const char* funcao, const QJsonArray& argumentos, quint32 mundo,
                                   std::function<void(const QJsonObject*)> aoResponder) {
  const QString script = QStringLiteral("(() => { try { return JSON.stringify((") +
                         QString::fromUtf8(funcao) + QStringLiteral(").apply(null, ") +
                         QString::fromUtf8(QJsonDocument(argumentos).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(
                             ")); } catch (erro) { return JSON.stringify({erro: String(erro && "
                             "erro.message || erro)}); } })()");
  Perguntar(std::make_shared<TPedido>(TPedido{script, mundo, std::move(aoResponder)}));
}

void TModeloDocumentoWeb::Perguntar(const std::shared_ptr<TPedido>& pedido) {
  QTimer::singleShot(kPrazoScript, FPagina.get(), [this, pedido] {
    if (!pedido->AoResponder) return;
    if (pedido->Total.hasExpired()) return std::exchange(pedido->AoResponder, nullptr)(nullptr);
    RegistrarRastro("script-atrasado");
    Perguntar(pedido);
  });
  FPagina->runJavaScript(pedido->Script, pedido->Mundo, [vivo = FVivo, pedido](const QVariant& valor) {
    // The first answer of any of the askings counts; a dropped one leaves the deadline to ask again.
    if (!*vivo || !pedido->AoResponder || valor.typeId() != QMetaType::QString) return;
    const QJsonObject objeto = QJsonDocument::fromJson(valor.toString().toUtf8()).object();
    std::exchange(pedido->AoResponder, nullptr)(&objeto);
  });
}

void TModeloDocumentoWeb::PrepararCampo(const TPreenchimento& p, TAoTentar aoTentar) {
  const QJsonObject argumento{
      {"sonda", p.Sonda}, {"campo", p.Campo}, {"valor", p.Valor}, {"tecla", p.AtributoTecla}};
  Executar(ComBusca(kPrepararCampo).constData(), {argumento}, QWebEngineScript::MainWorld,
           [aoTentar = std::move(aoTentar)](const QJsonObject* r) {
             using TFim = TResultadoTentativa::TFim;
             if (!r) return aoTentar({TFim::SemDocumento, false, {}});
             const QString fim = (*r)["fim"].toString();
             if (fim == "semdocumento") return aoTentar({TFim::SemDocumento, false, {}});
             if (fim == "preenchida") return aoTentar({TFim::Preenchida, true, {}});
             aoTentar({TFim::Falha, (*r)["sonda"].toBool(), (*r)["erro"].toString()});
           });
}

void TModeloDocumentoWeb::LerConteudo(const QString& classe, TAoLerConteudo aoLer) {
  Executar(ComBusca(kLerConteudo).constData(), {classe}, QWebEngineScript::ApplicationWorld,
           [aoLer = std::move(aoLer)](const QJsonObject* r) {
             if (!r || !r->contains("texto")) return aoLer(std::nullopt);
             aoLer((*r)["texto"].toString());
           });
}
