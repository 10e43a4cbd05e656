// The parameter service as a host meets it: libcfgstore.so loaded with dlopen by the reference host,
// over a fresh embedded Firebird database per test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <map>
#include <utility>

#include "Cp1252.h"
#include "ParamsHost.h"
#include "Paths.h"
#include "SystemLocale.h"
#include "UnRaiseMsg.h"

namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using TRows = std::vector<std::pair<std::string, std::string>>;

// Collects the first two columns of every row as text, calling Next until Eof, so the data set is
// left at its end.
TRows AllRows(IPtr<IDataSet> data) {
  TRows rows;
  for (; !data->Eof(); data->Next()) rows.emplace_back(data->AsString(0), data->AsString(1));
  return rows;
}

// ---------------------------------------------------------------------------------------------------
// Typed reads

TEST(ParamsReadTest, ALegacyColumnComesBeforeAParamsRowOfTheSameName) {
  TParamsHost host;
  // Each name also gets a params row of "7", so every expected value below that isn't 7 comes from
  // the legacy column.
  for (const char* name : {"empresa_nome", "usa_nfe", "limite", "taxa", "hora_abertura", "flag_minusculo"}) {
    host.InsertParam(name, "7", 1);
  }
  IParams& p = *host.params;
  std::string value;
  // The legacy lookup ignores the letter case of the name.
  EXPECT_TRUE(p.GetLegacyValue("Empresa_Nome", value));
  EXPECT_EQ(value, "Kest Comércio Ltda");
  EXPECT_EQ(p.GetString("empresa_nome", "d"), "Kest Comércio Ltda");
  EXPECT_EQ(p.GetChar("usa_nfe", '?'), 'S');
  EXPECT_TRUE(p.GetBoolean("usa_nfe", false));
  EXPECT_FALSE(p.GetBoolean("flag_minusculo", true)) << "only S and 1 are true in the legacy table";
  EXPECT_EQ(p.GetInteger("limite", -1), 500);
  EXPECT_DOUBLE_EQ(p.GetFloat("taxa", -1), 2.75);
  EXPECT_DOUBLE_EQ(p.GetTime("hora_abertura", -1), 8.5 / 24);
  // A legacy text that is no number gives the caller's default, though a params row holds a number.
  EXPECT_EQ(p.GetInteger("empresa_nome", -7), -7);
  EXPECT_DOUBLE_EQ(p.GetTime("empresa_nome", 0.25), 0.25);
}

