#include "FbConnection.h"

#include <dlfcn.h>
#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "AnswerWatch.h"
#include "CatalogueCache.h"
#include "SqlText.h"
#include "Text.h"

// Firebird 3 as Debian packages it, embedded: libfbclient finds its root (firebird.conf, plugins/
// libEngine12.so, the message file) at /usr/lib/x86_64-linux-gnu/firebird/3.0 (the FIREBIRD variable
// moves it). A local file path opened with the provider list "Providers=Engine12" runs the engine inside
// this process: no server, no security database, and the user name is taken as given without a password
// check (it still becomes CURRENT_USER). The engine keeps its lock files in /tmp/firebird (FIREBIRD_LOCK
// moves it); Debian makes that folder owned by the firebird user, which root may use. The engine's Super
// mode locks the file for this process, so two processes can't open one file embedded at once: several
// workstations share a database through a server and a connection string instead.

namespace kesthost {

using Firebird::IAttachment;
using Firebird::IStatus;
using Firebird::ITransaction;

namespace {

// The embedded engine's plugin and the client's authentication plugins stay mapped until the process
// ends. Firebird unloads them when it shuts down at exit, but the thread-local data of its threads (the
// engine's, and the one that waits for a server's events) still points into them, and whatever walks that
// data afterwards (a leak checker at exit does) meets unmapped memory.
void KeepEngineLoaded(Firebird::IMaster* master) {
  const char* plugins = master->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);
  if (!plugins) return;
  for (const char* plugin : {"libEngine12.so", "libSrp.so", "libLegacy_Auth.so"})
    dlopen((std::string(plugins) + "/" + plugin).c_str(), RTLD_NOW | RTLD_NODELETE);
}

}  // namespace

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = [] {
    Firebird::IMaster* m = Firebird::fb_get_master_interface();
    KeepEngineLoaded(m);
    return m;
  }();
  return master;
}

namespace {

std::vector<std::intptr_t> ErrorCodes(IStatus* status) {
  std::vector<std::intptr_t> codes;
  const intptr_t* v = status->getErrors();
  for (std::size_t i = 0; v[i] != isc_arg_end;) {
    if (v[i] == isc_arg_gds) codes.push_back(v[i + 1]);
    i += v[i] == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

}  // namespace

[[noreturn]] void ThrowDatabaseError(IStatus* status) {
  char text[2048];
  Master()->getUtilInterface()->formatStatus(text, sizeof text, status);
  std::string message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  throw DatabaseError(message, ErrorCodes(status));
}

bool HasAnyCode(IStatus* status, std::initializer_list<std::intptr_t> wanted) {
  const auto codes = ErrorCodes(status);
  return std::any_of(codes.begin(), codes.end(), [&](std::intptr_t c) {
    return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
  });
}

namespace {

bool CarriesAnyCode(const DatabaseError& e, std::initializer_list<std::intptr_t> wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](std::intptr_t c) { return e.HasCode(c); });
}

// Another transaction changed or locked the row first; the write can run again.
bool IsWriteConflict(const DatabaseError& e) {
  return CarriesAnyCode(e, {isc_update_conflict, isc_deadlock, isc_lock_conflict, isc_lock_timeout});
}

// Another transaction wrote the same new key first: once it has committed, the write runs again and
// finds its row. A key that was there all along fails the same way every time, so these get only a
// few tries.
bool IsUniqueViolation(const DatabaseError& e) {
  return CarriesAnyCode(e, {isc_unique_key_violation, isc_no_dup});
}
constexpr int kUniqueKeyAttempts = 3;
// How soon a write conflict in the caller's transaction must come for the write to be tried again there.
constexpr std::chrono::seconds kExplicitRetryWindow{1};

// The connection to the server is gone: the server stopped or restarted, the database or this attachment
// was shut down, or the network failed. A new attachment may succeed where this one can't go on.
bool IsConnectionLost(const DatabaseError& e) {
  return CarriesAnyCode(
      e, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_net_connect_err,
          isc_net_connect_listen_err, isc_conn_lost, isc_lost_db_connection, isc_shutdown, isc_att_shutdown});
}

const char* const kTransactionLost =
    "A conexão com o banco de dados caiu no meio de uma transação, que se perdeu com ela";
const char* const kRowsLost =
    "A conexão com o banco de dados caiu enquanto as linhas de uma consulta eram lidas";

