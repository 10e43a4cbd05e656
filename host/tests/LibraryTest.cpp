// The host and the real libcfgstore.so together: the load and release round trip, and kesthost's
// command line as people use it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "Cp1252.h"
#include "KestHost.h"
#include "SystemLocale.h"
#include "TempDatabase.h"

namespace kesthost {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// What kesthost wrote to standard error is one line of its own.
::testing::AssertionResult OneLine(const std::string& err) {
  // An empty error fails too, since it lacks the prefix, and so does a message spread over two
  // lines.
  if (err.starts_with("kesthost: ") && std::count(err.begin(), err.end(), '\n') == 1 && err.ends_with('\n'))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not one line of kesthost's: " << err;
}

// The AddRef and Release pair leaves the count where it was, and Release's result is that count.
int32_t References(IInterface* object) {
  object->AddRef();
  return object->Release();
}

TEST(LibraryRoundTrip, LoadCreateReleaseAndUnloadLeaveTheHostAlone) {
  TempDatabase temp;
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  {
    // The session loads the library and takes its parameter service. Leaving the block unloads the
    // library again.
    const HostSession session(gestor, CFGSTORE_SO);
    const IPtr<IParams>& params = session.Params();
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->SetValue("cor", "azul"));
    EXPECT_EQ(params->GetString("cor", ""), "azul");
    // The manager hands out the very object the session holds.
    EXPECT_EQ(gestor->GetParams(), params);
    // The session's and the manager's, which the session drops first: nothing else holds the service.
    EXPECT_EQ(References(params.get()), 2);
  }
  // Unloading dropped the library's own reference too.
  EXPECT_EQ(References(gestor.get()), 1);
  // What was stored through the library stays in the database after the library is gone.
  EXPECT_EQ(gestor->GetDatabase()->GetString("select valor from params where nome = 'cor'", ""), "azul");
}

TEST(LibraryRoundTrip, AMissingLibraryOrExportIsReported) {
  // A missing file fails to load. libc loads but lacks the entry function, and the message names
  // the export it looked for.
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

  // Adds the test database's --db unless withDb is false, for runs that name their own database.
  // The input is always written to a file, empty or not, and given to the process with a
  // one-minute limit. Environment entries take the form NAME=value.
  Result Run(const std::vector<std::string>& args, bool withDb = true, const std::string& input = "",
             const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {exe_, "--library", CFGSTORE_SO};
    if (withDb) argv.insert(argv.end(), {"--db", temp_.path()});
    argv.insert(argv.end(), args.begin(), args.end());
    const auto in = temp_.dir() / "in";
    WriteFile(in, input);
    return RunProcess(argv, environment, std::chrono::seconds(60), in);
  }

  TempDatabase temp_;
  // A member, so a test can point it at a copy of the executable.
  std::string exe_ = KESTHOST_EXE;
};

// A new database starts with an empty params table; the output is the column header, then the
// count. A second init on the same file fails with status 1.
TEST_F(KesthostCli, InitCreatesADatabaseOnlyOnce) {
  const std::string other = (temp_.dir() / "outro.fdb").string();
  EXPECT_EQ(Run({"init", "--db", other}, false).status, 0);
  EXPECT_EQ(Run({"--db", other, "sql", "select count(*) from params"}, false).out, "COUNT\n0\n");
  Result again = Run({"init", "--db", other}, false);
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("já existe"));
}

// limite, nf_habilita_fatura and hora_abertura are never set here. "c_r" matches "cor" through the
// single-character wildcard. The table lists both rows of cor: the default branch's and branch
// 2's.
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
  // taxa read as it stands keeps its four places; read as a float it drops the trailing zeros.
  const std::string separator = kest::DecimalSeparator();
  EXPECT_EQ(Run({"get", "taxa"}).out, "2" + separator + "7500\n");
  EXPECT_EQ(Run({"get", "taxa", "--as", "float"}).out, "2" + separator + "75\n");
  ASSERT_EQ(Run({"set", "fator", "1" + separator + "5"}).status, 0);
  EXPECT_EQ(Run({"get", "fator", "--as", "float"}).out, "1" + separator + "5\n");
  EXPECT_EQ(Run({"get", "hora_abertura", "--as", "time"}).out, "08:30:00\n");
}

