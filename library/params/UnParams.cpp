/*
 * Implements the parameter service: typed reads of named parameters, overrides from the INI file
 * and the command line, writes through a prepared query, and access to user, SMTP and
 * module-provided settings. Each typed getter goes through ReadValue. ReadValue first asks
 * GetLegacyValue whether the name is a column of the legacy table parametros and, if so, converts
 * that column's text. Otherwise it runs ValueSQL against the params table through the database
 * service's typed getter. Names enter statements as quoted literals through NameStatement. The
 * overrides are loaded at construction and answer only GetOverride and HasOverride; the typed
 * getters do not consult them.
 */
#include "UnParams.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

#include "Cp1252.h"
#include "Executable.h"
#include "IniFile.h"
#include "LegacyText.h"
#include "Paths.h"
#include "Text.h"
#include "TextUtils.h"
#include "UnParamsPQ.h"
#include "UnRaiseMsg.h"
#include "UnSMTPParams.h"
#include "UnUserParams.h"

namespace {

// These are the switches that GetBoolean reads as on when params has no row for them. They are
// compared in any ASCII letter case.
constexpr std::array<const char*, 12> kFeatureSwitches = {
    "est_prc_venda_simplificado",  "vendas_habilitar_desc_subtotal",
    "nf_ver_info_produto",         "nf_ver_dados_trib_produto",
    "nf_habilitar_filtro",         "nf_habilita_relatorio",
    "nf_habilita_fatura",          "nf_link_cad_produto",
    "nf_link_cad_cliente",         "nf_importa_pedido",
    "balcao_imp_venda_apos_fatur", "balcao_dtfaturamento_dia"};

// A text as an SQL literal that also survives the placeholder substitution of the query objects: a
// colon inside it ends the literal and a concatenation goes on, so no ":name" can form inside it.
std::string PlaceholderSafeLiteral(const std::string& text) {
  std::string literal;
  for (char c : QuotedStr(text)) {
    literal += c;
    // A quoted 'a:b' becomes 'a:' || 'b', so no colon is directly followed by a letter.
    if (c == ':') literal += "' || '";
  }
  return literal;
}

// `sqlTemplate` with its placeholder ":nome" standing for the name as an SQL literal.
std::string NameStatement(const std::string& sqlTemplate, const std::string& name) {
  TKestParamList params;
  // Every template used here has ":nome" at its end or before a space, where SubstituteParams
  // replaces a value that is not null.
  params.AddParam("nome", QuotedStr(name), false);
  return SubstituteParams(sqlTemplate, params);
}

}  // namespace

TParams::TParams(const TParamsGetDlls& hosts)
    : TAcessoBase<IParams>(hosts),
      ValueSQL("select valor from params where nome = :nome "),
      UserParams(MakeCounted<TUserParams>()),
      SMTPParams(MakeCounted<TSMTPParams>()) {
  // Overrides are read once here, so later changes to the INI file are not seen.
  LoadOverrides();
}

// The settings objects and the overrides go before the base releases the loaded modules.
TParams::~TParams() {
  UserParams.reset();
  SMTPParams.reset();
  Overrides = TOverrideList();
}

void TParams::LoadOverrides() {
  // The INI section goes in first so that AddArguments can replace its pairs. A missing INI file
  // adds nothing.
  Overrides.AddIniSection(TIniFile(LibraryGestor()->GetAmbiente()->GetIniFile()), "Params");
  Overrides.AddArguments(kest::ProcessArguments());
}

bool TParams::IsFeatureSwitch(const std::string& name) {
  return std::any_of(kFeatureSwitches.begin(), kFeatureSwitches.end(),
                     [&](const char* feature) { return kest::SameTextAscii(feature, name); });
}

IPtr<IParams> TParams::GetParamsIntf() { return IPtr<IParams>(this); }

IPtr<IParametros> TParams::GetParametros() {
  // Without a module stack, null is returned.
  if (!Stack) return nullptr;
  TDllStackItem* item =
      Stack->FindModule("ctrlvals.dll", "GetDll_Parametros", "Controle de Parâmetros", true);
  if (!item || !item->ModuleIntf) return nullptr;
  // The module's root object implements IParametros as its main interface, and every interface has
  // the null identifier, so asking for it yields exactly that interface.
  void* parametros = nullptr;
  if (item->ModuleIntf->QueryInterface(GUID_NULL, &parametros) != S_OK_RESULT) return nullptr;
  return IPtr<IParametros>::Adopt(static_cast<IParametros*>(parametros));
}

IPtr<IUserParams> TParams::GetUserParams() { return UserParams; }

IPtr<ISMTPParams> TParams::GetSMTPParams() { return SMTPParams; }

void TParams::ReportReadFailure(const std::exception& failure) {
  RaiseMsg::Log(std::string("Ocorreu um erro ao buscar parâmetros! ERRO: ") + failure.what());
  // The failure is always logged. A warning is shown only when the environment asks for errors to
  // be shown.
  if (LibraryGestor()->GetAmbiente()->ShowErrors()) {
    ShowWarning(std::string("Ocorreu um erro ao buscar parâmetros!\r\nERRO: ") + failure.what());
  }
}

