#include "EnderecoConsulta.h"

namespace kestcnpj {

namespace {

// The register's pages are ASP, whose query items are named without regard to case: a "CNPJ" item is
// already the "cnpj" one, and a second would reach the page joined to the first.
bool TemItemCnpj(const QString& consulta) {
  for (const QStringView item : QStringView(consulta).split(u'&')) {
    // QUrl has already decoded the letters of a name written as "%63npj".
    if (item.left(item.indexOf(u'=')).compare(u"cnpj", Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

QUrl EnderecoConsulta(const QString& configurado, const QString& cnpj) {
  QUrl endereco(configurado.isEmpty() ? QString::fromLatin1(kEnderecoConsultaPadrao) : configurado);
  const QString consulta = endereco.query(QUrl::FullyEncoded);
  if (TemItemCnpj(consulta)) return endereco;
  // Everything but the unreserved characters is encoded, so "&", "=", "+" and "#" in a CNPJ stay its own.
  const QString item = QStringLiteral("cnpj=") + QString::fromLatin1(QUrl::toPercentEncoding(cnpj));
  endereco.setQuery(consulta.isEmpty() ? item : consulta + u'&' + item);
  return endereco;
}

}  // namespace kestcnpj
