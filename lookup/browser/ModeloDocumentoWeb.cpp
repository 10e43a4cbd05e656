#include "browser/ModeloDocumentoWeb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <utility>

namespace {

constexpr std::chrono::seconds kPrazoScript{3};

// Takes a look at the document: stores its elements in this world's global object under the look's
// number, and returns for each its id, whole class attribute and whether it is an HTML element.
constexpr char kLerDocumento[] = R"js(function (serie) {
  const elementos = [];
  self.__kestDocumento = {serie, elementos};
  const r = {html: document instanceof HTMLDocument, body: false, elementos: []};
  if (!r.html || !document.body) return r;
  r.body = true;
  const todos = document.body.getElementsByTagName('*');
  for (let i = 0; i < todos.length; ++i) {
    const e = todos[i];
    elementos.push(e);
    r.elementos.push([e.id, e.getAttribute('class') ?? '', e instanceof HTMLElement]);
  }
  return r;
})js";

// Wraps every operation on an element of the latest look, which gets the element as its first argument.
constexpr char kElemento[] = R"js(function (serie, indice, ...resto) {
  const d = self.__kestDocumento;
  if (!d || d.serie !== serie || !(indice in d.elementos)) throw new Error('O documento foi substituído');
  return (OPERACAO)(d.elementos[indice], ...resto);
})js";

constexpr char kInnerHtml[] = "e => ({texto: e.innerHTML})";

// An event handler set through an attribute belongs to the world that set it, and the page's own handler
// lives in the page's world: so the attribute is set from there. This world marks the element it
// addressed, and the page's world finds it by the mark.
constexpr char kMarcarElemento[] = R"js((e, marca) => {
  e.setAttribute('data-kest-alvo', marca);
  return {};
})js";

constexpr char kDefinirAtributoMarcado[] = R"js(function (marca, nome, valor) {
  const e = document.querySelector('[data-kest-alvo="' + CSS.escape(marca) + '"]');
  if (!e) throw new Error('O documento foi substituído');
  e.removeAttribute('data-kest-alvo');
  const minusculo = nome.toLowerCase();
  const existente = Array.from(e.attributes).find(a => a.name.toLowerCase() === minusculo);
  e.setAttribute(existente ? existente.name : nome, valor);
  if (minusculo === 'value' && 'value' in e) e.value = valor;
  return {};
})js";

}  // namespace

TModeloDocumentoWeb::TModeloDocumentoWeb()
    : FPerfil(std::make_unique<QWebEngineProfile>()),
      FPagina(std::make_unique<QWebEnginePage>(FPerfil.get())),
      FVisao(new QWebEngineView) {
  FVisao->setPage(FPagina.get());
  QObject::connect(FPagina.get(), &QWebEnginePage::loadFinished, [this] {
    if (FAoCompletar) FAoCompletar();
  });
}

TModeloDocumentoWeb::~TModeloDocumentoWeb() {
  *FVivo = false;
  if (FVisao && !FVisao->parent()) delete FVisao;
  // The page goes before its profile, as the engine requires.
  FPagina.reset();
}

QWidget* TModeloDocumentoWeb::Visao() { return FVisao; }

void TModeloDocumentoWeb::Navegar(const QUrl& endereco) { FPagina->load(endereco); }

void TModeloDocumentoWeb::AoCompletarDocumento(std::function<void()> aoCompletar) {
  FAoCompletar = std::move(aoCompletar);
}

void TModeloDocumentoWeb::Executar(const char* funcao, const QJsonArray& argumentos,
                                   std::function<void(const QJsonObject*)> aoResponder, quint32 mundo) {
  const QString script = QStringLiteral("(() => { try { return JSON.stringify((") +
                         QString::fromUtf8(funcao) + QStringLiteral(").apply(null, ") +
                         QString::fromUtf8(QJsonDocument(argumentos).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(
                             ")); } catch (erro) { return JSON.stringify({erro: String(erro && "
                             "erro.message || erro)}); } })()");
  // The engine drops a script's answer when its document goes away meanwhile; a deadline turns that silence
  // into "no document", so the window's queue of handlers never waits forever.
  auto pendente = std::make_shared<std::function<void(const QJsonObject*)>>(std::move(aoResponder));
  QTimer::singleShot(kPrazoScript, FPagina.get(), [pendente] {
    if (*pendente) std::exchange(*pendente, nullptr)(nullptr);
  });
  FPagina->runJavaScript(script, mundo, [vivo = FVivo, pendente](const QVariant& valor) {
    if (!*vivo || !*pendente) return;
    const auto responder = std::exchange(*pendente, nullptr);
    if (valor.typeId() != QMetaType::QString) return responder(nullptr);
    const QJsonObject objeto = QJsonDocument::fromJson(valor.toString().toUtf8()).object();
    responder(&objeto);
  });
}

void TModeloDocumentoWeb::DocumentoAtual(TAoLerDocumento aoLer) {
  const quint64 serie = ++FSerie;
  Executar(kLerDocumento, {static_cast<qint64>(serie)},
           [serie, aoLer = std::move(aoLer)](const QJsonObject* r) {
             if (!r || r->contains("erro")) return aoLer(std::nullopt);
             TDocumentoHtml doc{serie, (*r)["html"].toBool(), (*r)["body"].toBool(), {}};
             for (const QJsonValue& item : (*r)["elementos"].toArray()) {
               const QJsonArray e = item.toArray();
               doc.Elementos.push_back({e[0].toString(), e[1].toString(), e[2].toBool()});
             }
             aoLer(std::move(doc));
           });
}

void TModeloDocumentoWeb::OperarElemento(const char* operacao, const TDocumentoHtml& doc, int indice,
                                         QJsonArray extras, TAoConcluir aoConcluir) {
  const QByteArray funcao = QByteArray(kElemento).replace("OPERACAO", operacao);
  extras.prepend(indice);
  extras.prepend(static_cast<qint64>(doc.Serie));
  Executar(funcao.constData(), extras, Concluir(std::move(aoConcluir)));
}

std::function<void(const QJsonObject*)> TModeloDocumentoWeb::Concluir(TAoConcluir aoConcluir) {
  return [aoConcluir = std::move(aoConcluir)](const QJsonObject* r) {
    if (!r) return aoConcluir({false, QStringLiteral("O documento não está disponível")});
    if (r->contains("erro")) return aoConcluir({false, (*r)["erro"].toString()});
    aoConcluir({true, (*r)["texto"].toString()});
  };
}

void TModeloDocumentoWeb::InnerHtml(const TDocumentoHtml& doc, int indice, TAoConcluir aoConcluir) {
  OperarElemento(kInnerHtml, doc, indice, {}, std::move(aoConcluir));
}

void TModeloDocumentoWeb::DefinirAtributo(const TDocumentoHtml& doc, int indice, const QString& nome,
                                          const QString& valor, TAoConcluir aoConcluir) {
  const QString marca = QStringLiteral("%1-%2").arg(doc.Serie).arg(indice);
  OperarElemento(kMarcarElemento, doc, indice, {marca},
                 [this, marca, nome, valor,
                  aoConcluir = std::move(aoConcluir)](const TResultadoDocumento& marcado) mutable {
                   if (!marcado.Ok) return aoConcluir(marcado);
                   Executar(kDefinirAtributoMarcado, {marca, nome, valor}, Concluir(std::move(aoConcluir)),
                            QWebEngineScript::MainWorld);
                 });
}
