// kesthost: the reference host's command line. See Usage() for what it does.

#include <fcntl.h>
#include <ibase.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "Executable.h"
#include "FbValue.h"
#include "IniFile.h"
#include "KestHost.h"
#include "Overrides.h"
#include "SqlText.h"
#include "Text.h"

namespace {

using namespace kesthost;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoOverride = 3;

const char* Usage() {
  return R"(kesthost: the reference host of libcfgstore.so over a Firebird 3 database.

  kesthost init --db FILE
      Creates a new database file from the product schema (embedded engine; fails if FILE exists).

  kesthost --db DATABASE [options] COMMAND [arguments] [-- library arguments...]
      Loads libcfgstore.so, asks it for a parameter service with GetDll_Params, runs COMMAND,
      releases the service and unloads the library.

DATABASE is a file path (embedded engine, no server) or a server connection string such as
localhost:/var/lib/firebird/3.0/data/kest.fdb or inet://127.0.0.1:3050//srv/kest.fdb.

Options:
  --library PATH     the library to load (default: libcfgstore.so beside kesthost, else the
                     installed libcfgstore.so.1)
  --ini FILE         the INI file whose section [Params] holds overrides
  --filial CODE      the branch code, digits only (default 1)
  --show-errors      the library may show its failures in message boxes (standard error here)
  --user U           database user (default $ISC_USER, else SYSDBA)
  --password-file F  the database password: the file's first line; refused when its group or others
                     may read it (default $ISC_PASSWORD, else masterkey); not checked embedded
  --password P       the same, but every local user sees P in the process list while kesthost
                     starts, so it warns; kesthost starts itself again with P in $ISC_PASSWORD, which
                     keeps P out of the command line and so out of the library's overrides
  --naive            no kept read transaction, no statement cache, texts never as parameters and no
                     kept catalogue answers, for comparison
  --lock-wait S      how long a write waits, in all, for rows another station holds (default 30)
  --record-text T    the text of the host record the library reads (the SMTP host text)
  --help             this text

Commands:
  sql TEXT                      run TEXT through the host's own database service; a query prints its
                                rows (tab-separated, a header first). DDL empties the statement cache.
  get NAME [--as TYPE] [--default VALUE]
                                a typed read; TYPE is string (default), bool, int, float, char or time
  set NAME VALUE                write NAME for the current branch
  like PATTERN                  whether a parameter name matches PATTERN (SQL LIKE: % and _); true/false
  table                         every row of params, every branch: name, tab, value
  override NAME                 the override's value; exit status 3 when there is none. NAME itself is
                                an argument of the command line, so it is always an override of its
                                own name unless a later NAME=VALUE after "--" says otherwise
  overrides                     name=value for every override in effect
  user-get SECTION KEY [DEFAULT]
                                the connected user's configuration value
  user-set SECTION KEY VALUE    store the connected user's configuration value
  smtp                          the e-mail settings
  logo                          the report logo's size (WIDTHxHEIGHT), or "none"
  batch                         run commands read from standard input, one a line, the command and
                                its arguments separated by tabs ("set<TAB>cor<TAB>azul"), all with
                                one service; a failing line is reported and the rest still run
  modules [--load]              the module libraries the service has loaded; --load asks for the
                                parameter-control module first

Overrides come from the INI file's section [Params] and from this process's command line, which the
library reads itself: every argument is a candidate, name=value or a bare word, so kesthost's own
arguments (the command, its options and values) show up as overrides too. Arguments after "--" are left
to the library alone: "kesthost --db kest.fdb override a -- a=1" prints 1.

SIGINT and SIGTERM cancel the database work under way; kesthost then detaches and ends.

The library writes its failures to Alert_<COMPUTER>.log beside kesthost; where that folder can't be
written (an installed kesthost in /usr/bin), to $XDG_STATE_HOME/kest/ (default ~/.local/state/kest/).
A message that names the log names the file written.

Exit status: 0 done; 1 the operation failed or was aborted (one line on standard error), or the
library recorded a failure of the database that it answered anyway: get printed no value, user-set did
not store it, like's query failed; 2 bad usage; 3 no such override; 128 + the signal's number after
SIGINT or SIGTERM.
)";
}

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Command {
  HostConfig config;
  std::optional<std::string> passwordFile;
  // Where --password and its value stand in the arguments, so that kesthost can start again without.
  std::vector<std::size_t> passwordArguments;
  std::string library;
  std::vector<std::string> words;  // the command and its arguments
  std::string as = "string";
  std::optional<std::string> def;
  bool load = false;
};

