// Many stations on one server database: N processes, each a host session of its own through
// libcfgstore.so and the tuned host, open the form of 50 parameters over and over and save one parameter
// every fifth form; in turns with them, N bare clients do the same work with the library's statements
// prepared once straight through Firebird's API (the limit of the Google Benchmark cases). Every write a
// station saw acknowledged is looked up in the table at the end.
//
//   bench_host --stations N [--seconds S]
//
// Each side works S seconds in all, in four turns taken in the order host, bare, bare, host twice over,
// so that a change in the machine's load falls on both alike. A turn starts its N processes, and they start
// working together once every one of them is attached. The exit status is 1 when a station failed to
// run, made an error or lost a write.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchDatabase.h"

namespace benchhost {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptors a station process finds its turn's pipes on: it writes one byte to the first once
// attached, and starts when the second reaches its end.
constexpr int kReadyFd = 3;
constexpr int kGoFd = 4;

enum class Side { Host, Bare };

const char* SideName(Side side) { return side == Side::Host ? "host" : "bare"; }

// What one station did in its turn.
struct StationResult {
  std::uint64_t forms = 0;
  std::uint64_t errors = 0;
  double seconds = 0;
  double cpuSeconds = 0;                                     // the station process's own, user and system
  std::uint64_t serverFetches = 0;                           // pages the server fetched for it
  std::vector<std::uint64_t> latencies;                      // of every read, in nanoseconds
  std::vector<std::pair<std::string, std::string>> written;  // acknowledged writes: name, value
};

// A station's failures go to standard error, the first of each station only: the count tells the rest.
void Complain(std::uint64_t& errors, const std::string& what) {
  if (errors++ == 0)
    std::fprintf(stderr, "bench_host station %d: %s\n", static_cast<int>(getpid()), what.c_str());
}

// Tells the parent this station is attached and waits for the turn's start.
void AwaitStart() {
  char byte = 'r';
  if (write(kReadyFd, &byte, 1) != 1) throw std::runtime_error("the turn's ready pipe is gone");
  close(kReadyFd);
  while (read(kGoFd, &byte, 1) > 0) {
  }
  close(kGoFd);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The pages the server has fetched for this process's attachments but the one that asks, from its
// monitoring tables: the server's own share of a station's work, whatever else the machine is doing.
class ServerFetches {
 public:
  explicit ServerFetches(const std::string& database) : att_(Site::Server, database) {}

  std::uint64_t Count() {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    // A transaction sees the monitoring tables as they were when it first read them.
    Firebird::ITransaction* tx = att_->startTransaction(&st, sizeof kReadTpb, kReadTpb);
    std::string fetches;
    {
      RawStatement sum(
          att_.get(), tx,
          "select cast(sum(i.mon$page_fetches) as varchar(20)) from mon$attachments a "
          "join mon$io_stats i on i.mon$stat_id = a.mon$stat_id "
          "where cast(a.mon$remote_pid as varchar(20)) = ? and a.mon$attachment_id <> current_connection");
      sum.Set(0, std::to_string(getpid()));
      if (sum.FirstRow(tx)) fetches = sum.Text(0);
    }
    tx->commit(&st);
    st.dispose();
    return fetches.empty() ? 0 : std::stoull(fetches);
  }

 private:
  RawAttachment att_;
};

// Opens the form over and over for `seconds`, saving one parameter every fifth form under a name of its
// own (`tag` and a count), so that every acknowledged write can be found again. Starts with the turn.
// `read` answers a parameter's value or none when the read failed; `write` whether the value was saved.
template <class Read, class Write>
StationResult Work(const std::string& tag, double seconds, ServerFetches& server, Read read, Write write) {
  std::vector<std::string> names, values;
  for (int i = 0; i < kFormNames; ++i) {
    names.push_back(FormName(i));
    values.push_back(FormValue(i));
  }
  // A station that has been open a while has its statements prepared and its catalogue copy filled, as
  // the bare client has its statements prepared: the form is opened once before the turn starts.
  for (const auto& name : names) read(name);
  StationResult r;
  const std::uint64_t fetchesBefore = server.Count();
  AwaitStart();
  const double cpuBefore = CpuSeconds();
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    for (int i = 0; i < kFormNames; ++i) {
      const auto before = Clock::now();
      const std::optional<std::string> value = read(names[i]);
      r.latencies.push_back(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
      if (value && *value != values[i]) Complain(r.errors, names[i] + " read as '" + *value + "'");
    }
    if (++r.forms % 5 == 0) {
      const std::string name = "station_" + tag + "_" + std::to_string(r.forms / 5);
      const std::string value = "v" + std::to_string(r.forms);
      if (write(name, value)) r.written.emplace_back(name, value);
    }
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpuSeconds = CpuSeconds() - cpuBefore;
  r.serverFetches = server.Count() - fetchesBefore;
  return r;
}

// A station through libcfgstore.so and the tuned host, as a program of the office would run it.
StationResult HostStation(const std::string& database, const std::string& tag, double seconds) {
  kesthost::HostConfig config;
  config.database = database;
  config.password = Password();
  const kesthost::HostSession session(config, CFGSTORE_SO);
  IParams& params = *session.Params();
  IGestor* gestor = session.Gestor().get();
  std::uint64_t errors = 0;
  ServerFetches server(database);
  // The library answers the default when a read fails, and records the failure with the host.
  StationResult r = Work(
      tag, seconds, server,
      [&](const std::string& name) -> std::optional<std::string> {
        std::string value = params.GetString(name, "");
        if (const std::optional<std::string> failure = kesthost::TakeDatabaseFailure(gestor)) {
          Complain(errors, *failure);
          return std::nullopt;
        }
        return value;
      },
      [&](const std::string& name, const std::string& value) {
        try {
          params.SetValue(name, value);
        } catch (const std::exception& e) {
          Complain(errors, e.what());
          return false;
        }
        if (const std::optional<std::string> failure = kesthost::TakeDatabaseFailure(gestor)) {
          Complain(errors, *failure);
          return false;
        }
        return true;
      });
  r.errors += errors;
  return r;
}

std::string Describe(const Firebird::FbException& e) {
  char text[1024];
  Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
  return text;
}

// A bare client: the limit's statements and transactions.
StationResult BareStation(const std::string& database, const std::string& tag, double seconds) {
  const RawAttachment att(Site::Server, database);
  Firebird::ThrowStatusWrapper st(Master()->getStatus());
  Firebird::ITransaction* tx = att->startTransaction(&st, sizeof kReadTpb, kReadTpb);
  std::uint64_t errors = 0;
  StationResult r;
  {
    RawStatement valueOf(att.get(), tx, kValueSql);
    RawStatement save(att.get(), tx, kWriteSql);
    ServerFetches server(database);
    r = Work(
        tag, seconds, server,
        [&](const std::string& name) -> std::optional<std::string> {
          try {
            valueOf.Set(0, name);
            return valueOf.FirstRow(tx) ? valueOf.Text(0) : "";
          } catch (const Firebird::FbException& e) {
            Complain(errors, Describe(e));
            return std::nullopt;
          }
        },
        [&](const std::string& name, const std::string& value) {
          Firebird::ITransaction* own = nullptr;
          try {
            own = att->startTransaction(&st, sizeof kWriteTpb, kWriteTpb);
            save.Set(0, name);
            save.Set(1, value);
            save.Execute(own);
            own->commit(&st);
            return true;
          } catch (const Firebird::FbException& e) {
            Complain(errors, Describe(e));
            if (own) {
              Firebird::CheckStatusWrapper quiet(Master()->getStatus());
              own->rollback(&quiet);
              quiet.dispose();
            }
            return false;
          }
        });
  }
  tx->commit(&st);
  st.dispose();
  r.errors += errors;
  return r;
}

void Save(const StationResult& r, const std::string& file) {
  std::ofstream out(file);
  out << r.forms << ' ' << r.errors << ' ' << r.seconds << ' ' << r.cpuSeconds << ' ' << r.serverFetches
      << ' ' << r.latencies.size() << ' ' << r.written.size() << '\n';
  for (std::uint64_t ns : r.latencies) out << ns << '\n';
  for (const auto& [name, value] : r.written) out << name << ' ' << value << '\n';
  if (!out.flush()) throw std::runtime_error("could not write " + file);
}

StationResult Load(const std::string& file) {
  std::ifstream in(file);
  StationResult r;
  std::size_t reads = 0, writes = 0;
  in >> r.forms >> r.errors >> r.seconds >> r.cpuSeconds >> r.serverFetches >> reads >> writes;
  r.latencies.resize(reads);
  for (auto& ns : r.latencies) in >> ns;
  r.written.resize(writes);
  for (auto& [name, value] : r.written) in >> name >> value;
  if (!in) throw std::runtime_error("a station's results in " + file + " are incomplete");
  return r;
}

// A station process: bench_host --station host|bare DATABASE SECONDS TAG RESULTS_FILE.
int Station(char** argv) {
  const std::string side = argv[2], database = argv[3], tag = argv[5], file = argv[6];
  const double seconds = std::stod(argv[4]);
  try {
    Save(side == SideName(Side::Host) ? HostStation(database, tag, seconds)
                                      : BareStation(database, tag, seconds),
         file);
    return 0;
  } catch (const Firebird::FbException& e) {
    std::fprintf(stderr, "bench_host station %s %s: %s\n", side.c_str(), tag.c_str(), Describe(e).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_host station %s %s: %s\n", side.c_str(), tag.c_str(), e.what());
  }
  return 1;
}

// A pipe whose ends lie above the descriptors a station expects its own on, and close on exec.
std::pair<int, int> HighPipe() {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
  std::pair<int, int> high{fcntl(ends[0], F_DUPFD_CLOEXEC, 64), fcntl(ends[1], F_DUPFD_CLOEXEC, 64)};
  close(ends[0]);
  close(ends[1]);
  if (high.first < 0 || high.second < 0) throw std::runtime_error("fcntl");
  return high;
}

// One turn of one side: `stations` processes, started together once all are attached. None when one of
// them failed.
std::optional<std::vector<StationResult>> Turn(Side side, int stations, const std::string& database,
                                               double seconds, int turn, const std::filesystem::path& dir) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto [readyIn, readyOut] = HighPipe();
  const auto [goIn, goOut] = HighPipe();
  std::vector<pid_t> pids;
  std::vector<std::string> files;
  for (int i = 0; i < stations; ++i) {
    const std::string tag =
        std::string(SideName(side)) + "_" + std::to_string(turn) + "_" + std::to_string(i);
    files.push_back((dir / tag).string());
    const std::vector<std::string> args = {
        self, "--station", SideName(side), database, std::to_string(seconds), tag, files.back()};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readyOut, kReadyFd);
    posix_spawn_file_actions_adddup2(&actions, goIn, kGoFd);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
  }
  close(readyOut);
  close(goIn);
  int ready = 0;
  for (char byte; ready < stations && read(readyIn, &byte, 1) == 1;) ++ready;
  close(readyIn);
  close(goOut);  // the start
  bool ok = ready == stations;
  for (pid_t pid : pids)
    ok = kesthost::WaitFor(pid, std::chrono::seconds(120 + static_cast<int>(seconds))) == 0 && ok;
  if (!ok) return std::nullopt;
  std::vector<StationResult> results;
  for (const auto& file : files) results.push_back(Load(file));
  return results;
}

// What one side did over its turns.
struct SideTotals {
  std::vector<std::uint64_t> latencies;
  std::uint64_t errors = 0;
  double formsPerSecond = 0;  // summed over the side's stations, averaged over its turns
  std::uint64_t forms = 0;
  double cpuSeconds = 0;
  std::uint64_t serverFetches = 0;
  int turns = 0;
  std::vector<std::pair<std::string, std::string>> written;
  std::uint64_t lost = 0;

  void Add(const std::vector<StationResult>& turn) {
    double rate = 0;
    for (const auto& r : turn) {
      latencies.insert(latencies.end(), r.latencies.begin(), r.latencies.end());
      errors += r.errors;
      forms += r.forms;
      cpuSeconds += r.cpuSeconds;
      serverFetches += r.serverFetches;
      rate += r.seconds > 0 ? r.forms / r.seconds : 0;
      written.insert(written.end(), r.written.begin(), r.written.end());
    }
    formsPerSecond = (formsPerSecond * turns + rate) / (turns + 1);
    ++turns;
  }
  // The latency below which the fraction `q` of the reads fell, in µs.
  double Quantile(double q) {
    if (latencies.empty()) return 0;
    const auto at = latencies.begin() + static_cast<std::ptrdiff_t>(q * (latencies.size() - 1));
    std::nth_element(latencies.begin(), at, latencies.end());
    return *at / 1000.0;
  }
};

// Counts the acknowledged writes the table does not hold with their value.
void CountLost(const std::string& database, SideTotals& side) {
  const RawAttachment att(Site::Server, database);
  Firebird::ThrowStatusWrapper st(Master()->getStatus());
  Firebird::ITransaction* tx = att->startTransaction(&st, sizeof kReadTpb, kReadTpb);
  {
    RawStatement valueOf(att.get(), tx, kValueSql);
    for (const auto& [name, value] : side.written) {
      valueOf.Set(0, name);
      if (!valueOf.FirstRow(tx) || valueOf.Text(0) != value) ++side.lost;
    }
  }
  tx->commit(&st);
  st.dispose();
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

int Usage() {
  std::fputs("usage: bench_host --stations N [--seconds S]\n", stderr);
  return 2;
}

}  // namespace

int RunStations(int argc, char** argv) {
  if (argc == 7 && std::string_view(argv[1]) == "--station") return Station(argv);
  int stations = 0;
  double seconds = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    char* end = nullptr;
    if (option == "--stations")
      stations = static_cast<int>(std::strtol(argv[i + 1], &end, 10));
    else if (option == "--seconds")
      seconds = std::strtod(argv[i + 1], &end);
    if (!end || *end) return Usage();
  }
  if (argc % 2 == 0 || stations < 1 || !(seconds > 0)) return Usage();
  if (!ServerUp()) return 1;
  const std::string database = Database(Site::Server, 10);
  const std::filesystem::path dir =
      std::filesystem::path(database.substr(database.find(':') + 1)).parent_path();
  const std::string loadBefore = LoadAverage();

  SideTotals host, bare;
  constexpr Side kOrder[] = {Side::Host, Side::Bare, Side::Bare, Side::Host,
                             Side::Host, Side::Bare, Side::Bare, Side::Host};
  constexpr int kTurns = sizeof kOrder / sizeof kOrder[0];
  for (int turn = 0; turn < kTurns; ++turn) {
    const std::optional<std::vector<StationResult>> results =
        Turn(kOrder[turn], stations, database, seconds * 2 / kTurns, turn, dir);
    if (!results) {
      std::fprintf(stderr, "bench_host: a %s station of turn %d failed\n", SideName(kOrder[turn]), turn + 1);
      return 1;
    }
    (kOrder[turn] == Side::Host ? host : bare).Add(*results);
  }
  CountLost(database, host);
  CountLost(database, bare);

  std::printf(
      "%d stations on %s, %g s a side in turns host, bare, bare, host twice; load average %s before, %s "
      "after\n",
      stations, database.c_str(), seconds, loadBefore.c_str(), LoadAverage().c_str());
  std::puts(
      "side      reads  read p50 µs  read p99 µs  forms/s  station CPU µs/form  server pages/form  errors  "
      "writes  lost");
  double p99[2], rate[2];
  int row = 0;
  for (auto* side : {&host, &bare}) {
    p99[row] = side->Quantile(0.99);
    rate[row] = side->formsPerSecond;
    const double forms = static_cast<double>(std::max<std::uint64_t>(side->forms, 1));
    std::printf("%-5s %9zu %12.0f %12.0f %8.1f %20.0f %18.1f %7llu %7zu %5llu\n", row == 0 ? "host" : "bare",
                side->latencies.size(), side->Quantile(0.5), p99[row], rate[row],
                side->cpuSeconds * 1e6 / forms, static_cast<double>(side->serverFetches) / forms,
                static_cast<unsigned long long>(side->errors), side->written.size(),
                static_cast<unsigned long long>(side->lost));
    ++row;
  }
  std::printf("host / bare: p99 read %.2f×, forms/s %.2f×\n", p99[0] / p99[1], rate[0] / rate[1]);
  std::error_code ignored;
  if (!std::getenv("KEEP")) std::filesystem::remove_all(dir, ignored);
  return host.errors + bare.errors + host.lost + bare.lost == 0 ? 0 : 1;
}

}  // namespace benchhost
