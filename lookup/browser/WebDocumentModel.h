#pragma once

#include <QJsonArray>
#include <QWebEngineScript>
#include <chrono>
#include <memory>

#include "browser/DocumentModel.h"

class QJsonObject;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace kestcnpj {

// How often a question the page has not answered yet is looked at again: after `first`, then at twice
// the last wait, up to `longest`, for as long as the model lives. A question goes to the page again only
// when its answer can no longer come (the document it went to has gone, the engine dropped it); a page
// that merely keeps the browser busy gets no second copy.
struct AskAgain {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{5000};
};

// The document model over Qt WebEngine, with an off-the-record profile. Every value enters a script as
// JSON, never as script text.
class WebDocumentModel final : public IDocumentModel {
 public:
  explicit WebDocumentModel(AskAgain askAgain = {});
  ~WebDocumentModel() override;
  WebDocumentModel(const WebDocumentModel&) = delete;
  WebDocumentModel& operator=(const WebDocumentModel&) = delete;

  QWidget* View() override;
  void Navigate(const QUrl& address) override;
  void FillField(const FieldFill& fill, AttemptCallback onAttempt) override;
  void ReadContent(const QString& className, ContentCallback onContent) override;
  void OnLoadStarted(std::function<void()> onStarted) override;
  void OnLoadFinished(std::function<void(const LoadEnd&)> onFinished) override;
  void OnRenderProcessEnded(std::function<void()> onEnded) override;

 private:
  struct Question;
  // Runs `function` (a JavaScript function's source) with `arguments` in `world`; `onAnswer` gets the
  // object it returned, once a document has answered.
  void Run(const char* function, const QJsonArray& arguments, quint32 world,
           std::function<void(const QJsonObject&)> onAnswer);
  void Ask(const std::shared_ptr<Question>& question);
  void AwaitAnswer(const std::shared_ptr<Question>& question);

  const AskAgain askAgain_;
  // Answers that arrive once this model is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Counts the top-level documents (and renderers) the page has had: a question asked of an earlier one
  // may never be answered.
  quint64 documentGeneration_ = 0;
  // Declared in the order of creation; the page goes before its profile, as the engine requires.
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<QWebEnginePage> page_;
  std::unique_ptr<QWebEngineView> view_;
};

}  // namespace kestcnpj
