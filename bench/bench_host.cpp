// The cost of the parameter service through libcfgstore.so and the reference host, beside the engine's
// limit: the same work as statements with parameters, prepared once, reads in one kept read-only
// transaction and each write in a read-write transaction of its own, straight through Firebird's API.
// Both run on embedded Firebird and on Debian's Firebird server over loopback (started here the way the
// server test starts it when none listens; hold /tmp/kest-fbserver.lock around the run), with params
// holding 10 and 100,000 rows. On the server each benchmark also counts round trips: the TCP segments
// carrying data that this process sent to port 3050, per iteration.
//
// `bench_host --stations N [--seconds S]` measures an office instead: N processes, each a host session
// of its own on one server database, open the 50-parameter form over and over and write one parameter
// every fifth form for S seconds (default 15); then N bare clients do the same work with the statements
// prepared once. It prints per-read latency p50 and p99, forms per second in all, failures, and lost
// writes (acknowledged writes whose value is not in the table at the end).

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>
#include <linux/tcp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "KestHost.h"
#include "LocalServer.h"

namespace {

using namespace kesthost;

constexpr const char* kName = "email_servidor_smtp";   // a params row, present for every branch count
constexpr const char* kFlag = "usa_boleto";            // a params row holding "S"
constexpr const char* kSwitch = "nf_habilita_fatura";  // in neither table: the feature-switch fall-through
constexpr const char* kWritten = "cor_destaque";       // the name SetValue writes
constexpr int kFormNames = 50;                         // the parameters a form reads as it opens

std::string FormName(int i) { return "form_" + std::to_string(i); }

enum class Site { Embedded, Server };

const std::string& Password() {
  static const std::string password = SysdbaPassword();
  return password;
}

// The server, when a benchmark on it runs; stopped at exit.
bool ServerUp() {
  static const std::filesystem::path logDir = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "bench_host-server-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    return std::filesystem::path(dir);
  }();
  static LocalServer server;
  static const std::string why = Password().empty() ? "no SYSDBA password" : server.Start(logDir);
  if (!why.empty()) std::fprintf(stderr, "no server benchmarks: %s\n", why.c_str());
  return why.empty();
}

// One database per site and row count, filled once for the whole run through the embedded engine; the
// server's copy is opened to the server's user.
std::string Database(Site site, int rows) {
  static std::map<std::pair<Site, int>, std::string> made;
  auto& path = made[{site, rows}];
  if (path.empty()) {
    std::string dir = (std::filesystem::temp_directory_path() / "bench_host-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    path = dir + "/kest.fdb";
    CreateDatabase(path);
    HostConfig config;
    config.database = path;
    IPtr<IDatabase> db = CreateGestor(config)->GetDatabase();
    db->ExecSQL(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(rows - 2) +
        ") do begin insert into params(nome, valor, filial) values('param_' || :i, 'valor ' || :i, 1 + "
        "mod(:i, 3)); i = i + 1; end end");
    db->ExecSQL(std::string("insert into params(nome, valor, filial) values('") + kName +
                "', 'smtp.kest.com.br', 1)");
    db->ExecSQL(std::string("insert into params(nome, valor, filial) values('") + kFlag + "', 'S', 1)");
    db->ExecSQL(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(kFormNames) +
        ") do begin insert into params(nome, valor, filial) values('form_' || :i, 'valor ' || :i, 1); "
        "i = i + 1; end end");
    db->CreateQuery("config_setconfig('GRADE','Largura=10','COLUNAS')")->Execute();
    chmod(dir.c_str(), 0755);
    chmod(path.c_str(), 0666);
  }
  return site == Site::Server ? "127.0.0.1:" + path : path;
}

IGestor& HostFor(Site site, int rows, bool tuned, std::size_t cacheSize = HostConfig{}.statementCacheSize) {
  static std::map<std::tuple<Site, int, bool, std::size_t>, IPtr<IGestor>> hosts;
  auto& g = hosts[{site, rows, tuned, cacheSize}];
  if (!g) {
    HostConfig config;
    config.database = Database(site, rows);
    config.password = Password();
    config.tuned = tuned;
    config.statementCacheSize = cacheSize;
    g = CreateGestor(config);
  }
  return *g;
}

// The TCP segments carrying data that this process has sent to Firebird servers (port 3050).
double SegmentsSent() {
  double total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat st {};
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != 3050)
      continue;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) total += info.tcpi_data_segs_out;
  }
  return total;
}

// Runs the benchmark loop, counting round trips on the server.
template <class F>
void Measure(benchmark::State& state, Site site, F&& once) {
  const double before = site == Site::Server ? SegmentsSent() : 0;
  for (auto _ : state) once();
  if (site == Site::Server)
    state.counters["round_trips"] =
        benchmark::Counter(SegmentsSent() - before, benchmark::Counter::kAvgIterations);
}

