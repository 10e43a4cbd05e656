// The host and the real libcfgstore.so together: the load and release round trip, and kesthost's
// command line as people use it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Cp1252.h"
#include "KestHost.h"
#include "SystemLocale.h"
#include "TempDatabase.h"

namespace kesthost {
namespace {

using ::testing::HasSubstr;

int32_t References(IInterface* object) {
  object->AddRef();
  return object->Release();
}

TEST(LibraryRoundTrip, LoadCreateReleaseAndUnloadLeaveTheHostAlone) {
  TempDatabase temp;
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  {
    const HostSession session(gestor, CFGSTORE_SO);
    const IPtr<IParams>& params = session.Params();
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->SetValue("cor", "azul"));
    EXPECT_EQ(params->GetString("cor", ""), "azul");
    EXPECT_EQ(gestor->GetParams(), params);
    // The session's and the manager's, which the session drops first: nothing else holds the service.
    EXPECT_EQ(References(params.get()), 2);
  }
  // Unloading dropped the library's own reference too.
  EXPECT_EQ(References(gestor.get()), 1);
  EXPECT_EQ(gestor->GetDatabase()->GetString("select valor from params where nome = 'cor'", ""), "azul");
}

TEST(LibraryRoundTrip, AMissingLibraryOrExportIsReported) {
  EXPECT_THROW(CfgstoreLibrary("/nonexistent/libcfgstore.so"), std::runtime_error);
  try {
    CfgstoreLibrary library("libc.so.6");
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("GetDll_Params"));
  }
}

class KesthostCli : public ::testing::Test {
 protected:
  using Result = ProcessResult;

  Result Run(const std::vector<std::string>& args, bool withDb = true, const std::string& input = "",
             const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {KESTHOST_EXE, "--library", CFGSTORE_SO};
    if (withDb) argv.insert(argv.end(), {"--db", temp_.path()});
    argv.insert(argv.end(), args.begin(), args.end());
    const auto in = temp_.dir() / "in";
    WriteFile(in, input);
    return RunProcess(argv, environment, std::chrono::seconds(60), in);
  }

  TempDatabase temp_;
};

TEST_F(KesthostCli, InitCreatesADatabaseOnlyOnce) {
  const std::string other = (temp_.dir() / "outro.fdb").string();
  EXPECT_EQ(Run({"init", "--db", other}, false).status, 0);
  EXPECT_EQ(Run({"--db", other, "sql", "select count(*) from params"}, false).out, "COUNT\n0\n");
  Result again = Run({"init", "--db", other}, false);
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("já existe"));
}

TEST_F(KesthostCli, SetThenGetAndTheTable) {
  ASSERT_EQ(Run({"set", "cor", "azul"}).status, 0);
  ASSERT_EQ(Run({"--filial", "2", "set", "cor", "verde"}).status, 0);
  EXPECT_EQ(Run({"get", "limite", "--as", "int"}).out, "500\n");
  EXPECT_EQ(Run({"get", "ausente", "--default", "nada"}).out, "nada\n");
  EXPECT_EQ(Run({"get", "nf_habilita_fatura", "--as", "bool"}).out, "true\n");
  EXPECT_EQ(Run({"get", "hora_abertura", "--as", "time"}).out, "08:30:00\n");
  EXPECT_EQ(Run({"like", "c_r"}).out, "true\n");
  EXPECT_EQ(Run({"table"}).out, "cor\tazul\ncor\tverde\n");
}

// Runs under each locale of the test matrix: numbers go out and come in with the locale's separator.
TEST_F(KesthostCli, TypedReadsFollowTheUsersLocale) {
  const std::string separator = kest::DecimalSeparator();
  EXPECT_EQ(Run({"get", "taxa"}).out, "2" + separator + "7500\n");
  EXPECT_EQ(Run({"get", "taxa", "--as", "float"}).out, "2" + separator + "75\n");
  ASSERT_EQ(Run({"set", "fator", "1" + separator + "5"}).status, 0);
  EXPECT_EQ(Run({"get", "fator", "--as", "float"}).out, "1" + separator + "5\n");
  EXPECT_EQ(Run({"get", "hora_abertura", "--as", "time"}).out, "08:30:00\n");
}

TEST_F(KesthostCli, UserSetFailsWhenNothingWasStored) {
  const struct {
    const char* label;
    std::string key;
    std::string value;
  } cases[] = {{"key longer than its column", std::string(101, 'k'), "v"},
               {"value longer than its column", "k", std::string(8001, 'v')},
               {"text that is no UTF-8", "k", "S\xE3o Paulo"}};
  for (const auto& c : cases) {
    const Result r = Run({"user-set", "grade", c.key, c.value});
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_THAT(r.err, HasSubstr("não foi gravado: ")) << c.label;
  }
  EXPECT_EQ(Run({"user-get", "grade", "k", "nada"}).out, "nada\n");
  EXPECT_EQ(Run({"user-set", "grade", "k", ""}).status, 0) << "an empty value is stored too";
}

