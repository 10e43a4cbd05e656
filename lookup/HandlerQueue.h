#pragma once

#include <deque>
#include <functional>
#include <memory>

// The window's handlers that wait for the browser run one after another. A running handler holds the
// queue's turn (`TVez`) until its last answer has come back; the turn goes back when the ticket is
// destroyed, on whatever path the handler ends (an early return, an answer that never comes because the
// browser dropped it), and the next handler then starts from the event loop.
class TFilaManipuladores {
  struct TEstado;

 public:
  class TVez {
   public:
    explicit TVez(std::weak_ptr<TEstado> estado) : FEstado(std::move(estado)) {}
    TVez(TVez&&) noexcept = default;
    TVez& operator=(TVez&& outra) noexcept;
    TVez(const TVez&) = delete;
    TVez& operator=(const TVez&) = delete;
    ~TVez() { Devolver(); }

   private:
    void Devolver();
    std::weak_ptr<TEstado> FEstado;
  };
  using TManipulador = std::function<void(TVez)>;

  TFilaManipuladores() = default;
  TFilaManipuladores(const TFilaManipuladores&) = delete;
  TFilaManipuladores& operator=(const TFilaManipuladores&) = delete;

  // Runs `manipulador` once no other handler holds the turn; nothing once the queue is closed.
  void Enfileirar(TManipulador manipulador);
  // Drops the waiting handlers and accepts no more.
  void Fechar();

 private:
  struct TEstado {
    std::deque<TManipulador> Fila;
    bool Ocupada = false;
    bool Fechada = false;
  };
  static void IniciarProximo(const std::shared_ptr<TEstado>& estado);

  std::shared_ptr<TEstado> FEstado = std::make_shared<TEstado>();
};
