/*
 * Checks that EnderecoConsulta adds the CNPJ to a configured address as a `cnpj` query item,
 * comparing the fully encoded URL with an expected string. An empty configuration gives a fixed
 * page of the tax registry. An address that already carries a cnpj item, in any letter case or
 * percent-encoded, is returned without a second one.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "EnderecoConsulta.h"

namespace kestcnpj {
namespace {

struct CasoEndereco {
  const char* nome;
  const char* configurado;
  const char* cnpj;
  const char* esperado;
};

void PrintTo(const CasoEndereco& caso, std::ostream* saida) { *saida << caso.nome; }

class Endereco : public testing::TestWithParam<CasoEndereco> {};

TEST_P(Endereco, CarriesTheCnpjAsAQueryItem) {
  const CasoEndereco& caso = GetParam();
  // FullyEncoded output shows every percent escape, so a character left raw or encoded twice fails
  // the case.
  EXPECT_EQ(EnderecoConsulta(QString::fromUtf8(caso.configurado), QString::fromUtf8(caso.cnpj))
                .toString(QUrl::FullyEncoded)
                .toStdString(),
            caso.esperado);
}

// Traced: "1&x=2+3#4 ç%" becomes 1%26x%3D2%2B3%234%20%C3%A7%25, so no character of the CNPJ can
// start an item or a fragment. The new item follows the address's own items and comes before
// "#topo". "%63npj" counts as the item and comes back decoded as "cnpj". Neither "cnpjx" nor a
// value of "cnpj" counts as the item, so one is added.
INSTANTIATE_TEST_SUITE_P(
    Casos, Endereco,
    testing::Values(
        CasoEndereco{"RegistersOwnPage", "", "11.222.333/0001-81",
                     "https://solucoes.receita.fazenda.gov.br/Servicos/cnpjreva/"
                     "Cnpjreva_Solicitacao.asp?cnpj=11.222.333%2F0001-81"},
        CasoEndereco{"AlphanumericCnpj", "http://127.0.0.1:8080/p.asp", "12.ABC.345/01DE-35",
                     "http://127.0.0.1:8080/p.asp?cnpj=12.ABC.345%2F01DE-35"},
        CasoEndereco{"DelimitersAndAccentsEncoded", "http://h/p", "1&x=2+3#4 ç%",
                     "http://h/p?cnpj=1%26x%3D2%2B3%234%20%C3%A7%25"},
        CasoEndereco{"AfterTheAddressesOwnItemsBeforeItsFragment", "http://h/p?auto=1&a=%2F#topo", "1",
                     "http://h/p?auto=1&a=%2F&cnpj=1#topo"},
        CasoEndereco{"EmptyQueryMark", "http://h/p?", "1", "http://h/p?cnpj=1"},
        CasoEndereco{"EmptyCnpj", "http://h/p", "", "http://h/p?cnpj="},
        CasoEndereco{"ItemAlreadyThere", "http://h/p?a=1&cnpj=9&b=2", "1", "http://h/p?a=1&cnpj=9&b=2"},
        CasoEndereco{"ItemAlreadyThereInCapitals", "http://h/p?CNPJ=9", "1", "http://h/p?CNPJ=9"},
        CasoEndereco{"ItemAlreadyThereEncodedWithoutValue", "http://h/p?%63npj", "1", "http://h/p?cnpj"},
        CasoEndereco{"OnlyTheWholeNameCounts", "http://h/p?cnpjx=9&x=cnpj", "1",
                     "http://h/p?cnpjx=9&x=cnpj&cnpj=1"}),
    [](const testing::TestParamInfo<CasoEndereco>& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace kestcnpj