// A prepared statement that no longer matches the database's metadata.
bool IsStaleStatement(IStatus* status) {
  return HasAnyCode(status, {isc_req_sync, isc_bad_req_handle, isc_obj_in_use, isc_no_meta_update});
}

// The engine could not take a literal as a parameter where it stands (too long for its place, not
// convertible to its type): the text as written decides, and raises what the literal raises.
bool IsValueError(IStatus* status) {
  return HasAnyCode(status, {isc_arith_except, isc_string_truncation, isc_convert_error,
                             isc_transliteration_failed, isc_malformed_string});
}

// The statement can't take its texts as parameters (the engine can't prepare its shape, or describes a
// parameter as anything but a text that holds its literal as it is); it runs as written. It never
// leaves WithStatement.
struct ParametersRefused {};

// The trigger of the product schema that posts CatalogueCache::kEvent after every DDL statement, there
// and active.
const char* const kDdlTrigger =
    "select 1 from rdb$triggers where rdb$trigger_name = 'KEST_DDL' "
    "and coalesce(rdb$trigger_inactive, 0) = 0";
constexpr std::size_t kCatalogueAnswers = 256;
// How long the schema is trusted while no event tells of its changes.
constexpr std::chrono::seconds kUnannouncedSchemaAge{1};
// How deep the database's procedures and functions are followed into the ones they call.
constexpr std::size_t kDeepestCall = 16;

bool IsLocalPath(const std::string& database) { return database.find(':') == std::string::npos; }

struct Disposer {
  void operator()(Firebird::IXpbBuilder* p) const { p->dispose(); }
};

const unsigned char kReadTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};
// Waits up to `lockTimeout` (at least a second) for a row another transaction holds. A naive host's is
// the default transaction (snapshot, read-write, waiting) but for that bound.
std::vector<unsigned char> WriteTpb(std::chrono::seconds lockTimeout, bool tuned) {
  const auto seconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(lockTimeout.count(), 1, 32767));
  std::vector<unsigned char> tpb{isc_tpb_version3, isc_tpb_write};
  if (tuned) {
    tpb.insert(tpb.end(), {isc_tpb_read_committed, isc_tpb_rec_version});
  } else {
    tpb.push_back(isc_tpb_concurrency);
  }
  tpb.insert(tpb.end(), {isc_tpb_wait, isc_tpb_lock_timeout, 2, static_cast<unsigned char>(seconds & 0xFF),
                         static_cast<unsigned char>(seconds >> 8)});
  return tpb;
}

ITransaction* Begin(IAttachment* attachment, const unsigned char* tpb, unsigned length) {
  Status st;
  return attachment->startTransaction(&st, length, tpb);
}

// Ends a transaction where a failure has nobody to go to (a destructor, or another failure under way).
// On success Firebird releases the object itself; on failure the reference is dropped here.
void EndQuietly(ITransaction* tx, bool commit) {
  if (!tx) return;
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  if (commit) {
    tx->commit(&st);
  } else {
    tx->rollback(&st);
  }
  if (st.getState() & IStatus::STATE_ERRORS) tx->release();
  st.dispose();
}

void DetachQuietly(IAttachment* attachment) {
  if (!attachment) return;
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  attachment->detach(&st);
  if (st.getState() & IStatus::STATE_ERRORS) attachment->release();
  st.dispose();
}

}  // namespace

DatabaseError::DatabaseError(const std::string& message, std::vector<std::intptr_t> codes)
    : std::runtime_error(message), codes_(std::move(codes)) {}

bool DatabaseError::HasCode(std::intptr_t code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

template <class F>
auto FbConnection::Guarded(F&& body, Attempts attempts) {
  if (depth_ > 0) return body();
  ++depth_;
  const struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  const auto once = [&] {
    ThrowIfCancelled();
    // Outside the caller's transaction a statement would commit what the caller means to roll back.
    if (transactionLost_) throw DatabaseError(kTransactionLost, {isc_net_read_err});
    if (attempts == kAgain && !attachment_) Reattach(std::chrono::steady_clock::now() + kReattachWait);
    if (std::exchange(catalogueDue_, false)) AnswerCatalogueAtHome();
    std::optional<AnswerWatch::Armed> armed;
    if (watch_) armed.emplace(*watch_);
    return body();
  };
  // A server on its way down may take a new attachment and drop it again: the operation runs again
  // until it is done or kReattachWait has passed since the connection was first lost.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    try {
      return once();
    } catch (const DatabaseError& e) {
      if (!deadline) deadline = std::chrono::steady_clock::now() + kReattachWait;
      Recover(e, attempts == kAgain, *deadline);
    }
  }
}

