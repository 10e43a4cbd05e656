#pragma once

#include <QString>
#include <QUrl>

namespace kestcnpj {

// Where the revenue service serves the register's CNPJ query page.
inline constexpr char kRegisterQueryAddress[] =
    "https://solucoes.receita.fazenda.gov.br/Servicos/cnpjreva/Cnpjreva_Solicitacao.asp";

// The query page's address for `cnpj`: `configured` (empty for the register's own page) with the query
// item "cnpj=<cnpj>", percent-encoded, appended unless the address already has a "cnpj" item. The
// register's page fills its CNPJ field from that item, which survives a renamed input field.
QUrl QueryAddress(const QString& configured, const QString& cnpj);

}  // namespace kestcnpj
