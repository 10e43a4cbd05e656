#pragma once

// The reference host: the host services that libcfgstore.so calls (IGestor, IAmbiente, IDatabase over
// Firebird 3, IRecordProvider, the current form) and the loader of the library itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cfgstore/UnDllInt.h"

namespace kesthost {

// A failure of the database service. The message is Firebird's own text (every line of its status
// vector) or, for a value that can't be converted to the type asked for, the host's.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, std::vector<std::intptr_t> codes = {});
  // Whether Firebird's status vector holds this error code (isc_...).
  bool HasCode(std::intptr_t code) const;
  const std::vector<std::intptr_t>& Codes() const { return codes_; }

 private:
  std::vector<std::intptr_t> codes_;
};

// Creates a new embedded database at `path` from the product schema. Fails when the file exists.
void CreateDatabase(const std::string& path);

struct HostConfig {
  // A local file path (embedded engine, no server) or a server connection string such as
  // "localhost:/var/lib/firebird/data/kest.fdb" or "inet://127.0.0.1:3050//path/kest.fdb".
  std::string database;
  std::string user = "SYSDBA";
  std::string password = "masterkey";
  std::string filial = "1";  // digits only: the library puts it into SQL unquoted
  std::string iniFile;
  std::string appDir;  // empty: the folder of the running executable
  bool showErrors = false;
  std::string recordText;
  std::string componentName = "frmPrincipal";
  // Reads outside an explicit transaction share one kept read-only read-committed transaction, the
  // quoted texts of a statement go in as parameters of one prepared shape (least recently used out),
  // and reads of the catalogue alone are answered from what the attachment read since the last DDL.
  // Off: each statement is prepared anew as written and runs in a default transaction of its own, for
  // comparison.
  bool tuned = true;
  std::size_t statementCacheSize = 64;
  // How long a write waits, in all, for rows that another station's open transaction holds, before it
  // fails naming their table.
  std::chrono::seconds lockWait{30};
};

// The host's manager service. Attaches to the database at once, so a bad path fails here.
IPtr<IGestor> CreateGestor(const HostConfig& config);

// Tells the host's IGestor which parameter service GetParams hands out. The service holds the IGestor
// too, so the host sets an empty reference before releasing the service to break that cycle.
void SetGestorParams(IGestor* gestor, IPtr<IParams> params);

struct StatementStats {
  std::size_t cached = 0;       // statements held in the cache now
  std::uint64_t prepared = 0;   // statements prepared since the attachment began
  std::size_t answers = 0;      // catalogue answers held now
  std::uint64_t forgotten = 0;  // times all of these were dropped with the schema they held
  bool live = false;            // the database announces every DDL to this attachment now
};
// What the database service's caches hold; for tests and the benchmark.
StatementStats GetStatementStats(IGestor* gestor);

// The message of the database service's last failure since the previous call, or none. The library
// drops some failures (SetConfig's) and only shows others (ExistsLike's); this is how the host learns
// that such an operation failed.
std::optional<std::string> TakeDatabaseFailure(IGestor* gestor);

// Cancels the database operation running now, from any thread (a signal's, say), and fails every later
// one; the attachment ends when the IGestor goes.
void CancelDatabaseWork(IGestor* gestor);

// libcfgstore.so loaded with dlopen. Every object the library made must be released before this object
// goes, since their code lives in the library.
class CfgstoreLibrary {
 public:
  explicit CfgstoreLibrary(const std::string& soPath);
  ~CfgstoreLibrary();
  CfgstoreLibrary(const CfgstoreLibrary&) = delete;
  CfgstoreLibrary& operator=(const CfgstoreLibrary&) = delete;

  IPtr<IParams> Create(const TParamsGetDlls& hosts);

 private:
  void* handle_ = nullptr;
  TGetDllParams* entry_ = nullptr;
};

// libcfgstore.so beside the running executable (the build tree), else the installed library by its
// SONAME, which the loader finds in the system's library folders.
std::string DefaultLibraryPath();

// One host session with libcfgstore.so: the host's manager, the library loaded, a parameter service
// created with the host record and handed to the manager. The members are made in the order they are
// declared and go in the reverse order, which is the one the library needs: the manager lets go of the
// service, the service goes (its code lives in the library), the library is unloaded (dropping its own
// reference on the manager, a call into the host), and the manager goes last.
class HostSession {
 public:
  HostSession(IPtr<IGestor> gestor, const std::string& libraryPath);
  HostSession(const HostConfig& config, const std::string& libraryPath);
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  const IPtr<IGestor>& Gestor() const { return gestor_; }
  const IPtr<IParams>& Params() const { return params_; }

 private:
  // The manager hands out the service for as long as this lives.
  class ParamsLink {
   public:
    ParamsLink(IGestor* gestor, IPtr<IParams> params);
    ~ParamsLink();
    ParamsLink(const ParamsLink&) = delete;
    ParamsLink& operator=(const ParamsLink&) = delete;

   private:
    IGestor* gestor_;
  };

  IPtr<IGestor> gestor_;
  CfgstoreLibrary library_;
  IPtr<IParams> params_;
  ParamsLink link_;
};

}  // namespace kesthost
