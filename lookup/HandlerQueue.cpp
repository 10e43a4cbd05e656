#include "HandlerQueue.h"

#include <QTimer>
#include <utility>

TFilaManipuladores::TVez& TFilaManipuladores::TVez::operator=(TVez&& outra) noexcept {
  if (this != &outra) {
    Devolver();
    FEstado = std::move(outra.FEstado);
  }
  return *this;
}

void TFilaManipuladores::TVez::Devolver() {
  const std::shared_ptr<TEstado> estado = std::exchange(FEstado, {}).lock();
  if (!estado) return;
  estado->Ocupada = false;
  // From the event loop, not from inside whatever destroyed the ticket (often a browser's answer).
  QTimer::singleShot(0, [fraco = std::weak_ptr<TEstado>(estado)] {
    if (const auto vivo = fraco.lock()) IniciarProximo(vivo);
  });
}

void TFilaManipuladores::Enfileirar(TManipulador manipulador) {
  if (FEstado->Fechada) return;
  FEstado->Fila.push_back(std::move(manipulador));
  IniciarProximo(FEstado);
}

void TFilaManipuladores::Fechar() {
  FEstado->Fechada = true;
  FEstado->Fila.clear();
}

void TFilaManipuladores::IniciarProximo(const std::shared_ptr<TEstado>& estado) {
  if (estado->Ocupada || estado->Fechada || estado->Fila.empty()) return;
  TManipulador proximo = std::move(estado->Fila.front());
  estado->Fila.pop_front();
  estado->Ocupada = true;
  proximo(TVez(estado));
}
