/*
 * Tests the host's database layer against real temporary Firebird databases. They cover typed
 * single-value reads, datasets, transactions, error reporting, the bounded statement cache,
 * sharing one prepared statement across statements that differ only in their literals, cached
 * catalogue answers, and schema changes reaching prepared statements. Most tests build a gestor
 * from a TempDatabase's config and take its IDatabase. Tests that count statistics first call
 * AwaitFirstAnnouncement, so the attachment's initial schema drop is not counted against their
 * baselines. The parameterised suite runs each case in both the tuned and the naive configuration.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <thread>

#include "CatalogueCache.h"
#include "FbConnection.h"
#include "KestHost.h"
#include "SchemaChanges.h"
#include "TempDatabase.h"

namespace kesthost {
namespace {

using ::testing::HasSubstr;

// Every test runs twice: with the kept read transaction and the statement cache, and without.
class DatabaseTest : public ::testing::TestWithParam<bool> {
 protected:
  DatabaseTest() : gestor_(CreateGestor(temp_.Config(GetParam()))), db_(gestor_->GetDatabase()) {}

  // Declared before gestor_ and db_, so it is built first (the constructor's initializer reads its
  // Config) and destroyed last, after the connections built on it are released.
  TempDatabase temp_;
  IPtr<IGestor> gestor_;
  IPtr<IDatabase> db_;
};

// Gives the two instantiations readable suffixes: true becomes Tuned and false becomes Naive.
INSTANTIATE_TEST_SUITE_P(Modes, DatabaseTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tuned" : "Naive"; });

TEST_P(DatabaseTest, TypedReadsOfARow) {
  const std::string from = " from parametros";
  EXPECT_EQ(db_->GetString("select empresa_nome" + from, "x"), "Kest Comércio Ltda");
  EXPECT_EQ(db_->GetInteger("select limite" + from, 0), 500);
  EXPECT_DOUBLE_EQ(db_->GetFloat("select taxa" + from, 0), 2.75);
  EXPECT_EQ(db_->GetChar("select usa_nfe" + from, 'x'), 'S');
  EXPECT_TRUE(db_->GetBoolean("select usa_nfe" + from, false));
  EXPECT_TRUE(db_->GetBoolean("select flag_minusculo" + from, false));
  // Times come back as fractions of a day: 8.5 / 24 is 08:30.
  EXPECT_DOUBLE_EQ(db_->GetTime("select hora_abertura" + from, 0), 8.5 / 24);
  // Day numbers and fractions combine: 18:00 adds 0.75 to the day's serial.
  EXPECT_DOUBLE_EQ(db_->GetTime("select cast('2024-02-29 18:00' as timestamp)" + from, 0), 45351.75);
  // Together with the line above, this pins the epoch: 1900-01-01 maps to 2, so day 0 is
  // 1899-12-30.
  EXPECT_DOUBLE_EQ(db_->GetTime("select cast('1900-01-01' as date)" + from, 0), 2);
  // A non-text column read as a string keeps four fractional digits, not the shortest form.
  EXPECT_EQ(db_->GetString("select taxa" + from, ""), "2.7500");
  EXPECT_EQ(db_->GetString("select true" + from, ""), "True");
}

TEST_P(DatabaseTest, TypedReadsGiveTheDefaultWithoutARowOrForANull) {
  // The first query returns no row and the second returns a row whose value is null; each getter
  // must fall back to its default in both cases.
  for (const std::string& sql : {std::string("select valor from params where nome = 'nada'"),
                                 std::string("select null from parametros")}) {
    EXPECT_EQ(db_->GetString(sql, "def"), "def") << sql;
    EXPECT_EQ(db_->GetInteger(sql, -3), -3) << sql;
    EXPECT_DOUBLE_EQ(db_->GetFloat(sql, 1.25), 1.25) << sql;
    EXPECT_EQ(db_->GetChar(sql, 'd'), 'd') << sql;
    // Both boolean defaults are checked, so a getter that returns a constant cannot pass.
    EXPECT_TRUE(db_->GetBoolean(sql, true)) << sql;
    EXPECT_FALSE(db_->GetBoolean(sql, false)) << sql;
    EXPECT_DOUBLE_EQ(db_->GetTime(sql, 7.5), 7.5) << sql;
  }
}

TEST_P(DatabaseTest, ATextThatIsNoNumberRaises) {
  // A conversion failure raises an error rather than falling back to the default.
  EXPECT_THROW(db_->GetInteger("select empresa_nome from parametros", 0), DatabaseError);
}

TEST_P(DatabaseTest, ExistsAndOpen) {
  db_->ExecSQL("update or insert into params(nome, valor, filial) values('b', 'dois', 1)");
  db_->ExecSQL("update or insert into params(nome, valor, filial) values('a', null, 2)");
  EXPECT_TRUE(db_->Exists("select 1 from params where nome = 'a'"));
  EXPECT_FALSE(db_->Exists("select 1 from params where nome = 'c'"));

  IPtr<IDataSet> ds = db_->Open("select nome, valor, filial from params order by nome");
  ASSERT_FALSE(ds->Eof());
  EXPECT_EQ(ds->FieldCount(), 3);
  EXPECT_EQ(ds->FieldName(1), "VALOR");
  EXPECT_EQ(ds->AsString(0), "a");
  // A null reads as an empty string through AsString, so IsNull is the only way to tell null from
  // ''.
  EXPECT_TRUE(ds->IsNull(1));
  EXPECT_EQ(ds->AsString(1), "");
  ds->Next();
  EXPECT_EQ(ds->AsString(1), "dois");
  // Integer columns are rendered as text by AsString.
  EXPECT_EQ(ds->AsString(2), "1");
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  // Reading past the last row raises an error, and so does an out-of-range field index on the next
  // line.
  EXPECT_THROW(ds->AsString(0), DatabaseError);
  EXPECT_THROW(db_->Open("select 1 from rdb$database")->AsString(1), DatabaseError);

  // A query with no rows opens already at Eof.
  EXPECT_TRUE(db_->Open("select 1 from params where nome = 'c'")->Eof());
}

TEST_P(DatabaseTest, AFailingStatementRaisesWithFirebirdsMessage) {
  try {
    db_->GetString("select nada from tabela_que_nao_existe", "");
    FAIL() << "no failure";
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("TABELA_QUE_NAO_EXISTE"));
    // Besides the message, the error exposes Firebird's status codes for matching.
    EXPECT_TRUE(e.HasCode(isc_dsql_relation_err));
  }
  try {
    db_->ExecSQL("insert into params(nome, valor, filial) values(null, 'v', 1)");
    FAIL() << "no failure";
  } catch (const DatabaseError& e) {
    // A not-null violation names the offending column in its message.
    EXPECT_THAT(e.what(), HasSubstr("NOME"));
  }
}

TEST_P(DatabaseTest, RollbackDiscardsAWriteAndCommitKeepsIt) {
  db_->StartTransaction();
  db_->ExecSQL("update or insert into params(nome, valor, filial) values('x', 'descartado', 1)");
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'x'", ""), "descartado");
  db_->Rollback();
  EXPECT_FALSE(db_->Exists("select 1 from params where nome = 'x'"));

  db_->StartTransaction();
  db_->ExecSQL("update or insert into params(nome, valor, filial) values('x', 'mantido', 1)");
  IPtr<IDataSet> inside = db_->Open("select valor from params where nome = 'x'");
  db_->Commit();
  // A dataset opened inside the transaction stays readable after Commit.
  EXPECT_EQ(inside->AsString(0), "mantido");
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'x'", ""), "mantido");
  // Committing with no transaction started is an error.
  EXPECT_THROW(db_->Commit(), DatabaseError);
}

TEST_P(DatabaseTest, CreateQueryRunsABareProcedureCall) {
  // The text is a bare procedure call with no execute procedure keyword, and CreateQuery still
  // runs it.
  IPtr<IQuery> q = db_->CreateQuery("config_setconfig('GRADE','Largura=10','COLUNAS')");
  q->Execute();
  EXPECT_EQ(db_->GetString("select valor from config_getconfig('GRADE','COLUNAS')", ""), "Largura=10");
  EXPECT_EQ(db_->GetString("select current_user from rdb$database", ""), "SYSDBA");
  // An unknown key yields no row rather than a null row.
  EXPECT_TRUE(db_->Open("select valor from config_getconfig('GRADE','OUTRA')")->Eof());
}

TEST_P(DatabaseTest, ReadsSeeWritesCommittedByAnotherAttachment) {
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'y'", "none"), "none");
  IPtr<IGestor> other = CreateGestor(temp_.Config(GetParam()));
  other->GetDatabase()->ExecSQL("update or insert into params(nome, valor, filial) values('y', 'um', 1)");
  // Another attachment's commit is visible at once, in both modes, including the tuned one with
  // its kept read transaction.
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'y'", "none"), "um");
  other->GetDatabase()->ExecSQL("update params set valor = 'dois' where nome = 'y'");
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'y'", "none"), "dois");

  other->GetDatabase()->StartTransaction();
  other->GetDatabase()->ExecSQL("update params set valor = 'tres' where nome = 'y'");
  // Writes the other attachment has not yet committed stay invisible until its Commit.
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'y'", "none"), "dois");
  other->GetDatabase()->Commit();
  EXPECT_EQ(db_->GetString("select valor from params where nome = 'y'", "none"), "tres");
}

TEST_P(DatabaseTest, MetadataChangesReachCachedStatements) {
  const std::string sql = "select * from parametros";
  EXPECT_EQ(db_->Open(sql)->FieldCount(), 6);
  db_->ExecSQL("alter table parametros add nova_coluna integer");
  // The same text re-opened after the alter sees 7 columns instead of 6, so a cached statement
  // must not keep the old shape.
  EXPECT_EQ(db_->Open(sql)->FieldCount(), 7);

  EXPECT_EQ(db_->GetString("select valor from config_getconfig('A','B')", "d"), "d");
  db_->ExecSQL("drop procedure config_getconfig");
  // Once the procedure is dropped, the cached text fails instead of running a stale prepared
  // statement.
  EXPECT_THROW(db_->GetString("select valor from config_getconfig('A','B')", "d"), DatabaseError);
}

// An attachment hears the DDL event's count once when it starts waiting for it (where the event was
// posted before), and drops what it held of the schema then; counting starts after that.
void AwaitFirstAnnouncement(IGestor* gestor) {
  // Polls with a trivial read every 5 ms for up to 20 seconds; each read gives the attachment a
  // chance to process the event and raise the forgotten count.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (GetStatementStats(gestor).forgotten == 0 && std::chrono::steady_clock::now() < end) {
    gestor->GetDatabase()->Exists("select 1 from rdb$database");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(StatementCache, RepeatedTextsArePreparedOnceWithinTheBound) {
  TempDatabase temp;
  HostConfig config = temp.Config();
  config.statementCacheSize = 3;
  IPtr<IGestor> gestor = CreateGestor(config);
  IPtr<IDatabase> db = gestor->GetDatabase();
  AwaitFirstAnnouncement(gestor.get());
  auto text = [](int i) { return "select " + std::to_string(i) + " from rdb$database"; };
  // Three distinct texts fill a cache bounded at 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(db->GetInteger(text(i), -1), i);
  const auto afterFirst = GetStatementStats(gestor.get());
  EXPECT_EQ(afterFirst.cached, 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(db->GetInteger(text(i), -1), i);
  // Repeating the three texts prepares nothing new.
  EXPECT_EQ(GetStatementStats(gestor.get()).prepared, afterFirst.prepared);

  EXPECT_EQ(db->GetInteger(text(3), -1), 3);  // pushes out text(0), the least recently used
  EXPECT_EQ(GetStatementStats(gestor.get()).cached, 3u);
  EXPECT_EQ(db->GetInteger(text(2), -1), 2);
  // Only text(3) was prepared; text(2) was still cached, so the count rises by 1, not 2.
  EXPECT_EQ(GetStatementStats(gestor.get()).prepared, afterFirst.prepared + 1);
  EXPECT_EQ(db->GetInteger(text(0), -1), 0);
  // text(0) was evicted, so it is prepared again, giving +2 in total.
  EXPECT_EQ(GetStatementStats(gestor.get()).prepared, afterFirst.prepared + 2);
}

TEST(StatementCache, AStatementWithAnOpenCursorGetsATwin) {
  TempDatabase temp;
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  IPtr<IDatabase> db = gestor->GetDatabase();
  const std::string sql = "select rdb$relation_name from rdb$relations order by 1";
  IPtr<IDataSet> first = db->Open(sql);
  // The second Open of the same text must not reuse the first's open cursor; each dataset moves
  // independently.
  IPtr<IDataSet> second = db->Open(sql);
  const std::string name = first->AsString(0);
  first->Next();
  // The second dataset still starts on the first row after the first one has advanced.
  EXPECT_EQ(second->AsString(0), name);
  second->Next();
  EXPECT_EQ(second->AsString(0), first->AsString(0));
}

// Every row of a query, or its failure, as text.
std::string Answer(IDatabase& db, const std::string& sql) {
  try {
    std::string out;
    IPtr<IDataSet> ds = db.Open(sql);
    // The field names form a header line, so a difference in shape shows up as well as a
    // difference in values.
    for (int32_t i = 0; i < ds->FieldCount(); ++i) out += ds->FieldName(i) + "|";
    for (; !ds->Eof(); ds->Next()) {
      out += "\n";
      for (int32_t i = 0; i < ds->FieldCount(); ++i)
        out += (ds->IsNull(i) ? "<null>" : ds->AsString(i)) + "|";
    }
    return out;
  } catch (const DatabaseError& e) {
    // Failures become text, so the tuned and naive runs can be compared even when both fail.
    return std::string("error: ") + e.what();
  }
}

// Runs a write and reduces it to ok or the error text, for the same comparison as Answer.
std::string Written(IDatabase& db, const std::string& sql) {
  try {
    db.ExecSQL(sql);
    return "ok";
  } catch (const DatabaseError& e) {
    return std::string("error: ") + e.what();
  }
}

std::string CatalogueRead(const std::string& column) {
  // Builds a catalogue-only read that asks whether PARAMETROS has the given column.
  return "select 1 from rdb$relation_fields where rdb$relation_name = 'PARAMETROS' and rdb$field_name = '" +
         column + "'";
}

// The statements the library sends, and texts where a parameter can't stand as the literal did: tuned
// (texts as parameters) and naive (texts as written) leave the same rows and answer the same.
TEST(LiteralsAsParameters, AnswerAsTheTextAsWritten) {
  // A name 101 characters long exercises long text literals in both modes.
  const std::string longName(101, 'n');
  const std::vector<std::string> writes = {
      "update or insert into params(nome, valor, filial) values('cor', 'azul', 1)",
      "update or insert into params(nome, valor, filial) values('it''s', 'a:' || 'b', 1)",
      "update or insert into params(nome, valor, filial) values('vazio', '', 2)",
      "update or insert into params(nome, valor, filial) values('" + longName + "', 'x', 1)",
      "execute procedure config_setconfig('GRADE','Largura=10','COLUNAS')",
  };
  const std::vector<std::string> reads = {
      CatalogueRead("EMPRESA_NOME"),
      CatalogueRead("COR"),
      "select empresa_nome from parametros ",
      "select valor from params where nome = 'cor' ",
      "select valor from params where nome = 'it''s' ",
      "select 1 from params where nome = 'vazio'",
      "select 1 from params where nome like 'c%'",
      "select valor from config_getconfig('GRADE','COLUNAS')",
      "select nome, valor, filial from params order by nome",
      "select 1 from params where nome = '" + longName + "'",
      "select usa_nfe from parametros where usa_nfe = 'SIM'",
      "select limite from parametros where limite = '500'",
      "select limite from parametros where limite = 'quinhentos'",
      "select empresa_nome from parametros where empresa_nome = 'Kest Comércio Ltda'",
      "select 'abc', 'it''s' from rdb$database",
      "select cast('2024-02-29 18:00' as timestamp) from rdb$database",
      "select date '2024-02-29' from rdb$database",
  };
  // Separate files let each mode write its own rows without seeing the other's.
  TempDatabase tunedFile, naiveFile;
  IPtr<IDatabase> tuned = CreateGestor(tunedFile.Config(true))->GetDatabase();
  IPtr<IDatabase> naive = CreateGestor(naiveFile.Config(false))->GetDatabase();
  for (const auto& sql : writes) EXPECT_EQ(Written(*tuned, sql), Written(*naive, sql)) << sql;
  // The first round prepares the statements and the second reuses them, so both paths are
  // compared.
  for (int round = 0; round < 2; ++round) {  // the second from the prepared shapes
    for (const auto& sql : reads) EXPECT_EQ(Answer(*tuned, sql), Answer(*naive, sql)) << sql;
  }
  // The doubled quote is an escaped apostrophe, and 'a:' || 'b' was stored as a:b.
  EXPECT_THAT(Answer(*tuned, "select valor from params where nome = 'it''s' "), HasSubstr("a:b"));
}

TEST(LiteralsAsParameters, NamesShareOnePreparedStatement) {
  TempDatabase temp;
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  IPtr<IDatabase> db = gestor->GetDatabase();
  auto read = [&](int i) {
    return db->GetString("select valor from params where nome = 'p" + std::to_string(i) + "' ", "");
  };
  auto write = [&](int i) {
    db->ExecSQL("update or insert into params(nome, valor, filial) values('p" + std::to_string(i) + "', 'v" +
                std::to_string(i) + "', 1)");
  };
  AwaitFirstAnnouncement(gestor.get());
  // A warm-up read and write prepare both shapes before the baseline is taken.
  read(0);
  write(0);
  const auto before = GetStatementStats(gestor.get()).prepared;
  for (int i = 1; i < 50; ++i) {
    write(i);
    EXPECT_EQ(read(i), "v" + std::to_string(i));
  }
  // Forty-nine names, each written and read, add no preparations, so the varying literal does not
  // change the prepared statement.
  EXPECT_EQ(GetStatementStats(gestor.get()).prepared, before);
}

TEST(CatalogueAnswers, KeptUntilTheHostsOwnDdl) {
  TempDatabase temp;
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  IPtr<IDatabase> db = gestor->GetDatabase();
  AwaitFirstAnnouncement(gestor.get());
  const std::string sql = CatalogueRead("NOVA");
  const std::size_t before = GetStatementStats(gestor.get()).answers;
  EXPECT_FALSE(db->Exists(sql));
  // The first catalogue read is answered and counted once.
  EXPECT_EQ(GetStatementStats(gestor.get()).answers, before + 1);
  db->ExecSQL("alter table parametros add nova integer");
  // The host's own alter makes the kept answer for the same text stale, so the new column is seen.
  EXPECT_TRUE(db->Exists(sql));
  EXPECT_FALSE(db->Open(sql)->Eof());
}

TEST(CatalogueAnswers, AnotherAttachmentsDdlArrivesAsItsEvent) {
  TempDatabase temp;
  IPtr<IGestor> reader = CreateGestor(temp.Config());
  IPtr<IDatabase> db = reader->GetDatabase();
  AwaitFirstAnnouncement(reader.get());
  const std::string sql = CatalogueRead("NOVA");
  const std::size_t before = GetStatementStats(reader.get()).answers;
  EXPECT_TRUE(db->Open(sql)->Eof());
  EXPECT_EQ(GetStatementStats(reader.get()).answers, before + 1);
  // The DDL comes from a separate gestor; the reader can learn of it only through the event, so
  // the test polls every 10 ms for up to 20 seconds.
  CreateGestor(temp.Config())->GetDatabase()->ExecSQL("alter table parametros add nova integer");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool seen = false;
  while (!(seen = db->Exists(sql)) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(seen) << "the other attachment's column never showed";
}

TEST(CatalogueAnswers, NothingReadInsideATransactionOutlivesItsRollback) {
  TempDatabase temp;
  IPtr<IDatabase> db = CreateGestor(temp.Config())->GetDatabase();
  const std::string sql = CatalogueRead("NOVA");
  db->StartTransaction();
  db->ExecSQL("alter table parametros add nova integer");
  // This read happens inside the transaction, while the uncommitted column exists.
  db->Exists(sql);
  db->Rollback();
  // After the rollback the column is gone, so an answer taken inside the transaction must not be
  // reused.
  EXPECT_FALSE(db->Exists(sql));
}

// A function of the database reads params: a read that calls it is no read of the catalogue alone, though
// every table it names is one.
TEST(CatalogueAnswers, NeverForAStatementThatCallsTheDatabasesCode) {
  TempDatabase temp;
  CreateGestor(temp.Config())
      ->GetDatabase()
      ->ExecSQL(
          "create function kest_conta returns integer as begin return (select count(*) from params); end");
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  IPtr<IDatabase> db = gestor->GetDatabase();
  AwaitFirstAnnouncement(gestor.get());
  const std::string sql = "select kest_conta() from rdb$relations where rdb$relation_name = 'PARAMS'";
  // A count of 0 and then 1 shows the result is not reused from a catalogue-answer cache.
  EXPECT_EQ(db->GetInteger(sql, -1), 0);
  db->ExecSQL("insert into params (nome, valor, filial) values ('cor', 'azul', 1)");
  EXPECT_EQ(db->GetInteger(sql, -1), 1);
}

// What a statement may do is known per shape until the schema changes: once another station's function
// writes, a read that calls it, whatever its texts, runs as a write (a read-only one would fail).
TEST(StatementEffects, FollowAnotherStationsRedefinedFunction) {
  TempDatabase temp;
  IPtr<IGestor> gestor = CreateGestor(temp.Config());
  IPtr<IDatabase> reader = gestor->GetDatabase();
  AwaitFirstAnnouncement(gestor.get());
  IPtr<IDatabase> other = CreateGestor(temp.Config())->GetDatabase();
  other->ExecSQL("create function kest_marca (nome varchar(20)) returns integer as begin return 0; end");
  const auto mark = [&](const std::string& name) {
    try {
      return reader->GetInteger("select kest_marca(" + kest::QuotedStr(name) + ") from rdb$database", -1);
    } catch (const std::exception&) {
      return -2;
    }
  };
  // Waits until the reader can call the function created by the other attachment.
  EXPECT_TRUE(Eventually([&] { return mark("antes") == 0; }));
  other->ExecSQL(
      "alter function kest_marca (nome varchar(20)) returns integer as begin "
      "update or insert into params (nome, valor, filial) values (:nome, 'marcado', 1); return 1; end");
  EXPECT_TRUE(Eventually([&] { return mark("depois") == 1; })) << mark("depois");
  // Confirms the function's write actually took effect under the reader's statement.
  EXPECT_EQ(reader->GetString("select valor from params where nome = 'depois'", ""), "marcado");
}

TEST(SchemaChanges, AnotherStationsRedefinedColumnReachesPreparedStatements) {
  TempDatabase temp;
  ExpectARedefinedColumnToArrive(temp.Config());
}

// This attachment's own DDL, run by a block's dynamic statements, reaches its prepared statements as soon
// as it has committed: in a transaction of its own, or in the caller's.
TEST(SchemaChanges, DdlInABlockReachesPreparedStatementsOnceCommitted) {
  TempDatabase temp;
  IPtr<IDatabase> db = CreateGestor(temp.Config())->GetDatabase();
  const std::string sql = "select taxa from parametros";
  const auto redefine = [&](const std::string& type) {
    // Dropping and re-adding taxa through execute statement changes its type without any DDL text
    // at the top level.
    db->ExecSQL("execute block as begin execute statement 'alter table parametros drop taxa'; end");
    db->ExecSQL("execute block as begin execute statement 'alter table parametros add taxa " + type +
                "'; end");
  };
  EXPECT_EQ(db->GetString(sql, ""), "2.7500");
  redefine("varchar(10)");
  db->ExecSQL("update parametros set taxa = 'dez'");
  // The prepared select must now return the varchar value.
  EXPECT_EQ(db->GetString(sql, ""), "dez");

  db->StartTransaction();
  redefine("integer");
  // This time the DDL is committed through the caller's own transaction.
  db->Commit();
  db->ExecSQL("update parametros set taxa = 11");
  EXPECT_EQ(db->GetString(sql, ""), "11");
}

// Without the trigger that announces DDL, or with it switched off.
TEST(SchemaChanges, WithoutTheAnnouncingTriggerAnotherStationsColumnArrives) {
  // Two ways of silencing the trigger, each tested on a fresh database.
  for (const char* silence : {"alter trigger kest_ddl inactive", "drop trigger kest_ddl"}) {
    TempDatabase temp;
    ExpectANewColumnToArriveUnannounced(temp.Config(), silence, "NOVA");
  }
}

// A wait for the DDL event that can't be queued (here on an attachment that another one has cut off)
// leaves the copy not live, and leaks nothing (which the sanitizer build sees).
TEST(CatalogueCopy, AWaitThatCannotBeQueuedLeavesItNotLive) {
  TempDatabase temp;
  Status st;
  // The builder is released with dispose through the unique_ptr's deleter.
  std::unique_ptr<Firebird::IXpbBuilder, void (*)(Firebird::IXpbBuilder*)> dpb(
      Master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0),
      [](Firebird::IXpbBuilder* p) { p->dispose(); });
  dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
  dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  Ref<Firebird::IProvider> provider(Master()->getDispatcher());
  Firebird::IAttachment* cut =
      provider->attachDatabase(&st, temp.path().c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  // A second gestor deletes every other user attachment from mon$attachments, which cuts off the
  // raw attachment built above.
  CreateGestor(temp.Config(false))
      ->GetDatabase()
      ->ExecSQL(
          "delete from mon$attachments where mon$attachment_id <> current_connection and mon$system_flag = "
          "0");
  {
    // The inner scope destroys the copy before cut is released.
    CatalogueCache copy(cut, 8, true);
    EXPECT_FALSE(copy.Live());
    EXPECT_FALSE(copy.TakeNews());
  }
  cut->release();
}

TEST(CreateDatabase, RefusesAnExistingFile) {
  TempDatabase temp;
  EXPECT_THROW(CreateDatabase(temp.path()), DatabaseError);
}

TEST(CreateGestor, RefusesABranchCodeThatIsNoNumber) {
  TempDatabase temp;
  HostConfig config = temp.Config();
  // A branch code holding SQL text instead of digits is rejected with invalid_argument before any
  // connection is made.
  config.filial = "1 or 1=1";
  EXPECT_THROW(CreateGestor(config), std::invalid_argument);
}

}  // namespace
}  // namespace kesthost
