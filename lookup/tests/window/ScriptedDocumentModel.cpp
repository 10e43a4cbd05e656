/*
 * Answers each request of the window later through Answer, which defers it by `delay` and keeps
 * the peak of overlapping requests in mostInFlight. Fills replay `attempts` in order, and content
 * reads see `content` only for one class name.
 */
#include "ScriptedDocumentModel.h"

#include <QTimer>
#include <algorithm>

namespace kestcnpj {

void ScriptedDocumentModel::Answer(std::function<void()> answer) {
  mostInFlight = std::max(mostInFlight, ++inFlight_);
  QTimer::singleShot(delay, &pendingAnswers_, [this, answer = std::move(answer)] {
    --inFlight_;
    answer();
  });
}

void ScriptedDocumentModel::FillField(const FieldFill& fill, AttemptCallback onAttempt) {
  // n is taken before the push, so fill k gets attempts[k], clamped to the last entry.
  const std::size_t n = std::min(fills.size(), attempts.size() - 1);
  fills.push_back(fill);
  askedAt.push_back(std::chrono::steady_clock::now());
  Answer([result = attempts[n], onAttempt = std::move(onAttempt)] { onAttempt(result); });
}

void ScriptedDocumentModel::ReadContent(const QString& className, ContentCallback onContent) {
  ++contentReads;
  Answer([this, className, onContent = std::move(onContent)] {
    // Only the exact class "conteudo" gets the content; any other name answers nullopt.
    onContent(className == QStringLiteral("conteudo") ? content : std::nullopt);
  });
}

}  // namespace kestcnpj