// The transaction one operation runs in: the explicit one, the kept read-only one, or one of its own
// that Done commits and a failure rolls back.
class FbConnection::Scope {
 public:
  Scope(ITransaction* tx, bool owned) : tx_(tx), owned_(owned) {}
  Scope(Scope&& other) noexcept : tx_(other.tx_), owned_(std::exchange(other.owned_, false)) {}
  Scope& operator=(Scope&&) = delete;
  ~Scope() {
    if (owned_) EndQuietly(tx_, false);
  }
  ITransaction* tx() const { return tx_; }
  bool owned() const { return owned_; }
  void Done() {
    if (!owned_) return;
    Status st;
    tx_->commit(&st);
    owned_ = false;
  }
  // Hands an owned transaction on to whoever keeps the rows.
  ITransaction* Release() {
    owned_ = false;
    return tx_;
  }

 private:
  ITransaction* tx_;
  bool owned_;
};

// Rows fetched as the caller asks for them, from the kept read transaction or one of their own. The
// first is fetched with the opening, so a connection lost then opens the rows again on a new one (and a
// small answer arrives whole with that fetch).
class CursorRows : public FbRows {
 public:
  CursorRows(std::shared_ptr<FbConnection> connection, StatementLease lease, std::unique_ptr<Cursor> cursor,
             ITransaction* ownedTx, std::optional<Row> first)
      : connection_(std::move(connection)),
        lease_(std::move(lease)),
        cursor_(std::move(cursor)),
        ownedTx_(ownedTx),
        generation_(connection_->Generation()),
        ahead_(std::move(first)),
        more_(ahead_.has_value()) {
    names = lease_->names;
  }
  ~CursorRows() override {
    cursor_.reset();
    EndQuietly(ownedTx_, true);
  }
  bool Next(Row& row) override {
    if (ahead_) {
      row = std::move(*ahead_);
      ahead_.reset();
      return true;
    }
    if (!more_) return false;
    // The rows of a lost connection can't be read on from a new one.
    if (generation_ != connection_->Generation()) throw DatabaseError(kRowsLost, {isc_net_read_err});
    more_ = connection_->Guarded([&] { return Translated([&] { return cursor_->Fetch(row); }); },
                                 FbConnection::kOnce);
    return more_;
  }

 private:
  std::shared_ptr<FbConnection> connection_;
  StatementLease lease_;
  std::unique_ptr<Cursor> cursor_;
  ITransaction* ownedTx_;
  std::uint64_t generation_;
  std::optional<Row> ahead_;
  bool more_;
};

class BufferedRows : public FbRows {
 public:
  explicit BufferedRows(RowSet all) : rows_(std::move(all.rows)) { names = std::move(all.names); }
  bool Next(Row& row) override {
    if (next_ >= rows_.size()) return false;
    row = std::move(rows_[next_++]);
    return true;
  }

 private:
  std::vector<Row> rows_;
  std::size_t next_ = 0;
};

