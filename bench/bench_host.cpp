// The cost of a parameter read through libcfgstore.so and the reference host on embedded Firebird,
// beside the same statements run straight through the host's IDatabase, and beside the engine's limit:
// the same reads prepared once with parameters, in one read-only transaction, through Firebird's API.
// Each runs for params holding 10, 10,000 and 100,000 rows, and with the host tuned (kept read
// transaction, statement cache) and naive (a default transaction and a prepare per statement).

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "KestHost.h"

namespace {

using namespace kesthost;

constexpr const char* kName = "email_servidor_smtp";   // a params row, present for every branch count
constexpr const char* kFlag = "usa_boleto";            // a params row holding "S"
constexpr const char* kSwitch = "nf_habilita_fatura";  // in neither table: the feature-switch fall-through

// One database per row count, filled once for the whole run.
const std::string& Database(int rows) {
  static std::map<int, std::string> made;
  auto& path = made[rows];
  if (!path.empty()) return path;
  std::string dir = (std::filesystem::temp_directory_path() / "bench_host-XXXXXX").string();
  if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
  path = dir + "/kest.fdb";
  CreateDatabase(path);
  HostConfig config;
  config.database = path;
  IPtr<IGestor> gestor = CreateGestor(config);
  IPtr<IDatabase> db = gestor->GetDatabase();
  db->ExecSQL("execute block as declare i integer = 0; begin while (i < " + std::to_string(rows - 2) +
              ") do begin insert into params(nome, valor, filial) values('param_' || :i, 'valor ' || :i, 1 + "
              "mod(:i, 3)); i = i + 1; end end");
  db->ExecSQL(std::string("insert into params(nome, valor, filial) values('") + kName +
              "', 'smtp.kest.com.br', 1)");
  db->ExecSQL(std::string("insert into params(nome, valor, filial) values('") + kFlag + "', 'S', 1)");
  db->CreateQuery("config_setconfig('GRADE','Largura=10','COLUNAS')")->Execute();
  return path;
}

IGestor& HostFor(int rows, bool tuned) {
  static std::map<std::pair<int, bool>, IPtr<IGestor>> hosts;
  auto& g = hosts[{rows, tuned}];
  if (!g) {
    HostConfig config;
    config.database = Database(rows);
    config.tuned = tuned;
    g = CreateGestor(config);
  }
  return *g;
}

std::string Catalogue(const std::string& name) {
  std::string upper = name;
  for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return "select 1 from rdb$relation_fields where rdb$relation_name = 'PARAMETROS' and rdb$field_name = '" +
         upper + "'";
}
std::string Value(const std::string& name) { return "select valor from params where nome = '" + name + "' "; }
std::string Exists(const std::string& name) { return "select 1 from params where nome = '" + name + "'"; }
const std::string kConfig = "select valor from config_getconfig('GRADE','COLUNAS')";

enum class Read { GetString, GetBooleanRow, GetBooleanSwitch, GetConfig };

// Through libcfgstore.so: the real parameter service over the host.
void ThroughLibrary(benchmark::State& state, Read read, bool tuned) {
  const HostSession session(IPtr<IGestor>(&HostFor(static_cast<int>(state.range(0)), tuned)), CFGSTORE_SO);
  const IPtr<IParams>& params = session.Params();
  IPtr<IUserParams> user = params->GetUserParams();
  for (auto _ : state) {
    switch (read) {
      case Read::GetString:
        benchmark::DoNotOptimize(params->GetString(kName, ""));
        break;
      case Read::GetBooleanRow:
        benchmark::DoNotOptimize(params->GetBoolean(kFlag, false));
        break;
      case Read::GetBooleanSwitch:
        benchmark::DoNotOptimize(params->GetBoolean(kSwitch, false));
        break;
      case Read::GetConfig:
        benchmark::DoNotOptimize(user->GetConfig("grade", "colunas", ""));
        break;
    }
  }
}

// The statements the library sends, straight through the host's IDatabase.
void Statements(benchmark::State& state, Read read, bool tuned) {
  IPtr<IDatabase> db = HostFor(static_cast<int>(state.range(0)), tuned).GetDatabase();
  const std::string nameCat = Catalogue(kName), nameValue = Value(kName);
  const std::string flagCat = Catalogue(kFlag), flagExists = Exists(kFlag), flagValue = Value(kFlag);
  const std::string switchCat = Catalogue(kSwitch), switchExists = Exists(kSwitch);
  for (auto _ : state) {
    switch (read) {
      case Read::GetString:
        benchmark::DoNotOptimize(db->Open(nameCat)->Eof());
        benchmark::DoNotOptimize(db->GetString(nameValue, ""));
        break;
      case Read::GetBooleanRow:
        benchmark::DoNotOptimize(db->Open(flagCat)->Eof());
        benchmark::DoNotOptimize(db->Exists(flagExists));
        benchmark::DoNotOptimize(db->GetBoolean(flagValue, false));
        break;
      case Read::GetBooleanSwitch:
        benchmark::DoNotOptimize(db->Open(switchCat)->Eof());
        benchmark::DoNotOptimize(db->Exists(switchExists));
        break;
      case Read::GetConfig:
        benchmark::DoNotOptimize(db->Open(kConfig)->AsString(0));
        break;
    }
  }
}

// The engine's limit: statements with parameters prepared once, one read-only transaction.
class RawStatement {
 public:
  RawStatement(Firebird::IAttachment* att, Firebird::ITransaction* tx, const char* sql) : tx_(tx) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    stmt_ = att->prepare(&st, tx, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    in_ = stmt_->getInputMetadata(&st);
    out_ = stmt_->getOutputMetadata(&st);
    inBuf_.resize(in_->getMessageLength(&st));
    outBuf_.resize(out_->getMessageLength(&st));
    st.dispose();
  }
  ~RawStatement() {
    in_->release();
    out_->release();
    stmt_->release();
  }
  void Set(unsigned i, const std::string& text) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    unsigned char* p = inBuf_.data() + in_->getOffset(&st, i);
    const unsigned length = in_->getLength(&st, i);
    if ((in_->getType(&st, i) & ~1u) == SQL_VARYING) {
      const auto n = static_cast<std::uint16_t>(text.size());
      std::memcpy(p, &n, 2);
      std::memcpy(p + 2, text.data(), text.size());
    } else {
      std::memset(p, ' ', length);
      std::memcpy(p, text.data(), text.size());
    }
    std::memset(inBuf_.data() + in_->getNullOffset(&st, i), 0, 2);
    st.dispose();
  }
  bool FirstRow() {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    Firebird::IResultSet* rs = stmt_->openCursor(&st, tx_, in_, inBuf_.data(), out_, 0);
    const bool row = rs->fetchNext(&st, outBuf_.data()) == Firebird::IStatus::RESULT_OK;
    rs->close(&st);
    st.dispose();
    return row;
  }
  static Firebird::IMaster* Master() { return Firebird::fb_get_master_interface(); }

