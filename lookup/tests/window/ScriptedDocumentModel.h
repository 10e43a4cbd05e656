#pragma once

#include <QObject>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "browser/DocumentModel.h"

namespace kestcnpj {

// A browser that serves what a test scripts, answering later than asked, as the real one does, and
// records what the window did with it.
class ScriptedDocumentModel final : public IDocumentModel {
 public:
  // What the n-th attempt finds; past the end the last entry repeats.
  std::vector<AttemptResult> attempts{{}};
  // The answer element's inner HTML in the current document, if it has one.
  std::optional<QString> content;
  std::chrono::milliseconds delay{1};

  std::vector<QUrl> navigations;
  std::vector<FieldFill> fills;                                // one per attempt, in order
  std::vector<std::chrono::steady_clock::time_point> askedAt;  // when each attempt was asked for
  int contentReads = 0;                                        // looks for the answer element
  int mostInFlight = 0;

  QWidget* View() override { return view_.get(); }
  void Navigate(const QUrl& address) override { navigations.push_back(address); }
  void FillField(const FieldFill& fill, AttemptCallback onAttempt) override;
  void ReadContent(const QString& className, ContentCallback onContent) override;
  void OnLoadStarted(std::function<void()> onStarted) override { onLoadStarted_ = std::move(onStarted); }
  void OnLoadFinished(std::function<void(const LoadEnd&)> onFinished) override {
    onLoadFinished_ = std::move(onFinished);
  }
  void OnRenderProcessEnded(std::function<void()> onEnded) override {
    onRenderProcessEnded_ = std::move(onEnded);
  }

  // The browser reports that a load has started, that it has ended, or that its renderer has ended.
  void StartLoad() { onLoadStarted_(); }
  void FinishLoad(LoadEnd end = {}) { onLoadFinished_(end); }
  void EndRenderProcess() { onRenderProcessEnded_(); }

 private:
  void Answer(std::function<void()> answer);

  std::unique_ptr<QWidget> view_ = std::make_unique<QWidget>();
  QObject pendingAnswers_;  // pending answers die with the model
  std::function<void()> onLoadStarted_;
  std::function<void(const LoadEnd&)> onLoadFinished_;
  std::function<void()> onRenderProcessEnded_;
  int inFlight_ = 0;
};

}  // namespace kestcnpj
