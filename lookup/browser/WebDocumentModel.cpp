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

namespace kestcnpj {
namespace {

// Shared by both scripts: no document until the first navigation has committed (the engine's initial
// empty document is not one), the document searches' errors, and the comparison of names.
constexpr char kSearch[] = R"js(
  const noDocument = document.URL === 'about:blank';
  const documentError = !(document instanceof HTMLDocument) ? 'Documento HTML inválido'
                        : !document.body ? 'BODY não encontrado' : '';
  const sameText = (a, b) => a.toLocaleLowerCase().localeCompare(b.toLocaleLowerCase()) === 0;
  const first = matches => {
    const all = document.body.getElementsByTagName('*');
    for (let i = 0; i < all.length; ++i) {
      if (matches(all[i])) return all[i];
    }
    return null;
  };)js";

// An event handler set through an attribute belongs to the world that set it, and the page's own key
// handler lives in the page's world: so the attempt runs there.
constexpr char kFillField[] = R"js(function (p) {
  SEARCH
  if (noDocument) return {outcome: 'nodocument'};
  if (documentError) return {outcome: 'failed', error: documentError};
  first(e => sameText(e.id, p.probe));
  const field = first(e => sameText(e.id, p.field));
  if (!field) return {outcome: 'failed', probe: true, error: ''};
  if (!(field instanceof HTMLElement)) return {outcome: 'failed', probe: true, error: 'Interface não suportada'};
  const set = (name, value) => {
    const present = Array.from(field.attributes).find(a => a.name.toLowerCase() === name.toLowerCase());
    field.setAttribute(present ? present.name : name, value);
  };
  try {
    set('value', p.value);
    if ('value' in field) field.value = p.value;
    set(p.keyHandler, '');
  } catch (error) {
    return {outcome: 'failed', probe: true, error: String(error && error.message || error)};
  }
  return {outcome: 'filled', probe: true};
})js";

// Reads in a world of its own, which the page's scripts can neither see nor redefine.
constexpr char kReadContent[] = R"js(function (className) {
  SEARCH
  if (noDocument || documentError) return {};
  const e = first(e => { const c = e.getAttribute('class') ?? ''; return c !== '' && sameText(c, className); });
  if (!(e instanceof HTMLElement)) return {};
  // While the parser is at work (a page whose loading never ends included), the element is whole once
  // the parser has put something after it, which it does only past the element's end.
  const followed = n => n && (n.nextSibling !== null || followed(n.parentNode));
  return document.readyState !== 'loading' || followed(e) ? {html: e.innerHTML} : {};
})js";

QByteArray WithSearch(const char* function) { return QByteArray(function).replace("SEARCH", kSearch); }

}  // namespace

struct WebDocumentModel::Question {
  QString script;
  quint32 world;
  std::function<void(const QJsonObject&)> onAnswer;  // empty once answered
  std::chrono::milliseconds wait{};
  quint64 askedOf = 0;   // the document generation the question last went to
  bool dropped = false;  // the engine answered it with nothing: no answer will come
};

WebDocumentModel::WebDocumentModel(AskAgain askAgain)
    : askAgain_(askAgain),
      profile_(std::make_unique<QWebEngineProfile>()),
      page_(std::make_unique<QWebEnginePage>(profile_.get())),
      view_(std::make_unique<QWebEngineView>()) {
  view_->setPage(page_.get());
  const auto newDocument = [this] { ++documentGeneration_; };
  QObject::connect(page_.get(), &QWebEnginePage::loadStarted, newDocument);
  QObject::connect(page_.get(), &QWebEnginePage::urlChanged, newDocument);
  QObject::connect(page_.get(), &QWebEnginePage::renderProcessTerminated, newDocument);
}

WebDocumentModel::~WebDocumentModel() { *alive_ = false; }

QWidget* WebDocumentModel::View() { return view_.get(); }

void WebDocumentModel::Navigate(const QUrl& address) { page_->load(address); }