// The cases overflow the key column by one character, overflow the value column by one, or carry a
// byte that is not valid UTF-8. The user-get afterwards shows that nothing was stored, and an
// empty value is accepted.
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

// A legacy column whose quoted name is no plain identifier: the catalogue finds it, the library's read
// of it fails, logs the failure and answers the default; kesthost says so instead of printing it.
TEST_F(KesthostCli, GetFailsWithOneLineWhenTheLibrarysReadFailed) {
  // Adds a quoted column whose name contains a space to the legacy table.
  ASSERT_EQ(Run({"sql", "alter table parametros add \"MEU PARAM\" varchar(10)"}).status, 0);
  // Every type fails alike: status 1, nothing printed, one line of error.
  for (const char* as : {"string", "bool", "int", "float", "char", "time"}) {
    const Result r = Run({"get", "meu param", "--as", as});
    EXPECT_EQ(r.status, 1) << as;
    EXPECT_EQ(r.out, "") << as;
    EXPECT_THAT(r.err, StartsWith("kesthost: a leitura de meu param falhou: ")) << as;
    EXPECT_TRUE(OneLine(r.err)) << as;
  }
  // A failed line does not stop the batch, but it still makes the exit status 1.
  const Result batch = Run({"batch"}, true, "get\tmeu param\nset\tcor\tazul\nget\tcor\n");
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.out, "azul\n") << "the failed read prints nothing; the lines after it still run";
  EXPECT_TRUE(OneLine(batch.err));
}

TEST_F(KesthostCli, LikeFailsWhenItsQueryFails) {
  // The byte 0xE3 alone is not UTF-8, so the query fails.
  const Result r = Run({"like", "S\xE3o%"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("kesthost: a consulta falhou: "));
}

TEST_F(KesthostCli, BatchTakesCrLfLineEnds) {
  // A carriage return before each line end is dropped. set prints nothing, get prints the value
  // and like prints true.
  const Result r = Run({"batch"}, true, "set\tcor\tazul\r\nget\tcor\r\nlike\tcor\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "azul\ntrue\n");
}

// The parameter-control module found through the loader's search path throws what is no standard
// failure; the library passes it on untouched and kesthost ends with one line.
TEST_F(KesthostCli, AForeignFailureOfAModuleEndsTheCommandWithOneLine) {
  // LD_LIBRARY_PATH makes the loader find the module from ForeignModule.cpp, whose failure is no
  // standard exception; the whole error must be exactly this line.
  const Result r =
      Run({"modules", "--load"}, true, "", {std::string("LD_LIBRARY_PATH=") + FOREIGN_MODULE_DIR});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kesthost: a operação terminou com uma falha de tipo desconhecido\n");
}

TEST_F(KesthostCli, OverridesListWhatTheLibraryReadFromAnyIniEncoding) {
  // The same INI file in three encodings. It holds a non-ASCII key, a line without "=" and a key
  // set to 0. The UTF-16 form writes each code unit low byte first, after its byte-order mark.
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
    // Each encoding must give the same list: the non-ASCII key mapped to itself, the line without
    // "=" with an empty value, then the command line's arguments. The key set to 0 never appears.
    EXPECT_THAT(r.out, ::testing::StartsWith("situação=situação\nsem_igual=\n--library=--library\n"))
        << f.label;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("desligado"))) << f.label;
  }
}

TEST_F(KesthostCli, OverridesFromTheIniFileAndTheCommandLine) {
  const auto ini = temp_.dir() / "kest.ini";
  WriteFile(ini, "[Outra]\nz=1\n[Params]\nmodo=S\ndesligado=0\ncaminho=/srv\n");
  // The argument after "--" supplies a's value.
  EXPECT_EQ(Run({"override", "a", "--", "a=1"}).out, "1\n");
  // The name asked for is itself a bare argument of the command line, which the library reads.
  EXPECT_EQ(Run({"--ini", ini.string(), "override", "caminho"}).out, "caminho\n");
  Result all = Run({"--ini", ini.string(), "overrides", "--", "caminho=/opt"});
  // In the library's order: the INI file's keys, then the arguments, a later one replacing an earlier.
  EXPECT_THAT(all.out, ::testing::StartsWith("modo=modo\n--library=--library\n"));
  // "--" is itself one of the arguments listed, and the later caminho=/opt comes last.
  EXPECT_THAT(all.out, ::testing::EndsWith("--=--\ncaminho=/opt\n"));
  EXPECT_THAT(all.out, HasSubstr("overrides=overrides\n"));
  EXPECT_THAT(all.out, ::testing::Not(HasSubstr("desligado")));
}

