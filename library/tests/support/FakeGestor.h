/*
 * Stands in for the host's manager object in tests. Gestor hands out an environment, a database, a
 * parameter service and an active form, all built from one GestorState that the test edits through
 * Gestor::state. Each Gestor getter adds to hostCalls and GetFilial adds to getFilialCalls, so a
 * test can count what the library asked for. failAmbiente makes GetAmbiente throw, and
 * Database::failOn makes matching statements throw. HostRecord packs a Gestor into the record the
 * library is given.
 */
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cfgstore/UnDllInt.h"

// Host services for tests that need only a few of them: counts what the library asks for, and can be
// told to fail. Counted objects delete themselves at zero like the host's would.
namespace fake {

// A result without rows.
class EmptyDataSet : public TSingleThreadCounted<IDataSet> {
 public:
  bool Eof() override { return true; }
  void Next() override {}
  int32_t FieldCount() override { return 0; }
  bool IsNull(int32_t) override { return true; }
  std::string AsString(int32_t) override { return {}; }
  std::string FieldName(int32_t) override { return {}; }
};

// Records every statement, and every result is empty; a statement containing `failOn` fails with `failure`.
class Database : public TSingleThreadCounted<IDatabase> {
 public:
  void StartTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  void ExecSQL(const std::string& sql) override { Run(sql); }
  // Each getter records the statement through Run first and then returns the caller's default;
  // when Run throws for a matching statement, no value is returned.
  int32_t GetInteger(const std::string& sql, int32_t def) override { return Run(sql), def; }
  std::string GetString(const std::string& sql, const std::string& def) override { return Run(sql), def; }
  char GetChar(const std::string& sql, char def) override { return Run(sql), def; }
  bool GetBoolean(const std::string& sql, bool def) override { return Run(sql), def; }
  double GetFloat(const std::string& sql, double def) override { return Run(sql), def; }
  TDateTime GetTime(const std::string& sql, TDateTime def) override { return Run(sql), def; }
  bool Exists(const std::string& sql) override { return Run(sql), false; }
  // Open hands back a new empty data set on each call, while CreateQuery returns an empty pointer.
  IPtr<IDataSet> Open(const std::string& sql) override { return Run(sql), MakeCounted<EmptyDataSet>(); }
  IPtr<IQuery> CreateQuery(const std::string& sql) override { return Run(sql), nullptr; }

  std::vector<std::string> statements;
  std::string failOn;  // empty: nothing fails
  std::string failure = "falha do banco";

 private:
  // The statement is pushed before the failure check, so a failing statement still shows in
  // `statements`; with failOn "UPDATE", "UPDATE t SET x=1" is recorded and then throws
  // runtime_error carrying `failure`.
  void Run(const std::string& sql) {
    statements.push_back(sql);
    if (!failOn.empty() && sql.find(failOn) != std::string::npos) throw std::runtime_error(failure);
  }
};

// Per-user settings kept in memory, keyed "section|key".
class UserParams : public TSingleThreadCounted<IUserParams> {
 public:
  // Section "Grid" and key "Width" look up "Grid|Width"; an unset pair returns `def` and stores
  // nothing.
  std::string GetConfig(const std::string& section, const std::string& key, const std::string& def) override {
    const auto found = values.find(section + "|" + key);
    return found == values.end() ? def : found->second;
  }
  void SetConfig(const std::string& section, const std::string& key, const std::string& value) override {
    values[section + "|" + key] = value;
  }
  std::map<std::string, std::string> values;
};

// A parameter service that hands out only itself and its user settings.
class Params : public TSingleThreadCounted<IParams> {
 public:
  explicit Params(IPtr<IUserParams> user) : user_(std::move(user)) {}
  void ReleaseModules() override {}
  void SetApplicationHandle(TWindowHandle) override {}
  IPtr<IDataSet> OpenQueryByName(const std::string&, TKestParamList*) override { return {}; }
  IPtr<IDataSet> OpenQueryById(int32_t, TKestParamList*) override { return {}; }
  void ExecQueryByName(const std::string&, TKestParamList*) override {}
  void ExecQueryById(int32_t, TKestParamList*) override {}
  void PauseCrashReports() override {}
  void UnloadModule(const std::string&) override {}
  std::string GetModuleCaption(const std::string&) override { return {}; }
  TStringList GetLoadedModules() override { return {}; }
  // Hands back this same object rather than a new service.
  IPtr<IParams> GetParamsIntf() override { return IPtr<IParams>(this); }
  IPtr<IParametros> GetParametros() override { return {}; }
  // The same UserParams given at construction, so settings the library writes can be read back
  // from that object's map.
  IPtr<IUserParams> GetUserParams() override { return user_; }
  IPtr<ISMTPParams> GetSMTPParams() override { return {}; }
  bool GetLegacyValue(const std::string&, std::string&) override { return false; }
  char GetChar(const std::string&, char def) override { return def; }
  bool GetBoolean(const std::string&, bool def) override { return def; }
  int32_t GetInteger(const std::string&, int32_t def) override { return def; }
  double GetFloat(const std::string&, double def) override { return def; }
  std::string GetString(const std::string&, const std::string& def) override { return def; }
  TDateTime GetTime(const std::string&, TDateTime def) override { return def; }
  std::string GetOverride(const std::string&) override { return {}; }
  bool HasOverride(const std::string&) override { return false; }
  bool ExistsLike(const std::string&) override { return false; }
  std::unique_ptr<QImage> GetReportLogo() override { return {}; }
  IPtr<IDataSet> OpenTabelaParams() override { return {}; }
  bool SetValue(const std::string&, const std::string&) override { return false; }