TEST(ParamsReadTest, ANameOutsideTheLegacyTableIsReadFromParams) {
  TParamsHost host;
  for (const auto& [name, value] : std::map<std::string, std::string>{{"texto", "abc"},
                                                                      {"numero", "42"},
                                                                      {"real", "1.25"},
                                                                      {"letra", "xyz"},
                                                                      {"sim", "S"},
                                                                      {"nao", "N"},
                                                                      {"hora", "18:00:00"},
                                                                      {"O'Brien", "aspas"}}) {
    host.InsertParam(name, value, 1);
  }
  IParams& p = *host.params;
  // GetLegacyValue empties the out string when the name has no legacy column, rather than leaving
  // the caller's text.
  std::string value = "left over";
  EXPECT_FALSE(p.GetLegacyValue("texto", value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(p.GetString("texto", "d"), "abc");
  EXPECT_EQ(p.GetString("O'Brien", "d"), "aspas");
  EXPECT_EQ(p.GetInteger("numero", -1), 42);
  EXPECT_DOUBLE_EQ(p.GetFloat("real", -1), 1.25);
  // GetChar gives the first character of a longer value.
  EXPECT_EQ(p.GetChar("letra", '?'), 'x');
  EXPECT_TRUE(p.GetBoolean("sim", false));
  EXPECT_FALSE(p.GetBoolean("nao", true));
  EXPECT_DOUBLE_EQ(p.GetTime("hora", -1), 0.75);

  // Each typed read returns its default for a name found in neither table.
  EXPECT_EQ(p.GetString("ausente", "padrão"), "padrão");
  EXPECT_EQ(p.GetInteger("ausente", 9), 9);
  EXPECT_DOUBLE_EQ(p.GetFloat("ausente", 0.5), 0.5);
  EXPECT_EQ(p.GetChar("ausente", 'z'), 'z');
  EXPECT_DOUBLE_EQ(p.GetTime("ausente", 45000.5), 45000.5);
  EXPECT_TRUE(p.GetBoolean("ausente", true));
}

// Every column type the platform turns into text, read back in whatever locale the test runs under:
// the host writes numbers with the locale's decimal separator and the library reads them with it.
TEST(ParamsReadTest, LegacyColumnsOfEveryKindReadBackInTheUsersLocale) {
  TParamsHost host;
  // Legacy columns of double, numeric, time and varchar types are added and filled in SQL, so
  // their values reach the library through the platform's text conversion.
  host.Exec(
      "alter table parametros add fator double precision, add fracao numeric(18, 2), add hora time, "
      "add inicial varchar(20), add espacado varchar(10)");
  host.Exec(
      "update parametros set fator = -2.75, fracao = 1234567.5, hora = '08:30:00.5', inicial = 'Ébano', "
      "espacado = ' 12'");
  IParams& p = *host.params;
  const std::string separator = kest::DecimalSeparator();
  // A numeric legacy column comes back as text with the locale's separator and four decimals, for
  // example "2,7500" under a comma locale. GetFloat reads it back with the same separator.
  EXPECT_EQ(p.GetString("taxa", ""), "2" + separator + "7500");
  EXPECT_DOUBLE_EQ(p.GetFloat("taxa", -1), 2.75);
  EXPECT_DOUBLE_EQ(p.GetFloat("fator", -1), -2.75);
  EXPECT_DOUBLE_EQ(p.GetFloat("fracao", -1), 1234567.5);
  EXPECT_NEAR(p.GetTime("hora", -1), 8.5 / 24 + 0.5 / 86400, 1e-9);
  EXPECT_DOUBLE_EQ(p.GetTime("hora_abertura", -1), 8.5 / 24);
  // GetInteger accepts the leading spaces of a legacy text.
  EXPECT_EQ(p.GetInteger("espacado", -1), 12);
  EXPECT_EQ(p.GetChar("inicial", 'x'), '\xC9') << "a character of Windows-1252, not a byte of UTF-8";
}

TEST(ParamsReadTest, GetCharOfAParamsRowIsACharacterOfWindows1252) {
  TParamsHost host;
  host.InsertParam("letra", "Ébano", 1);
  host.InsertParam("ideograma", "日本", 1);
  EXPECT_EQ(host.params->GetChar("letra", 'x'), '\xC9');
  // A character with no Windows-1252 form becomes '?'.
  EXPECT_EQ(host.params->GetChar("ideograma", 'x'), '?');
}

// ---------------------------------------------------------------------------------------------------
// Feature switches

TEST(FeatureSwitchTest, ANameInNeitherTableIsTrueOnlyForTheTwelveSwitches) {
  struct TCase {
    const char* name;
    bool def;
    bool expected;
  };
  // Only these twelve names, in any case, are true when absent. A near name like
  // "nf_habilita_faturas", or any other name, returns the caller's default.
  const std::vector<TCase> cases = {
      {"est_prc_venda_simplificado", false, true}, {"vendas_habilitar_desc_subtotal", false, true},
      {"nf_ver_info_produto", false, true},        {"nf_ver_dados_trib_produto", false, true},
      {"nf_habilitar_filtro", false, true},        {"nf_habilita_relatorio", false, true},
      {"nf_habilita_fatura", false, true},         {"NF_Habilita_Fatura", false, true},
      {"nf_link_cad_produto", false, true},        {"nf_link_cad_cliente", false, true},
      {"nf_importa_pedido", false, true},          {"balcao_imp_venda_apos_fatur", false, true},
      {"balcao_dtfaturamento_dia", false, true},   {"nf_habilita_faturas", false, false},
      {"outro_parametro", false, false},           {"outro_parametro", true, true}};
  TParamsHost host;
  for (const TCase& c : cases) {
    EXPECT_EQ(host.params->GetBoolean(c.name, c.def), c.expected) << c.name << " default " << c.def;
  }
}

TEST(FeatureSwitchRowTest, AParamsRowOfASwitchIsReadAsItIs) {
  TParamsHost host;
  // The built-in true applies only while no row exists, so the row's "N" reads as false.
  host.InsertParam("nf_habilita_fatura", "N", 1);
  EXPECT_FALSE(host.params->GetBoolean("nf_habilita_fatura", true));
}

// ---------------------------------------------------------------------------------------------------
// ExistsLike, SetValue, OpenTabelaParams

TEST(ExistsLikeTest, UsesTheDatabasesWildcards) {
  struct TCase {
    const char* pattern;
    bool found;
  };
  // Patterns follow SQL LIKE, with % for any run and _ for one character, and letter case matters.
  // nf_serie is found though it sits in branch 2. The pattern with quotes is matched as text and
  // finds nothing.
  const std::vector<TCase> cases = {{"email%", true},  {"%usuario", true}, {"nf_seri_", true},
                                    {"%", true},       {"nf_serie", true}, {"email", false},
                                    {"EMAIL%", false}, {"smtp%", false},   {"x' or '1'='1", false}};
  TParamsHost host;
  host.InsertParam("email_usuario", "x", 1);
  host.InsertParam("nf_serie", "x", 2);
  for (const TCase& c : cases) EXPECT_EQ(host.params->ExistsLike(c.pattern), c.found) << c.pattern;
}

TEST(SetValueTest, WritesForTheHostsBranchAndReadsBackTheSameText) {
  // Names and values that would break a statement they were pasted into, or run SQL of their own.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cor_fundo", "azul"},
      {"O'Brien", "d'água 'x'"},
      {"x", "x'); delete from params; --"},
      {"n', 'v', 1); delete from params; --", "v"},
      {"a:valor) :Valor, :nome :filial", "b :Valor) :Nome, :afilial"},
      {"ação", "Conceição"},
      {"vazio", ""}};
  kesthost::HostConfig config;
  // The host runs as branch 3, while the neighbouring row in branch 1 must come through unchanged.
  config.filial = "3";
  TParamsHost host(config);
  host.InsertParam("vizinho", "intacto", 1);
  TRows expected = {{"vizinho", "1"}};
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    // Each name is written twice. The final table has one row per name, so the second SetValue
    // updated the row rather than adding one.
    EXPECT_TRUE(host.params->SetValue(name, "primeiro"));
    EXPECT_TRUE(host.params->SetValue(name, value));
    EXPECT_EQ(host.params->GetString(name, "nada"), value);
    expected.emplace_back(name, "3");
  }
  // Compares name and branch, not the value, so every written row must be in the host's branch 3.
  EXPECT_THAT(AllRows(host.Db()->Open("select nome, filial from params")),
              UnorderedElementsAreArray(expected));
}