void WebDocumentModel::OnLoadStarted(std::function<void()> onStarted) {
  QObject::connect(page_.get(), &QWebEnginePage::loadStarted, std::move(onStarted));
}

void WebDocumentModel::OnLoadFinished(std::function<void(const LoadEnd&)> onFinished) {
  QObject::connect(
      page_.get(), &QWebEnginePage::loadingChanged,
      [onFinished = std::move(onFinished)](const QWebEngineLoadingInfo& load) {
        if (load.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
        onFinished({load.status() == QWebEngineLoadingInfo::LoadSucceededStatus, load.isErrorPage()});
      });
}

void WebDocumentModel::OnRenderProcessEnded(std::function<void()> onEnded) {
  QObject::connect(page_.get(), &QWebEnginePage::renderProcessTerminated,
                   [onEnded = std::move(onEnded)] { onEnded(); });
}

void WebDocumentModel::Run(const char* function, const QJsonArray& arguments, quint32 world,
                           std::function<void(const QJsonObject&)> onAnswer) {
  const QString script = QStringLiteral("(() => { try { return JSON.stringify((") +
                         QString::fromUtf8(function) + QStringLiteral(").apply(null, ") +
                         QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(
                             ")); } catch (error) { return JSON.stringify({error: String(error && "
                             "error.message || error)}); } })()");
  auto question = std::make_shared<Question>(Question{script, world, std::move(onAnswer)});
  question->wait = askAgain_.first;
  Ask(question);
}

void WebDocumentModel::Ask(const std::shared_ptr<Question>& question) {
  question->askedOf = documentGeneration_;
  question->dropped = false;
  page_->runJavaScript(question->script, question->world, [alive = alive_, question](const QVariant& value) {
    if (!*alive || !question->onAnswer) return;
    // The engine answers with nothing a script that never ran (its document went away).
    if (value.typeId() != QMetaType::QString) {
      question->dropped = true;
      return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    std::exchange(question->onAnswer, nullptr)(answer);
  });
  AwaitAnswer(question);
}

// One question in flight: a page busy with its own script, or held by an alert the person has not closed
// yet, answers once it is free, however long that takes; only a question that can no longer be answered
// is asked again.
void WebDocumentModel::AwaitAnswer(const std::shared_ptr<Question>& question) {
  QTimer::singleShot(question->wait, page_.get(), [this, question] {
    if (!question->onAnswer) return;
    question->wait = std::min(question->wait * 2, askAgain_.longest);
    Trace("script-atrasado");
    if (question->dropped || question->askedOf != documentGeneration_) return Ask(question);
    AwaitAnswer(question);
  });
}

void WebDocumentModel::FillField(const FieldFill& fill, AttemptCallback onAttempt) {
  const QJsonObject argument{{"probe", fill.probe},
                             {"field", fill.field},
                             {"value", fill.value},
                             {"keyHandler", fill.keyHandlerAttribute}};
  Run(WithSearch(kFillField).constData(), {argument}, QWebEngineScript::MainWorld,
      [onAttempt = std::move(onAttempt)](const QJsonObject& r) {
        using Outcome = AttemptResult::Outcome;
        const QString outcome = r["outcome"].toString();
        if (outcome == "nodocument") return onAttempt({Outcome::NoDocument, false, {}});
        if (outcome == "filled") return onAttempt({Outcome::Filled, true, {}});
        onAttempt({Outcome::Failed, r["probe"].toBool(), r["error"].toString()});
      });
}

void WebDocumentModel::ReadContent(const QString& className, ContentCallback onContent) {
  Run(WithSearch(kReadContent).constData(), {className}, QWebEngineScript::ApplicationWorld,
      [onContent = std::move(onContent)](const QJsonObject& r) {
        if (!r.contains("html")) return onContent(std::nullopt);
        onContent(r["html"].toString());
      });
}

}  // namespace kestcnpj
