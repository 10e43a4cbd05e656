/*
 * Tests the file exchange in the temporary folder. ReadRequest parses a
 * "REQCONSULTACNPJ|cnpj|caption|" request file and then deletes it. GravarResposta writes one
 * Windows-1252 "RESPCONSULTACNPJ|...|\r\n" response line. RemoveUnfinishedResponses deletes
 * temporaries left by a killed run. Each test gets a fresh folder from test::TestTmpdir, which
 * TempFolder must already report, and files are placed in it through the fixture's path helpers
 * before calling the code.
 */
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

class ExchangeFilesTest : public ::testing::Test {
 protected:
  // The fixed names at which ReadRequest and GravarResposta look, inside the test's own folder.
  fs::path RequestPath() const { return tmpdir_.path() / "ConsultaCnpjReq.temp"; }
  fs::path ResponsePath() const { return tmpdir_.path() / "ConsultaCnpjResp.temp"; }

  // The first test expects TempFolder to equal this folder without setting TMPDIR, so the helper
  // must point the environment at it for the test's life.
  test::TestTmpdir tmpdir_;
};

TEST_F(ExchangeFilesTest, TemporaryFolderFollowsTmpdirAndEndsWithASeparator) {
  // A separator is added when TMPDIR lacks one and is not doubled when TMPDIR already ends in "/".
  EXPECT_EQ(TempFolder(), tmpdir_.path().string() + "/");
  const ScopedEnv withSlash("TMPDIR", tmpdir_.path().string() + "/");
  EXPECT_EQ(TempFolder(), tmpdir_.path().string() + "/");
}

struct DelimitedCase {
  const char* name;
  std::string delimiter;
  std::string line;
  std::string field;
  std::string rest;
};

void PrintTo(const DelimitedCase& c, std::ostream* os) { *os << c.name; }

class DevolveConteudoDelimitadoTest : public ::testing::TestWithParam<DelimitedCase> {};

