#include "browser/WebDocumentModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

#include "browser/Trace.h"

namespace {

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
  if (!(e instanceof HTMLElement)) return {};
  // While the parser is at work (a page whose loading never ends included), the element is whole once
  // the parser has put something after it, which it does only past the element's end.
  const depois = n => n && (n.nextSibling !== null || depois(n.parentNode));
  return document.readyState !== 'loading' || depois(e) ? {texto: e.innerHTML} : {};
})js";

QByteArray ComBusca(const char* funcao) { return QByteArray(funcao).replace("BUSCA", kBusca); }

}  // namespace

struct TModeloDocumentoWeb::TPedido {
  QString Script;
  quint32 Mundo;
  std::function<void(const QJsonObject&)> AoResponder;  // empty once answered
  std::chrono::milliseconds Wait{};
  quint64 AskedOf = 0;   // the document generation the question last went to
  bool Dropped = false;  // the engine answered it with nothing: no answer will come
};

TModeloDocumentoWeb::TModeloDocumentoWeb(TAskAgain askAgain)
    : FAskAgain(askAgain),
      FPerfil(std::make_unique<QWebEngineProfile>()),
      FPagina(std::make_unique<QWebEnginePage>(FPerfil.get())),
      FVisao(std::make_unique<QWebEngineView>()) {
  FVisao->setPage(FPagina.get());
  const auto novoDocumento = [this] { ++FDocumentGeneration; };
  QObject::connect(FPagina.get(), &QWebEnginePage::loadStarted, novoDocumento);
  QObject::connect(FPagina.get(), &QWebEnginePage::urlChanged, novoDocumento);
  QObject::connect(FPagina.get(), &QWebEnginePage::renderProcessTerminated, novoDocumento);
}

TModeloDocumentoWeb::~TModeloDocumentoWeb() { *FVivo = false; }

QWidget* TModeloDocumentoWeb::Visao() { return FVisao.get(); }

void TModeloDocumentoWeb::Navegar(const QUrl& endereco) { FPagina->load(endereco); }

void TModeloDocumentoWeb::OnLoadStarted(std::function<void()> aoIniciar) {
  QObject::connect(FPagina.get(), &QWebEnginePage::loadStarted, std::move(aoIniciar));
}

void TModeloDocumentoWeb::AoCompletarDocumento(std::function<void(const TLoadEnd&)> aoCompletar) {
  QObject::connect(
      FPagina.get(), &QWebEnginePage::loadingChanged,
      [aoCompletar = std::move(aoCompletar)](const QWebEngineLoadingInfo& carga) {
        if (carga.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
        aoCompletar({carga.status() == QWebEngineLoadingInfo::LoadSucceededStatus, carga.isErrorPage()});
      });
}

void TModeloDocumentoWeb::AoTerminarRenderizador(std::function<void()> aoTerminar) {
  QObject::connect(FPagina.get(), &QWebEnginePage::renderProcessTerminated,
                   [aoTerminar = std::move(aoTerminar)] { aoTerminar(); });
}

void TModeloDocumentoWeb::Executar(const char* funcao, const QJsonArray& argumentos, quint32 mundo,
                                   std::function<void(const QJsonObject&)> aoResponder) {
  const QString script = QStringLiteral("(() => { try { return JSON.stringify((") +
                         QString::fromUtf8(funcao) + QStringLiteral(").apply(null, ") +
                         QString::fromUtf8(QJsonDocument(argumentos).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(
                             ")); } catch (erro) { return JSON.stringify({erro: String(erro && "
                             "erro.message || erro)}); } })()");
  auto pedido = std::make_shared<TPedido>(TPedido{script, mundo, std::move(aoResponder)});
  pedido->Wait = FAskAgain.First;
  Perguntar(pedido);
}

void TModeloDocumentoWeb::Perguntar(const std::shared_ptr<TPedido>& pedido) {
  pedido->AskedOf = FDocumentGeneration;
  pedido->Dropped = false;
  FPagina->runJavaScript(pedido->Script, pedido->Mundo, [vivo = FVivo, pedido](const QVariant& valor) {
    if (!*vivo || !pedido->AoResponder) return;
    // The engine answers with nothing a script that never ran (its document went away).
    if (valor.typeId() != QMetaType::QString) {
      pedido->Dropped = true;
      return;
    }
    const QJsonObject objeto = QJsonDocument::fromJson(valor.toString().toUtf8()).object();
    std::exchange(pedido->AoResponder, nullptr)(objeto);
  });
  Esperar(pedido);
}

// One question in flight: a page busy with its own script, or held by an alert the person has not closed
// yet, answers once it is free, however long that takes; only a question that can no longer be answered
// is asked again.
void TModeloDocumentoWeb::Esperar(const std::shared_ptr<TPedido>& pedido) {
  QTimer::singleShot(pedido->Wait, FPagina.get(), [this, pedido] {
    if (!pedido->AoResponder) return;
    pedido->Wait = std::min(pedido->Wait * 2, FAskAgain.Longest);
    RegistrarRastro("script-atrasado");
    if (pedido->Dropped || pedido->AskedOf != FDocumentGeneration) return Perguntar(pedido);
    Esperar(pedido);
  });
}

void TModeloDocumentoWeb::PrepararCampo(const TPreenchimento& p, TAoTentar aoTentar) {
  const QJsonObject argumento{
      {"sonda", p.Sonda}, {"campo", p.Campo}, {"valor", p.Valor}, {"tecla", p.AtributoTecla}};
  Executar(ComBusca(kPrepararCampo).constData(), {argumento}, QWebEngineScript::MainWorld,
           [aoTentar = std::move(aoTentar)](const QJsonObject& r) {
             using TFim = TResultadoTentativa::TFim;
             const QString fim = r["fim"].toString();
             if (fim == "semdocumento") return aoTentar({TFim::SemDocumento, false, {}});
             if (fim == "preenchida") return aoTentar({TFim::Preenchida, true, {}});
             aoTentar({TFim::Falha, r["sonda"].toBool(), r["erro"].toString()});
           });
}

void TModeloDocumentoWeb::LerConteudo(const QString& classe, TAoLerConteudo aoLer) {
  Executar(ComBusca(kLerConteudo).constData(), {classe}, QWebEngineScript::ApplicationWorld,
           [aoLer = std::move(aoLer)](const QJsonObject& r) {
             if (!r.contains("texto")) return aoLer(std::nullopt);
             aoLer(r["texto"].toString());
           });
}
