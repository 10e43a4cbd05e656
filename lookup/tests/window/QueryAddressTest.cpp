/*
 * Checks that QueryAddress builds the query URL from a configured address and a CNPJ, comparing
 * the fully encoded result with an expected string. An empty configuration falls back to a fixed
 * registry page. An address already holding a cnpj item, in capitals or percent-encoded, is
 * returned without adding another.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "QueryAddress.h"

namespace kestcnpj {
namespace {

struct AddressCase {
  const char* name;
  const char* configured;
  const char* cnpj;
  const char* expected;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class QueryAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(QueryAddressTest, CarriesTheCnpjAsAQueryItem) {
  const AddressCase& c = GetParam();
  // FullyEncoded makes every escape visible, so a character left raw or encoded twice fails the
  // comparison.
  EXPECT_EQ(QueryAddress(QString::fromUtf8(c.configured), QString::fromUtf8(c.cnpj))
                .toString(QUrl::FullyEncoded)
                .toStdString(),
            c.expected);
}

// Traced: '&', '=', '+', '#', space, 'ç' and '%' in the CNPJ are all percent-encoded, so they
// cannot split the item. The item is appended after the existing items and before the fragment. An
// empty CNPJ still gives "cnpj=". A name that only starts with cnpj, or a value equal to it, does
// not count as the item.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryAddressTest,
    testing::Values(
        AddressCase{"RegistersOwnPage", "", "11.222.333/0001-81",
                    "https://solucoes.receita.fazenda.gov.br/Servicos/cnpjreva/"
                    "Cnpjreva_Solicitacao.asp?cnpj=11.222.333%2F0001-81"},
        AddressCase{"AlphanumericCnpj", "http://127.0.0.1:8080/p.asp", "12.ABC.345/01DE-35",
                    "http://127.0.0.1:8080/p.asp?cnpj=12.ABC.345%2F01DE-35"},
        AddressCase{"DelimitersAndAccentsEncoded", "http://h/p", "1&x=2+3#4 ç%",
                    "http://h/p?cnpj=1%26x%3D2%2B3%234%20%C3%A7%25"},
        AddressCase{"AfterTheAddressesOwnItemsBeforeItsFragment", "http://h/p?auto=1&a=%2F#topo", "1",
                    "http://h/p?auto=1&a=%2F&cnpj=1#topo"},
        AddressCase{"EmptyQueryMark", "http://h/p?", "1", "http://h/p?cnpj=1"},
        AddressCase{"EmptyCnpj", "http://h/p", "", "http://h/p?cnpj="},
        AddressCase{"ItemAlreadyThere", "http://h/p?a=1&cnpj=9&b=2", "1", "http://h/p?a=1&cnpj=9&b=2"},
        AddressCase{"ItemAlreadyThereInCapitals", "http://h/p?CNPJ=9", "1", "http://h/p?CNPJ=9"},
        AddressCase{"ItemAlreadyThereEncodedWithoutValue", "http://h/p?%63npj", "1", "http://h/p?cnpj"},
        AddressCase{"OnlyTheWholeNameCounts", "http://h/p?cnpjx=9&x=cnpj", "1",
                    "http://h/p?cnpjx=9&x=cnpj&cnpj=1"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestcnpj
