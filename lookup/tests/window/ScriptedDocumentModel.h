#pragma once

#include <QObject>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "browser/DocumentModel.h"

// A browser that serves what a test scripts, answering later than asked, as the real one does, and
// records what the window did with it.
class TModeloRoteirizado final : public IModeloDocumento {
 public:
  // What the n-th attempt finds; past the end the last entry repeats.
  std::vector<TResultadoTentativa> Tentativas{{}};
  // The answer element's inner HTML in the current document, if it has one.
  std::optional<QString> Conteudo;
  std::chrono::milliseconds Atraso{1};

  std::vector<QUrl> Navegacoes;
  std::vector<TPreenchimento> Preenchimentos;                   // one per attempt, in order
  std::vector<std::chrono::steady_clock::time_point> Momentos;  // when each attempt was asked for
  int Leituras = 0;                                             // looks for the answer element
  int MaximoEmAndamento = 0;

  QWidget* Visao() override { return FVisao.get(); }
  void Navegar(const QUrl& endereco) override { Navegacoes.push_back(endereco); }
  void PrepararCampo(const TPreenchimento& preenchimento, TAoTentar aoTentar) override;
  void LerConteudo(const QString& classe, TAoLerConteudo aoLer) override;
  void OnLoadStarted(std::function<void()> aoIniciar) override { FAoIniciar = std::move(aoIniciar); }
  void AoCompletarDocumento(std::function<void(const TLoadEnd&)> aoCompletar) override {
    FAoCompletar = std::move(aoCompletar);
  }
  void AoTerminarRenderizador(std::function<void()> aoTerminar) override {
    FAoTerminar = std::move(aoTerminar);
  }

  // The browser reports that a load has started, that it has ended, or that its renderer has ended.
  void StartLoad() { FAoIniciar(); }
  void CompletarDocumento(TLoadEnd fim = {}) { FAoCompletar(fim); }
  void TerminarRenderizador() { FAoTerminar(); }

 private:
  void Responder(std::function<void()> resposta);

  std::unique_ptr<QWidget> FVisao = std::make_unique<QWidget>();
  QObject FRespostasPendentes;  // pending answers die with the model
  std::function<void()> FAoIniciar;
  std::function<void(const TLoadEnd&)> FAoCompletar;
  std::function<void()> FAoTerminar;
  int FEmAndamento = 0;
};
