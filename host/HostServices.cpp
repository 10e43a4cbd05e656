/*
 * Implements the host services the library calls, all reached through the TGestor that
 * CreateGestor builds. The TGestor creates the environment, database, record and form services at
 * once, and holds a parameter service only after SetGestorParams. TDatabase forwards each call to
 * its FbConnection inside Recorded, which keeps the message of the last failure in a record shared
 * with every TQuery the database creates. TakeDatabaseFailure hands that message out once. The
 * free functions reach the concrete TGestor through HostGestor.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "Executable.h"
#include "FbConnection.h"
#include "KestHost.h"
#include "SqlText.h"

namespace kesthost {
namespace {

class TDataSet final : public TThreadSafeCounted<IDataSet> {
 public:
  // Fetches the first row at once. Eof is already true for an empty result, and the first row's
  // fields can be read without calling Next.
  explicit TDataSet(std::unique_ptr<FbRows> rows) : rows_(std::move(rows)) { Next(); }
  bool Eof() override { return eof_; }
  void Next() override {
    // Once at the end, further calls do nothing, and Field refuses to read what row_ still holds.
    if (!eof_) eof_ = !rows_->Next(row_);
  }
  int32_t FieldCount() override { return static_cast<int32_t>(rows_->names.size()); }
  bool IsNull(int32_t field) override { return Field(field).IsNull(); }
  std::string AsString(int32_t field) override { return Field(field).text; }
  std::string FieldName(int32_t field) override {
    CheckIndex(field);
    return rows_->names[static_cast<std::size_t>(field)];
  }

 private:
  void CheckIndex(int32_t field) const {
    if (field < 0 || static_cast<std::size_t>(field) >= rows_->names.size())
      throw DatabaseError("Campo " + std::to_string(field) + " fora do conjunto de dados");
  }
  // The index is checked before eof, so a bad index raises the same error whether or not rows
  // remain.
  const FbValue& Field(int32_t field) {
    CheckIndex(field);
    if (eof_) throw DatabaseError("O conjunto de dados não tem registro atual");
    return row_[static_cast<std::size_t>(field)];
  }

  std::unique_ptr<FbRows> rows_;
  Row row_;
  bool eof_ = false;
};

// The message of the database service's last failure, kept for the host: the library drops some
// failures and only shows others.
using FailureRecord = std::shared_ptr<std::optional<std::string>>;

// Runs `body` and returns what it returns. A std::exception's message overwrites the shared
// record, and the exception goes on to the caller.
template <class F>
auto Recorded(const FailureRecord& record, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    *record = e.what();
    throw;
  }
}

class TQuery final : public TThreadSafeCounted<IQuery> {
 public:
  // Shares the database's failure record, so a failed Execute is reported by the same
  // TakeDatabaseFailure.
  TQuery(std::shared_ptr<FbConnection> connection, std::string sql, FailureRecord failure)
      : connection_(std::move(connection)), sql_(std::move(sql)), failure_(std::move(failure)) {}
  void Execute() override {
    Recorded(failure_, [&] { connection_->Execute(sql_); });
  }

 private:
  std::shared_ptr<FbConnection> connection_;
  std::string sql_;
  FailureRecord failure_;
};

class TDatabase final : public TThreadSafeCounted<IDatabase> {
 public:
  explicit TDatabase(std::shared_ptr<FbConnection> connection) : connection_(std::move(connection)) {}

  void StartTransaction() override {
    Recorded(failure_, [&] { connection_->StartTransaction(); });
  }
  void Commit() override {
    Recorded(failure_, [&] { connection_->Commit(); });
  }
  void Rollback() override {
    Recorded(failure_, [&] { connection_->Rollback(); });
  }
  void ExecSQL(const std::string& sql) override {
    Recorded(failure_, [&] { connection_->Execute(sql); });
  }
  int32_t GetInteger(const std::string& sql, int32_t def) override {
    auto v = First(sql);
    // Only the read runs inside Recorded. A value that does not convert raises DatabaseError to
    // the caller without being recorded.
    return v ? ToInteger(*v) : def;
  }
  std::string GetString(const std::string& sql, const std::string& def) override {
    auto v = First(sql);
    // The text form, whatever the column's kind.
    return v ? v->text : def;
  }
  char GetChar(const std::string& sql, char def) override {
    auto v = First(sql);
    return v ? ToChar(*v, def) : def;
  }
  bool GetBoolean(const std::string& sql, bool def) override {
    auto v = First(sql);
    return v ? ToBoolean(*v) : def;
  }
  double GetFloat(const std::string& sql, double def) override {
    auto v = First(sql);
    return v ? ToFloat(*v) : def;
  }
  TDateTime GetTime(const std::string& sql, TDateTime def) override {
    auto v = First(sql);
    return v ? ToDateTime(*v) : def;
  }
  bool Exists(const std::string& sql) override {
    // True for any row, even one whose first column is null, which First would treat as no value.
    return Recorded(failure_, [&] { return connection_->FirstRow(sql).has_value(); });
  }
  IPtr<IDataSet> Open(const std::string& sql) override {
    // TDataSet fetches its first row in its constructor, inside Recorded, so a failure of that
    // fetch is recorded too.
    return Recorded(failure_, [&] { return MakeCounted<TDataSet>(connection_->Open(sql)); });
  }
  IPtr<IQuery> CreateQuery(const std::string& sql) override {
    // Keeps the text returned by ProcedureCallText; nothing reaches the database until Execute.
    return MakeCounted<TQuery>(connection_, ProcedureCallText(sql), failure_);
  }

  FbConnection& connection() { return *connection_; }
  // Empties the record, so each failure is handed out once and a later call gives none until a new
  // failure occurs.
  std::optional<std::string> TakeFailure() { return std::exchange(*failure_, std::nullopt); }

 private:
  // The first column of the first row; none when there is no row or it is null.
  std::optional<FbValue> First(const std::string& sql) {
    auto row = Recorded(failure_, [&] { return connection_->FirstRow(sql); });
    // An empty row is treated like no row at all.
    if (!row || row->empty() || row->front().IsNull()) return std::nullopt;
    return std::move(row->front());
  }

  std::shared_ptr<FbConnection> connection_;
  // Made together with the database and handed on to each TQuery it creates.
  FailureRecord failure_ = std::make_shared<std::optional<std::string>>();
};

class TAmbiente final : public TThreadSafeCounted<IAmbiente> {
 public:
  explicit TAmbiente(const HostConfig& config) : config_(config) {}
  bool ShowErrors() override { return config_.showErrors; }
  std::string GetFilial() override { return config_.filial; }
  std::string GetAppDir() override { return config_.appDir; }
  std::string GetIniFile() override { return config_.iniFile; }

 private:
  HostConfig config_;
};

class TRecordProvider final : public TThreadSafeCounted<IRecordProvider> {
 public:
  explicit TRecordProvider(std::string text) { record_.RecordText = std::move(text); }
  THostRecord* GetRecord() override { return &record_; }

 private:
  THostRecord record_;
};

class TFormularioAtivo final : public TThreadSafeCounted<IFormularioAtivo> {
 public:
  explicit TFormularioAtivo(std::string name) : name_(std::move(name)) {}
  std::string GetComponentName() override { return name_; }

 private:
  std::string name_;
};

class TGestor final : public TThreadSafeCounted<IGestor> {
 public:
  // Members are built in declaration order: ambiente_ first, then the attachment, which fails here
  // on a bad path before the record and form services exist.
  explicit TGestor(const HostConfig& config)
      : ambiente_(MakeCounted<TAmbiente>(config)),
        database_(MakeCounted<TDatabase>(FbConnection::Attach(
            ConnectionOptions{config.database, config.user, config.password, config.tuned,
                              config.statementCacheSize, config.lockWait}))),
        recordProvider_(MakeCounted<TRecordProvider>(config.recordText)),
        formulario_(MakeCounted<TFormularioAtivo>(config.componentName)) {}

  IPtr<IAmbiente> GetAmbiente() override { return ambiente_; }
  IPtr<IDatabase> GetDatabase() override { return database_; }
  // Empty until SetGestorParams sets it.
  IPtr<IParams> GetParams() override { return params_; }
  IPtr<IFormularioAtivo> GetFormularioAtivo() override { return formulario_; }
  IPtr<IRecordProvider> GetRecordProvider() override { return recordProvider_; }

  void SetParams(IPtr<IParams> params) { params_ = std::move(params); }
  // database_ is only ever the TDatabase made in the constructor, which the static_cast relies on.
  TDatabase& database() const { return *static_cast<TDatabase*>(database_.get()); }

 private:
  IPtr<IAmbiente> ambiente_;
  IPtr<IDatabase> database_;
  IPtr<IRecordProvider> recordProvider_;
  IPtr<IFormularioAtivo> formulario_;
  IPtr<IParams> params_;
};

TGestor& HostGestor(IGestor* gestor) {
  // Only a TGestor made by CreateGestor passes; any other IGestor implementation raises
  // invalid_argument.
  auto* g = dynamic_cast<TGestor*>(gestor);
  if (!g) throw std::invalid_argument("IGestor não foi criado por CreateGestor");
  return *g;
}

}  // namespace

IPtr<IGestor> CreateGestor(const HostConfig& config) {
  // The library puts the branch code into SQL as it is, so nothing but a number may reach it.
  if (config.filial.empty() || !std::all_of(config.filial.begin(), config.filial.end(),
                                            [](unsigned char c) { return std::isdigit(c); }))
    throw std::invalid_argument("Código de filial inválido (somente dígitos): '" + config.filial + "'");
  // Works on a copy, so filling in the folder leaves the caller's config unchanged.
  HostConfig effective = config;
  if (effective.appDir.empty()) effective.appDir = kest::ExecutableFolder();
  // Adds a trailing slash when it is missing, so "/opt/kest" becomes "/opt/kest/".
  if (effective.appDir.back() != '/') effective.appDir += '/';
  return MakeCounted<TGestor>(effective);
}

void SetGestorParams(IGestor* gestor, IPtr<IParams> params) {
  HostGestor(gestor).SetParams(std::move(params));
}

StatementStats GetStatementStats(IGestor* gestor) {
  return HostGestor(gestor).database().connection().Stats();
}

std::optional<std::string> TakeDatabaseFailure(IGestor* gestor) {
  return HostGestor(gestor).database().TakeFailure();
}

// Calls the connection directly, outside Recorded.
void CancelDatabaseWork(IGestor* gestor) { HostGestor(gestor).database().connection().Cancel(); }

std::string DefaultLibraryPath() {
  const std::string beside = kest::ExecutableFolder() + "libcfgstore.so";
  std::error_code ec;
  // The error_code form of exists does not throw; an error counts as absent and falls back to the
  // SONAME.
  return std::filesystem::exists(beside, ec) ? beside : CFGSTORE_SONAME;
}

}  // namespace kesthost