TEST(SetValueEmptyNameTest, WritesNothing) {
  TParamsHost host;
  // An empty name is refused with false and writes no row.
  EXPECT_FALSE(host.params->SetValue("", "valor"));
  EXPECT_EQ(host.Db()->GetInteger("select count(*) from params", -1), 0);
}

TEST(OpenTabelaParamsTest, ReturnsTheRowsOfEveryBranch) {
  TParamsHost host;
  host.InsertParam("a", "um", 1);
  host.InsertParam("a", "dois", 2);
  // A null valor reads back as empty text.
  host.Exec("insert into params (nome, valor, filial) values ('b', null, 1)");
  // Rows of branches 1 and 2 both come back, so the result isn't filtered by the host's branch.
  EXPECT_THAT(AllRows(host.params->OpenTabelaParams()),
              UnorderedElementsAre(std::pair<std::string, std::string>("a", "um"),
                                   std::pair<std::string, std::string>("a", "dois"),
                                   std::pair<std::string, std::string>("b", "")));
}

// ---------------------------------------------------------------------------------------------------
// User settings

TEST(UserParamsTest, SetConfigThenGetConfigFoldsAsciiCaseOfSectionAndKeyOnly) {
  TParamsHost host;
  const IPtr<IUserParams> user = host.params->GetUserParams();
  user->SetConfig("ColumnPosition.frmVendas", "grade.Itens", "Código;Descrição;Preço");
  user->SetConfig("seção", "chave'x", "Valor com 'aspas'");
  // Section and key are folded to upper case in ASCII only, so a lookup in another ASCII case
  // matches, while the value keeps its text.
  EXPECT_EQ(user->GetConfig("COLUMNPOSITION.FRMVENDAS", "GRADE.ITENS", "d"), "Código;Descrição;Preço");
  EXPECT_EQ(user->GetConfig("SEção", "CHAVE'X", "d"), "Valor com 'aspas'");
  EXPECT_EQ(user->GetConfig("SEÇÃO", "chave'x", "d"), "d") << "accented letters keep their case";
  EXPECT_EQ(user->GetConfig("seção", "outra", "padrão"), "padrão");
  // The stored section shows the fold, with ASCII letters upper-cased and accented ones kept. The
  // key's quote is doubled in this SQL literal.
  EXPECT_EQ(host.Db()->GetString("select secao from config_usuario where chave = 'CHAVE''X'", ""), "SEçãO");

  user->SetConfig("s", "vazio", "");
  // An empty stored value reads as absent and gives the default.
  EXPECT_EQ(user->GetConfig("s", "vazio", "padrão"), "padrão");
}