namespace {

// `connectWait`: how long a server may take to accept the connection (a frozen one never does).
std::unique_ptr<Firebird::IXpbBuilder, Disposer> Dpb(const ConnectionOptions& options, bool create,
                                                     std::chrono::seconds connectWait = {}) {
  Status st;
  std::unique_ptr<Firebird::IXpbBuilder, Disposer> dpb(
      Master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
  dpb->insertString(&st, isc_dpb_user_name, options.user.c_str());
  if (!options.password.empty()) dpb->insertString(&st, isc_dpb_password, options.password.c_str());
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  // Without it the default list would fall back to a local server (Loopback) when the file is locked.
  if (IsLocalPath(options.database)) dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  if (connectWait.count() > 0 && !IsLocalPath(options.database))
    dpb->insertInt(&st, isc_dpb_connect_timeout, static_cast<int>(connectWait.count()));
  if (create) {
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    dpb->insertInt(&st, isc_dpb_page_size, 8192);
    dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
  }
  return dpb;
}

}  // namespace

FbConnection::FbConnection(const ConnectionOptions& options, IAttachment* attachment)
    : options_(options),
      attachment_(attachment),
      statements_(options.tuned ? options.cacheSize : 0),
      refusedShapes_(options.tuned ? options.cacheSize : 0),
      shapeEffects_(options.tuned ? options.cacheSize : 0) {
  // A write may wait the lock wait for a held row; an answer later than that and the margin will not come.
  if (!IsLocalPath(options.database))
    watch_ = std::make_unique<AnswerWatch>(options.lockWait + kAnswerMargin, [this] { AbortAttachment(); });
}

IAttachment* FbConnection::AttachTo(const ConnectionOptions& options, std::chrono::seconds connectWait) {
  Status st;
  auto dpb = Dpb(options, false, connectWait);
  Ref<Firebird::IProvider> provider(Master()->getDispatcher());
  return provider->attachDatabase(&st, options.database.c_str(), dpb->getBufferLength(&st),
                                  dpb->getBuffer(&st));
}

std::shared_ptr<FbConnection> FbConnection::Attach(const ConnectionOptions& options) {
  return Translated([&] {
    std::shared_ptr<FbConnection> connection(new FbConnection(options, AttachTo(options, kReattachWait)));
    connection->AnswerCatalogueAtHome();
    return connection;
  });
}

std::shared_ptr<FbConnection> FbConnection::Create(const ConnectionOptions& options) {
  return Translated([&] {
    Status st;
    auto dpb = Dpb(options, true);
    Ref<Firebird::IProvider> provider(Master()->getDispatcher());
    IAttachment* a = provider->createDatabase(&st, options.database.c_str(), dpb->getBufferLength(&st),
                                              dpb->getBuffer(&st));
    return std::shared_ptr<FbConnection>(new FbConnection(options, a));
  });
}

FbConnection::~FbConnection() {
  watch_.reset();
  statements_.Clear();
  catalogue_.reset();
  EndQuietly(explicit_, false);
  retired_.push_back({attachment_, readTx_});
  for (const Retired& r : retired_) {
    EndQuietly(r.readTx, true);
    DetachQuietly(r.attachment);
  }
}

// Called while `failure` is being handled: rethrows it unless it was a lost connection, and then returns
// only when the operation may run again on a new attachment.
void FbConnection::Recover(const DatabaseError& failure, bool runAgain,
                           std::chrono::steady_clock::time_point deadline) {
  const bool expired = watch_ && watch_->TakeExpired();
  if (!attachment_ || cancelled_ || !(expired || IsConnectionLost(failure))) throw;
  const bool inTransaction = explicit_ != nullptr;
  Retire();
  if (expired)
    throw DatabaseError("O servidor de banco de dados não respondeu em " +
                            std::to_string(watch_->bound().count() / 1000) +
                            " s e a conexão foi encerrada; o próximo comando conecta de novo",
                        failure.Codes());
  if (inTransaction)
    throw DatabaseError(std::string(kTransactionLost) + ". Firebird: " + failure.what(), failure.Codes());
  if (!runAgain)
    throw DatabaseError("A conexão com o banco de dados caiu. Firebird: " + std::string(failure.what()),
                        failure.Codes());
  if (std::chrono::steady_clock::now() >= deadline) throw NotBack(failure);
  Reattach(deadline);
}

// Everything of the lost attachment goes at once but the attachment and its read transaction, which an
// open cursor's rows may still point into.
void FbConnection::Retire() {
  ++generation_;
  // The schema may change while the server is away.
  ForgetSchema();
  schemaTouched_ = false;
  catalogue_.reset();
  transactionLost_ = explicit_ != nullptr;
  EndQuietly(std::exchange(explicit_, nullptr), false);
  std::lock_guard lock(attachmentMutex_);
  retired_.push_back({std::exchange(attachment_, nullptr), std::exchange(readTx_, nullptr)});
}

DatabaseError FbConnection::NotBack(const DatabaseError& cause) const {
  return DatabaseError("A conexão com o banco de dados " + options_.database + " caiu e não voltou em " +
                           std::to_string(kReattachWait.count()) + " s. Firebird: " + cause.what(),
                       cause.Codes());
}

// A server that restarts refuses connections until it listens again: tried again for kReattachWait in all.
void FbConnection::Reattach(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  for (auto pause = std::chrono::milliseconds(50);;
       pause = std::min(pause * 2, std::chrono::milliseconds(1000))) {
    ThrowIfCancelled();
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
    try {
      IAttachment* a =
          Translated([&] { return AttachTo(options_, std::max(left, std::chrono::seconds(1))); });
      std::lock_guard lock(attachmentMutex_);
      attachment_ = a;
      break;
    } catch (const DatabaseError& e) {
      // A server that is stopping or starting also turns logins away (its security database is shut or
      // not open yet); the same login worked a moment ago.
      if (!IsConnectionLost(e) && !CarriesAnyCode(e, {isc_login, isc_login_error, isc_connect_reject})) throw;
      if (Clock::now() + pause >= deadline) throw NotBack(e);
    }
    std::this_thread::sleep_for(pause);
  }
  catalogueDue_ = true;
}

void FbConnection::AbortAttachment() {
  std::lock_guard lock(attachmentMutex_);
  if (!attachment_) return;
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  attachment_->cancelOperation(&st, fb_cancel_abort);
  st.dispose();
}

// The catalogue copy waits for the event of the schema's DDL trigger where the trigger is there and
// active; elsewhere (an older database, the trigger switched off) it keeps its answers for a moment only.
void FbConnection::AnswerCatalogueAtHome() {
  if (!options_.tuned) return;
  catalogue_ = std::make_unique<CatalogueCache>(attachment_, kCatalogueAnswers, DdlAnnounced());
}

bool FbConnection::DdlAnnounced() { return FirstRow(kDdlTrigger).has_value(); }

// Called before every operation. Whenever the schema is forgotten, the trigger's state is read again:
// switching it off is DDL too, and one switched on again is heard from then on.
void FbConnection::CatchUpWithSchema() {
  if (!catalogue_) return;
  const bool news = catalogue_->TakeNews();
  if (!news &&
      (catalogue_->Live() || std::chrono::steady_clock::now() - schemaForgotten_ < kUnannouncedSchemaAge))
    return;
  ForgetSchema();
  const bool announced = DdlAnnounced();
  if (announced != catalogue_->Announced())
    catalogue_ = std::make_unique<CatalogueCache>(attachment_, kCatalogueAnswers, announced);
}

void FbConnection::ForgetSchema() {
  statements_.Clear();
  refusedShapes_.Clear();
  callees_.clear();
  shapeEffects_.Clear();
  if (catalogue_) catalogue_->Clear();
  schemaForgotten_ = std::chrono::steady_clock::now();
  ++forgotten_;
}

// Inside an explicit transaction the schema as this attachment sees it has changed at once, and changes
// back should the transaction roll back; so it is forgotten now and again when the transaction ends.
void FbConnection::SchemaMayHaveChanged() {
  if (explicit_) schemaTouched_ = true;
  ForgetSchema();
}

// Inside an explicit transaction the catalogue may hold its own DDL, which can still roll back.
CatalogueCache* FbConnection::Catalogue() const { return explicit_ ? nullptr : catalogue_.get(); }

FbConnection::Effects FbConnection::EffectsOf(const SqlTokens& sql) {
  const StatementReach reach = ReachOf(sql);
  Effects effects{reach.writes, reach.changesSchema};
  for (const std::string& name : reach.calls) {
    if (effects.writes && effects.changesSchema) break;
    const Effects callee = CalleeEffects(name);
    effects.writes = effects.writes || callee.writes;
    effects.changesSchema = effects.changesSchema || callee.changesSchema;
  }
  return effects;
}

// What a procedure or function of the database may do, from its source; a table's name finds none and
// does nothing. One without a source of its own (external, or a package's), one called too deep or in a
// cycle may do anything. An old-style external function (UDF) can't reach the database.
FbConnection::Effects FbConnection::CalleeEffects(const std::string& name) {
  if (auto known = callees_.find(name); known != callees_.end()) return known->second;
  constexpr Effects kAnything{true, true};
  if (name.find('.') != std::string::npos || calling_.size() >= kDeepestCall ||
      std::find(calling_.begin(), calling_.end(), name) != calling_.end())
    return kAnything;
  const std::string quoted = kest::QuotedStr(name);
  std::unique_ptr<FbRows> rows =
      Open("select rdb$procedure_source, 0 from rdb$procedures where rdb$procedure_name = " + quoted +
           " and rdb$package_name is null union all "
           "select rdb$function_source, rdb$legacy_flag from rdb$functions where rdb$function_name = " +
           quoted + " and rdb$package_name is null");
  Effects effects;
  calling_.push_back(name);
  for (Row row; rows->Next(row);) {
    if (row[0].IsNull()) {
      if (row[1].integer != 1) effects = kAnything;
      continue;
    }
    const Effects own = EffectsOf(SqlTokens(row[0].text));
    effects.writes = effects.writes || own.writes;
    effects.changesSchema = effects.changesSchema || own.changesSchema;
  }
  calling_.pop_back();
  callees_.emplace(name, effects);
  return effects;
}

// Tuned, what a statement may do is read once for its shape until the schema is forgotten: statements
// that differ only in their texts call and write the same (a text names nothing of the database).
FbConnection::Plan FbConnection::PlanOf(const std::string& sql) {
  if (!options_.tuned) return {};
  const SqlTokens tokens(sql);
  Plan plan{TakeOutLiterals(tokens), {}};
  if (const Effects* known = shapeEffects_.Find(plan.parts.shape)) {
    plan.effects = *known;
    return plan;
  }
  const std::uint64_t forgotten = forgotten_;
  plan.effects = EffectsOf(tokens);
  // Reading a callee's source may have met DDL and forgotten what these effects rest on.
  if (forgotten_ == forgotten) shapeEffects_.Add(plan.parts.shape, plan.effects);
  return plan;
}

// Reads and keeps every row when `sql` reads the catalogue alone; none otherwise.
std::optional<RowSet> FbConnection::KeepAnswer(const StatementLease& lease, const std::string& sql,
                                               ITransaction* tx) {
  CatalogueCache* catalogue = Catalogue();
  if (!catalogue || !lease->catalogue || !ReadsOnlyCatalogue(sql)) return std::nullopt;
  RowSet all = ReadAll(attachment_, *lease, tx);
  catalogue->Keep(sql, all);
  return all;
}

// A shape the engine refused is remembered apart from the statements, so that a statement whose own text
// is that shape is prepared as any other.
StatementLease FbConnection::Acquire(const std::string& key, bool parameters, ITransaction* tx) {
  if (auto kept = statements_.FindFree(key)) return StatementLease(std::move(kept), true);
  if (parameters && refusedShapes_.Find(key)) throw ParametersRefused{};
  std::shared_ptr<PreparedStatement> p;
  try {
    p = PreparedStatement::Prepare(attachment_, tx, key);
    if (parameters && !p->TakesTexts()) throw ParametersRefused{};
  } catch (const Firebird::FbException&) {
    if (!parameters) throw;
    refusedShapes_.Add(key, true);
    throw ParametersRefused{};
  } catch (const ParametersRefused&) {
    refusedShapes_.Add(key, true);
    throw;
  }
  ++prepared_;
  p->catalogue = catalogue_ && ReadsOnlyCatalogue(key);
  // A statement already in use by an open cursor gets a twin for this use only.
  if (p->type != isc_info_sql_stmt_ddl) statements_.Keep(p);
  return StatementLease(std::move(p), false);
}

StatementStats FbConnection::Stats() const {
  return StatementStats{statements_.size(), prepared_, catalogue_ ? catalogue_->size() : 0, forgotten_,
                        catalogue_ && catalogue_->Live()};
}

// Runs `body` with the statement for `key`, its literals bound; a cached statement that the metadata left
// behind is dropped and `body` runs once more with a freshly prepared one.
template <class F>
auto FbConnection::Run(const std::string& key, const std::vector<std::string>& literals, ITransaction* tx,
                       F&& body) {
  {
    StatementLease lease = Acquire(key, !literals.empty(), tx);
    if (!lease->Bind(literals)) throw ParametersRefused{};
    try {
      return body(lease);
    } catch (const Firebird::FbException& e) {
      if (!lease.reused() || !IsStaleStatement(e.getStatus())) throw;
    }
  }
  statements_.Forget(key);
  StatementLease fresh = Acquire(key, !literals.empty(), tx);
  if (!fresh->Bind(literals)) throw ParametersRefused{};
  return body(fresh);
}

// The texts of `sql` taken out in `parts` go in as parameters of its shape, so statements that differ
// only in their texts share one prepared statement; where the engine can't take them so, or fails on a
// value the parameters hold (preparing, executing or fetching), `sql` runs as written.
template <class F>
auto FbConnection::WithStatement(const std::string& sql, const ParameterizedSql& parts, ITransaction* tx,
                                 F&& body) {
  if (!parts.literals.empty()) {
    try {
      return Run(parts.shape, parts.literals, tx, body);
    } catch (const ParametersRefused&) {
    } catch (const Firebird::FbException& e) {
      if (!IsValueError(e.getStatus())) throw;
    }
  }
  return Run(sql, {}, tx, body);
}

FbConnection::Scope FbConnection::ReadScope(const Effects& effects) {
  if (explicit_) return Scope(explicit_, false);
  if (!options_.tuned) return OwnScope(false, options_.lockWait);
  if (effects.writes) return OwnScope(true, options_.lockWait);
  if (!readTx_) readTx_ = Begin(attachment_, kReadTpb, sizeof kReadTpb);
  return Scope(readTx_, false);
}

FbConnection::Scope FbConnection::OwnScope(bool write, std::chrono::seconds lockTimeout) {
  // A naive host reads in the same read-write transaction as it writes.
  if (options_.tuned && !write) return Scope(Begin(attachment_, kReadTpb, sizeof kReadTpb), true);
  const auto tpb = WriteTpb(lockTimeout, options_.tuned);
  return Scope(Begin(attachment_, tpb.data(), static_cast<unsigned>(tpb.size())), true);
}

std::optional<Row> FbConnection::FirstRow(const std::string& sql) {
  auto first = [](const RowSet& all) {
    return all.rows.empty() ? std::nullopt : std::optional<Row>(all.rows.front());
  };
  return Guarded([&] {
    return Translated([&] {
      CatchUpWithSchema();
      if (CatalogueCache* catalogue = Catalogue())
        if (const RowSet* kept = catalogue->Find(sql)) return first(*kept);
      const Plan plan = PlanOf(sql);
      Scope scope = ReadScope(plan.effects);
      std::optional<Row> row =
          WithStatement(sql, plan.parts, scope.tx(), [&](StatementLease& lease) -> std::optional<Row> {
            if (auto all = KeepAnswer(lease, sql, scope.tx())) return first(*all);
            Cursor cursor(attachment_, *lease, scope.tx());
            std::optional<Row> found(std::in_place);
            if (!cursor.Fetch(*found)) found.reset();
            cursor.Close();
            return found;
          });
      scope.Done();
      if (plan.effects.changesSchema) SchemaMayHaveChanged();
      return row;
    });
  });
}

std::unique_ptr<FbRows> FbConnection::Open(const std::string& sql) {
  ThrowIfCancelled();
  return Guarded([&] {
    return Translated([&]() -> std::unique_ptr<FbRows> {
      CatchUpWithSchema();
      if (CatalogueCache* catalogue = Catalogue())
        if (const RowSet* kept = catalogue->Find(sql)) return std::make_unique<BufferedRows>(*kept);
      const Plan plan = PlanOf(sql);
      Scope scope = ReadScope(plan.effects);
      if (explicit_ || plan.effects.changesSchema) {
        // Cursors end with their transaction, so rows read inside one are kept at once; and a statement
        // that may have changed the schema has committed before its rows go out.
        auto all = std::make_unique<BufferedRows>(
            WithStatement(sql, plan.parts, scope.tx(),
                          [&](StatementLease& lease) { return ReadAll(attachment_, *lease, scope.tx()); }));
        scope.Done();
        if (plan.effects.changesSchema) SchemaMayHaveChanged();
        return all;
      }
      const auto openRows = [&](StatementLease& lease) -> std::unique_ptr<FbRows> {
        if (auto all = KeepAnswer(lease, sql, scope.tx()))
          return std::make_unique<BufferedRows>(std::move(*all));
        auto cursor = std::make_unique<Cursor>(attachment_, *lease, scope.tx());
        std::optional<Row> first(std::in_place);
        if (!cursor->Fetch(*first)) first.reset();
        ITransaction* owned = scope.owned() ? scope.Release() : nullptr;
        return std::make_unique<CursorRows>(shared_from_this(), std::move(lease), std::move(cursor), owned,
                                            std::move(first));
      };
      return WithStatement(sql, plan.parts, scope.tx(), openRows);
    });
  });
}

// Whether the statement was DDL, which drops the prepared statements before it runs: the engine won't
// change what a prepared statement uses.
bool FbConnection::RunWrite(const std::string& sql, const ParameterizedSql& parts, ITransaction* tx) {
  bool ddl = false;
  WithStatement(sql, parts, tx, [&](StatementLease& lease) {
    ddl = lease->type == isc_info_sql_stmt_ddl;
    if (ddl) SchemaMayHaveChanged();
    if (lease->IsSelect()) {
      Cursor(attachment_, *lease, tx).Close();
      return;
    }
    lease->Execute(tx);
  });
  return ddl;
}

void FbConnection::Execute(const std::string& sql) {
  Guarded([&] { RunWithRetries(sql); });
}

void FbConnection::RunWithRetries(const std::string& sql) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + options_.lockWait;
  for (int attempt = 1;; ++attempt) {
    ThrowIfCancelled();
    try {
      Translated([&] {
        CatchUpWithSchema();
        const Plan plan = PlanOf(sql);
        if (explicit_) {
          if (RunWrite(sql, plan.parts, explicit_) || plan.effects.changesSchema) SchemaMayHaveChanged();
          return;
        }
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
        Scope scope = OwnScope(true, left);
        const bool ddl = RunWrite(sql, plan.parts, scope.tx());
        scope.Done();
        // Once committed, what it changed is what every statement prepared from now on sees.
        if (ddl || plan.effects.changesSchema) SchemaMayHaveChanged();
      });
      return;
    } catch (const DatabaseError& e) {
      const bool unique = IsUniqueViolation(e);
      if (!(unique || IsWriteConflict(e)) || cancelled_) throw;
      // Firebird 3 reports a row still held when the wait ran out and a row its holder committed alike. A
      // try of its own waits what is left; a try in the caller's transaction waits that transaction's whole
      // bound again, so it is made again only when the first ended at once (the engine counts its wait in
      // whole seconds), or the write would wait twice as long as asked. A snapshot transaction of the
      // caller's would meet the same conflict again.
      const auto now = Clock::now();
      const bool again = explicit_ ? options_.tuned && now - start < kExplicitRetryWindow : now < deadline;
      if (!again) ThrowRowHeld(sql, e, now - start);
      if (unique && attempt >= kUniqueKeyAttempts) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(attempt, 50)));
  }
}

