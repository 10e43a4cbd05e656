#include "FbConnection.h"

#include <dlfcn.h>
#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "SqlText.h"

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
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::IStatus;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

namespace {

// The embedded engine's plugin stays mapped until the process ends. Firebird unloads it when it shuts
// down at exit, but the thread-local data of the engine's threads still points into it, and whatever walks
// that data afterwards (a leak checker at exit does) meets unmapped memory.
void KeepEngineLoaded(Firebird::IMaster* master) {
  const char* plugins = master->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);
  if (plugins) dlopen((std::string(plugins) + "/libEngine12.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = [] {
    Firebird::IMaster* m = Firebird::fb_get_master_interface();
    KeepEngineLoaded(m);
    return m;
  }();
  return master;
}

// A status wrapper that throws Firebird::FbException and gives its status object back.
class Status : public ThrowStatusWrapper {
 public:
  Status() : ThrowStatusWrapper(Master()->getStatus()) {}
  ~Status() { dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
};

std::vector<std::intptr_t> ErrorCodes(IStatus* status) {
  std::vector<std::intptr_t> codes;
  const intptr_t* v = status->getErrors();
  for (std::size_t i = 0; v[i] != isc_arg_end;) {
    if (v[i] == isc_arg_gds) codes.push_back(v[i + 1]);
    i += v[i] == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

DatabaseError ToDatabaseError(IStatus* status) {
  char text[2048];
  Master()->getUtilInterface()->formatStatus(text, sizeof text, status);
  std::string message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return DatabaseError(message, ErrorCodes(status));
}

[[noreturn]] void ThrowDatabaseError(IStatus* status) { throw ToDatabaseError(status); }

bool HasAnyCode(IStatus* status, std::initializer_list<std::intptr_t> wanted) {
  const auto codes = ErrorCodes(status);
  return std::any_of(codes.begin(), codes.end(), [&](std::intptr_t c) {
    return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
  });
}

bool HasAnyCode(const DatabaseError& e, std::initializer_list<std::intptr_t> wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](std::intptr_t c) { return e.HasCode(c); });
}

// Another transaction changed or locked the row first; the write can run again.
bool IsWriteConflict(const DatabaseError& e) {
  return HasAnyCode(e, {isc_update_conflict, isc_deadlock, isc_lock_conflict, isc_lock_timeout});
}

// Another transaction wrote the same new key first: once it has committed, the write runs again and
// finds its row. A key that was there all along fails the same way every time, so these get only a
// few tries.
bool IsUniqueViolation(const DatabaseError& e) {
  return HasAnyCode(e, {isc_unique_key_violation, isc_no_dup});
}
constexpr int kUniqueKeyAttempts = 3;

// A prepared statement that no longer matches the database's metadata.
bool IsStaleStatement(IStatus* status) {
  return HasAnyCode(status, {isc_req_sync, isc_bad_req_handle, isc_obj_in_use, isc_no_meta_update});
}

bool IsLocalPath(const std::string& database) { return database.find(':') == std::string::npos; }

template <class T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->release();
  }
};
// Firebird objects that end with close/commit/free release themselves on success; the owner then gives up
// the pointer (unique_ptr::release) instead of dropping the reference.
template <class T>
using Ref = std::unique_ptr<T, Releaser<T>>;

struct Disposer {
  void operator()(Firebird::IXpbBuilder* p) const { p->dispose(); }
};

const unsigned char kReadTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};
// Waits up to `lockTimeout` (at least a second) for a row another transaction holds.
std::vector<unsigned char> WriteTpb(std::chrono::seconds lockTimeout) {
  const auto seconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(lockTimeout.count(), 1, 32767));
  return {isc_tpb_version3,
          isc_tpb_write,
          isc_tpb_read_committed,
          isc_tpb_rec_version,
          isc_tpb_wait,
          isc_tpb_lock_timeout,
          2,
          static_cast<unsigned char>(seconds & 0xFF),
          static_cast<unsigned char>(seconds >> 8)};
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

template <class F>
auto Translated(F&& body) {
  try {
    return body();
  } catch (const Firebird::FbException& e) {
    ThrowDatabaseError(e.getStatus());
  }
}

}  // namespace

DatabaseError::DatabaseError(const std::string& message, std::vector<std::intptr_t> codes)
    : std::runtime_error(message), codes_(std::move(codes)) {}

