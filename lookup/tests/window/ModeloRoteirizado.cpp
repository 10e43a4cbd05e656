/*
 * Implements the scripted browser. Every request is answered through Responder, which defers the
 * callback by Atraso on a single-shot timer. It also records how many answers were ever pending at
 * once. Looks at the document take Documentos in order by count, and attribute definitions are
 * recorded or fail as scripted.
 */
#include "ModeloRoteirizado.h"

#include <QTimer>
#include <algorithm>

TDocumentoHtml DocumentoCom(std::initializer_list<std::pair<QString, QString>> elementos) {
  // The two flags mark the document as HTML with a body; each element is marked as having its HTML
  // view.
  TDocumentoHtml doc{0, true, true, {}};
  for (const auto& [id, classe] : elementos) doc.Elementos.push_back({id, classe, true});
  return doc;
}

void TModeloRoteirizado::Responder(std::function<void()> resposta) {
  // Counts the request as pending and keeps the peak, which tests expect to be one.
  MaximoEmAndamento = std::max(MaximoEmAndamento, ++FEmAndamento);
  // FRespostasPendentes is the timer's context, so answers still pending when the model is
  // destroyed never run.
  QTimer::singleShot(Atraso, &FRespostasPendentes, [this, resposta = std::move(resposta)] {
    --FEmAndamento;
    resposta();
  });
}

void TModeloRoteirizado::DocumentoAtual(TAoLerDocumento aoLer) {
  // Traced with three entries: looks 0, 1 and 2 get entries 0 to 2, and every later look gets
  // entry 2.
  const std::size_t vez = std::min<std::size_t>(Leituras++, Documentos.size() - 1);
  Responder([documento = Documentos[vez], aoLer = std::move(aoLer)] { aoLer(documento); });
}

void TModeloRoteirizado::InnerHtml(const TDocumentoHtml&, int, TAoConcluir aoConcluir) {
  Responder([this, aoConcluir = std::move(aoConcluir)] { aoConcluir(InnerHtmlDoConteudo); });
}

void TModeloRoteirizado::DefinirAtributo(const TDocumentoHtml&, int indice, const QString& nome,
                                         const QString& valor, TAoConcluir aoConcluir) {
  Responder([this, indice, nome, valor, aoConcluir = std::move(aoConcluir)] {
    // A failing definition answers with the replaced-document message and records nothing.
    if (AtributosFalham) return aoConcluir({false, QStringLiteral("O documento foi substituído")});
    Atributos.push_back({indice, nome, valor});
    aoConcluir({true, {}});
  });
}