enum class Work { GetString, GetBooleanRow, GetBooleanSwitch, GetConfig, Form, SetValue };

// Through libcfgstore.so: the real parameter service over the host.
void ThroughLibrary(benchmark::State& state, Site site, Work work, bool tuned) {
  if (site == Site::Server && !ServerUp()) return state.SkipWithError("no server");
  const HostSession session(IPtr<IGestor>(&HostFor(site, static_cast<int>(state.range(0)), tuned)),
                            CFGSTORE_SO);
  const IPtr<IParams>& params = session.Params();
  IPtr<IUserParams> user = params->GetUserParams();
  std::vector<std::string> form;
  for (int i = 0; i < kFormNames; ++i) form.push_back(FormName(i));
  Measure(state, site, [&] {
    switch (work) {
      case Work::GetString:
        benchmark::DoNotOptimize(params->GetString(kName, ""));
        break;
      case Work::GetBooleanRow:
        benchmark::DoNotOptimize(params->GetBoolean(kFlag, false));
        break;
      case Work::GetBooleanSwitch:
        benchmark::DoNotOptimize(params->GetBoolean(kSwitch, false));
        break;
      case Work::GetConfig:
        benchmark::DoNotOptimize(user->GetConfig("grade", "colunas", ""));
        break;
      case Work::Form:
        for (const auto& name : form) benchmark::DoNotOptimize(params->GetString(name, ""));
        break;
      case Work::SetValue:
        benchmark::DoNotOptimize(params->SetValue(kWritten, "azul"));
        break;
    }
  });
}

Firebird::IMaster* Master() { return Firebird::fb_get_master_interface(); }

// A statement with parameters, prepared once, straight through Firebird's API.
class RawStatement {
 public:
  RawStatement(Firebird::IAttachment* att, Firebird::ITransaction* tx, const char* sql) {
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
  bool FirstRow(Firebird::ITransaction* tx) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    Firebird::IResultSet* rs = stmt_->openCursor(&st, tx, in_, inBuf_.data(), out_, 0);
    const bool row = rs->fetchNext(&st, outBuf_.data()) == Firebird::IStatus::RESULT_OK;
    rs->close(&st);
    st.dispose();
    return row;
  }
  void Execute(Firebird::ITransaction* tx) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    stmt_->execute(&st, tx, in_, inBuf_.data(), out_, outBuf_.data());
    st.dispose();
  }

 private:
  Firebird::IStatement* stmt_;
  Firebird::IMessageMetadata* in_;
  Firebird::IMessageMetadata* out_;
  std::vector<unsigned char> inBuf_, outBuf_;
};

// An attachment straight through Firebird's API.
Firebird::IAttachment* RawAttach(const std::string& database, Site site) {
  auto* master = Master();
  Firebird::ThrowStatusWrapper st(master->getStatus());
  Firebird::IXpbBuilder* dpb =
      master->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  if (site == Site::Embedded) dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  if (site == Site::Server) dpb->insertString(&st, isc_dpb_password, Password().c_str());
  Firebird::IProvider* provider = master->getDispatcher();
  Firebird::IAttachment* att =
      provider->attachDatabase(&st, database.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
  dpb->dispose();
  provider->release();
  st.dispose();
  return att;
}

void Limit(benchmark::State& state, Site site, Work work) {
  if (site == Site::Server && !ServerUp()) return state.SkipWithError("no server");
  Firebird::ThrowStatusWrapper st(Master()->getStatus());
  Firebird::IAttachment* att = RawAttach(Database(site, static_cast<int>(state.range(0))), site);
  const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_nowait};
  // Nothing else writes during the benchmark, so the write need not wait for anyone.
  const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                    isc_tpb_rec_version, isc_tpb_nowait};
  Firebird::ITransaction* tx = att->startTransaction(&st, sizeof readTpb, readTpb);
  {
    RawStatement value(att, tx, "select valor from params where nome = ?");
    RawStatement exists(att, tx, "select 1 from params where nome = ?");
    RawStatement config(att, tx, "select valor from config_getconfig(?, ?)");
    RawStatement write(att, tx, "update or insert into params(nome, valor, filial) values(?, ?, 1)");
    config.Set(0, "GRADE");
    config.Set(1, "COLUNAS");
    write.Set(0, kWritten);
    write.Set(1, "azul");
    const char* name = work == Work::GetString ? kName : work == Work::GetBooleanRow ? kFlag : kSwitch;
    value.Set(0, name);
    exists.Set(0, name);
    Measure(state, site, [&] {
      switch (work) {
        case Work::GetString:
          benchmark::DoNotOptimize(value.FirstRow(tx));
          break;
        case Work::GetBooleanRow:
          benchmark::DoNotOptimize(exists.FirstRow(tx));
          benchmark::DoNotOptimize(value.FirstRow(tx));
          break;
        case Work::GetBooleanSwitch:
          benchmark::DoNotOptimize(exists.FirstRow(tx));
          break;
        case Work::GetConfig:
          benchmark::DoNotOptimize(config.FirstRow(tx));
          break;
        case Work::Form:
          for (int i = 0; i < kFormNames; ++i) {
            value.Set(0, FormName(i));
            benchmark::DoNotOptimize(value.FirstRow(tx));
          }
          break;
        case Work::SetValue: {
          Firebird::ITransaction* own = att->startTransaction(&st, sizeof writeTpb, writeTpb);
          write.Execute(own);
          own->commit(&st);
          break;
        }
      }
    });
  }
  tx->commit(&st);
  att->detach(&st);
  st.dispose();
}