void FbConnection::ThrowRowHeld(const std::string& sql, const DatabaseError& cause,
                                std::chrono::steady_clock::duration waited) {
  const WriteTarget target = WrittenObject(sql);
  std::string where = target.name.empty() ? std::string("do banco de dados") : "de " + target.name;
  if (target.procedure) {
    // The procedure's tables, from the catalogue; the procedure's own name when that can't be read.
    try {
      auto rows = Open(
          "select distinct trim(rdb$depended_on_name) from rdb$dependencies where rdb$dependent_type = 5 "
          "and rdb$depended_on_type = 0 and rdb$dependent_name = " +
          kest::QuotedStr(target.name));
      std::string tables;
      for (Row row; rows->Next(row);) tables += (tables.empty() ? "" : ", ") + row.front().text;
      if (!tables.empty()) where = "de " + tables + " (procedimento " + target.name + ")";
    } catch (const DatabaseError&) {
      where = "do procedimento " + target.name;
    }
  }
  throw DatabaseError("Um registro " + where +
                          " está preso pela transação de outra estação: a gravação esperou " +
                          std::to_string(std::chrono::round<std::chrono::seconds>(waited).count()) +
                          " s e desistiu. Firebird: " + cause.what(),
                      cause.Codes());
}

void FbConnection::Cancel() {
  cancelled_ = true;
  std::lock_guard lock(attachmentMutex_);
  if (!attachment_) return;
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  attachment_->cancelOperation(&st, fb_cancel_raise);
  st.dispose();
}

