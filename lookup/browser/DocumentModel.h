#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace kestcnpj {

// What one attempt to prepare the query page found in the top-level document.
struct AttemptResult {
  enum class Outcome {
    NoDocument,  // the first navigation has not committed yet: there is no document to look at
    Failed,      // the document or its field failed one of the searches, or the field could not be set
    Filled,      // the field holds the value and its key handler is gone
  };
  Outcome outcome = Outcome::NoDocument;
  // The document passed the first search (the probe), so the page may be shown.
  bool passedProbe = false;
  QString error;  // what failed, when a failure has a message
};

// How a load ended: `ok` is the engine's result, true when the document has completely loaded; false when
// the load failed or was cut short. `errorPage` when the browser shows its own error page in place of the
// server's document (connection refused, name not found); a server's own error page (a 404 with its text)
// is a document like any other.
struct LoadEnd {
  bool ok = true;
  bool errorPage = false;
};

// The embedded browser as the window uses it. Operations answer through their callbacks on the window's
// thread, later than the call, and other events may arrive in between. An operation waits for as long as
// the page keeps the browser busy (its own script, an open alert): it answers once the page lets it run.
class IDocumentModel {
 public:
  struct FieldFill {
    QString probe;                // id looked up first, as a readiness probe; the element found is not used
    QString field;                // id of the field
    QString value;                // set as the field's "value" attribute
    QString keyHandlerAttribute;  // the field's key handler attribute, set to empty text
  };
  using AttemptCallback = std::function<void(const AttemptResult&)>;
  // The answer element's inner HTML; nullopt when there is none or the document could not be searched.
  using ContentCallback = std::function<void(const std::optional<QString>&)>;

  virtual ~IDocumentModel() = default;

  // The browser's widget, owned by the model; the window places it.
  virtual QWidget* View() = 0;
  virtual void Navigate(const QUrl& address) = 0;
  // In the top-level document: searches the element with id `probe`, then the field with id `field`
  // (the first element below the body, in document order, whose id equals the text without regard to
  // case), sets its value and clears its key handler, all in one go.
  virtual void FillField(const FieldFill& fill, AttemptCallback onAttempt) = 0;
  // The inner HTML of the first element below the top-level document's body whose whole class attribute
  // equals `className` without regard to case, when it is an HTML element and whole: the document has been
  // parsed, or the parser has gone past the element's end.
  virtual void ReadContent(const QString& className, ContentCallback onContent) = 0;
  // Runs `onStarted` whenever the browser starts loading a page (a navigation is under way).
  virtual void OnLoadStarted(std::function<void()> onStarted) = 0;
  // Runs `onFinished` whenever a load has ended. A page with a resource that never arrives never gets
  // here.
  virtual void OnLoadFinished(std::function<void(const LoadEnd&)> onFinished) = 0;
  // Runs `onEnded` when the process that renders the pages has ended (crashed or killed).
  virtual void OnRenderProcessEnded(std::function<void()> onEnded) = 0;
};

}  // namespace kestcnpj
