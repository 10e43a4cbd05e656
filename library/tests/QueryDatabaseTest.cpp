// Query objects against a real embedded Firebird database of the reference host.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "KestHost.h"
#include "KestTest.h"
#include "Paths.h"
#include "UnParamsPQ.h"
#include "UnRaiseMsg.h"
#include "support/ScopedLibraryGestor.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The statement names a table that the created database lacks, so Execute fails inside Firebird.
// Number 3 stays clear of the params queries' 1 and 2.
class BadStatement : public TKestQuery {
 public:
  BadStatement() { Define(); }

 protected:
  void Define() override {
    Name = "BadStatement";
    Number = 3;
    SQL = "update tabela_inexistente set valor = 1 where filial = :filial";
  }
};

// Creates a fresh database file in a temp folder and builds a host gestor on it for branch "1". It
// installs that gestor as the library gestor, and points the executable folder at the temp folder
// so the alert log lands there. The destructor undoes the folder override.
class QueryOnFirebird : public ::testing::Test {
 protected:
  QueryOnFirebird() {
    kesthost::CreateDatabase((folder.path() / "kest.fdb").string());
    kesthost::HostConfig config;
    config.database = (folder.path() / "kest.fdb").string();
    config.appDir = folder.dir();
    config.filial = "1";
    gestor = kesthost::CreateGestor(config);
    // The optional lets the scoped library gestor be constructed only after the gestor it installs
    // exists.
    library.emplace(gestor);
    OverrideExecutableDir(folder.dir());
  }
  ~QueryOnFirebird() override { OverrideExecutableDir(std::nullopt); }

  std::string LogPath() const { return folder.dir() + "Alert_" + SystemUtils::ComputerName() + ".log"; }

  TempDir folder;
  IPtr<IGestor> gestor;
  std::optional<ScopedLibraryGestor> library;
};

// The second Execute with the same Nome updates the row instead of adding one, leaving one row
// holding "verde". The doubled quote is SQL escaping that passes through unchanged.
TEST_F(QueryOnFirebird, UpdateOrInsertWritesTheRowOfTheBranch) {
  TPQUpdateInsertParams write;
  TKestParamList params;
  params.AddParam("Nome", "'cor_padrao'", false);
  params.AddParam("Valor", "'azul d''água'", false);
  write.Execute(&params);
  params.Items[1].Value = "'verde'";
  write.Execute(&params);

  const IPtr<IDatabase> database = gestor->GetDatabase();
  EXPECT_EQ(database->GetString("select valor from params where nome = 'cor_padrao' and filial = 1", ""),
            "verde");
  EXPECT_EQ(database->GetInteger("select count(*) from params", -1), 1);

  TPQGetTabelaParams read;
  const IPtr<IDataSet> rows = read.Open(nullptr);
  ASSERT_TRUE(rows);
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->AsString(0), "cor_padrao");
  EXPECT_EQ(rows->AsString(1), "verde");
}

// The log keeps the database's error text, which names the table in capitals. It leaves out both
// the class name and the statement, has a 19-character prefix followed by a space, and ends with
// CRLF.
TEST_F(QueryOnFirebird, AFailingStatementIsLoggedAndAbortsNamingTheLog) {
  BadStatement bad;
  try {
    bad.Execute(nullptr);
    FAIL() << "no failure";
  } catch (const EAbort& abort) {
    EXPECT_EQ(std::string(abort.what()),
              "Não foi possível realizar uma operação no banco de dados!\r\nArquivo para inspeção: '" +
                  LogPath() + "'");
  }
  const std::string log = ReadFile(LogPath());
  EXPECT_THAT(log, HasSubstr("TABELA_INEXISTENTE"));
  EXPECT_THAT(log, Not(HasSubstr("TKestQuery")));
  EXPECT_THAT(log, Not(HasSubstr("set valor = 1")));
  EXPECT_THAT(log.substr(19), StartsWith(" "));
  EXPECT_THAT(log, ::testing::EndsWith("\r\n"));
}

}  // namespace