std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

Command Parse(const std::vector<std::string>& args) {
  Command c;
  c.config.user = Env("ISC_USER", c.config.user);
  c.config.password = Env("ISC_PASSWORD", c.config.password);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a.rfind("--", 0) != 0) {
      c.words.push_back(a);
      continue;
    }
    std::string name = a;
    std::optional<std::string> inlineValue;
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      inlineValue = a.substr(eq + 1);
    }
    const std::size_t optionAt = i;
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw UsageError(name + " precisa de um valor");
      return args[++i];
    };
    if (name == "--db") {
      c.config.database = value();
    } else if (name == "--library") {
      c.library = value();
    } else if (name == "--ini") {
      c.config.iniFile = value();
    } else if (name == "--filial") {
      c.config.filial = value();
    } else if (name == "--user") {
      c.config.user = value();
    } else if (name == "--password") {
      c.config.password = value();
      for (std::size_t at = optionAt; at <= i; ++at) c.passwordArguments.push_back(at);
    } else if (name == "--password-file") {
      c.passwordFile = value();
    } else if (name == "--record-text") {
      c.config.recordText = value();
    } else if (name == "--as") {
      c.as = value();
    } else if (name == "--default") {
      c.def = value();
    } else if (name == "--show-errors") {
      c.config.showErrors = true;
    } else if (name == "--lock-wait") {
      const std::string seconds = value();
      if (seconds.empty() || seconds.size() > 5 ||
          !std::all_of(seconds.begin(), seconds.end(), [](char d) { return d >= '0' && d <= '9'; }))
        throw UsageError("--lock-wait precisa de um número de segundos, não " + seconds);
      c.config.lockWait = std::chrono::seconds(std::stoi(seconds));
    } else if (name == "--naive") {
      c.config.tuned = false;
    } else if (name == "--load") {
      c.load = true;
    } else {
      throw UsageError("opção desconhecida: " + a);
    }
  }
  if (c.passwordFile && !c.passwordArguments.empty())
    throw UsageError("--password e --password-file juntos: dê a senha de um modo só");
  if (c.library.empty()) c.library = DefaultLibraryPath();
  return c;
}

