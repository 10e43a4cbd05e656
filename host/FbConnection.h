#pragma once

// One attachment to a Firebird database through the engine's C++ object API, with the host's
// transaction rules, its cache of prepared statements and its cache of catalogue answers.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "FbStatement.h"
#include "KestHost.h"
#include "LruMap.h"
#include "SqlText.h"
#include "StatementCache.h"

namespace kesthost {

struct ConnectionOptions {
  std::string database;  // a local file path or a server connection string
  std::string user = "SYSDBA";
  std::string password;
  bool tuned = true;
  std::size_t cacheSize = 64;
  // How long a write waits, in all, for rows that other transactions hold.
  std::chrono::seconds lockWait{30};
};

// The rows of an open statement.
class FbRows {
 public:
  virtual ~FbRows() = default;
  virtual bool Next(Row& row) = 0;  // false after the last row
  std::vector<std::string> names;
};

class AnswerWatch;
class CatalogueCache;

// Reads outside an explicit transaction run in one kept read-only read-committed transaction (so each
// read sees every committed write, and holds back no garbage collection); writes outside one run in a
// read-write transaction committed at once; between StartTransaction and Commit/Rollback everything runs
// in that transaction. A read that may write (a lock, a block, a procedure or function of the database
// that writes) runs as a write. A write that a concurrent writer got to first (an update conflict, or
// the same new key) runs again, until `lockWait` has passed since it began. Tuned, the texts of a
// statement go in as parameters of one prepared shape where the engine takes them as the texts they
// are, and reads of the catalogue alone are answered from the results kept since the last DDL. With
// `tuned` off, every statement gets a default transaction of its own and is prepared anew as written.
//
// When the server drops the connection (restarted, shut down, the network gone), the statement attaches
// again, with an empty statement cache, a new catalogue copy and a new wait for the DDL event, and runs
// once more outside an explicit transaction (the library's statements are safe to run twice: reads,
// update-or-insert, the procedure that sets a value); a server on its way down that drops the new
// attachment too gets more tries, all within kReattachWait of the first loss.
// Inside an explicit transaction the loss is reported and the transaction is gone: every statement
// fails until Commit (which fails) or Rollback. On a server, an operation that waits for an answer
// longer than the lock wait plus kAnswerMargin ends the connection and fails.
class FbConnection : public std::enable_shared_from_this<FbConnection> {
 public:
  static std::shared_ptr<FbConnection> Attach(const ConnectionOptions& options);
  // Creates the database file (UTF8, dialect 3) and attaches to it.
  static std::shared_ptr<FbConnection> Create(const ConnectionOptions& options);
  ~FbConnection();
  FbConnection(const FbConnection&) = delete;
  FbConnection& operator=(const FbConnection&) = delete;

  std::optional<Row> FirstRow(const std::string& sql);  // none when the statement returns no row
  std::unique_ptr<FbRows> Open(const std::string& sql);
  void Execute(const std::string& sql);

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return explicit_ != nullptr || transactionLost_; }

  // Cancels the operation running now on another thread and fails every later one; the attachment
  // stays until the connection goes. Safe to call from any thread.
  void Cancel();

  // Drops what holds the schema as it was: the prepared statements (which hold the metadata they use),
  // the shapes the engine refused, what is known of the database's procedures and functions, and the
  // catalogue answers. DDL of this attachment's and the event of another's call it, and so does
  // anything that may have missed DDL (after a time without a live event, or after attaching again).
  void ForgetSchema();
  StatementStats Stats() const;

  static constexpr std::chrono::seconds kReattachWait{10};
  static constexpr std::chrono::seconds kAnswerMargin{15};

  // Runs one operation of the connection: attached again first when an earlier one lost the
  // connection, bounded in its wait for the server, and run again after a lost connection when no
  // explicit transaction was open. Calls made inside one (the catalogue read after reattaching, say)
  // run as they are.
  enum Attempts { kAgain, kOnce };  // kOnce: neither attached again first nor run again (a cursor's fetch)
  template <class F>
  auto Guarded(F&& body, Attempts attempts = kAgain);
  // Counts the connections lost; rows opened before a loss can't be read on.
  std::uint64_t Generation() const { return generation_; }