TEST_F(KesthostCli, UserSettingsAndSmtpDefaults) {
  ASSERT_EQ(Run({"user-set", "grade", "colunas", "Largura=5"}).status, 0);
  // Section and key are matched regardless of case. The fourth argument is the default.
  EXPECT_EQ(Run({"user-get", "GRADE", "COLUNAS"}).out, "Largura=5\n");
  EXPECT_EQ(Run({"user-get", "GRADE", "OUTRA", "padrão"}).out, "padrão\n");
  EXPECT_THAT(Run({"--record-text", "Kest", "smtp"}).out,
              HasSubstr("port=0\nuser=\npassword=\nauth=true\nssl=true\ntext=Kest\n"));
  EXPECT_EQ(Run({"logo"}).out, "none\n");
}

TEST_F(KesthostCli, FailuresPrintOneLineAndExitNonZero) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {"Firebird's message of five lines",
       {"sql", "select * from tabela_inexistente"},
       1,
       "kesthost: Dynamic SQL Error; SQL error code = -204; Table unknown; TABELA_INEXISTENTE; At line"},
      {"the library's message and the database's cause",
       {"set", "cor", std::string(8001, 'v')},
       1,
       "kesthost: Não foi possível realizar uma operação no banco de dados!; Arquivo para inspeção: "},
      {"no name", {"get"}, 2, "kesthost: uso: "},
      {"a branch that is no number",
       {"--filial", "1;drop table params", "get", "x"},
       1,
       "kesthost: Código de filial"},
      {"an unknown command", {"frobnicate"}, 2, "kesthost: comando desconhecido"},
      {"a lock wait with a byte above 0x7F",
       {"--lock-wait", "3\xB2", "get", "x"},
       2,
       "kesthost: --lock-wait precisa"},
      {"a lock wait with a superscript digit",
       {"--lock-wait", "\xC2\xB3", "get", "x"},
       2,
       "kesthost: --lock-wait precisa"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_THAT(r.err, StartsWith(c.said)) << c.label;
    EXPECT_TRUE(OneLine(r.err)) << c.label;
  }
  // --help is no failure and exits with 0.
  EXPECT_EQ(Run({"--help"}).status, 0);
}

// The argument's value is kesthost's own: the library reads the process's command line for its
// overrides (as kesthost's list of them does), which holds the password no more after the start.
TEST_F(KesthostCli, APasswordOnTheCommandLineWarnsAndNeverReachesTheOverrides) {
  // Both spellings of the option are checked. Neither the value nor the option name may reach the
  // overrides, while the arguments after them are still listed and the warning is a single line.
  for (const std::vector<std::string>& given : {std::vector<std::string>{"--password", "segredo-7"},
                                                std::vector<std::string>{"--password=segredo-7"}}) {
    std::vector<std::string> args = given;
    args.insert(args.end(), {"overrides", "--", "depois=1"});
    const Result all = Run(args);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_THAT(all.out, Not(HasSubstr("segredo"))) << given[0];
    EXPECT_THAT(all.out, Not(HasSubstr("--password"))) << given[0];
    EXPECT_THAT(all.out, HasSubstr("overrides=overrides\n")) << "the other arguments are read as before";
    EXPECT_THAT(all.out, ::testing::EndsWith("depois=1\n"));
    EXPECT_THAT(all.err, StartsWith("kesthost: aviso: --password fica visível"));
    EXPECT_TRUE(OneLine(all.err));
  }
}