bool TParams::GetLegacyValue(const std::string& name, std::string& value) {
  // value is cleared first, so it is empty whenever false is returned or the legacy table has no
  // row.
  value.clear();
  try {
    // The name is upper-cased and checked against the field names of table PARAMETROS in
    // rdb$relation_fields.
    const IPtr<IDataSet> column = LibraryGestor()->GetDatabase()->Open(NameStatement(
        "select 1 from rdb$relation_fields where rdb$relation_name = 'PARAMETROS' and rdb$field_name = :nome",
        kest::UpperAscii(name)));
    // With no such column the parameter is not a legacy one, and the caller reads the params table
    // instead.
    if (column->Eof() || column->IsNull(0)) return false;
  } catch (const std::exception& failure) {
    ReportReadFailure(failure);
    // A failed check is reported and treated as no legacy column.
    return false;
  }
  // The name reaches this statement only as the name of an existing column.
  try {
    const IPtr<IDataSet> row = LibraryGestor()->GetDatabase()->Open("select " + name + " from parametros ");
    // With the column present but no row, the value stays empty and the column still counts as
    // found.
    if (!row->Eof()) value = row->AsString(0);
  } catch (const std::exception& failure) {
    ReportReadFailure(failure);
  }
  // true even after a failed read, so the params table is not tried and the empty text goes to the
  // converter.
  return true;
}

// The exact pointer type picks the one-argument overloads of LegacyTextToFloat and
// LegacyTextToTime. It also lets captureless lambdas convert to it, since type_identity_t keeps
// the parameter out of deduction.
template <class T, class FromParams>
T TParams::ReadValue(const std::string& name, const T& def,
                     std::type_identity_t<std::optional<T> (*)(const std::string&)> fromLegacy,
                     FromParams fromParams) {
  std::string text;
  // A legacy text the converter rejects gives def. It never falls through to the params table.
  if (GetLegacyValue(name, text)) return fromLegacy(text).value_or(def);
  // std::invoke accepts both a member function pointer of IDatabase and a callable taking the
  // database first.
  return std::invoke(fromParams, *LibraryGestor()->GetDatabase(), NameStatement(ValueSQL, name), def);
}

char TParams::GetChar(const std::string& name, char def) {
  return ReadValue<char>(
      name, def,
      [](const std::string& text) {
        // Only an empty legacy text falls back to def.
        return text.empty() ? std::nullopt : std::optional(kest::FirstCharToCp1252(text));
      },
      &IDatabase::GetChar);
}

bool TParams::GetBoolean(const std::string& name, bool def) {
  // For a legacy column only "S" or "1" is true. Any other text, the empty one included, is false,
  // never def.
  return ReadValue<bool>(
      name, def, [](const std::string& text) { return std::optional(text == "S" || text == "1"); },
      [&name](IDatabase& database, const std::string& sql, bool fallback) {
        // A row in params decides the value. Without one, a feature switch reads as true and any
        // other name as def.
        if (database.Exists(NameStatement("select 1 from params where nome = :nome", name))) {
          return database.GetBoolean(sql, fallback);
        }
        return IsFeatureSwitch(name) || fallback;
      });
}

int32_t TParams::GetInteger(const std::string& name, int32_t def) {
  return ReadValue<int32_t>(name, def, LegacyTextToInt, &IDatabase::GetInteger);
}

double TParams::GetFloat(const std::string& name, double def) {
  return ReadValue<double>(name, def, LegacyTextToFloat, &IDatabase::GetFloat);
}

std::string TParams::GetString(const std::string& name, const std::string& def) {
  return ReadValue<std::string>(
      name, def, [](const std::string& text) { return std::optional(text); }, &IDatabase::GetString);
}

TDateTime TParams::GetTime(const std::string& name, TDateTime def) {
  return ReadValue<TDateTime>(name, def, LegacyTextToTime, &IDatabase::GetTime);
}

std::string TParams::GetOverride(const std::string& name) { return Overrides.Get(name); }

bool TParams::HasOverride(const std::string& name) { return Overrides.Has(name); }

bool TParams::ExistsLike(const std::string& pattern) {
  try {
    const IPtr<IDataSet> rows = LibraryGestor()->GetDatabase()->Open(
        NameStatement("select 1 from params where nome like :nome", pattern));
    // True when at least one params name matches the pattern. The pattern goes in as a literal, so
    // its LIKE wildcards still apply.
    return !rows->Eof();
  } catch (const std::exception& failure) {
    RaiseMsg::Log(std::string("Ocorreu um erro ao verificar existência de parâmetro! ERRO: ") +
                  failure.what());
    ShowWarning("Ocorreu um erro ao verificar existência de parâmetro!");
    // Unlike ReportReadFailure, this shows the warning whatever the environment's error setting.
    return false;
  }
}

std::unique_ptr<QImage> TParams::GetReportLogo() {
  const std::string fileName = GetString("logo_relatorios", "");
  std::error_code error;
  // A missing file or a path that is not a regular file gives null. The error_code overload keeps
  // filesystem failures from throwing.
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error)) return nullptr;
  const QString path = QString::fromStdString(fileName);
  // The format comes from the lower-cased extension and auto-detection is off. A file whose
  // content does not match its extension fails to read and gives null.
  QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
  reader.setAutoDetectImageFormat(false);
  auto picture = std::make_unique<QImage>();
  if (!reader.read(picture.get())) return nullptr;
  return picture;
}

IPtr<IDataSet> TParams::OpenTabelaParams() { return TPQGetTabelaParams().Open(nullptr); }

bool TParams::SetValue(const std::string& name, const std::string& value) {
  // An empty name writes nothing and returns false.
  if (name.empty()) return false;
  TKestParamList params;
  // Both texts go through PlaceholderSafeLiteral, so a colon in them cannot form a placeholder
  // during the substitution inside Execute.
  params.AddParam("Nome", PlaceholderSafeLiteral(name), false);
  params.AddParam("Valor", PlaceholderSafeLiteral(value), false);
  // Execute does not return normally on a database failure, so reaching true means the statement
  // ran.
  TPQUpdateInsertParams().Execute(&params);
  return true;
}
