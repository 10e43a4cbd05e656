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
  changed_.notify_one();
  thread_.join();
}

void AnswerWatch::Arm() {
  {
    std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + bound_;
  }
  changed_.notify_one();
}

void AnswerWatch::Disarm() {
  std::lock_guard lock(mutex_);
  deadline_.reset();
}

bool AnswerWatch::TakeExpired() {
  std::lock_guard lock(mutex_);
  return std::exchange(expired_, false);
}

void AnswerWatch::Loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!deadline_) {
      changed_.wait(lock);
    } else if (changed_.wait_until(lock, *deadline_) == std::cv_status::timeout && deadline_ &&
               std::chrono::steady_clock::now() >= *deadline_) {
      deadline_.reset();
      expired_ = true;
      // Under the lock: the operation can't end and its connection go while the connection is ended.
      expire_();
    }
  }
}

}  // namespace kesthost