TEST(UserParamsTest, ADroppedProcedureFailsGetConfigWhileSetConfigRollsBackQuietly) {
  TParamsHost host;
  const IPtr<IUserParams> user = host.params->GetUserParams();
  // Removing the read procedure makes GetConfig fail.
  host.Exec("drop procedure config_getconfig");
  // Writes its row, then fails: only a rollback takes the row away again.
  host.Exec(
      "create or alter procedure config_setconfig (secao varchar(100), valor varchar(8000), chave "
      "varchar(100)) "
      "as declare zero integer = 0; begin insert into config_usuario (usuario, secao, chave, valor) "
      "values (current_user, :secao, :chave, :valor); zero = 1 / zero; end");

  // GetConfig passes its failure on while SetConfig swallows it. A row count of zero shows that
  // SetConfig's transaction was rolled back.
  EXPECT_THROW(user->GetConfig("s", "k", "d"), std::exception);
  EXPECT_NO_THROW(user->SetConfig("s", "k", "v"));
  EXPECT_EQ(host.Db()->GetInteger("select count(*) from config_usuario", -1), 0);
  host.params->SetValue("depois", "ok");
  EXPECT_EQ(host.params->GetString("depois", ""), "ok") << "the connection goes on after the rollback";
}

TEST(UserParamsTest, SetConfigLeavesATransactionOfTheHostAlone) {
  TParamsHost host;
  // The host opens its own transaction and leaves a write pending in it.
  host.Db()->StartTransaction();
  host.InsertParam("pendente", "do host", 1);
  // Its own transaction is refused while the host's is open; the host's pending write must survive.
  host.params->GetUserParams()->SetConfig("s", "k", "v");
  ASSERT_NO_THROW(host.Db()->Commit());
  EXPECT_EQ(host.params->GetString("pendente", ""), "do host");
  // The setting made while the host's transaction was open wasn't kept.
  EXPECT_EQ(host.params->GetUserParams()->GetConfig("s", "k", "nada"), "nada");

  host.params->GetUserParams()->SetConfig("s", "k", "v");
  EXPECT_EQ(host.params->GetUserParams()->GetConfig("s", "k", "nada"), "v") << "with no host transaction";
}

// A row held by another station's open transaction: the write waits for the host's bound, then fails
// with a message that names the table, which the host keeps.
TEST(HeldRowTest, AWriteGivesUpAfterTheHostsBoundNamingTheTable) {
  kesthost::HostConfig config;
  // lockWait is how long a write waits on a held row before it gives up, here one second.
  config.lockWait = std::chrono::seconds(1);
  TParamsHost host(config);
  host.InsertParam("cor", "azul", 1);
  host.params->GetUserParams()->SetConfig("grade", "colunas", "3");
  config.database = host.dir.dir() + "kest.fdb";
  // A second manager over the same file plays the other station. Its open transaction holds the
  // params row and every config_usuario row.
  const IPtr<IDatabase> other = kesthost::CreateGestor(config)->GetDatabase();
  other->StartTransaction();
  other->ExecSQL("update params set valor = 'verde' where nome = 'cor'");
  other->ExecSQL("update config_usuario set valor = '4'");

  // SetValue throws EAbort. The message stays with the host, where TakeDatabaseFailure retrieves
  // it.
  EXPECT_THROW(host.params->SetValue("cor", "vermelho"), EAbort);
  std::optional<std::string> failure = kesthost::TakeDatabaseFailure(host.gestor.get());
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure, HasSubstr("Um registro de PARAMS está preso pela transação de outra estação"));

  // SetConfig doesn't throw, but it still records a failure that names the table and the
  // procedure.
  host.params->GetUserParams()->SetConfig("grade", "colunas", "5");
  failure = kesthost::TakeDatabaseFailure(host.gestor.get());
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure,
              HasSubstr("Um registro de CONFIG_USUARIO (procedimento CONFIG_SETCONFIG) está preso"));

  // Once the other transaction commits, the row is free and the write succeeds.
  other->Commit();
  EXPECT_TRUE(host.params->SetValue("cor", "vermelho"));
  EXPECT_EQ(host.params->GetString("cor", ""), "vermelho");
}