// The first line of a file that only its owner may read: a regular file, or a pipe such as bash's
// <(command). A file others may read is refused before a byte of it is read.
std::string ReadPasswordFile(const std::string& path) {
  const auto refused = [&](const std::string& why) {
    return UsageError("--password-file " + path + ": " + why);
  };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw refused(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw refused(std::strerror(errno));
  if (st.st_mode & (S_IRGRP | S_IROTH))
    throw refused("pode ser lido pelo grupo ou por outros usuários (chmod 600 " + path + ")");
  std::string text;
  char buffer[4096];
  while (text.find('\n') == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw refused(std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::string password = text.substr(0, text.find('\n'));
  if (password.ends_with('\r')) password.pop_back();
  if (password.empty()) throw refused("a primeira linha está vazia");
  return password;
}

// A password given as an argument stays in /proc/PID/cmdline, which every local user may read and which
// the library reads for its overrides. Starting again with the password in the environment, which only
// the same user may read, and without those arguments clears both. Returns only when that failed.
void StartAgainWithoutPassword(const std::vector<std::string>& args, const Command& c) {
  std::cerr << "kesthost: aviso: --password fica visível a todo usuário desta máquina na lista de processos; "
               "use --password-file ARQUIVO ou ISC_PASSWORD\n";
  if (setenv("ISC_PASSWORD", c.config.password.c_str(), 1) != 0) return;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!std::binary_search(c.passwordArguments.begin(), c.passwordArguments.end(), i))
      kept.push_back(args[i]);
  }
  std::vector<char*> argv{const_cast<char*>("kesthost")};
  for (std::string& arg : kept) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
}

// The command takes `least` to `most` arguments.
void Need(const Command& c, std::size_t least, const char* shape, std::size_t most = 0) {
  const std::size_t n = c.words.size() - 1;
  if (n < least || n > std::max(least, most))
    throw UsageError(std::string("uso: kesthost --db DATABASE ") + shape);
}

// Ends a command that ran but did not do what was asked.
struct CommandFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

FbValue TextValue(const std::string& s) {
  FbValue v;
  v.kind = FbValue::Kind::Text;
  v.text = s;
  return v;
}

// The library answers some failed reads and writes with a value or not at all (it only logs or shows
// them); the database service saw each. Runs `body` and fails with `what` when the service failed in it.
template <class F>
auto Checked(IGestor& gestor, const std::string& what, F&& body) {
  TakeDatabaseFailure(&gestor);
  auto fail = [&] {
    if (const std::optional<std::string> failure = TakeDatabaseFailure(&gestor))
      throw CommandFailed(what + ": " + *failure);
  };
  if constexpr (std::is_void_v<decltype(body())>) {
    body();
    fail();
  } else {
    auto result = body();
    fail();
    return result;
  }
}

// The typed read's answer as kesthost prints it.
std::string Get(IParams& params, const Command& c) {
  const std::string& name = c.words[1];
  const std::string def = c.def.value_or("");
  if (c.as == "string") return params.GetString(name, def);
  if (c.as == "bool") return params.GetBoolean(name, c.def && ToBoolean(TextValue(def))) ? "true" : "false";
  if (c.as == "int") return std::to_string(params.GetInteger(name, c.def ? ToInteger(TextValue(def)) : 0));
  if (c.as == "float") return RealText(params.GetFloat(name, c.def ? ToFloat(TextValue(def)) : 0));
  if (c.as == "char") return std::string(1, params.GetChar(name, def.empty() ? ' ' : def[0]));
  if (c.as == "time") return DateTimeText(params.GetTime(name, c.def ? ToDateTime(TextValue(def)) : 0));
  throw UsageError("--as aceita string, bool, int, float, char ou time, não " + c.as);
}

void PrintRows(IDataSet& ds, bool header) {
  const int n = ds.FieldCount();
  auto line = [&](auto cell) {
    for (int i = 0; i < n; ++i) std::cout << (i ? "\t" : "") << cell(i);
    std::cout << '\n';
  };
  if (header) line([&](int i) { return ds.FieldName(i); });
  for (; !ds.Eof(); ds.Next()) line([&](int i) { return ds.AsString(i); });
}

std::atomic<int> stopSignal{0};
std::mutex cancelMutex;
IGestor* cancelTarget = nullptr;  // guarded by cancelMutex

bool Interrupted() { return stopSignal != 0; }

// The embedded engine installs SIGINT and SIGTERM handlers of its own that leave a running statement
// alone. Blocked before any thread starts, the two signals reach only this watcher, which cancels the
// database work under way so that the command ends and detaches. Should the process still run a few
// seconds later (waiting on standard input, say), or a second signal come, it ends at once.
void WatchStopSignals() {
  static sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread([] {
    int sig = 0;
    if (sigwait(&stops, &sig) != 0) return;
    stopSignal = sig;
    {
      std::lock_guard lock(cancelMutex);
      if (cancelTarget) CancelDatabaseWork(cancelTarget);
    }
    const timespec grace{5, 0};
    sigtimedwait(&stops, nullptr, &grace);
    _exit(128 + sig);
  }).detach();
}

// The database service that a stop signal cancels, for as long as this object lives.
class CancelOnSignal {
 public:
  explicit CancelOnSignal(IGestor* gestor) {
    std::lock_guard lock(cancelMutex);
    cancelTarget = gestor;
    if (Interrupted()) CancelDatabaseWork(gestor);
  }
  ~CancelOnSignal() {
    std::lock_guard lock(cancelMutex);
    cancelTarget = nullptr;
  }
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;
};

// Firebird tells a failure one clause a line, each after the first behind a "-"; the library's messages
// break lines too. A failure is told on one line, so that each line of standard error is one failure.
std::string OneLine(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string part = kest::Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && part.starts_with('-')) part = kest::Trim(part.substr(1));
    if (part.empty()) continue;
    line += (line.empty() ? "" : "; ") + part;
  }
  return line;
}

