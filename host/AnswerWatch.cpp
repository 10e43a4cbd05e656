#include "AnswerWatch.h"

#include <utility>

namespace kesthost {

AnswerWatch::AnswerWatch(std::chrono::milliseconds bound, std::function<void()> expire)
    : bound_(bound), expire_(std::move(expire)), thread_([this] { Loop(); }) {}

AnswerWatch::~AnswerWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_one();
  thread_.join();
}

// Arming wakes nobody, so that an operation costs no switch to the watching thread: that thread looks
// again at least once a bound, and an operation armed meanwhile still expires a bound after it began.
void AnswerWatch::Arm() {
  std::lock_guard lock(mutex_);
  started_ = std::chrono::steady_clock::now();
  armed_ = true;
}

void AnswerWatch::Disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
}

bool AnswerWatch::TakeExpired() {
  std::lock_guard lock(mutex_);
  return std::exchange(expired_, false);
}

void AnswerWatch::Loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      stopped_.wait_for(lock, bound_);
      continue;
    }
    const auto deadline = started_ + bound_;
    if (std::chrono::steady_clock::now() < deadline) {
      stopped_.wait_until(lock, deadline);
      continue;
    }
    armed_ = false;
    expired_ = true;
    // Under the lock: the operation can't end and its connection go while the connection is ended.
    expire_();
  }
}

}  // namespace kesthost