// ---------------------------------------------------------------------------------------------------
// SMTP settings

TEST(SMTPParamsTest, DefaultsThenEveryChangeSeenOnTheNextCall) {
  kesthost::HostConfig config;
  // GetHostText returns this text as the host gave it.
  config.recordText = "Texto do registro do host";
  TParamsHost host(config);
  const IPtr<ISMTPParams> smtp = host.params->GetSMTPParams();
  // With no rows, the text settings are empty, the port is 0 and both switches are true.
  EXPECT_EQ(smtp->GetSMTPHost(), "");
  EXPECT_EQ(smtp->GetSMTPPort(), 0);
  EXPECT_EQ(smtp->GetSMTPUser(), "");
  EXPECT_EQ(smtp->GetSMTPPassword(), "");
  EXPECT_TRUE(smtp->GetSMTPAuth());
  EXPECT_TRUE(smtp->GetSMTPSSL());
  EXPECT_EQ(smtp->GetHostText(), "Texto do registro do host");

  const std::map<std::string, std::string> settings = {{"email_servidor_smtp", "smtp.kest.com.br"},
                                                       {"email_porta_servidor_smtp", "587"},
                                                       {"email_usuario", "vendas@kest.com.br"},
                                                       {"email_senha", " S3nh@ 'x' "},
                                                       {"smtp_auth", "N"},
                                                       {"smtp_ssl_tls", "0"}};
  // Written through SetValue into params. The smtp object fetched earlier sees each change on its
  // next call, so its values aren't cached.
  for (const auto& [name, value] : settings) host.params->SetValue(name, value);
  EXPECT_EQ(smtp->GetSMTPHost(), "smtp.kest.com.br");
  EXPECT_EQ(smtp->GetSMTPPort(), 587);
  EXPECT_EQ(smtp->GetSMTPUser(), "vendas@kest.com.br");
  // The password keeps its spaces and quotes.
  EXPECT_EQ(smtp->GetSMTPPassword(), " S3nh@ 'x' ");
  // "N" and "0" read as false for these switches.
  EXPECT_FALSE(smtp->GetSMTPAuth());
  EXPECT_FALSE(smtp->GetSMTPSSL());

  host.params->SetValue("email_servidor_smtp", "mail.kest.com.br");
  EXPECT_EQ(smtp->GetSMTPHost(), "mail.kest.com.br");
}

// ---------------------------------------------------------------------------------------------------
// Report logo

TEST(ReportLogoTest, LoadsOnlyAReadablePictureOfItsExtensionsFormat) {
  struct TCase {
    const char* file;      // written into the test's folder; empty: no name at all
    const char* contents;  // null: a copy of the PNG fixture
    bool loads;
  };
  // The cases cover a real picture, an upper-case extension, an empty path, a corrupt file, a real
  // picture under a .bmp name and an empty file. The format is taken from the extension in any
  // case, so the wrongly named file fails.
  const std::vector<TCase> cases = {{"logo.png", nullptr, true},
                                    {"LOGO.PNG", nullptr, true},
                                    {"", nullptr, false},
                                    {"corrompido.png", "\x89PNG\r\n\x1a\n not really", false},
                                    {"png_chamado.bmp", nullptr, false},
                                    {"vazio.png", "", false}};
  TParamsHost host;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path;
    if (*c.file) {
      path = host.dir.dir() + c.file;
      if (c.contents) {
        WriteFile(path, c.contents);
      } else {
        // The fixture is a 6 by 4 picture, the size checked for every case that loads.
        std::filesystem::copy_file(PARAMS_DATA_DIR "/logo.png", path);
      }
    }
    host.params->SetValue("logo_relatorios", path);
    // GetReportLogo returns an owned QImage, or null when the path in logo_relatorios can't be
    // loaded.
    const std::unique_ptr<QImage> logo = host.params->GetReportLogo();
    ASSERT_EQ(logo != nullptr, c.loads);
    if (logo) {
      EXPECT_EQ(logo->size(), QSize(6, 4));
    }
  }
}