// One station's run, written to `out`: the read latencies in µs, one a line, then "forms F", "errors E"
// and "wrote NAME VALUE" for every write whose success was reported (the last one per name counts).
struct StationRun {
  std::vector<double> reads;
  long forms = 0;
  long errors = 0;
  std::map<std::string, std::string> written;

  void Save(const std::string& out) const {
    std::ofstream file(out);
    for (double r : reads) file << r << '\n';
    file << "forms " << forms << "\nerrors " << errors << '\n';
    for (const auto& [name, value] : written) file << "wrote " << name << ' ' << value << '\n';
  }
  void Load(const std::string& in) {
    std::ifstream file(in);
    for (std::string word; file >> word;) {
      if (word == "forms") {
        file >> forms;
      } else if (word == "errors") {
        file >> errors;
      } else if (word == "wrote") {
        std::string name, value;
        file >> name >> value;
        written[name] = value;
      } else {
        reads.push_back(std::stod(word));
      }
    }
  }
};

// The form's reads and every fifth form's write, for `seconds`; `read` and `write` say whether they
// worked.
template <class Read, class Write>
StationRun Station(int station, int seconds, Read&& read, Write&& write) {
  using Clock = std::chrono::steady_clock;
  StationRun run;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (long form = 0; Clock::now() < end; ++form) {
    for (int i = 0; i < kFormNames; ++i) {
      const auto start = Clock::now();
      const bool ok = read(FormName(i));
      run.reads.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!ok) ++run.errors;
    }
    if (form % 5 == 4) {
      const std::string name = "st" + std::to_string(station) + "_" + std::to_string(form / 5 % 10);
      const std::string value = std::to_string(form);
      if (write(name, value)) {
        run.written[name] = value;
      } else {
        ++run.errors;
      }
    }
    ++run.forms;
  }
  return run;
}

StationRun HostStation(const std::string& database, int station, int seconds) {
  HostConfig config;
  config.database = database;
  config.password = Password();
  IPtr<IGestor> gestor = CreateGestor(config);
  const HostSession session(gestor, CFGSTORE_SO);
  IParams& params = *session.Params();
  return Station(
      station, seconds,
      [&](const std::string& name) {
        const bool right = params.GetString(name, "") == "valor " + name.substr(5);
        return !TakeDatabaseFailure(gestor.get()) && right;
      },
      [&](const std::string& name, const std::string& value) {
        return params.SetValue(name, value) && !TakeDatabaseFailure(gestor.get());
      });
}

StationRun BareStation(const std::string& database, int station, int seconds) {
  Firebird::ThrowStatusWrapper st(Master()->getStatus());
  Firebird::IAttachment* att = RawAttach(database, Site::Server);
  const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_nowait};
  const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                    isc_tpb_rec_version, isc_tpb_wait};
  Firebird::ITransaction* tx = att->startTransaction(&st, sizeof readTpb, readTpb);
  StationRun run;
  {
    RawStatement value(att, tx, "select valor from params where nome = ?");
    RawStatement write(att, tx, "update or insert into params(nome, valor, filial) values(?, ?, 1)");
    run = Station(
        station, seconds,
        [&](const std::string& name) {
          try {
            value.Set(0, name);
            return value.FirstRow(tx);
          } catch (const Firebird::FbException&) {
            return false;
          }
        },
        [&](const std::string& name, const std::string& v) {
          try {
            write.Set(0, name);
            write.Set(1, v);
            Firebird::ITransaction* own = att->startTransaction(&st, sizeof writeTpb, writeTpb);
            write.Execute(own);
            own->commit(&st);
            return true;
          } catch (const Firebird::FbException&) {
            return false;
          }
        });
  }
  tx->commit(&st);
  att->detach(&st);
  st.dispose();
  return run;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// N stations of one kind as processes of their own (this program again), then their results together.
