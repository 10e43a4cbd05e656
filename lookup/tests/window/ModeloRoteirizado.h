#pragma once

#include <QObject>
#include <QWidget>
#include <chrono>
#include <initializer_list>
#include <utility>
#include <vector>

#include "browser/ModeloDocumento.h"

// An HTML document with a body holding elements of these (id, class) pairs, all HTML elements.
TDocumentoHtml DocumentoCom(std::initializer_list<std::pair<QString, QString>> elementos);

// A browser that serves the documents a test scripts, answering later than asked, as the real one does,
// and records what the window did with it.
class TModeloRoteirizado final : public IModeloDocumento {
 public:
  struct TAtributoDefinido {
    int Indice;
    QString Nome;
    QString Valor;
    bool operator==(const TAtributoDefinido&) const = default;
  };

  // What the n-th look at the top-level document finds; past the end the last entry repeats.
  std::vector<std::optional<TDocumentoHtml>> Documentos{std::nullopt};
  TResultadoDocumento InnerHtmlDoConteudo{true, {}};
  bool AtributosFalham = false;
  std::chrono::milliseconds Atraso{1};

  int Leituras = 0;
  std::vector<QUrl> Navegacoes;
  std::vector<TAtributoDefinido> Atributos;
  int MaximoEmAndamento = 0;

  QWidget* Visao() override { return FVisao; }
  void Navegar(const QUrl& endereco) override { Navegacoes.push_back(endereco); }
  void DocumentoAtual(TAoLerDocumento aoLer) override;
  void InnerHtml(const TDocumentoHtml& doc, int indice, TAoConcluir aoConcluir) override;
  void DefinirAtributo(const TDocumentoHtml& doc, int indice, const QString& nome, const QString& valor,
                       TAoConcluir aoConcluir) override;
  void AoCompletarDocumento(std::function<void()> aoCompletar) override {
    FAoCompletar = std::move(aoCompletar);
  }

  // The browser reports that a document has completely loaded.
  void CompletarDocumento() { FAoCompletar(); }

 private:
  void Responder(std::function<void()> resposta);

  QWidget* FVisao = new QWidget;  // owned by the window that places it
  QObject FRespostasPendentes;    // pending answers die with the model
  std::function<void()> FAoCompletar;
  int FEmAndamento = 0;
};