void FbConnection::ThrowIfCancelled() const {
  if (cancelled_) throw DatabaseError("Operação cancelada", {isc_cancelled});
}

void FbConnection::StartTransaction() {
  if (InTransaction()) throw DatabaseError("Já existe uma transação em andamento");
  ThrowIfCancelled();
  Guarded([&] {
    Translated([&] {
      const auto tpb = WriteTpb(options_.lockWait, options_.tuned);
      explicit_ = Begin(attachment_, tpb.data(), static_cast<unsigned>(tpb.size()));
    });
  });
}

void FbConnection::Commit() {
  if (std::exchange(transactionLost_, false))
    throw DatabaseError(std::string(kTransactionLost) + ": nada dela foi gravado", {isc_net_read_err});
  EndTransaction(true);
}

void FbConnection::Rollback() {
  // The server rolled it back when the connection went.
  if (std::exchange(transactionLost_, false)) return;
  try {
    EndTransaction(false);
  } catch (const DatabaseError&) {
    if (!std::exchange(transactionLost_, false)) throw;
  }
}

void FbConnection::EndTransaction(bool commit) {
  if (!explicit_) throw DatabaseError("Nenhuma transação em andamento");
  Guarded([&] {
    Translated([&] {
      Status st;
      if (commit) {
        explicit_->commit(&st);
      } else {
        explicit_->rollback(&st);
      }
      explicit_ = nullptr;
    });
  });
  if (std::exchange(schemaTouched_, false)) ForgetSchema();
}

}  // namespace kesthost