 private:
  FbConnection(const ConnectionOptions& options, Firebird::IAttachment* attachment);
  class Scope;

  // What a statement may do besides reading, its calls of the database's code included.
  struct Effects {
    bool writes = false;
    bool changesSchema = false;
  };
  Effects EffectsOf(const SqlTokens& sql);
  Effects CalleeEffects(const std::string& name);
  // A statement as it runs: its texts taken out as parameters where the host does so, and its effects.
  struct Plan {
    ParameterizedSql parts;  // no literals when the statement runs as written
    Effects effects;
  };
  Plan PlanOf(const std::string& sql);
  void AnswerCatalogueAtHome();
  bool DdlAnnounced();
  void CatchUpWithSchema();
  void SchemaMayHaveChanged();
  CatalogueCache* Catalogue() const;
  std::optional<RowSet> KeepAnswer(const StatementLease& lease, const std::string& sql,
                                   Firebird::ITransaction* tx);
  StatementLease Acquire(const std::string& key, bool parameters, Firebird::ITransaction* tx);
  template <class F>
  auto Run(const std::string& key, const std::vector<std::string>& literals, Firebird::ITransaction* tx,
           F&& body);
  template <class F>
  auto WithStatement(const std::string& sql, const ParameterizedSql& parts, Firebird::ITransaction* tx,
                     F&& body);
  Scope ReadScope(const Effects& effects);
  Scope OwnScope(bool write, std::chrono::seconds lockTimeout);
  bool RunWrite(const std::string& sql, const ParameterizedSql& parts, Firebird::ITransaction* tx);
  void RunWithRetries(const std::string& sql);
  void EndTransaction(bool commit);
  [[noreturn]] void ThrowRowHeld(const std::string& sql, const DatabaseError& cause,
                                 std::chrono::steady_clock::duration waited);
  void ThrowIfCancelled() const;
  static Firebird::IAttachment* AttachTo(const ConnectionOptions& options, std::chrono::seconds connectWait);
  void Reattach(std::chrono::steady_clock::time_point deadline);
  DatabaseError NotBack(const DatabaseError& cause) const;
  void Retire();
  void Recover(const DatabaseError& failure, bool runAgain, std::chrono::steady_clock::time_point deadline);
  void AbortAttachment();

  ConnectionOptions options_;
  Firebird::IAttachment* attachment_ = nullptr;  // none after a loss, until attached again
  std::mutex attachmentMutex_;                   // attachment_ against Cancel and the answer watch
  Firebird::ITransaction* explicit_ = nullptr;
  Firebird::ITransaction* readTx_ = nullptr;
  StatementCache statements_;
  LruMap<bool> refusedShapes_;  // shapes whose texts the engine won't take as parameters
  std::unordered_map<std::string, Effects> callees_;
  LruMap<Effects> shapeEffects_;               // by shape: texts don't change what a statement may do
  std::vector<std::string> calling_;           // the callees whose effects are being read, against a cycle
  std::unique_ptr<CatalogueCache> catalogue_;  // none when naive
  std::chrono::steady_clock::time_point schemaForgotten_ = std::chrono::steady_clock::now();
  bool schemaTouched_ = false;  // the explicit transaction ran what may have changed the schema
  std::uint64_t prepared_ = 0;
  std::uint64_t forgotten_ = 0;
  std::atomic<bool> cancelled_{false};
  bool transactionLost_ = false;  // the caller's transaction went with the connection
  bool catalogueDue_ = false;     // attached again: the catalogue copy and the DDL wait are to be made
  int depth_ = 0;                 // Guarded operations under way
  std::uint64_t generation_ = 0;
  // What a lost connection left: released with the connection, once no cursor of theirs can be open.
  struct Retired {
    Firebird::IAttachment* attachment;
    Firebird::ITransaction* readTx;
  };
  std::vector<Retired> retired_;
  std::unique_ptr<AnswerWatch> watch_;  // on a server only
};

}  // namespace kesthost
