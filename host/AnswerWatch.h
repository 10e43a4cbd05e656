#pragma once

// A bound on how long one operation may wait for the server's answer. A server that stops answering
// (frozen, or its machine gone without closing the connection) leaves the client's read blocked with no
// end: the connection is alive as far as TCP knows. When the bound passes, `expire` runs on this object's
// thread, which ends the connection so the blocked call returns with a failure.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kesthost {

class AnswerWatch {
 public:
  AnswerWatch(std::chrono::milliseconds bound, std::function<void()> expire);
  ~AnswerWatch();
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // The operation under way while this lives.
  class Armed {
   public:
    explicit Armed(AnswerWatch& watch) : watch_(watch) { watch_.Arm(); }
    ~Armed() { watch_.Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    AnswerWatch& watch_;
  };

  // Whether the bound passed since the last call.
  bool TakeExpired();
  std::chrono::milliseconds bound() const { return bound_; }

 private:
  void Arm();
  void Disarm();
  void Loop();

  const std::chrono::milliseconds bound_;
  const std::function<void()> expire_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::chrono::steady_clock::time_point started_;
  bool armed_ = false;
  bool expired_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is there
};

}  // namespace kesthost