 private:
  IPtr<IUserParams> user_;
};

// Shared by a Gestor and every Ambiente it makes. database and params start empty, so their
// getters return empty pointers until a test sets them.
struct GestorState {
  std::string filial = "1";
  std::string appDir = "/tmp/";
  std::string iniFile;
  std::string componentName = "frmPrincipal";
  bool failAmbiente = false;
  int getFilialCalls = 0;
  int hostCalls = 0;
  IPtr<IDatabase> database;
  IPtr<IParams> params;
};

class Ambiente : public TSingleThreadCounted<IAmbiente> {
 public:
  explicit Ambiente(std::shared_ptr<GestorState> state) : state_(std::move(state)) {}
  bool ShowErrors() override { return false; }
  // Only GetFilial is counted here; the other Ambiente getters leave both counters alone.
  std::string GetFilial() override {
    ++state_->getFilialCalls;
    return state_->filial;
  }
  std::string GetAppDir() override { return state_->appDir; }
  std::string GetIniFile() override { return state_->iniFile; }

 private:
  std::shared_ptr<GestorState> state_;
};

class Formulario : public TSingleThreadCounted<IFormularioAtivo> {
 public:
  explicit Formulario(std::string name) : name_(std::move(name)) {}
  std::string GetComponentName() override { return name_; }

 private:
  std::string name_;
};

class Gestor : public TSingleThreadCounted<IGestor> {
 public:
  // Without an argument each Gestor gets its own fresh state; passing one lets several gestors
  // share settings and counters.
  explicit Gestor(std::shared_ptr<GestorState> state = std::make_shared<GestorState>())
      : state(std::move(state)) {}
  // The count rises before the failure check, so a call that throws is still counted. Each call
  // builds a new Ambiente on the same state, so later changes to filial show through environments
  // handed out earlier.
  IPtr<IAmbiente> GetAmbiente() override {
    ++state->hostCalls;
    if (state->failAmbiente) throw std::runtime_error("ambiente indisponível");
    return MakeCounted<Ambiente>(state);
  }
  IPtr<IDatabase> GetDatabase() override {
    ++state->hostCalls;
    return state->database;
  }
  IPtr<IParams> GetParams() override {
    ++state->hostCalls;
    return state->params;
  }
  IPtr<IFormularioAtivo> GetFormularioAtivo() override {
    ++state->hostCalls;
    // The name is copied when the form is made, so a later change to componentName does not rename
    // a form already handed out.
    return MakeCounted<Formulario>(state->componentName);
  }
  IPtr<IRecordProvider> GetRecordProvider() override {
    ++state->hostCalls;
    return {};
  }

  std::shared_ptr<GestorState> state;
};

inline IPtr<Gestor> MakeGestor() { return MakeCounted<Gestor>(); }

// appHandle is 0 unless the test passes a window handle.
inline TParamsGetDlls HostRecord(IPtr<IGestor> gestor, TWindowHandle appHandle = 0) {
  TParamsGetDlls hosts;
  hosts.AppHandle = appHandle;
  hosts.Gestor = std::move(gestor);
  return hosts;
}

}  // namespace fake