void Office(const std::string& kind, const std::string& database, int stations, int seconds) {
  const std::filesystem::path dir =
      std::filesystem::path(database.substr(database.find(':') + 1)).parent_path();
  std::vector<pid_t> children;
  for (int i = 0; i < stations; ++i) {
    const std::string out = (dir / (kind + std::to_string(i))).string();
    children.push_back(Spawn(
        {"/proc/self/exe", "--station", kind, database, std::to_string(i), std::to_string(seconds), out},
        "/dev/null", "/dev/null", out + ".err"));
  }
  int crashed = 0;
  for (pid_t child : children) crashed += WaitFor(child, std::chrono::seconds(seconds + 120)) != 0;
  StationRun all;
  HostConfig config;
  config.database = database;
  config.password = Password();
  IPtr<IDatabase> db = CreateGestor(config)->GetDatabase();
  long lost = 0, acknowledged = 0;
  for (int i = 0; i < stations; ++i) {
    StationRun one;
    one.Load((dir / (kind + std::to_string(i))).string());
    all.reads.insert(all.reads.end(), one.reads.begin(), one.reads.end());
    all.forms += one.forms;
    all.errors += one.errors;
    for (const auto& [name, value] : one.written) {
      ++acknowledged;
      lost +=
          db->GetString("select valor from params where nome = '" + name + "' and filial = 1", "") != value;
    }
  }
  std::printf("| %d | %s | %.0f | %.0f | %.1f | %ld | %ld of %ld | %d |\n", stations, kind.c_str(),
              Percentile(all.reads, 0.5), Percentile(all.reads, 0.99),
              static_cast<double>(all.forms) / seconds, all.errors, lost, acknowledged, crashed);
  std::fflush(stdout);
}

int Stations(int stations, int seconds) {
  if (!ServerUp()) return 1;
  const std::string database = Database(Site::Server, 10);
  std::printf(
      "| stations | kind | read p50, µs | read p99, µs | forms/s | errors | lost writes | crashed |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const char* kind : {"host", "bare"}) Office(kind, database, stations, seconds);
  return 0;
}

// A tuned host whose cache holds 64 statements, reading `shapes` different statements in turn: past the
// bound every read prepares its statement again.
void Cliff(benchmark::State& state) {
  const int shapes = static_cast<int>(state.range(0));
  IPtr<IDatabase> db = HostFor(Site::Embedded, 10, true, 64).GetDatabase();
  std::vector<std::string> texts;
  for (int i = 0; i < shapes; ++i)
    texts.push_back("select valor from params where nome = 'x' and filial = " + std::to_string(i));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db->GetString(texts[next], ""));
    next = (next + 1) % texts.size();
  }
}

void Register() {
  const std::pair<const char*, Work> works[] = {{"GetString", Work::GetString},
                                                {"GetBooleanRow", Work::GetBooleanRow},
                                                {"GetBooleanSwitch", Work::GetBooleanSwitch},
                                                {"GetConfig", Work::GetConfig},
                                                {"Form50", Work::Form},
                                                {"SetValue", Work::SetValue}};
  auto shape = [](benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.05)->UseRealTime()->Unit(
        benchmark::kMicrosecond);
  };
  for (auto [siteName, site] : {std::pair{"Embedded/", Site::Embedded}, std::pair{"Server/", Site::Server}}) {
    for (auto [name, work] : works) {
      const std::string prefix = siteName;
      shape(benchmark::RegisterBenchmark((prefix + "Limit/" + name).c_str(), Limit, site, work));
      shape(
          benchmark::RegisterBenchmark((prefix + "Tuned/" + name).c_str(), ThroughLibrary, site, work, true));
      if (work == Work::GetString)
        shape(benchmark::RegisterBenchmark((prefix + "Naive/" + name).c_str(), ThroughLibrary, site, work,
                                           false));
    }
  }
  benchmark::RegisterBenchmark("Embedded/Cliff", Cliff)
      ->Arg(32)
      ->Arg(64)
      ->Arg(65)
      ->Arg(96)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->MinTime(0.05)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() == 6 && words[0] == "--station") {
    const int station = std::stoi(words[3]), seconds = std::stoi(words[4]);
    const StationRun run = words[1] == "host" ? HostStation(words[2], station, seconds)
                                              : BareStation(words[2], station, seconds);
    run.Save(words[5]);
    return 0;
  }
  if (const auto at = std::find(words.begin(), words.end(), "--stations");
      at != words.end() && at + 1 != words.end()) {
    const auto seconds = std::find(words.begin(), words.end(), "--seconds");
    return Stations(std::stoi(*(at + 1)),
                    seconds != words.end() && seconds + 1 != words.end() ? std::stoi(*(seconds + 1)) : 15);
  }
  Register();
  // Repetitions of different benchmarks take turns, so a busy spell of the machine falls on all alike.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
