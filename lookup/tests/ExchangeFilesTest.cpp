#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "AnswerReader.h"
#include "DiretorioIBGE.h"
#include "ExchangeFiles.h"
#include "TestHelpers.h"

namespace kestcnpj {
namespace {

namespace fs = std::filesystem;

class ArquivosTrocaTest : public ::testing::Test {
 protected:
  fs::path Requisicao() const { return tmpdir_.path() / "ConsultaCnpjReq.temp"; }
  fs::path Resposta() const { return tmpdir_.path() / "ConsultaCnpjResp.temp"; }

  test::TestTmpdir tmpdir_;
};

TEST_F(ArquivosTrocaTest, TemporaryFolderFollowsTmpdirAndEndsWithASeparator) {
  EXPECT_EQ(TempFolder(), tmpdir_.path().string() + "/");
  const ScopedEnv comBarra("TMPDIR", tmpdir_.path().string() + "/");
  EXPECT_EQ(TempFolder(), tmpdir_.path().string() + "/");
}

struct CasoDelimitado {
  const char* nome;
  std::string delimitador;
  std::string linha;
  std::string campo;
  std::string resto;
};

void PrintTo(const CasoDelimitado& c, std::ostream* os) { *os << c.nome; }

class DevolveConteudoDelimitadoTest : public ::testing::TestWithParam<CasoDelimitado> {};

TEST_P(DevolveConteudoDelimitadoTest, CutsTheFirstField) {
  std::string linha = GetParam().linha;
  EXPECT_EQ(DevolveConteudoDelimitado(GetParam().delimitador, linha), GetParam().campo);
  EXPECT_EQ(linha, GetParam().resto);
}

INSTANTIATE_TEST_SUITE_P(Casos, DevolveConteudoDelimitadoTest,
                         ::testing::Values(CasoDelimitado{"Field", "|", "A|B|", "A", "B|"},
                                           CasoDelimitado{"EmptyField", "|", "|B|", "", "B|"},
                                           CasoDelimitado{"NoDelimiter", "|", "ABC", "", "ABC"},
                                           CasoDelimitado{"EscapedBar", "|", "A[#]B[#]|C", "A|B|", "C"},
                                           CasoDelimitado{"EscapeAfterTheFieldUntouched", "|", "A|[#]", "A",
                                                          "[#]"},
                                           CasoDelimitado{"LongerDelimiterCutWhole", "||", "A||B", "A", "B"},
                                           CasoDelimitado{"EmptyDelimiter", "", "A|B", "", "A|B"}),
                         [](const auto& info) { return std::string(info.param.nome); });

struct CasoRequisicao {
  const char* nome;
  std::string conteudo;
  std::optional<Request> esperada;
};

void PrintTo(const CasoRequisicao& c, std::ostream* os) { *os << c.nome; }

class LerRequisicaoTest : public ArquivosTrocaTest, public ::testing::WithParamInterface<CasoRequisicao> {};

TEST_P(LerRequisicaoTest, ReadsTheRequestAndDeletesTheFile) {
  WriteFile(Requisicao(), GetParam().conteudo);
  const std::optional<Request> lida = ReadRequest();
  ASSERT_EQ(lida.has_value(), GetParam().esperada.has_value());
  if (lida) {
    EXPECT_EQ(lida->CNPJ, GetParam().esperada->CNPJ);
    EXPECT_EQ(lida->Caption, GetParam().esperada->Caption);
  }
  EXPECT_FALSE(fs::exists(Requisicao()));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LerRequisicaoTest,
    ::testing::Values(
        CasoRequisicao{"Complete", "REQCONSULTACNPJ|11.222.333/0001-81|Consulta do cliente 42|\r\n",
                       Request{"11.222.333/0001-81", "Consulta do cliente 42"}},
        CasoRequisicao{"RestIgnored", "REQCONSULTACNPJ|1|T|mais|coisas", Request{"1", "T"}},
        CasoRequisicao{"TitleWithoutFinalBarIsEmpty", "REQCONSULTACNPJ|11222333000181|Consulta",
                       Request{"11222333000181", ""}},
        CasoRequisicao{"OnlyTheHeader", "REQCONSULTACNPJ|", Request{"", ""}},
        CasoRequisicao{"LinesJoinedWithoutSeparator",
                       "REQCONSULTA\r\nCNPJ|11.222.333/\n0001-81|Con\rsulta|\n",
                       Request{"11.222.333/0001-81", "Consulta"}},
        CasoRequisicao{"EscapedBars", "REQCONSULTACNPJ|1[#]2|A[#]B|", Request{"1|2", "A|B"}},
        CasoRequisicao{"Windows1252Text", "REQCONSULTACNPJ|1|Cota\xE7\xE3o S\xC3O JO\xC3O \x80|",
                       Request{"1", "Cotação SÃO JOÃO €"}},
        CasoRequisicao{"LowerCaseHeader", "reqconsultacnpj|1|T|", std::nullopt},
        CasoRequisicao{"ByteOrderMark", "\xEF\xBB\xBFREQCONSULTACNPJ|1|T|", std::nullopt},
        CasoRequisicao{"HeaderWithSpace", "REQCONSULTACNPJ |1|T|", std::nullopt},
        CasoRequisicao{"Empty", "", std::nullopt}, CasoRequisicao{"OnlyLineEnds", "\r\n\r\n", std::nullopt},
        CasoRequisicao{"NoBar", "REQCONSULTACNPJ", std::nullopt},
        CasoRequisicao{"Binary", std::string("\0\xFF\x81|\x8D\x00|", 7), std::nullopt}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ArquivosTrocaTest, NoRequestFileMeansNoRequest) { EXPECT_EQ(ReadRequest(), std::nullopt); }

TEST_F(ArquivosTrocaTest, DanglingLinkMeansNoRequest) {
  fs::create_symlink(tmpdir_.path() / "nada", Requisicao());
  EXPECT_EQ(ReadRequest(), std::nullopt);
}

TEST_F(ArquivosTrocaTest, FolderMeansNoRequestAndStays) {
  fs::create_directory(tmpdir_.path() / "pasta");
  fs::create_directory_symlink(tmpdir_.path() / "pasta", Requisicao());
  EXPECT_EQ(ReadRequest(), std::nullopt);
  fs::remove(Requisicao());
  fs::create_directory(Requisicao());
  EXPECT_EQ(ReadRequest(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Requisicao()));
}

TEST_F(ArquivosTrocaTest, LinkIsReadAsTheFileItLeadsTo) {
  WriteFile(tmpdir_.path() / "alvo", "REQCONSULTACNPJ|7|T|");
  fs::create_symlink(tmpdir_.path() / "alvo", Requisicao());
  const auto lida = ReadRequest();
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(lida->CNPJ, "7");
}

struct CasoIlegivel {
  const char* nome;
  void (*criar)(const fs::path&);
  std::errc erro;
};

void PrintTo(const CasoIlegivel& c, std::ostream* os) { *os << c.nome; }

class RequisicaoIlegivelTest : public ArquivosTrocaTest,
                               public ::testing::WithParamInterface<CasoIlegivel> {};

TEST_P(RequisicaoIlegivelTest, RaisesTheSystemErrorPromptlyAndLeavesTheFile) {
  GetParam().criar(Requisicao());
  try {
    ReadRequest();
    FAIL() << "no error";
  } catch (const std::system_error& erro) {
    EXPECT_EQ(erro.code(), GetParam().erro);
    EXPECT_NE(std::string(erro.what()).find(Requisicao().string()), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(fs::symlink_status(Requisicao())));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RequisicaoIlegivelTest,
    ::testing::Values(CasoIlegivel{"FifoWithoutWriter",
                                   [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                                   std::errc::invalid_argument},
                      CasoIlegivel{"EndlessDevice",
                                   [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                                   std::errc::invalid_argument}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ArquivosTrocaTest, MegabytesOfNoiseAreReadAndDeleted) {
  std::mt19937 gerador(1234);
  std::string ruido(8 << 20, '\0');
  for (char& c : ruido) c = static_cast<char>(gerador());
  WriteFile(Requisicao(), ruido);
  EXPECT_EQ(ReadRequest(), std::nullopt);
  EXPECT_FALSE(fs::exists(Requisicao()));

  WriteFile(Requisicao(), "REQCONSULTACNPJ|" + std::string(4 << 20, '[') + "|T|");
  const auto lida = ReadRequest();
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(lida->CNPJ.size(), 4u << 20);
  EXPECT_EQ(lida->Caption, "T");
}

TRespostaConsultaCNPJ RespostaCompleta() {
  TRespostaConsultaCNPJ r;
  r.CNPJ = "11.222.333/0001-81";
  r.RazaoSocial = "PADARIA SÃO JOÃO LTDA";
  r.Fantasia = "PÃO & CIA";
  r.Endereco = "RUA DAS FLORES";
  r.Numero = "12";
  r.CEP = "01310-100";
  r.Bairro = "CENTRO";
  r.Complemento = "LOJA 2";
  r.CNAE1 = "10.91-1-02 - Fabricação de produtos de padaria e confeitaria";
  r.Telefone = "(11) 1234-5678";
  r.Cidade = "SAO PAULO";
  r.EndEletronico = "nao@escrito.com";
  return r;
}

struct CasoResposta {
  const char* nome;
  void (*ajustar)(TRespostaConsultaCNPJ&);
  std::string codigoIBGE;
  std::string linha;
};

void PrintTo(const CasoResposta& c, std::ostream* os) { *os << c.nome; }

class GravarRespostaTest : public ArquivosTrocaTest, public ::testing::WithParamInterface<CasoResposta> {};

TEST_P(GravarRespostaTest, WritesOneWindows1252Line) {
  TRespostaConsultaCNPJ resposta = RespostaCompleta();
  GetParam().ajustar(resposta);
  GravarResposta(resposta, GetParam().codigoIBGE);
  EXPECT_EQ(ReadFile(Resposta()), GetParam().linha);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GravarRespostaTest,
    ::testing::Values(
        CasoResposta{
            "ItemsInOrder", [](TRespostaConsultaCNPJ&) {}, "3550308",
            "RESPCONSULTACNPJ|11.222.333/0001-81|PADARIA S\xC3O JO\xC3O LTDA|P\xC3O & CIA|RUA DAS FLORES|12|"
            "01310-100|CENTRO|LOJA 2|3550308|1091102|(11) 1234-5678|\r\n"},
        CasoResposta{
            "NoCodeLeavesTwoBarsTogether", [](TRespostaConsultaCNPJ&) {}, "",
            "RESPCONSULTACNPJ|11.222.333/0001-81|PADARIA S\xC3O JO\xC3O LTDA|P\xC3O & CIA|RUA DAS FLORES|12|"
            "01310-100|CENTRO|LOJA 2||1091102|(11) 1234-5678|\r\n"},
        CasoResposta{"EmptyRecord", [](TRespostaConsultaCNPJ& r) { r.Clear(); }, "",
                     "RESPCONSULTACNPJ" + std::string(12, '|') + "\r\n"},
        CasoResposta{"BarsInsideValuesWrittenAsTheRequestsEscape",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.RazaoSocial = "A|B";
                       r.Fantasia = "C\uFF5CD";
                       r.Endereco = "E\u2502F";
                       r.Numero = "G\u2223H";
                       r.Complemento = "I\u2225J";
                       r.Telefone = "[#]|";
                     },
                     "", "RESPCONSULTACNPJ||A[#]B|C[#]D|E[#]F|G[#]H|||I[#][#]J|||[#][#]|\r\n"},
        CasoResposta{"ActivityOfShortText",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.CNAE1 = "62.0";
                     },
                     "", "RESPCONSULTACNPJ||||||||||620||\r\n"},
        CasoResposta{"ActivityCountsCharactersNotBytes",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.CNAE1 = "ÇÇ.ÇÇ-Ç-ÇÇX";
                     },
                     "", "RESPCONSULTACNPJ||||||||||\xC7\xC7\xC7\xC7\xC7\xC7\xC7||\r\n"},
        CasoResposta{"SpaceTelephone",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.Telefone = " ";
                     },
                     "", "RESPCONSULTACNPJ||||||||||| |\r\n"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ArquivosTrocaTest, RealisticAnswerBecomesTheExpectedResponseLine) {
  TRespostaConsultaCNPJ resposta;
  TratarRetorno(test::ReadFixture("resposta_conteudo.html"), resposta, test::BrazilianFormat());
  GravarResposta(resposta, ObterCodigoIBGE(resposta));
  EXPECT_EQ(ReadFile(Resposta()),
            "RESPCONSULTACNPJ|11.222.333/0001-81|EXEMPLO COMERCIO DE PECAS & SERVICOS LTDA||AV PAULISTA|1000|"
            "01310-100|CERQUEIRA C\xC9SAR|CONJ 101 ANDAR 10|3550308|6201501|(11) 3333-4444|\r\n");
}

TEST_F(ArquivosTrocaTest, ResponseReplacesALongerEarlierFile) {
  WriteFile(Resposta(), std::string(1000, 'x'));
  TRespostaConsultaCNPJ vazia;
  GravarResposta(vazia, "");
  EXPECT_EQ(ReadFile(Resposta()), "RESPCONSULTACNPJ" + std::string(12, '|') + "\r\n");
}

TEST_F(ArquivosTrocaTest, UnwritableResponseRaisesTheSystemErrorAndLeavesNothingBehind) {
  fs::create_directory(Resposta());
  try {
    GravarResposta(TRespostaConsultaCNPJ{}, "");
    FAIL() << "no error";
  } catch (const std::system_error& erro) {
    EXPECT_EQ(erro.code(), std::errc::is_a_directory);
  }
  EXPECT_TRUE(fs::is_directory(Resposta()));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmpdir_.path()), fs::directory_iterator()), 1);
}

TEST_F(ArquivosTrocaTest, MissingTemporaryFolderRaises) {
  const ScopedEnv sumiu("TMPDIR", (tmpdir_.path() / "sumiu").string());
  EXPECT_THROW(GravarResposta(TRespostaConsultaCNPJ{}, ""), std::system_error);
}

TEST_F(ArquivosTrocaTest, HalfWrittenResponsesOfAKilledRunAreRemoved) {
  const fs::path pasta = tmpdir_.path();
  for (const char* nome :
       {"ConsultaCnpjResp.temp.a1B2c3", "ConsultaCnpjResp.temp.XXXXXX", "alvo", "ConsultaCnpjResp.temp.abc12",
        "ConsultaCnpjResp.temp.abc1234", "ConsultaCnpjResp.temp", "ConsultaCnpjReq.temp.a1B2c3",
        "xConsultaCnpjResp.temp.a1B2c3"}) {
    WriteFile(pasta / nome, "parte");
  }
  fs::create_symlink(pasta / "alvo", pasta / "ConsultaCnpjResp.temp.link01");
  fs::create_directory(pasta / "ConsultaCnpjResp.temp.pasta1");

  RemoveUnfinishedResponses();

  std::set<std::string> restantes;
  for (const fs::directory_entry& entrada : fs::directory_iterator(pasta)) {
    restantes.insert(entrada.path().filename().string());
  }
  EXPECT_EQ(restantes,
            (std::set<std::string>{"alvo", "ConsultaCnpjResp.temp.abc12", "ConsultaCnpjResp.temp.abc1234",
                                   "ConsultaCnpjResp.temp", "ConsultaCnpjReq.temp.a1B2c3",
                                   "xConsultaCnpjResp.temp.a1B2c3", "ConsultaCnpjResp.temp.link01",
                                   "ConsultaCnpjResp.temp.pasta1"}));
}

}  // namespace
}  // namespace kestcnpj
