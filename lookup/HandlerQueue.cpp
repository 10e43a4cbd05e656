/*
 * Runs queued handlers one at a time. StartNext hands the front handler a Turn that shares the
 * queue's State. When that Turn is destroyed or overwritten, GiveBack clears busy and schedules
 * the next start on the event loop. Turns hold the State weakly, so a Turn that outlives the queue
 * does nothing.
 */
#include "HandlerQueue.h"

#include <QTimer>
#include <utility>

namespace kestcnpj {

HandlerQueue::Turn& HandlerQueue::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    GiveBack();
    state_ = std::move(other.state_);
  }
  return *this;
}

void HandlerQueue::Turn::GiveBack() {
  const std::shared_ptr<State> state = std::exchange(state_, {}).lock();
  if (!state) return;
  state->busy = false;
  // From the event loop, not from inside whatever destroyed the ticket (often a browser's answer).
  QTimer::singleShot(0, [weak = std::weak_ptr<State>(state)] {
    if (const auto alive = weak.lock()) StartNext(alive);
  });
}

void HandlerQueue::Enqueue(Handler handler) {
  if (state_->closed) return;
  state_->waiting.push_back(std::move(handler));
  StartNext(state_);
}

void HandlerQueue::Close() {
  state_->closed = true;
  state_->waiting.clear();
}

void HandlerQueue::StartNext(const std::shared_ptr<State>& state) {
  if (state->busy || state->closed || state->waiting.empty()) return;
  Handler next = std::move(state->waiting.front());
  state->waiting.pop_front();
  // Set before the call, so an Enqueue made from inside the handler waits instead of running
  // nested.
  state->busy = true;
  next(Turn(state));
}

}  // namespace kestcnpj