bool DatabaseError::HasCode(std::intptr_t code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

struct Column {
  unsigned type = 0;
  unsigned length = 0;
  unsigned offset = 0;
  unsigned nullOffset = 0;
  int scale = 0;
};

struct PreparedStatement {
  std::string sql;
  Ref<IStatement> statement;
  Ref<IMessageMetadata> output;
  unsigned type = 0;
  unsigned messageLength = 0;
  std::vector<Column> columns;
  std::vector<std::string> names;
  bool busy = false;
};

// The use of one prepared statement; a cached one is free again for the next user once this goes.
class StatementLease {
 public:
  StatementLease(std::shared_ptr<PreparedStatement> p, bool reused) : p_(std::move(p)), reused_(reused) {
    p_->busy = true;
  }
  StatementLease(StatementLease&& other) noexcept = default;
  StatementLease& operator=(StatementLease&&) = delete;
  ~StatementLease() {
    if (p_) p_->busy = false;
  }
  PreparedStatement* operator->() const { return p_.get(); }
  const PreparedStatement& operator*() const { return *p_; }
  bool reused() const { return reused_; }

 private:
  std::shared_ptr<PreparedStatement> p_;
  bool reused_;
};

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

// Rows fetched as the caller asks for them, from the kept read transaction or one of their own.
class CursorRows : public FbRows {
 public:
  CursorRows(std::shared_ptr<FbConnection> connection, StatementLease lease, IResultSet* cursor,
             ITransaction* tx, ITransaction* ownedTx)
      : connection_(std::move(connection)),
        lease_(std::move(lease)),
        cursor_(cursor),
        tx_(tx),
        ownedTx_(ownedTx),
        message_(lease_->messageLength) {
    names = lease_->names;
  }
  ~CursorRows() override {
    cursor_.reset();
    EndQuietly(ownedTx_, true);
  }
  bool Next(Row& row) override {
    return Translated([&] {
      Status st;
      if (cursor_->fetchNext(&st, message_.data()) != IStatus::RESULT_OK) return false;
      connection_->Decode(*lease_, message_.data(), tx_, row);
      return true;
    });
  }

 private:
  std::shared_ptr<FbConnection> connection_;
  StatementLease lease_;
  Ref<IResultSet> cursor_;
  ITransaction* tx_;
  ITransaction* ownedTx_;
  std::vector<unsigned char> message_;
};

class BufferedRows : public FbRows {
 public:
  bool Next(Row& row) override {
    if (next_ >= rows.size()) return false;
    row = std::move(rows[next_++]);
    return true;
  }
  std::vector<Row> rows;

 private:
  std::size_t next_ = 0;
};

namespace {

std::unique_ptr<Firebird::IXpbBuilder, Disposer> Dpb(const ConnectionOptions& options, bool create) {
  Status st;
  std::unique_ptr<Firebird::IXpbBuilder, Disposer> dpb(
      Master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0));
  dpb->insertString(&st, isc_dpb_user_name, options.user.c_str());
  if (!options.password.empty()) dpb->insertString(&st, isc_dpb_password, options.password.c_str());
  dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
  // Without it the default list would fall back to a local server (Loopback) when the file is locked.
  if (IsLocalPath(options.database)) dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
  if (create) {
    dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
    dpb->insertInt(&st, isc_dpb_page_size, 8192);
    dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
  }
  return dpb;
}

}  // namespace

FbConnection::FbConnection(const ConnectionOptions& options, IAttachment* attachment)
    : options_(options), attachment_(attachment) {}

