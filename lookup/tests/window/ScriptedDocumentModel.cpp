#include "ScriptedDocumentModel.h"

#include <QTimer>
#include <algorithm>

void TModeloRoteirizado::Responder(std::function<void()> resposta) {
  MaximoEmAndamento = std::max(MaximoEmAndamento, ++FEmAndamento);
  QTimer::singleShot(Atraso, &FRespostasPendentes, [this, resposta = std::move(resposta)] {
    --FEmAndamento;
    resposta();
  });
}

void TModeloRoteirizado::PrepararCampo(const TPreenchimento& preenchimento, TAoTentar aoTentar) {
  const std::size_t vez = std::min(Preenchimentos.size(), Tentativas.size() - 1);
  Preenchimentos.push_back(preenchimento);
  Momentos.push_back(std::chrono::steady_clock::now());
  Responder([resultado = Tentativas[vez], aoTentar = std::move(aoTentar)] { aoTentar(resultado); });
}

void TModeloRoteirizado::LerConteudo(const QString& classe, TAoLerConteudo aoLer) {
  ++Leituras;
  Responder([this, classe, aoLer = std::move(aoLer)] {
    aoLer(classe == QStringLiteral("conteudo") ? Conteudo : std::nullopt);
  });
}
