#pragma once

// One attachment to a Firebird database through the engine's C++ object API, with the host's
// transaction rules and its cache of prepared statements.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "FbValue.h"
#include "KestHost.h"

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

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

using Row = std::vector<FbValue>;

// The rows of an open statement.
class FbRows {
 public:
  virtual ~FbRows() = default;
  virtual bool Next(Row& row) = 0;  // false after the last row
  std::vector<std::string> names;
};

struct PreparedStatement;
class StatementLease;

// Reads outside an explicit transaction run in one kept read-only read-committed transaction (so each
// read sees every committed write, and holds back no garbage collection); writes outside one run in a
// read-write transaction committed at once; between StartTransaction and Commit/Rollback everything
// runs in that transaction. A write that a concurrent writer got to first (an update conflict, or the
// same new key) runs again, until `lockWait` has passed since it began. With `tuned` off, every
// statement gets a default transaction of its own and is prepared anew.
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
  bool InTransaction() const { return explicit_ != nullptr; }

  // Cancels the operation running now on another thread and fails every later one; the attachment
  // stays until the connection goes. Safe to call from any thread.
  void Cancel();

  // Prepared statements hold the metadata they use; DDL clears them first.
  void ClearStatementCache();
  StatementStats Stats() const;

 private:
  FbConnection(const ConnectionOptions& options, Firebird::IAttachment* attachment);
  class Scope;
  friend class StatementLease;
  friend class CursorRows;

  StatementLease Acquire(const std::string& sql, Firebird::ITransaction* tx);
  std::shared_ptr<PreparedStatement> Prepare(const std::string& sql, Firebird::ITransaction* tx);
  void Forget(const std::string& sql);
  template <class F>
  auto WithStatement(const std::string& sql, Firebird::ITransaction* tx, F&& body);
  Scope ReadScope();
  Scope OwnScope(bool write, std::chrono::seconds lockTimeout = {});
  void RunWrite(const std::string& sql, Firebird::ITransaction* tx);
  [[noreturn]] void ThrowRowHeld(const std::string& sql, const DatabaseError& cause);
  void ThrowIfCancelled() const;
  void Decode(const PreparedStatement& p, const unsigned char* msg, Firebird::ITransaction* tx, Row& row);

  ConnectionOptions options_;
  Firebird::IAttachment* attachment_ = nullptr;
  Firebird::ITransaction* explicit_ = nullptr;
  Firebird::ITransaction* readTx_ = nullptr;
  std::list<std::shared_ptr<PreparedStatement>> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<std::shared_ptr<PreparedStatement>>::iterator> index_;
  std::uint64_t prepared_ = 0;
  std::atomic<bool> cancelled_{false};
};

}  // namespace kesthost