void Tell(std::string_view text) { std::cerr << "kesthost: " << OneLine(text) << '\n'; }

// Tells the failure being handled on standard error and gives the exit status. A silent abort follows
// a message that the library has shown already; an abort with its own message gets the database
// service's failure behind it, which the library only wrote to its alert log.
int ReportFailure(IGestor& gestor) {
  const std::optional<std::string> cause = TakeDatabaseFailure(&gestor);
  try {
    throw;
  } catch (const EAbort& e) {
    if (e.HasOwnMessage()) Tell(std::string(e.what()) + (cause ? "\ncausa: " + OneLine(*cause) : ""));
  } catch (const std::exception& e) {
    Tell(e.what());
  } catch (...) {
    Tell("a operação terminou com uma falha de tipo desconhecido");
  }
  return kExitFailed;
}

int Run(IGestor& gestor, IParams& params, const Command& c);

// Every line runs as its own command; the exit status is the worst one's.
int Batch(IGestor& gestor, IParams& params, const Command& c) {
  int worst = 0;
  for (std::string line; !Interrupted() && std::getline(std::cin, line);) {
    if (line.ends_with('\r')) line.pop_back();
    Command one = c;
    one.words.clear();
    std::stringstream fields(line);
    for (std::string w; std::getline(fields, w, '\t');) one.words.push_back(w);
    if (one.words.empty() || one.words[0] == "batch") continue;
    int status = kExitFailed;
    try {
      status = Run(gestor, params, one);
    } catch (...) {
      ReportFailure(gestor);
    }
    std::cout.flush();
    worst = std::max(worst, status);
  }
  return worst;
}

int Run(IGestor& gestor, IParams& params, const Command& c) {
  const std::string& what = c.words[0];
  if (what == "batch") {
    Need(c, 0, "batch < COMMANDS");
    return Batch(gestor, params, c);
  } else if (what == "sql") {
    Need(c, 1, "sql TEXT");
    IPtr<IDatabase> db = gestor.GetDatabase();
    const std::string word = FirstKeyword(c.words[1]);
    if (word == "SELECT" || word == "WITH") {
      PrintRows(*db->Open(c.words[1]), true);
    } else {
      db->ExecSQL(c.words[1]);
    }
  } else if (what == "get") {
    Need(c, 1, "get NAME [--as TYPE] [--default VALUE]");
    std::cout << Checked(gestor, "a leitura de " + c.words[1] + " falhou", [&] { return Get(params, c); })
              << '\n';
  } else if (what == "set") {
    Need(c, 2, "set NAME VALUE");
    if (!params.SetValue(c.words[1], c.words[2])) throw UsageError("o nome do parâmetro está vazio");
  } else if (what == "like") {
    Need(c, 1, "like PATTERN");
    const bool found = Checked(gestor, "a consulta falhou", [&] { return params.ExistsLike(c.words[1]); });
    std::cout << (found ? "true" : "false") << '\n';
  } else if (what == "table") {
    Need(c, 0, "table");
    if (IPtr<IDataSet> ds = params.OpenTabelaParams()) PrintRows(*ds, false);
  } else if (what == "override") {
    Need(c, 1, "override NAME");
    if (!params.HasOverride(c.words[1])) {
      std::cerr << "kesthost: nenhum override para " << c.words[1] << '\n';
      return kExitNoOverride;
    }
    std::cout << params.GetOverride(c.words[1]) << '\n';
  } else if (what == "overrides") {
    Need(c, 0, "overrides");
    // The names come from the library's own reader over the same sources, the values from the library.
    TOverrideList overrides;
    overrides.AddIniSection(TIniFile(c.config.iniFile), "Params");
    overrides.AddArguments(kest::ProcessArguments());
    for (const auto& item : overrides.Items()) {
      if (params.HasOverride(item.first))
        std::cout << item.first << '=' << params.GetOverride(item.first) << '\n';
    }
  } else if (what == "user-get") {
    Need(c, 2, "user-get SECTION KEY [DEFAULT]", 3);
    std::cout << params.GetUserParams()->GetConfig(c.words[1], c.words[2],
                                                   c.words.size() > 3 ? c.words[3] : "")
              << '\n';
  } else if (what == "user-set") {
    Need(c, 3, "user-set SECTION KEY VALUE");
    const std::string &section = c.words[1], &key = c.words[2], &value = c.words[3];
    IPtr<IUserParams> user = params.GetUserParams();
    // Not read back: that would blame this command for another station's later write of the same key.
    Checked(gestor, "o valor de " + section + "/" + key + " não foi gravado",
            [&] { user->SetConfig(section, key, value); });
  } else if (what == "smtp") {
    Need(c, 0, "smtp");
    IPtr<ISMTPParams> smtp = params.GetSMTPParams();
    std::cout << "host=" << smtp->GetSMTPHost() << "\nport=" << smtp->GetSMTPPort()
              << "\nuser=" << smtp->GetSMTPUser() << "\npassword=" << smtp->GetSMTPPassword()
              << "\nauth=" << (smtp->GetSMTPAuth() ? "true" : "false")
              << "\nssl=" << (smtp->GetSMTPSSL() ? "true" : "false") << "\ntext=" << smtp->GetHostText()
              << '\n';
  } else if (what == "logo") {
    Need(c, 0, "logo");
    auto logo = params.GetReportLogo();
    if (logo) {
      std::cout << logo->width() << 'x' << logo->height() << '\n';
    } else {
      std::cout << "none\n";
    }
  } else if (what == "modules") {
    Need(c, 0, "modules [--load]");
    if (c.load) params.GetParametros();
    for (const auto& m : params.GetLoadedModules())
      std::cout << m << '\t' << params.GetModuleCaption(m) << '\n';
  } else {
    throw UsageError("comando desconhecido: " + what);
  }
  return 0;
}

