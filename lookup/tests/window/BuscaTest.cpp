/*
 * Parameterized tests of TfrmPrincipal::GetElementById and GetElementByClassName over documents
 * built by DocumentoCom. In the first suite, each case gives one searched text to both searches.
 * It also gives the element index that each search should return, or nullopt when nothing matches.
 * The second suite feeds a document that is not HTML and one that has no body, and expects both
 * searches to throw std::runtime_error with a fixed message.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "ModeloRoteirizado.h"
#include "unPrincipal.h"

namespace {

// `porId` and `porClasse` are indexes into the document's elements in body order, or nullopt for
// no match.
struct CasoBusca {
  const char* nome;
  TDocumentoHtml doc;
  QString procurado;
  std::optional<int> porId;
  std::optional<int> porClasse;
};

// Makes a failing case print as its name rather than as its fields.
void PrintTo(const CasoBusca& caso, std::ostream* saida) { *saida << caso.nome; }

class Busca : public testing::TestWithParam<CasoBusca> {};

TEST_P(Busca, FindsTheFirstElementInDocumentOrder) {
  const CasoBusca& caso = GetParam();
  // Both searches take the same text, so each case also shows that a match on one attribute is no
  // match on the other.
  EXPECT_EQ(TfrmPrincipal::GetElementById(caso.doc, caso.procurado), caso.porId);
  EXPECT_EQ(TfrmPrincipal::GetElementByClassName(caso.doc, caso.procurado), caso.porClasse);
}

// Traced: in "FirstOfSeveral" "cnpj" is the id at indexes 1 and 2, and the answer is 1. In
// "EmptyClassNeverMatches" the empty id matches index 0 but the empty class matches nothing.
// "ClassAmongOthersIsNotTheClass" shows that the class must equal the whole attribute, not one
// word of it. The other cases show that letter case, accented letters included, is ignored, and
// that a prefix is no match.
INSTANTIATE_TEST_SUITE_P(
    Casos, Busca,
    testing::Values(CasoBusca{"IdAndClassInOtherLetterCase",
                              DocumentoCom({{"topo", ""}, {"CNPJ", "CONTEUDO"}}), "cnpj", 1, std::nullopt},
                    CasoBusca{"ClassInOtherLetterCase", DocumentoCom({{"", "menu"}, {"", "CONTEUDO"}}),
                              "conteudo", std::nullopt, 1},
                    CasoBusca{"AccentedLettersInOtherCase", DocumentoCom({{"", ""}, {"AÇÃO", "SITUAÇÃO"}}),
                              "ação", 1, std::nullopt},
                    CasoBusca{"FirstOfSeveral",
                              DocumentoCom({{"a", "conteudo"}, {"cnpj", "x"}, {"cnpj", "conteudo"}}), "cnpj",
                              1, std::nullopt},
                    CasoBusca{"FirstOfSeveralByClass",
                              DocumentoCom({{"a", "x"}, {"b", "conteudo"}, {"c", "conteudo"}}), "conteudo",
                              std::nullopt, 1},
                    CasoBusca{"ClassAmongOthersIsNotTheClass",
                              DocumentoCom({{"", "conteudo destaque"}, {"", " conteudo"}}), "conteudo",
                              std::nullopt, std::nullopt},
                    CasoBusca{"EmptyClassNeverMatches", DocumentoCom({{"", ""}}), "", 0, std::nullopt},
                    CasoBusca{"PrefixIsNoMatch", DocumentoCom({{"cnpj2", "conteudos"}}), "cnpj", std::nullopt,
                              std::nullopt},
                    CasoBusca{"EmptyBody", DocumentoCom({}), "cnpj", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<CasoBusca>& info) { return std::string(info.param.nome); });

struct CasoDocumentoInvalido {
  const char* nome;
  TDocumentoHtml doc;
  const char* erro;
};

void PrintTo(const CasoDocumentoInvalido& c, std::ostream* os) { *os << c.nome; }

class BuscaInvalida : public testing::TestWithParam<CasoDocumentoInvalido> {};

TEST_P(BuscaInvalida, FailsWithTheDocumentsFault) {
  const CasoDocumentoInvalido& caso = GetParam();
  // Each search is run on each faulty document, and a search that returns normally counts as a
  // failure.
  for (const auto& busca : {&TfrmPrincipal::GetElementById, &TfrmPrincipal::GetElementByClassName}) {
    try {
      busca(caso.doc, QStringLiteral("cnpj"));
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& erro) {
      EXPECT_STREQ(erro.what(), caso.erro);
    }
  }
}

// With the second flag false, the document is rejected as not HTML. With only the third flag
// false, it fails for its missing body.
INSTANTIATE_TEST_SUITE_P(
    Casos, BuscaInvalida,
    testing::Values(CasoDocumentoInvalido{"NotHtml", {0, false, false, {}}, "Documento HTML inválido"},
                    CasoDocumentoInvalido{"NoBody", {0, true, false, {}}, "BODY não encontrado"}),
    [](const testing::TestParamInfo<CasoDocumentoInvalido>& info) { return std::string(info.param.nome); });

}  // namespace
