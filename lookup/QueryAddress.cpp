#include "QueryAddress.h"

namespace kestcnpj {

namespace {

// The register's pages are ASP, whose query items are named without regard to case: a "CNPJ" item is
// already the "cnpj" one, and a second would reach the page joined to the first.
bool HasCnpjItem(const QString& query) {
  for (const QStringView item : QStringView(query).split(u'&')) {
    // QUrl has already decoded the letters of a name written as "%63npj".
    if (item.left(item.indexOf(u'=')).compare(u"cnpj", Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

QUrl QueryAddress(const QString& configured, const QString& cnpj) {
  QUrl address(configured.isEmpty() ? QString::fromLatin1(kRegisterQueryAddress) : configured);
  const QString query = address.query(QUrl::FullyEncoded);
  if (HasCnpjItem(query)) return address;
  // Everything but the unreserved characters is encoded, so "&", "=", "+" and "#" in a CNPJ stay its own.
  const QString item = QStringLiteral("cnpj=") + QString::fromLatin1(QUrl::toPercentEncoding(cnpj));
  address.setQuery(query.isEmpty() ? item : query + u'&' + item);
  return address;
}

}  // namespace kestcnpj