// Only mode 0600 is accepted: read access for the group or for others gives status 2. The first
// line is the password with its carriage return dropped, later lines are ignored, and an empty
// first line is refused.
TEST_F(KesthostCli, APasswordFileIsReadOnlyWhenItsOwnersAlone) {
  const auto file = temp_.dir() / "senha";
  const struct {
    const char* label;
    std::string content;
    mode_t mode;
    int status;
    std::string said;
  } cases[] = {
      {"the owner's alone", "segredo\r\nsegunda linha\n", 0600, 0, ""},
      {"others may read it", "segredo\n", 0604, 2, "pode ser lido pelo grupo ou por outros usuários"},
      {"the group may read it", "segredo\n", 0640, 2, "pode ser lido pelo grupo ou por outros usuários"},
      {"an empty first line", "\nsegredo\n", 0600, 2, "a primeira linha está vazia"},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.content);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    const Result r = Run({"--password-file", file.string(), "get", "limite"});
    EXPECT_EQ(r.status, c.status) << c.label << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, "500\n") << c.label;
      EXPECT_EQ(r.err, "") << c.label;
    } else {
      EXPECT_THAT(r.err, HasSubstr(c.said)) << c.label;
      EXPECT_TRUE(OneLine(r.err)) << c.label;
    }
  }
  // A missing file, or both password options at once, ends as a usage error with status 2.
  EXPECT_EQ(Run({"--password-file", (temp_.dir() / "nenhum").string(), "get", "x"}).status, 2);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  const Result both = Run({"--password", "p", "--password-file", file.string(), "get", "x"});
  EXPECT_EQ(both.status, 2);
  EXPECT_THAT(both.err, HasSubstr("juntos"));
}

// kesthost installed in a folder its user can't write (as /usr/bin): the library's log goes to the
// user's state folder, and the failure's message names that file. Root writes anywhere, so a folder in
// place of the log's file stands in for the folder's mode.
TEST_F(KesthostCli, AnInstalledHostsAlertLogGoesToTheUsersStateFolder) {
  // A copy of kesthost in its own folder, so where the log lands can be seen.
  const auto bin = temp_.dir() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(KESTHOST_EXE, bin / "kesthost");
  exe_ = (bin / "kesthost").string();
  // The log's name carries the computer's name: the test writes one beside kesthost first, to learn it.
  const std::string value(8001, 'v');
  // A value one character over its column fails, which makes the library write an Alert_ log
  // beside the executable.
  ASSERT_EQ(Run({"set", "cor", value}).status, 1);
  std::vector<std::filesystem::path> beside;
  for (const auto& entry : std::filesystem::directory_iterator(bin))
    if (entry.path().filename().string().starts_with("Alert_")) beside.push_back(entry.path());
  ASSERT_EQ(beside.size(), 1u);
  const std::string name = beside[0].filename().string();
  std::filesystem::remove(beside[0]);
  // A folder with the log's own name blocks that file even for root, forcing the library to write
  // elsewhere.
  std::filesystem::create_directory(beside[0]);

  const std::string root = temp_.dir().string();
  const struct {
    const char* label;
    std::vector<std::string> environment;
    std::string folder;
  } cases[] = {
      {"XDG_STATE_HOME", {"XDG_STATE_HOME=" + root + "/xdg", "HOME=" + root + "/casa"}, root + "/xdg/kest/"},
      {"HOME, XDG_STATE_HOME empty",
       {"XDG_STATE_HOME=", "HOME=" + root + "/casa"},
       root + "/casa/.local/state/kest/"},
  };
  for (const auto& c : cases) {
    const Result r = Run({"set", "cor", value}, true, "", c.environment);
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_THAT(r.err, HasSubstr("Arquivo para inspeção: '" + c.folder + name + "'")) << c.label;
    EXPECT_TRUE(OneLine(r.err)) << c.label;
    // The log holds Firebird's truncation error.
    EXPECT_THAT(ReadFile(c.folder + name), HasSubstr("string right truncation")) << c.label;
  }
  // The folder that blocked the log is left in place.
  EXPECT_TRUE(std::filesystem::is_directory(beside[0]));
}

}  // namespace
}  // namespace kesthost
