// The cost of the parameter service through libcfgstore.so and the reference host, beside the engine's
// limit: the same work as statements with parameters, prepared once, reads in one kept read-only
// transaction and each write in a read-write transaction of its own, straight through Firebird's API.
// Both run on embedded Firebird and on Debian's Firebird server over loopback (started here the way the
// server test starts it when none listens; hold /tmp/kest-fbserver.lock around the run), with params
// holding 10 and 100,000 rows. On the server each benchmark also counts round trips: the TCP segments
// carrying data that this process sent to port 3050, per iteration. With --stations, many stations on one
// server beside as many bare clients instead (Stations.cpp).

#include <benchmark/benchmark.h>
#include <linux/tcp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "BenchDatabase.h"

namespace {

using namespace kesthost;
using namespace benchhost;

constexpr const char* kSwitch = "nf_habilita_fatura";  // in neither table: the feature-switch fall-through
constexpr const char* kWritten = "cor_destaque";       // the name SetValue writes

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

void Limit(benchmark::State& state, Site site, Work work) {
  if (site == Site::Server && !ServerUp()) return state.SkipWithError("no server");
  const RawAttachment att(site, Database(site, static_cast<int>(state.range(0))));
  Firebird::ThrowStatusWrapper st(Master()->getStatus());
  Firebird::ITransaction* tx = att->startTransaction(&st, sizeof kReadTpb, kReadTpb);
  {
    RawStatement value(att.get(), tx, kValueSql);
    RawStatement exists(att.get(), tx, "select 1 from params where nome = ?");
    RawStatement config(att.get(), tx, "select valor from config_getconfig(?, ?)");
    RawStatement write(att.get(), tx, kWriteSql);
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
          Firebird::ITransaction* own = att->startTransaction(&st, sizeof kWriteTpb, kWriteTpb);
          write.Execute(own);
          own->commit(&st);
          break;
        }
      }
    });
  }
  tx->commit(&st);
  st.dispose();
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
  // --stations measures many stations; --station is one of their processes.
  if (std::any_of(argv + 1, argv + argc, [](const char* a) {
        return std::strcmp(a, "--stations") == 0 || std::strcmp(a, "--station") == 0;
      }))
    return RunStations(argc, argv);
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