TEST(ReportLogoMissingTest, AFileThatIsNotThereGivesNone) {
  TParamsHost host;
  host.params->SetValue("logo_relatorios", host.dir.dir() + "nao_existe.png");
  EXPECT_EQ(host.params->GetReportLogo(), nullptr);
  // A folder path gives null as well.
  host.params->SetValue("logo_relatorios", host.dir.dir());
  EXPECT_EQ(host.params->GetReportLogo(), nullptr) << "a folder is no picture";
}

// ---------------------------------------------------------------------------------------------------
// A failing legacy statement

std::string AlertLog() { return ReadFile(ExecutableDir() + "Alert_" + SystemUtils::ComputerName() + ".log"); }

TEST(LegacyFailureTest, IsLoggedInPortugueseShownWhenTheHostShowsErrorsAndReadsAsEmpty) {
  kesthost::HostConfig config;
  config.showErrors = true;
  // With showErrors set, a failed legacy read is shown on stderr as well as logged.
  TParamsHost host(config);
  // A column whose quoted name is no plain identifier: the catalogue finds it, the read can't name it.
  host.Exec("alter table parametros add \"MEU PARAM\" varchar(10)");
  // The log's size beforehand, so only the text this test appends is checked.
  const std::size_t logBefore = AlertLog().size();

  ::testing::internal::CaptureStderr();
  std::string value = "left over";
  const bool found = host.params->GetLegacyValue("meu param", value);
  const std::string shown = ::testing::internal::GetCapturedStderr();

  // found is true because the column exists, but the value is empty because reading it failed.
  EXPECT_TRUE(found);
  EXPECT_EQ(value, "");
  const std::string logged = AlertLog().substr(logBefore);
  // The log is written in Windows-1252, so the expected text is converted before searching. The
  // stderr text stays UTF-8 and breaks the message with CRLF.
  EXPECT_THAT(logged, HasSubstr(kest::Utf8ToCp1252("Ocorreu um erro ao buscar parâmetros! ERRO: ")));
  EXPECT_THAT(logged, HasSubstr("MEU"));
  EXPECT_THAT(shown, HasSubstr("Ocorreu um erro ao buscar parâmetros!\r\nERRO: "));
  EXPECT_EQ(host.params->GetString("meu param", "padrão"), "") << "the legacy column was found, empty";
}

