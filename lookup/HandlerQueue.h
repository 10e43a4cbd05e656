#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace kestcnpj {

// The window's handlers that wait for the browser run one after another. A running handler holds the
// queue's turn (`Turn`) until its last answer has come back; the turn goes back when the ticket is
// destroyed, on whatever path the handler ends (an early return, an answer that never comes because the
// browser dropped it), and the next handler then starts from the event loop.
class HandlerQueue {
  struct State;

 public:
  class Turn {
   public:
    explicit Turn(std::weak_ptr<State> state) : state_(std::move(state)) {}
    Turn(Turn&&) noexcept = default;
    Turn& operator=(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { GiveBack(); }

   private:
    void GiveBack();
    std::weak_ptr<State> state_;
  };
  using Handler = std::function<void(Turn)>;

  HandlerQueue() = default;
  HandlerQueue(const HandlerQueue&) = delete;
  HandlerQueue& operator=(const HandlerQueue&) = delete;

  // Runs `handler` once no other handler holds the turn; nothing once the queue is closed.
  void Enqueue(Handler handler);
  // Drops the waiting handlers and accepts no more.
  void Close();

 private:
  struct State {
    std::deque<Handler> waiting;
    bool busy = false;
    bool closed = false;
  };
  static void StartNext(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kestcnpj
