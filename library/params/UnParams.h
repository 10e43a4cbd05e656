#pragma once

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "Overrides.h"
#include "UnAcessoBase.h"

// The parameter service the library hands to its host. Typed reads look in the legacy table
// `parametros` (one column per parameter) first and in `params` (name, value, branch) otherwise;
// writes go to `params` for the host's branch. Overrides from the host's INI section "Params" and
// its command line are read once, at construction, and only answered when asked for.
class TParams : public TAcessoBase<IParams> {
 public:
  explicit TParams(const TParamsGetDlls& hosts);
  ~TParams() override;

  IPtr<IParams> GetParamsIntf() override;
  // The parameter-control module, loaded on first use; none once the modules were released.
  IPtr<IParametros> GetParametros() override;
  IPtr<IUserParams> GetUserParams() override;
  IPtr<ISMTPParams> GetSMTPParams() override;
  // Whether `parametros` has a column for `name`, and its text in the first row. A failing statement
  // is logged (and shown when the host shows errors) and counts as a missing column or an empty text.
  bool GetLegacyValue(const std::string& name, std::string& value) override;
  // An empty legacy text has no first character and gives `def`.
  char GetChar(const std::string& name, char def) override;
  // Beyond the tables, the twelve feature switches are true and any other name is `def`.
  bool GetBoolean(const std::string& name, bool def) override;
  int32_t GetInteger(const std::string& name, int32_t def) override;
  double GetFloat(const std::string& name, double def) override;
  std::string GetString(const std::string& name, const std::string& def) override;
  TDateTime GetTime(const std::string& name, TDateTime def) override;
  std::string GetOverride(const std::string& name) override;
  bool HasOverride(const std::string& name) override;
  // `pattern` with the database's LIKE wildcards; a failure is logged, shown, and gives false.
  bool ExistsLike(const std::string& pattern) override;
  // The picture named by "logo_relatorios", its format taken from the file's extension.
  std::unique_ptr<QImage> GetReportLogo() override;
  // Every row of `params`, every branch.
  IPtr<IDataSet> OpenTabelaParams() override;
  // False for an empty name; otherwise writes the value for the host's branch.
  bool SetValue(const std::string& name, const std::string& value) override;

  // Names whose value is true when neither table holds them (matched without letter case).
  static bool IsFeatureSwitch(const std::string& name);

 private:
  void LoadOverrides();
  // Every typed read: the legacy column's text through `fromLegacy` (the default where that gives
  // nothing), otherwise `fromParams` on the host's database with the single-value statement and the
  // default.
  template <class T, class FromParams>
  T ReadValue(const std::string& name, const T& def,
              std::type_identity_t<std::optional<T> (*)(const std::string&)> fromLegacy,
              FromParams fromParams);
  void ReportReadFailure(const std::exception& failure);

  std::string ValueSQL;
  IPtr<IUserParams> UserParams;
  IPtr<ISMTPParams> SMTPParams;
  TOverrideList Overrides;
};