TEST(LegacyFailureTest, ShowsNothingWhenTheHostHidesErrors) {
  TParamsHost host;
  host.Exec("alter table parametros add \"MEU PARAM\" varchar(10)");
  ::testing::internal::CaptureStderr();
  // The failed read gives empty text, which is no integer, so the default 5 comes back, and with
  // errors hidden nothing reaches stderr.
  EXPECT_EQ(host.params->GetInteger("meu param", 5), 5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---------------------------------------------------------------------------------------------------
// The parameter-control module

TEST(ParametrosTest, LoadsTheModuleOnceAndNoneAfterReleaseModules) {
  TParamsHost host;
  {
    // Released before the modules are: its code lives in the module library.
    const IPtr<IParametros> first = host.params->GetParametros();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->GetLoadedModules().empty()) << "the module's own root object answers";
    // A second call returns the same object, so the module is loaded once.
    EXPECT_EQ(host.params->GetParametros(), first);
  }
  // The module is listed by its file name, and its caption is looked up by that name.
  EXPECT_EQ(host.params->GetLoadedModules(), TStringList{"ctrlvals.dll"});
  EXPECT_EQ(host.params->GetModuleCaption("ctrlvals.dll"), "Controle de Parâmetros");

  // After ReleaseModules, GetParametros returns null instead of loading the module again.
  host.params->ReleaseModules();
  EXPECT_FALSE(host.params->GetParametros());
  EXPECT_TRUE(host.params->GetLoadedModules().empty());
}

TEST(ParametrosTest, AModuleUnderMaintenanceEndsTheCallWithTheAbortFailure) {
  TParamsHost host;
  {
    // In the test folder as working directory, a lockDlls file naming the module marks it as under
    // maintenance. The call throws EAbort and loads nothing.
    const ScopedCwd cwd(host.dir.path());
    WriteFile(host.dir.path() / "lockDlls", "ctrlvals.dll\n");
    EXPECT_THROW(host.params->GetParametros(), EAbort);
  }
  EXPECT_TRUE(host.params->GetLoadedModules().empty());
}

TEST(ParamsIntfTest, EveryWayToTheServiceLeadsToTheSameObjects) {
  TParamsHost host;
  // GetParamsIntf returns the service itself.
  EXPECT_EQ(host.params->GetParamsIntf(), host.params);
  void* queried = nullptr;
  // QueryInterface with GUID_NULL succeeds and hands back the same object with a reference, which
  // Adopt takes over.
  ASSERT_EQ(host.params->QueryInterface(GUID_NULL, &queried), S_OK_RESULT);
  EXPECT_EQ(IPtr<IParams>::Adopt(static_cast<IParams*>(queried)), host.params);
  // The user and SMTP services are created once and the same object is returned on each call.
  EXPECT_EQ(host.params->GetUserParams(), host.params->GetUserParams());
  EXPECT_EQ(host.params->GetSMTPParams(), host.params->GetSMTPParams());
}

// ---------------------------------------------------------------------------------------------------
// Overrides

TEST(IniOverridesTest, TheSectionParamsOfTheHostsIniFile) {
  TempDir iniDir;
  const std::string ini = iniDir.dir() + "host.ini";
  // The section name matches in any case, other sections are ignored, and values follow
  // TOverrideList's rules.
  WriteFile(ini, "[Geral]\nz=1\n[PARAMS]\na=S\nb=0\nc=N\nd=x\ne=\n");
  kesthost::HostConfig config;
  config.iniFile = ini;
  TParamsHost host(config);
  IParams& p = *host.params;
  EXPECT_TRUE(p.HasOverride("a"));
  EXPECT_TRUE(p.HasOverride("D"));
  EXPECT_TRUE(p.HasOverride("e"));
  EXPECT_FALSE(p.HasOverride("b"));
  EXPECT_FALSE(p.HasOverride("c"));
  EXPECT_FALSE(p.HasOverride("z"));
  EXPECT_EQ(p.GetOverride("a"), "a");
  EXPECT_EQ(p.GetOverride("d"), "x");
  EXPECT_EQ(p.GetOverride("e"), "");
  EXPECT_EQ(p.GetString("d", "lido do banco"), "lido do banco") << "typed reads don't consult overrides";

  WriteFile(ini, "[Params]\nb=S\n");
  EXPECT_FALSE(p.HasOverride("b")) << "read once, at construction";
}

// Runs the probe host with exactly these arguments; its output, or the failure.
std::string RunProbe(const std::vector<std::string>& args, const std::string& ini, const std::string& names) {
  TempDir dbDir;
  const std::string db = dbDir.dir() + "kest.fdb";
  kesthost::CreateDatabase(db);
  std::vector<std::string> argv = {PARAMS_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult probe = RunProcess(
      argv,
      {"PROBE_DB=" + db, "PROBE_INI=" + ini, "PROBE_NAMES=" + names, std::string("PROBE_SO=") + CFGSTORE_SO},
      std::chrono::seconds(30));
  std::string output = probe.out;
  // Markers for a timeout or a failure are appended, so a single string comparison reports them
  // too.
  if (probe.timedOut) output += "[timed out]";
  if (probe.status != 0) output += "[probe failed]";
  return output;
}

TEST(CommandLineOverridesTest, TheHostProcesssOwnArguments) {
  TempDir iniDir;
  const std::string ini = iniDir.dir() + "host.ini";
  WriteFile(ini, "[Params]\na=S\nb=ini\n");
  const std::string output =
      RunProbe({"a=1", "Modo_Teste", "c=\" entre aspas \"", "d=", "B=primeiro", "b=segundo", "e=x=y", "=f"},
               ini, "a,MODO_TESTE,c,d,b,e,=f,g");
  // "d=d=" is name d with value "d=", because an empty value becomes the whole argument. "=f=f" is
  // name "=f" with value f.
  EXPECT_EQ(output,
            "a=1\n"
            "MODO_TESTE=Modo_Teste\n"
            "c=entre aspas\n"
            "d=d=\n"
            "b=segundo\n"
            "e=x=y\n"
            "=f=f\n"
            "g -\n");
}

TEST(CommandLineOverridesTest, NoArgumentsAndNoIniFileGiveNoOverrides) {
  // Without arguments and with an INI path that doesn't exist, no name has an override, so each is
  // printed with " -".
  EXPECT_EQ(RunProbe({}, "/nao/existe.ini", "a,Params"), "a -\nParams -\n");
}

}  // namespace