// The function returns the text before the first delimiter and cuts that text and the delimiter
// from line. With no delimiter found, or an empty delimiter, it returns "" and leaves line as it
// was. "[#]" becomes "|" only in the returned field: "A[#]B[#]|C" gives "A|B|" and leaves "C".
TEST_P(DevolveConteudoDelimitadoTest, CutsTheFirstField) {
  std::string line = GetParam().line;
  EXPECT_EQ(DevolveConteudoDelimitado(GetParam().delimiter, line), GetParam().field);
  EXPECT_EQ(line, GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, DevolveConteudoDelimitadoTest,
                         ::testing::Values(DelimitedCase{"Field", "|", "A|B|", "A", "B|"},
                                           DelimitedCase{"EmptyField", "|", "|B|", "", "B|"},
                                           DelimitedCase{"NoDelimiter", "|", "ABC", "", "ABC"},
                                           DelimitedCase{"EscapedBar", "|", "A[#]B[#]|C", "A|B|", "C"},
                                           DelimitedCase{"EscapeAfterTheFieldUntouched", "|", "A|[#]", "A",
                                                         "[#]"},
                                           DelimitedCase{"LongerDelimiterCutWhole", "||", "A||B", "A", "B"},
                                           DelimitedCase{"EmptyDelimiter", "", "A|B", "", "A|B"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RequestCase {
  const char* name;
  std::string content;
  std::optional<Request> expected;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ReadRequestTest : public ExchangeFilesTest, public ::testing::WithParamInterface<RequestCase> {};

// The request file must be gone afterwards whether or not its content parsed.
TEST_P(ReadRequestTest, ReadsTheRequestAndDeletesTheFile) {
  WriteFile(RequestPath(), GetParam().content);
  const std::optional<Request> answer = ReadRequest();
  ASSERT_EQ(answer.has_value(), GetParam().expected.has_value());
  if (answer) {
    EXPECT_EQ(answer->CNPJ, GetParam().expected->CNPJ);
    EXPECT_EQ(answer->Caption, GetParam().expected->Caption);
  }
  EXPECT_FALSE(fs::exists(RequestPath()));
}

// The header must be exactly "REQCONSULTACNPJ" and a bar, with no byte order mark, lower case or
// space. Line ends are removed everywhere before parsing, so "REQCONSULTA\r\nCNPJ" joins up. A
// caption without its closing bar reads as empty. Bytes are taken as Windows-1252 and compared
// against UTF-8 literals.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRequestTest,
    ::testing::Values(
        RequestCase{"Complete", "REQCONSULTACNPJ|11.222.333/0001-81|Consulta do cliente 42|\r\n",
                    Request{"11.222.333/0001-81", "Consulta do cliente 42"}},
        RequestCase{"RestIgnored", "REQCONSULTACNPJ|1|T|mais|coisas", Request{"1", "T"}},
        RequestCase{"TitleWithoutFinalBarIsEmpty", "REQCONSULTACNPJ|11222333000181|Consulta",
                    Request{"11222333000181", ""}},
        RequestCase{"OnlyTheHeader", "REQCONSULTACNPJ|", Request{"", ""}},
        RequestCase{"LinesJoinedWithoutSeparator", "REQCONSULTA\r\nCNPJ|11.222.333/\n0001-81|Con\rsulta|\n",
                    Request{"11.222.333/0001-81", "Consulta"}},
        RequestCase{"EscapedBars", "REQCONSULTACNPJ|1[#]2|A[#]B|", Request{"1|2", "A|B"}},
        RequestCase{"Windows1252Text", "REQCONSULTACNPJ|1|Cota\xE7\xE3o S\xC3O JO\xC3O \x80|",
                    Request{"1", "Cotação SÃO JOÃO €"}},
        RequestCase{"LowerCaseHeader", "reqconsultacnpj|1|T|", std::nullopt},
        RequestCase{"ByteOrderMark", "\xEF\xBB\xBFREQCONSULTACNPJ|1|T|", std::nullopt},
        RequestCase{"HeaderWithSpace", "REQCONSULTACNPJ |1|T|", std::nullopt},
        RequestCase{"Empty", "", std::nullopt}, RequestCase{"OnlyLineEnds", "\r\n\r\n", std::nullopt},
        RequestCase{"NoBar", "REQCONSULTACNPJ", std::nullopt},
        RequestCase{"Binary", std::string("\0\xFF\x81|\x8D\x00|", 7), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file is no request, not an error.
TEST_F(ExchangeFilesTest, NoRequestFileMeansNoRequest) { EXPECT_EQ(ReadRequest(), std::nullopt); }

// A link whose target does not exist counts as a missing file.
TEST_F(ExchangeFilesTest, DanglingLinkMeansNoRequest) {
  fs::create_symlink(tmpdir_.path() / "nada", RequestPath());
  EXPECT_EQ(ReadRequest(), std::nullopt);
}

// A directory, reached through a link or present itself, is no request and must not be removed.
TEST_F(ExchangeFilesTest, FolderMeansNoRequestAndStays) {
  fs::create_directory(tmpdir_.path() / "folder");
  fs::create_directory_symlink(tmpdir_.path() / "folder", RequestPath());
  EXPECT_EQ(ReadRequest(), std::nullopt);
  fs::remove(RequestPath());
  fs::create_directory(RequestPath());
  EXPECT_EQ(ReadRequest(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(RequestPath()));
}

// A link to a file is followed, and the file it leads to is parsed.
TEST_F(ExchangeFilesTest, LinkIsReadAsTheFileItLeadsTo) {
  WriteFile(tmpdir_.path() / "target", "REQCONSULTACNPJ|7|T|");
  fs::create_symlink(tmpdir_.path() / "target", RequestPath());
  const auto answer = ReadRequest();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->CNPJ, "7");
}

struct UnreadableCase {
  const char* name;
  // create builds the unreadable entry at the request path, and error is the code the raised
  // exception must carry.
  void (*create)(const fs::path&);
  std::errc error;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableRequestTest : public ExchangeFilesTest,
                              public ::testing::WithParamInterface<UnreadableCase> {};

// Neither a FIFO with no writer nor the endless /dev/zero may hang the read. Each must raise
// std::system_error with invalid_argument and the path in its message. symlink_status checks that
// the entry, link or not, is left in place.
TEST_P(UnreadableRequestTest, RaisesTheSystemErrorPromptlyAndLeavesTheFile) {
  GetParam().create(RequestPath());
  try {
    ReadRequest();
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), GetParam().error);
    EXPECT_NE(std::string(error.what()).find(RequestPath().string()), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(fs::symlink_status(RequestPath())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableRequestTest,
    ::testing::Values(UnreadableCase{"FifoWithoutWriter",
                                     [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                                     std::errc::invalid_argument},
                      UnreadableCase{"EndlessDevice",
                                     [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                                     std::errc::invalid_argument}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixed seed makes the 8 MiB of noise the same on every run. The noise must be rejected and
// still deleted. Next, 4 << 20 '[' characters never form "[#]", so the CNPJ keeps all 4194304 of
// them unchanged.
TEST_F(ExchangeFilesTest, MegabytesOfNoiseAreReadAndDeleted) {
  std::mt19937 generator(1234);
  std::string noise(8 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(generator());
  WriteFile(RequestPath(), noise);
  EXPECT_EQ(ReadRequest(), std::nullopt);
  EXPECT_FALSE(fs::exists(RequestPath()));

  WriteFile(RequestPath(), "REQCONSULTACNPJ|" + std::string(4 << 20, '[') + "|T|");
  const auto answer = ReadRequest();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->CNPJ.size(), 4u << 20);
  EXPECT_EQ(answer->Caption, "T");
}

// EndEletronico and Cidade are set but are not part of the response line. The municipality code is
// passed to GravarResposta separately.
TRespostaConsultaCNPJ CompleteAnswer() {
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

struct ResponseCase {
  const char* name;
  void (*adjust)(TRespostaConsultaCNPJ&);
  std::string ibgeCode;
  std::string line;
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class GravarRespostaTest : public ExchangeFilesTest, public ::testing::WithParamInterface<ResponseCase> {};

// The fields are written in the order CNPJ, name, trade name, street, number, CEP, district,
// complement, code, activity and telephone. Each field ends in a bar, and the line ends in CRLF.
TEST_P(GravarRespostaTest, WritesOneWindows1252Line) {
  TRespostaConsultaCNPJ answer = CompleteAnswer();
  GetParam().adjust(answer);
  GravarResposta(answer, GetParam().ibgeCode);
  EXPECT_EQ(ReadFile(ResponsePath()), GetParam().line);
}

// Any "|", and the look-alike characters in the escape case, are written as "[#]"; text that is
// already "[#]" is kept, so "[#]|" gives "[#][#]". CNAE1 loses its dots and hyphens and is limited
// to seven characters, counted as characters rather than UTF-8 bytes: "62.0" gives "620", and
// "ÇÇ.ÇÇ-Ç-ÇÇX" gives seven Ç, each one byte in Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, GravarRespostaTest,
    ::testing::Values(
        ResponseCase{
            "ItemsInOrder", [](TRespostaConsultaCNPJ&) {}, "3550308",
            "RESPCONSULTACNPJ|11.222.333/0001-81|PADARIA S\xC3O JO\xC3O LTDA|P\xC3O & CIA|RUA DAS FLORES|12|"
            "01310-100|CENTRO|LOJA 2|3550308|1091102|(11) 1234-5678|\r\n"},
        ResponseCase{
            "NoCodeLeavesTwoBarsTogether", [](TRespostaConsultaCNPJ&) {}, "",
            "RESPCONSULTACNPJ|11.222.333/0001-81|PADARIA S\xC3O JO\xC3O LTDA|P\xC3O & CIA|RUA DAS FLORES|12|"
            "01310-100|CENTRO|LOJA 2||1091102|(11) 1234-5678|\r\n"},
        ResponseCase{"EmptyRecord", [](TRespostaConsultaCNPJ& r) { r.Clear(); }, "",
                     "RESPCONSULTACNPJ" + std::string(12, '|') + "\r\n"},
        ResponseCase{"BarsInsideValuesWrittenAsTheRequestsEscape",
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
        ResponseCase{"ActivityOfShortText",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.CNAE1 = "62.0";
                     },
                     "", "RESPCONSULTACNPJ||||||||||620||\r\n"},
        ResponseCase{"ActivityCountsCharactersNotBytes",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.CNAE1 = "ÇÇ.ÇÇ-Ç-ÇÇX";
                     },
                     "", "RESPCONSULTACNPJ||||||||||\xC7\xC7\xC7\xC7\xC7\xC7\xC7||\r\n"},
        ResponseCase{"SpaceTelephone",
                     [](TRespostaConsultaCNPJ& r) {
                       r.Clear();
                       r.Telefone = " ";
                     },
                     "", "RESPCONSULTACNPJ||||||||||| |\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixture's É becomes a single Windows-1252 byte. Its empty trade name leaves two bars
// together, and its CNAE1 becomes "6201501".
TEST_F(ExchangeFilesTest, RealisticAnswerBecomesTheExpectedResponseLine) {
  TRespostaConsultaCNPJ answer;
  TratarRetorno(test::ReadFixture("resposta_conteudo.html"), answer, test::BrazilianFormat());
  GravarResposta(answer, ObterCodigoIBGE(answer));
  EXPECT_EQ(ReadFile(ResponsePath()),
            "RESPCONSULTACNPJ|11.222.333/0001-81|EXEMPLO COMERCIO DE PECAS & SERVICOS LTDA||AV PAULISTA|1000|"
            "01310-100|CERQUEIRA C\xC9SAR|CONJ 101 ANDAR 10|3550308|6201501|(11) 3333-4444|\r\n");
}

// An earlier, longer file is replaced whole, so none of its 1000 bytes trail the new line.
TEST_F(ExchangeFilesTest, ResponseReplacesALongerEarlierFile) {
  WriteFile(ResponsePath(), std::string(1000, 'x'));
  TRespostaConsultaCNPJ blank;
  GravarResposta(blank, "");
  EXPECT_EQ(ReadFile(ResponsePath()), "RESPCONSULTACNPJ" + std::string(12, '|') + "\r\n");
}

// When the response path is a directory, the call must raise is_a_directory. It must also leave
// that directory as the folder's only entry, with no half-written temporary beside it.
TEST_F(ExchangeFilesTest, UnwritableResponseRaisesTheSystemErrorAndLeavesNothingBehind) {
  fs::create_directory(ResponsePath());
  try {
    GravarResposta(TRespostaConsultaCNPJ{}, "");
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
  }
  EXPECT_TRUE(fs::is_directory(ResponsePath()));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmpdir_.path()), fs::directory_iterator()), 1);
}

// A TMPDIR pointing at a folder that does not exist makes the write raise rather than create the
// folder.
TEST_F(ExchangeFilesTest, MissingTemporaryFolderRaises) {
  const ScopedEnv sumiu("TMPDIR", (tmpdir_.path() / "sumiu").string());
  EXPECT_THROW(GravarResposta(TRespostaConsultaCNPJ{}, ""), std::system_error);
}

// Only regular files named "ConsultaCnpjResp.temp." plus exactly six letters or digits are
// removed, here "a1B2c3" and "XXXXXX". Suffixes of five or seven characters, other prefixes, and a
// link or directory with a fitting suffix are all kept.
TEST_F(ExchangeFilesTest, HalfWrittenResponsesOfAKilledRunAreRemoved) {
  const fs::path folder = tmpdir_.path();
  for (const char* name :
       {"ConsultaCnpjResp.temp.a1B2c3", "ConsultaCnpjResp.temp.XXXXXX", "target",
        "ConsultaCnpjResp.temp.abc12", "ConsultaCnpjResp.temp.abc1234", "ConsultaCnpjResp.temp",
        "ConsultaCnpjReq.temp.a1B2c3", "xConsultaCnpjResp.temp.a1B2c3"}) {
    WriteFile(folder / name, "parte");
  }
  fs::create_symlink(folder / "target", folder / "ConsultaCnpjResp.temp.link01");
  fs::create_directory(folder / "ConsultaCnpjResp.temp.pasta1");

  RemoveUnfinishedResponses();

  std::set<std::string> remaining;
  for (const fs::directory_entry& input : fs::directory_iterator(folder)) {
    remaining.insert(input.path().filename().string());
  }
  EXPECT_EQ(remaining,
            (std::set<std::string>{"target", "ConsultaCnpjResp.temp.abc12", "ConsultaCnpjResp.temp.abc1234",
                                   "ConsultaCnpjResp.temp", "ConsultaCnpjReq.temp.a1B2c3",
                                   "xConsultaCnpjResp.temp.a1B2c3", "ConsultaCnpjResp.temp.link01",
                                   "ConsultaCnpjResp.temp.pasta1"}));
}

}  // namespace
}  // namespace kestcnpj