std::shared_ptr<FbConnection> FbConnection::Attach(const ConnectionOptions& options) {
  return Translated([&] {
    Status st;
    auto dpb = Dpb(options, false);
    Ref<Firebird::IProvider> provider(Master()->getDispatcher());
    IAttachment* a = provider->attachDatabase(&st, options.database.c_str(), dpb->getBufferLength(&st),
                                              dpb->getBuffer(&st));
    return std::shared_ptr<FbConnection>(new FbConnection(options, a));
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
  index_.clear();
  lru_.clear();
  EndQuietly(explicit_, false);
  EndQuietly(readTx_, true);
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  attachment_->detach(&st);
  if (st.getState() & IStatus::STATE_ERRORS) attachment_->release();
  st.dispose();
}

std::shared_ptr<PreparedStatement> FbConnection::Prepare(const std::string& sql, ITransaction* tx) {
  Status st;
  auto p = std::make_shared<PreparedStatement>();
  p->sql = sql;
  p->statement.reset(attachment_->prepare(&st, tx, static_cast<unsigned>(sql.size()), sql.c_str(), 3,
                                          IStatement::PREPARE_PREFETCH_METADATA));
  ++prepared_;
  p->type = p->statement->getType(&st);
  p->output.reset(p->statement->getOutputMetadata(&st));
  p->messageLength = p->output->getMessageLength(&st);
  const unsigned count = p->output->getCount(&st);
  for (unsigned i = 0; i < count; ++i) {
    Column c;
    c.type = p->output->getType(&st, i) & ~1u;
    c.length = p->output->getLength(&st, i);
    c.offset = p->output->getOffset(&st, i);
    c.nullOffset = p->output->getNullOffset(&st, i);
    c.scale = p->output->getScale(&st, i);
    p->columns.push_back(c);
    p->names.emplace_back(p->output->getAlias(&st, i));
  }
  return p;
}

StatementLease FbConnection::Acquire(const std::string& sql, ITransaction* tx) {
  if (!options_.tuned) return StatementLease(Prepare(sql, tx), false);
  auto found = index_.find(sql);
  if (found != index_.end() && !(*found->second)->busy) {
    lru_.splice(lru_.begin(), lru_, found->second);
    return StatementLease(*found->second, true);
  }
  auto p = Prepare(sql, tx);
  // A statement already in use by an open cursor gets a twin for this use only.
  if (found == index_.end() && p->type != isc_info_sql_stmt_ddl && options_.cacheSize > 0) {
    lru_.push_front(p);
    index_[sql] = lru_.begin();
    while (lru_.size() > options_.cacheSize) {
      index_.erase(lru_.back()->sql);
      lru_.pop_back();
    }
  }
  return StatementLease(std::move(p), false);
}

void FbConnection::Forget(const std::string& sql) {
  auto found = index_.find(sql);
  if (found == index_.end()) return;
  lru_.erase(found->second);
  index_.erase(found);
}

void FbConnection::ClearStatementCache() {
  index_.clear();
  lru_.clear();
}

StatementStats FbConnection::Stats() const { return StatementStats{lru_.size(), prepared_}; }

// Runs `body` with the statement for `sql`; a cached statement that the metadata left behind is
// dropped and `body` runs once more with a freshly prepared one.
template <class F>
auto FbConnection::WithStatement(const std::string& sql, ITransaction* tx, F&& body) {
  {
    StatementLease lease = Acquire(sql, tx);
    try {
      return body(lease);
    } catch (const Firebird::FbException& e) {
      if (!lease.reused() || !IsStaleStatement(e.getStatus())) throw;
    }
  }
  Forget(sql);
  StatementLease fresh = Acquire(sql, tx);
  return body(fresh);
}

FbConnection::Scope FbConnection::ReadScope() {
  if (explicit_) return Scope(explicit_, false);
  if (!options_.tuned) return OwnScope(false);
  if (!readTx_) readTx_ = Begin(attachment_, kReadTpb, sizeof kReadTpb);
  return Scope(readTx_, false);
}

FbConnection::Scope FbConnection::OwnScope(bool write, std::chrono::seconds lockTimeout) {
  // The default transaction of a naive host: snapshot, read-write, waiting.
  if (!options_.tuned) return Scope(Begin(attachment_, nullptr, 0), true);
  if (!write) return Scope(Begin(attachment_, kReadTpb, sizeof kReadTpb), true);
  const auto tpb = WriteTpb(lockTimeout);
  return Scope(Begin(attachment_, tpb.data(), static_cast<unsigned>(tpb.size())), true);
}

void FbConnection::Decode(const PreparedStatement& p, const unsigned char* msg, ITransaction* tx, Row& row) {
  row.assign(p.columns.size(), FbValue{});
  for (std::size_t i = 0; i < p.columns.size(); ++i) {
    const Column& c = p.columns[i];
    FbValue& v = row[i];
    std::int16_t isNull = 0;
    std::memcpy(&isNull, msg + c.nullOffset, sizeof isNull);
    if (isNull) continue;
    const unsigned char* data = msg + c.offset;
    auto read = [data](auto& out) { std::memcpy(&out, data, sizeof out); };
    switch (c.type) {
      case SQL_TEXT: {
        // CHAR columns come padded with blanks to their length.
        std::string s(reinterpret_cast<const char*>(data), c.length);
        s.erase(s.find_last_not_of(' ') + 1);
        v.kind = FbValue::Kind::Text;
        v.text = std::move(s);
        break;
      }
      case SQL_VARYING: {
        std::uint16_t n = 0;
        read(n);
        v.kind = FbValue::Kind::Text;
        v.text.assign(reinterpret_cast<const char*>(data + 2), n);
        break;
      }
      case SQL_SHORT:
      case SQL_LONG:
      case SQL_INT64: {
        if (c.type == SQL_SHORT) {
          std::int16_t x = 0;
          read(x);
          v.integer = x;
        } else if (c.type == SQL_LONG) {
          std::int32_t x = 0;
          read(x);
          v.integer = x;
        } else {
          read(v.integer);
        }
        v.kind = FbValue::Kind::Integer;
        v.scale = c.scale;
        v.text = ScaledText(v.integer, c.scale);
        break;
      }
      case SQL_FLOAT: {
        float x = 0;
        read(x);
        v.kind = FbValue::Kind::Real;
        v.real = x;
        v.text = RealText(v.real);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT:
        read(v.real);
        v.kind = FbValue::Kind::Real;
        v.text = RealText(v.real);
        break;
      case SQL_TYPE_DATE: {
        ISC_DATE d = 0;
        read(d);
        v.kind = FbValue::Kind::DateTime;
        v.real = DaysFromFbDate(d);
        v.text = DateText(d);
        break;
      }
      case SQL_TYPE_TIME: {
        ISC_TIME t = 0;
        read(t);
        v.kind = FbValue::Kind::DateTime;
        v.real = DayFractionFromFbTime(t);
        v.text = TimeText(t);
        break;
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts{};
        read(ts);
        v.kind = FbValue::Kind::DateTime;
        v.real = DaysFromFbDate(ts.timestamp_date) + DayFractionFromFbTime(ts.timestamp_time);
        v.text = DateText(ts.timestamp_date) + " " + TimeText(ts.timestamp_time);
        break;
      }
      case SQL_BOOLEAN:
        v.kind = FbValue::Kind::Boolean;
        v.boolean = *data != 0;
        v.text = v.boolean ? "True" : "False";
        break;
      case SQL_BLOB: {
        ISC_QUAD id{};
        read(id);
        Status st;
        Ref<Firebird::IBlob> blob(attachment_->openBlob(&st, tx, &id, 0, nullptr));
        char chunk[8192];
        unsigned got = 0;
        for (;;) {
          const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
          if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
          v.text.append(chunk, got);
        }
        blob->close(&st);
        blob.release();
        v.kind = FbValue::Kind::Text;
        break;
      }
      default:
        throw DatabaseError("Tipo de coluna não suportado pelo host: " + std::to_string(c.type));
    }
  }
}

std::optional<Row> FbConnection::FirstRow(const std::string& sql) {
  ThrowIfCancelled();
  return Translated([&] {
    Scope scope = ReadScope();
    std::optional<Row> row = WithStatement(sql, scope.tx(), [&](StatementLease& lease) -> std::optional<Row> {
      Status st;
      Ref<IResultSet> cursor(
          lease->statement->openCursor(&st, scope.tx(), nullptr, nullptr, lease->output.get(), 0));
      std::vector<unsigned char> message(lease->messageLength);
      std::optional<Row> first;
      if (cursor->fetchNext(&st, message.data()) == IStatus::RESULT_OK)
        Decode(*lease, message.data(), scope.tx(), first.emplace());
      cursor->close(&st);
      cursor.release();
      return first;
    });
    scope.Done();
    return row;
  });
}

std::unique_ptr<FbRows> FbConnection::Open(const std::string& sql) {
  ThrowIfCancelled();
  return Translated([&]() -> std::unique_ptr<FbRows> {
    Scope scope = ReadScope();
    if (explicit_) {
      // Cursors end with their transaction, so rows read inside one are kept at once.
      auto rows = std::make_unique<BufferedRows>();
      WithStatement(sql, scope.tx(), [&](StatementLease& lease) {
        Status st;
        Ref<IResultSet> cursor(
            lease->statement->openCursor(&st, scope.tx(), nullptr, nullptr, lease->output.get(), 0));
        std::vector<unsigned char> message(lease->messageLength);
        rows->rows.clear();
        while (cursor->fetchNext(&st, message.data()) == IStatus::RESULT_OK)
          Decode(*lease, message.data(), scope.tx(), rows->rows.emplace_back());
        cursor->close(&st);
        cursor.release();
        rows->names = lease->names;
      });
      return rows;
    }
    return WithStatement(sql, scope.tx(), [&](StatementLease& lease) -> std::unique_ptr<FbRows> {
      Status st;
      IResultSet* cursor =
          lease->statement->openCursor(&st, scope.tx(), nullptr, nullptr, lease->output.get(), 0);
      ITransaction* tx = scope.tx();
      ITransaction* owned = scope.owned() ? scope.Release() : nullptr;
      return std::make_unique<CursorRows>(shared_from_this(), std::move(lease), cursor, tx, owned);
    });
  });
}

void FbConnection::RunWrite(const std::string& sql, ITransaction* tx) {
  WithStatement(sql, tx, [&](StatementLease& lease) {
    Status st;
    if (lease->type == isc_info_sql_stmt_ddl) ClearStatementCache();
    if (lease->type == isc_info_sql_stmt_select || lease->type == isc_info_sql_stmt_select_for_upd) {
      Ref<IResultSet> cursor(lease->statement->openCursor(&st, tx, nullptr, nullptr, lease->output.get(), 0));
      cursor->close(&st);
      cursor.release();
      return;
    }
    std::vector<unsigned char> message(lease->messageLength);
    lease->statement->execute(&st, tx, nullptr, nullptr, lease->output.get(), message.data());
  });
}

void FbConnection::Execute(const std::string& sql) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + options_.lockWait;
  for (int attempt = 1;; ++attempt) {
    ThrowIfCancelled();
    try {
      Translated([&] {
        if (explicit_) return RunWrite(sql, explicit_);
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
        Scope scope = OwnScope(true, left);
        RunWrite(sql, scope.tx());
        scope.Done();
      });
      return;
    } catch (const DatabaseError& e) {
      const bool unique = IsUniqueViolation(e);
      // A snapshot transaction of its own would meet the same conflict again.
      if (!(unique || IsWriteConflict(e)) || cancelled_ || (explicit_ && !options_.tuned)) throw;
      if (Clock::now() >= deadline) ThrowRowHeld(sql, e);
      if (unique && attempt >= kUniqueKeyAttempts) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(attempt, 50)));
  }
}

void FbConnection::ThrowRowHeld(const std::string& sql, const DatabaseError& cause) {
  const WriteTarget target = WrittenObject(sql);
  std::string where = target.name.empty() ? std::string("do banco de dados") : "de " + target.name;
  if (target.procedure) {
    // The procedure's tables, from the catalogue; the procedure's own name when that can't be read.
    try {
      std::string quoted = "'";
      for (char c : target.name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      auto rows = Open(
          "select distinct trim(rdb$depended_on_name) from rdb$dependencies where rdb$dependent_type = 5 "
          "and rdb$depended_on_type = 0 and rdb$dependent_name = " +
          quoted + "'");
      std::string tables;
      for (Row row; rows->Next(row);) tables += (tables.empty() ? "" : ", ") + row.front().text;
      if (!tables.empty()) where = "de " + tables + " (procedimento " + target.name + ")";
    } catch (const DatabaseError&) {
      where = "do procedimento " + target.name;
    }
  }
  throw DatabaseError(
      "Um registro " + where + " está preso pela transação de outra estação: a gravação esperou " +
          std::to_string(options_.lockWait.count()) + " s e desistiu. Firebird: " + cause.what(),
      cause.Codes());
}

void FbConnection::Cancel() {
  cancelled_ = true;
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  attachment_->cancelOperation(&st, fb_cancel_raise);
  st.dispose();
}

void FbConnection::ThrowIfCancelled() const {
  if (cancelled_) throw DatabaseError("Operação cancelada", {isc_cancelled});
}

void FbConnection::StartTransaction() {
  if (explicit_) throw DatabaseError("Já existe uma transação em andamento");
  ThrowIfCancelled();
  Translated([&] {
    const auto tpb = WriteTpb(options_.lockWait);
    explicit_ = options_.tuned ? Begin(attachment_, tpb.data(), static_cast<unsigned>(tpb.size()))
                               : Begin(attachment_, nullptr, 0);
  });
}

void FbConnection::Commit() {
  if (!explicit_) throw DatabaseError("Nenhuma transação em andamento");
  Translated([&] {
    Status st;
    explicit_->commit(&st);
    explicit_ = nullptr;
  });
}

void FbConnection::Rollback() {
  if (!explicit_) throw DatabaseError("Nenhuma transação em andamento");
  Translated([&] {
    Status st;
    explicit_->rollback(&st);
    explicit_ = nullptr;
  });
}

}  // namespace kesthost