int Init(const Command& c) {
  if (c.words.size() != 1 || c.config.database.empty()) throw UsageError("uso: kesthost init --db FILE");
  CreateDatabase(c.config.database);
  return 0;
}

// The server refused the user or the password: say how to give the password.
IPtr<IGestor> Attach(const HostConfig& config) {
  try {
    return CreateGestor(config);
  } catch (const DatabaseError& e) {
    if (!e.HasCode(isc_login)) throw;
    throw CommandFailed(std::string(e.what()) + "\nO servidor recusou o usuário " + config.user +
                        " com esta senha. Dê a senha com --password-file ARQUIVO (a primeira linha, o "
                        "arquivo legível só pelo dono) ou em ISC_PASSWORD; o servidor Firebird do Debian "
                        "gera a de SYSDBA em /etc/firebird/3.0/SYSDBA.password (a linha ISC_PASSWORD=)");
  }
}

int Main(const std::vector<std::string>& args) {
  Command c = Parse(args);
  if (!c.passwordArguments.empty()) StartAgainWithoutPassword(args, c);
  if (c.passwordFile) c.config.password = ReadPasswordFile(*c.passwordFile);
  if (c.words.empty()) throw UsageError("falta o comando (kesthost --help)");
  if (c.words[0] == "init") return Init(c);
  if (c.config.database.empty()) throw UsageError("falta --db DATABASE");
  IPtr<IGestor> gestor = Attach(c.config);
  const CancelOnSignal cancel(gestor.get());
  const HostSession session(gestor, c.library);
  int status = kExitFailed;
  try {
    status = Run(*session.Gestor(), *session.Params(), c);
  } catch (const UsageError&) {
    throw;
  } catch (...) {
    status = ReportFailure(*gestor);
  }
  if (const int sig = stopSignal) {
    std::cerr << "kesthost: interrompido por " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << '\n';
    return 128 + sig;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  WatchStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto ours = std::find(args.begin(), args.end(), "--");
  if (std::find(args.begin(), ours, "--help") != ours) {
    std::cout << Usage();
    return 0;
  }
  try {
    return Main(args);
  } catch (const UsageError& e) {
    Tell(e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    Tell(e.what());
    return kExitFailed;
  } catch (...) {
    Tell("a operação terminou com uma falha de tipo desconhecido");
    return kExitFailed;
  }
}