TEST_F(KesthostCli, LikeFailsWhenItsQueryFails) {
  const Result r = Run({"like", "S\xE3o%"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("kesthost: a consulta falhou: "));
}

TEST_F(KesthostCli, BatchTakesCrLfLineEnds) {
  const Result r = Run({"batch"}, true, "set\tcor\tazul\r\nget\tcor\r\nlike\tcor\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "azul\ntrue\n");
}

// The parameter-control module found through the loader's search path throws what is no standard
// failure; the library passes it on untouched and kesthost ends with one line.
TEST_F(KesthostCli, AForeignFailureOfAModuleEndsTheCommandWithOneLine) {
  const Result r =
      Run({"modules", "--load"}, true, "", {std::string("LD_LIBRARY_PATH=") + FOREIGN_MODULE_DIR});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kesthost: a operação terminou com uma falha de tipo desconhecido\n");
}

TEST_F(KesthostCli, OverridesListWhatTheLibraryReadFromAnyIniEncoding) {
  const std::string cp1252 = "[Params]\r\nsitua\xE7\xE3o=S\r\nsem_igual\r\ndesligado=0\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : std::u16string(u"[Params]\r\nsitua\u00e7\u00e3o=S\r\nsem_igual\r\ndesligado=0\r\n")) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  const struct {
    const char* label;
    std::string bytes;
  } files[] = {{"Windows-1252", cp1252},
               {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + kest::Cp1252ToUtf8(cp1252)},
               {"UTF-16 with its byte-order mark", utf16}};
  const auto ini = temp_.dir() / "kest.ini";
  for (const auto& f : files) {
    WriteFile(ini, f.bytes);
    const Result r = Run({"--ini", ini.string(), "overrides"});
    EXPECT_THAT(r.out, ::testing::StartsWith("situação=situação\nsem_igual=\n--library=--library\n"))
        << f.label;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("desligado"))) << f.label;
  }
}

TEST_F(KesthostCli, OverridesFromTheIniFileAndTheCommandLine) {
  const auto ini = temp_.dir() / "kest.ini";
  WriteFile(ini, "[Outra]\nz=1\n[Params]\nmodo=S\ndesligado=0\ncaminho=/srv\n");
  EXPECT_EQ(Run({"override", "a", "--", "a=1"}).out, "1\n");
  // The name asked for is itself a bare argument of the command line, which the library reads.
  EXPECT_EQ(Run({"--ini", ini.string(), "override", "caminho"}).out, "caminho\n");
  Result all = Run({"--ini", ini.string(), "overrides", "--", "caminho=/opt"});
  // In the library's order: the INI file's keys, then the arguments, a later one replacing an earlier.
  EXPECT_THAT(all.out, ::testing::StartsWith("modo=modo\n--library=--library\n"));
  EXPECT_THAT(all.out, ::testing::EndsWith("--=--\ncaminho=/opt\n"));
  EXPECT_THAT(all.out, HasSubstr("overrides=overrides\n"));
  EXPECT_THAT(all.out, ::testing::Not(HasSubstr("desligado")));
}

TEST_F(KesthostCli, UserSettingsAndSmtpDefaults) {
  ASSERT_EQ(Run({"user-set", "grade", "colunas", "Largura=5"}).status, 0);
  EXPECT_EQ(Run({"user-get", "GRADE", "COLUNAS"}).out, "Largura=5\n");
  EXPECT_EQ(Run({"user-get", "GRADE", "OUTRA", "padrão"}).out, "padrão\n");
  EXPECT_THAT(Run({"--record-text", "Kest", "smtp"}).out,
              HasSubstr("port=0\nuser=\npassword=\nauth=true\nssl=true\ntext=Kest\n"));
  EXPECT_EQ(Run({"logo"}).out, "none\n");
}

TEST_F(KesthostCli, FailuresPrintOneMessageAndExitNonZero) {
  Result failed = Run({"sql", "select * from tabela_inexistente"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, HasSubstr("TABELA_INEXISTENTE"));
  EXPECT_EQ(failed.err.find("kesthost:"), failed.err.rfind("kesthost:"));

  EXPECT_EQ(Run({"get"}).status, 2);
  EXPECT_EQ(Run({"--filial", "1;drop table params", "get", "x"}).status, 1);
  EXPECT_EQ(Run({"frobnicate"}).status, 2);
  EXPECT_EQ(Run({"--help"}).status, 0);
}

}  // namespace
}  // namespace kesthost
