/*
 * Checks DecodificarReferencias against a table of named and numeric character references, each
 * case named by its nome field. The cases fix a single decoding pass and names that are
 * case-sensitive and need their semicolon. They also cover two-code-point names, decimal and
 * hexadecimal forms, and U+FFFD for invalid code points. Decoded control characters become spaces,
 * and malformed or unknown references are left as text.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "ReferenciasHtml.h"

namespace {

// A reference case: its name, the input text and the decoded text expected.
struct CasoReferencia {
  const char* nome;
  const char* texto;
  const char* esperado;
};

void PrintTo(const CasoReferencia& caso, std::ostream* saida) { *saida << caso.nome; }

class Referencias : public testing::TestWithParam<CasoReferencia> {};

TEST_P(Referencias, DecodeAsHtmlReadsThem) {
  EXPECT_EQ(DecodificarReferencias(GetParam().texto), GetParam().esperado);
}

// The same table as DecodeReferencesTest in TextFunctionsTest, run against this decoder, so the
// two functions must agree case for case.
INSTANTIATE_TEST_SUITE_P(
    Casos, Referencias,
    testing::Values(
        CasoReferencia{"WhatTheEngineEscapes", "a &amp; b &lt;i&gt; c&nbsp;d", "a & b <i> c\u00A0d"},
        CasoReferencia{"OnePassOnly", "&amp;lt; &amp;amp;", "&lt; &amp;"},
        CasoReferencia{"NamesOfTheWholeList", "&Ccedil;&atilde;&euro;&hellip;&bigstar;&zwnj;|",
                       "Çã€…★\u200C|"},
        CasoReferencia{"TwoCharacterReference", "&NotEqualTilde;", "\u2242\u0338"},
        CasoReferencia{"LongestName", "&CounterClockwiseContourIntegral;", "\u2233"},
        CasoReferencia{"LetterCaseCounts", "&AMP;&Amp;&EURO;", "&&Amp;&EURO;"},
        CasoReferencia{"WithoutSemicolonOrUnknown", "&amp &copy x &foo; & ;&;", "&amp &copy x &foo; & ;&;"},
        CasoReferencia{"Decimal", "&#80;&#0000231;&#8364;&#128512;", "Pç€😀"},
        CasoReferencia{"Hexadecimal", "&#x50;&#Xe7;&#x20ac;&#x1F600;", "Pç€😀"},
        CasoReferencia{"Windows1252Range", "&#150;&#128;&#159;&#129;", "–€Ÿ?"},
        CasoReferencia{"InvalidCodePoints", "&#0;&#xD800;&#x110000;&#99999999999999999999;",
                       "\uFFFD\uFFFD\uFFFD\uFFFD"},
        CasoReferencia{"ControlCharactersAreSpaces", "a&#10;b&#x0D;c&#9;d", "a b c d"},
        CasoReferencia{"MalformedNumeric", "&#; &#x; &#12 &#xG; &#-1;", "&#; &#x; &#12 &#xG; &#-1;"},
        CasoReferencia{"AtTheEnd", "x&", "x&"}),
    [](const testing::TestParamInfo<CasoReferencia>& info) { return std::string(info.param.nome); });

}  // namespace
