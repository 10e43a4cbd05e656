// The host and the real libcfgstore.so together: the load and release round trip, and kesthost's
// command line as people use it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KestHost.h"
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

  Result Run(const std::vector<std::string>& args, bool withDb = true) {
    std::vector<std::string> argv = {KESTHOST_EXE, "--library", CFGSTORE_SO};
    if (withDb) argv.insert(argv.end(), {"--db", temp_.path()});
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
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

TEST_F(KesthostCli, OverridesFromTheIniFileAndTheCommandLine) {
  const auto ini = temp_.dir() / "kest.ini";
  WriteFile(ini, "[Outra]\nz=1\n[Params]\nmodo=S\ndesligado=0\ncaminho=/srv\n");
  EXPECT_EQ(Run({"override", "a", "--", "a=1"}).out, "1\n");
  // The name asked for is itself a bare argument of the command line, which the library reads.
  EXPECT_EQ(Run({"--ini", ini.string(), "override", "caminho"}).out, "caminho\n");
  Result all = Run({"--ini", ini.string(), "overrides", "--", "caminho=/opt"});
  EXPECT_THAT(all.out, HasSubstr("modo=modo\ncaminho=/opt\n"));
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