 private:
  Firebird::ITransaction* tx_;
  Firebird::IStatement* stmt_;
  Firebird::IMessageMetadata* in_;
  Firebird::IMessageMetadata* out_;
  std::vector<unsigned char> inBuf_, outBuf_;
};

void Limit(benchmark::State& state, Read read) {
  auto* master = RawStatement::Master();
  Firebird::ThrowStatusWrapper st(master->getStatus());
  Firebird::IXpbBuilder* dpb =
      master->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  Firebird::IProvider* provider = master->getDispatcher();
  Firebird::IAttachment* att =
      provider->attachDatabase(&st, Database(static_cast<int>(state.range(0))).c_str(),
                               dpb->getBufferLength(&st), dpb->getBuffer(&st));
  dpb->dispose();
  const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
  Firebird::ITransaction* tx = att->startTransaction(&st, sizeof tpb, tpb);
  {
    RawStatement catalogue(att, tx,
                           "select 1 from rdb$relation_fields where rdb$relation_name = 'PARAMETROS' and "
                           "rdb$field_name = ?");
    RawStatement value(att, tx, "select valor from params where nome = ?");
    RawStatement exists(att, tx, "select 1 from params where nome = ?");
    RawStatement config(att, tx, "select valor from config_getconfig(?, ?)");
    config.Set(0, "GRADE");
    config.Set(1, "COLUNAS");
    auto upper = [](std::string s) {
      for (auto& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      return s;
    };
    const char* name = read == Read::GetString ? kName : read == Read::GetBooleanRow ? kFlag : kSwitch;
    catalogue.Set(0, upper(name));
    value.Set(0, name);
    exists.Set(0, name);
    for (auto _ : state) {
      switch (read) {
        case Read::GetString:
          benchmark::DoNotOptimize(catalogue.FirstRow());
          benchmark::DoNotOptimize(value.FirstRow());
          break;
        case Read::GetBooleanRow:
          benchmark::DoNotOptimize(catalogue.FirstRow());
          benchmark::DoNotOptimize(exists.FirstRow());
          benchmark::DoNotOptimize(value.FirstRow());
          break;
        case Read::GetBooleanSwitch:
          benchmark::DoNotOptimize(catalogue.FirstRow());
          benchmark::DoNotOptimize(exists.FirstRow());
          break;
        case Read::GetConfig:
          benchmark::DoNotOptimize(config.FirstRow());
          break;
      }
    }
  }
  tx->commit(&st);
  att->detach(&st);
  provider->release();
  st.dispose();
}

void Register() {
  const std::pair<const char*, Read> reads[] = {{"GetString", Read::GetString},
                                                {"GetBooleanRow", Read::GetBooleanRow},
                                                {"GetBooleanSwitch", Read::GetBooleanSwitch},
                                                {"GetConfig", Read::GetConfig}};
  auto shape = [](benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.05);
  };
  for (auto [name, read] : reads) {
    shape(benchmark::RegisterBenchmark((std::string("Limit/") + name).c_str(), Limit, read));
    for (bool tuned : {true, false}) {
      const std::string mode = tuned ? "Tuned/" : "Naive/";
      shape(benchmark::RegisterBenchmark(("Library/" + mode + name).c_str(), ThroughLibrary, read, tuned));
      shape(benchmark::RegisterBenchmark(("Statements/" + mode + name).c_str(), Statements, read, tuned));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
