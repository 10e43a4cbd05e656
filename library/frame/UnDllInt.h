#pragma once

// The boundary between a host program and cfgstore: the shared interfaces in their slot order, the
// host record, the query parameter list, the abort failure, the counted pointer and object, and the
// export.
// This is the one header a host includes.
//
// Every interface starts with the three base operations (slots 0 to 2) and has no virtual
// destructor, so an operation's vtable index is its slot number. Placeholder operations keep the
// order of slots that nothing here calls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QImage;

// ---------------------------------------------------------------------------------------------------
// Base interface and counted pointer

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool IsNull() const {
    for (uint8_t b : D4) {
      if (b != 0) return false;
    }
    return D1 == 0 && D2 == 0 && D3 == 0;
  }
};

// Every shared interface carries the null identifier.
inline constexpr TGUID GUID_NULL{};

inline constexpr int32_t S_OK_RESULT = 0;
inline constexpr int32_t E_NOINTERFACE_RESULT = static_cast<int32_t>(0x80004002u);

class IInterface {
 public:
  virtual int32_t QueryInterface(const TGUID& iid, void** obj) = 0;  // slot 0
  virtual int32_t AddRef() = 0;                                      // slot 1
  virtual int32_t Release() = 0;                                     // slot 2

 protected:
  ~IInterface() = default;
};

// Holds one counted reference. `IPtr(p)` takes a new reference on `p`; `IPtr<T>::Adopt(p)` takes over
// a reference that the caller already owns.
template <class T>
class IPtr {
 public:
  IPtr() = default;
  IPtr(std::nullptr_t) {}
  explicit IPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  static IPtr Adopt(T* p) {
    IPtr r;
    r.p_ = p;
    return r;
  }
  IPtr(const IPtr& other) : IPtr(other.p_) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> IPtr(const IPtr<U>& other) : IPtr(static_cast<T*>(other.get())) {}
  IPtr(IPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  IPtr& operator=(IPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~IPtr() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const IPtr& a, const IPtr& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Counted objects

// An object implementing `Intf` whose count starts at 0, grows by one for every reference handed out
// and destroys the object at the release that brings it back to 0. `Count` is the threading policy:
// use the aliases below, which name it. Every shared interface carries the null identifier, so an
// interface query can only answer with the main interface.
template <class Intf, class Count>
class TCountedObject : public Intf {
 public:
  TCountedObject(const TCountedObject&) = delete;
  TCountedObject& operator=(const TCountedObject&) = delete;

  int32_t QueryInterface(const TGUID& iid, void** obj) override {
    if (!iid.IsNull()) {
      *obj = nullptr;
      return E_NOINTERFACE_RESULT;
    }
    Intf* self = this;
    self->AddRef();
    *obj = self;
    return S_OK_RESULT;
  }
  int32_t AddRef() override { return ++count_; }
  int32_t Release() override {
    const int32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }
  // The references held right now.
  int32_t RefCount() const { return count_; }

 protected:
  TCountedObject() = default;
  virtual ~TCountedObject() = default;

 private:
  Count count_{0};
};

// Counted only by the thread that calls into the object's code, as every object of the library is.
template <class Intf>
using TSingleThreadCounted = TCountedObject<Intf, int32_t>;
// Counted safely by several threads at once.
template <class Intf>
using TThreadSafeCounted = TCountedObject<Intf, std::atomic<int32_t>>;

// A new counted object of class T with its first reference held by the result.
template <class T, class... Args>
IPtr<T> MakeCounted(Args&&... args) {
  return IPtr<T>(new T(std::forward<Args>(args)...));
}

// ---------------------------------------------------------------------------------------------------
// Failures

// The silent cancellation failure: the host's failure handler does not display it by itself. Made
// without a message it carries the standard one and nothing that a user has not already been told
// (HasOwnMessage is false); made with a message, that message is what the operation ended with.
class EAbort : public std::exception {
 public:
  EAbort() : message_("Operation aborted") {}
  explicit EAbort(std::string message) : message_(std::move(message)), ownMessage_(true) {}
  const char* what() const noexcept override { return message_.c_str(); }
  bool HasOwnMessage() const noexcept { return ownMessage_; }

 private:
  std::string message_;
  bool ownMessage_ = false;
};

// ---------------------------------------------------------------------------------------------------
// Values that cross the boundary

using TDateTime = double;  // days since 30 December 1899
using TWindowHandle = uintptr_t;

// Field-type code of a query parameter; parameters are always texts.
inline constexpr uint8_t ftString = 1;

struct TKestParam {
  std::string Name;   // placeholder name, without the colon
  std::string Value;  // SQL text that replaces the placeholder, inserted unchanged
  bool IsNull = false;
  uint8_t FieldType = ftString;
};

class TKestParamList {
 public:
  int32_t AddParam(std::string name, std::string value, bool isNull) {
    Items.push_back(TKestParam{std::move(name), std::move(value), isNull, ftString});
    return static_cast<int32_t>(Items.size() - 1);
  }
  std::vector<TKestParam> Items;
};

using TStringList = std::vector<std::string>;

// An open result set, positioned on its first row when handed out.
class IDataSet : public IInterface {
 public:
  virtual bool Eof() = 0;                            // slot 3: no current row
  virtual void Next() = 0;                           // slot 4
  virtual int32_t FieldCount() = 0;                  // slot 5
  virtual bool IsNull(int32_t field) = 0;            // slot 6
  virtual std::string AsString(int32_t field) = 0;   // slot 7: empty for null
  virtual std::string FieldName(int32_t field) = 0;  // slot 8

 protected:
  ~IDataSet() = default;
};

// A statement prepared by IDatabase::CreateQuery, run once by its holder.
class IQuery : public IInterface {
 public:
  virtual void Execute() = 0;  // slot 3

 protected:
  ~IQuery() = default;
};

// ---------------------------------------------------------------------------------------------------
// Host services

#define KEST_PLACEHOLDER(name) \
  virtual void name() {}

class IAmbiente : public IInterface {
 public:
  KEST_PLACEHOLDER(AmbienteSlot03)       // slot 3
  KEST_PLACEHOLDER(AmbienteSlot04)       // slot 4
  KEST_PLACEHOLDER(AmbienteSlot05)       // slot 5
  virtual bool ShowErrors() = 0;         // slot 6
  KEST_PLACEHOLDER(AmbienteSlot07)       // slot 7
  virtual std::string GetFilial() = 0;   // slot 8
  virtual std::string GetAppDir() = 0;   // slot 9: ends in a path separator
  virtual std::string GetIniFile() = 0;  // slot 10

 protected:
  ~IAmbiente() = default;
};

// The host record object that IRecordProvider hands out; the library neither owns nor releases it.
struct THostRecord {
  std::string RecordText;
};

class IRecordProvider : public IInterface {
 public:
  KEST_PLACEHOLDER(RecordProviderSlot03)  // slot 3
  virtual THostRecord* GetRecord() = 0;   // slot 4

 protected:
  ~IRecordProvider() = default;
};

// What IGestor's slot 9 hands out: the host's current form, whose slot 6 names a component.
class IFormularioAtivo : public IInterface {
 public:
  KEST_PLACEHOLDER(FormularioSlot03)           // slot 3
  KEST_PLACEHOLDER(FormularioSlot04)           // slot 4
  KEST_PLACEHOLDER(FormularioSlot05)           // slot 5
  virtual std::string GetComponentName() = 0;  // slot 6

 protected:
  ~IFormularioAtivo() = default;
};

class IParams;
class IDatabase;

class IGestor : public IInterface {
 public:
  KEST_PLACEHOLDER(GestorSlot03)                            // slot 3
  virtual IPtr<IAmbiente> GetAmbiente() = 0;                // slot 4
  virtual IPtr<IDatabase> GetDatabase() = 0;                // slot 5
  KEST_PLACEHOLDER(GestorSlot06)                            // slot 6
  KEST_PLACEHOLDER(GestorSlot07)                            // slot 7
  virtual IPtr<IParams> GetParams() = 0;                    // slot 8
  virtual IPtr<IFormularioAtivo> GetFormularioAtivo() = 0;  // slot 9
  virtual IPtr<IRecordProvider> GetRecordProvider() = 0;    // slot 10
  KEST_PLACEHOLDER(GestorSlot11)
  KEST_PLACEHOLDER(GestorSlot12)
  KEST_PLACEHOLDER(GestorSlot13)
  KEST_PLACEHOLDER(GestorSlot14)
  KEST_PLACEHOLDER(GestorSlot15)
  KEST_PLACEHOLDER(GestorSlot16)
  KEST_PLACEHOLDER(GestorSlot17)
  KEST_PLACEHOLDER(GestorSlot18)
  KEST_PLACEHOLDER(GestorSlot19)
  KEST_PLACEHOLDER(GestorSlot20)
  KEST_PLACEHOLDER(GestorSlot21)
  KEST_PLACEHOLDER(GestorSlot22)
  KEST_PLACEHOLDER(GestorSlot23)
  KEST_PLACEHOLDER(GestorSlot24)
  KEST_PLACEHOLDER(GestorSlot25)
  KEST_PLACEHOLDER(GestorSlot26)
  KEST_PLACEHOLDER(GestorSlot27)
  KEST_PLACEHOLDER(GestorSlot28)
  KEST_PLACEHOLDER(GestorSlot29)
  KEST_PLACEHOLDER(GestorSlot30)
  KEST_PLACEHOLDER(GestorSlot31)
  KEST_PLACEHOLDER(GestorSlot32)
  KEST_PLACEHOLDER(GestorSlot33)
  KEST_PLACEHOLDER(GestorSlot34)
  KEST_PLACEHOLDER(GestorSlot35)
  KEST_PLACEHOLDER(GestorSlot36)
  KEST_PLACEHOLDER(GestorSlot37)
  KEST_PLACEHOLDER(GestorSlot38)
  KEST_PLACEHOLDER(GestorSlot39)
  KEST_PLACEHOLDER(GestorSlot40)  // slot 40: the 38th own operation

 protected:
  ~IGestor() = default;
};

class IDatabase : public IInterface {
 public:
  KEST_PLACEHOLDER(DatabaseSlot03)
  KEST_PLACEHOLDER(DatabaseSlot04)
  KEST_PLACEHOLDER(DatabaseSlot05)
  KEST_PLACEHOLDER(DatabaseSlot06)
  virtual void StartTransaction() = 0;  // slot 7
  virtual void Commit() = 0;            // slot 8
  virtual void Rollback() = 0;          // slot 9
  KEST_PLACEHOLDER(DatabaseSlot10)
  KEST_PLACEHOLDER(DatabaseSlot11)
  KEST_PLACEHOLDER(DatabaseSlot12)
  KEST_PLACEHOLDER(DatabaseSlot13)
  virtual void ExecSQL(const std::string& sql) = 0;  // slot 14
  KEST_PLACEHOLDER(DatabaseSlot15)
  KEST_PLACEHOLDER(DatabaseSlot16)
  virtual int32_t GetInteger(const std::string& sql, int32_t def) = 0;                // slot 17
  virtual std::string GetString(const std::string& sql, const std::string& def) = 0;  // slot 18
  virtual char GetChar(const std::string& sql, char def) = 0;                         // slot 19
  virtual bool GetBoolean(const std::string& sql, bool def) = 0;                      // slot 20
  virtual double GetFloat(const std::string& sql, double def) = 0;                    // slot 21
  virtual TDateTime GetTime(const std::string& sql, TDateTime def) = 0;               // slot 22
  KEST_PLACEHOLDER(DatabaseSlot23)
  KEST_PLACEHOLDER(DatabaseSlot24)
  KEST_PLACEHOLDER(DatabaseSlot25)
  KEST_PLACEHOLDER(DatabaseSlot26)
  KEST_PLACEHOLDER(DatabaseSlot27)
  KEST_PLACEHOLDER(DatabaseSlot28)
  KEST_PLACEHOLDER(DatabaseSlot29)
  KEST_PLACEHOLDER(DatabaseSlot30)
  KEST_PLACEHOLDER(DatabaseSlot31)
  KEST_PLACEHOLDER(DatabaseSlot32)
  KEST_PLACEHOLDER(DatabaseSlot33)
  virtual bool Exists(const std::string& sql) = 0;  // slot 34
  KEST_PLACEHOLDER(DatabaseSlot35)
  virtual IPtr<IDataSet> Open(const std::string& sql) = 0;  // slot 36
  KEST_PLACEHOLDER(DatabaseSlot37)
  KEST_PLACEHOLDER(DatabaseSlot38)
  KEST_PLACEHOLDER(DatabaseSlot39)
  KEST_PLACEHOLDER(DatabaseSlot40)
  KEST_PLACEHOLDER(DatabaseSlot41)
  virtual IPtr<IQuery> CreateQuery(const std::string& sql) = 0;  // slot 42
  KEST_PLACEHOLDER(DatabaseSlot43)
  KEST_PLACEHOLDER(DatabaseSlot44)
  KEST_PLACEHOLDER(DatabaseSlot45)
  KEST_PLACEHOLDER(DatabaseSlot46)
  KEST_PLACEHOLDER(DatabaseSlot47)
  KEST_PLACEHOLDER(DatabaseSlot48)
  KEST_PLACEHOLDER(DatabaseSlot49)
  KEST_PLACEHOLDER(DatabaseSlot50)
  KEST_PLACEHOLDER(DatabaseSlot51)
  KEST_PLACEHOLDER(DatabaseSlot52)
  KEST_PLACEHOLDER(DatabaseSlot53)
  KEST_PLACEHOLDER(DatabaseSlot54)
  KEST_PLACEHOLDER(DatabaseSlot55)
  KEST_PLACEHOLDER(DatabaseSlot56)
  KEST_PLACEHOLDER(DatabaseSlot57)
  KEST_PLACEHOLDER(DatabaseSlot58)
  KEST_PLACEHOLDER(DatabaseSlot59)
  KEST_PLACEHOLDER(DatabaseSlot60)
  KEST_PLACEHOLDER(DatabaseSlot61)
  KEST_PLACEHOLDER(DatabaseSlot62)
  KEST_PLACEHOLDER(DatabaseSlot63)
  KEST_PLACEHOLDER(DatabaseSlot64)
  KEST_PLACEHOLDER(DatabaseSlot65)
  KEST_PLACEHOLDER(DatabaseSlot66)
  KEST_PLACEHOLDER(DatabaseSlot67)
  KEST_PLACEHOLDER(DatabaseSlot68)
  KEST_PLACEHOLDER(DatabaseSlot69)
  KEST_PLACEHOLDER(DatabaseSlot70)
  KEST_PLACEHOLDER(DatabaseSlot71)
  KEST_PLACEHOLDER(DatabaseSlot72)
  KEST_PLACEHOLDER(DatabaseSlot73)
  KEST_PLACEHOLDER(DatabaseSlot74)
  KEST_PLACEHOLDER(DatabaseSlot75)
  KEST_PLACEHOLDER(DatabaseSlot76)
  KEST_PLACEHOLDER(DatabaseSlot77)
  KEST_PLACEHOLDER(DatabaseSlot78)
  KEST_PLACEHOLDER(DatabaseSlot79)
  KEST_PLACEHOLDER(DatabaseSlot80)
  KEST_PLACEHOLDER(DatabaseSlot81)
  KEST_PLACEHOLDER(DatabaseSlot82)
  KEST_PLACEHOLDER(DatabaseSlot83)
  KEST_PLACEHOLDER(DatabaseSlot84)
  KEST_PLACEHOLDER(DatabaseSlot85)
  KEST_PLACEHOLDER(DatabaseSlot86)
  KEST_PLACEHOLDER(DatabaseSlot87)
  KEST_PLACEHOLDER(DatabaseSlot88)
  KEST_PLACEHOLDER(DatabaseSlot89)
  KEST_PLACEHOLDER(DatabaseSlot90)
  KEST_PLACEHOLDER(DatabaseSlot91)
  KEST_PLACEHOLDER(DatabaseSlot92)
  KEST_PLACEHOLDER(DatabaseSlot93)
  KEST_PLACEHOLDER(DatabaseSlot94)
  KEST_PLACEHOLDER(DatabaseSlot95)
  KEST_PLACEHOLDER(DatabaseSlot96)
  KEST_PLACEHOLDER(DatabaseSlot97)  // slot 97: the 95th own operation

 protected:
  ~IDatabase() = default;
};

// ---------------------------------------------------------------------------------------------------
// Library interfaces

class IGenericInterface : public IInterface {
 public:
  virtual void ReleaseModules() = 0;                                                            // slot 3
  virtual void SetApplicationHandle(TWindowHandle handle) = 0;                                  // slot 4
  virtual IPtr<IDataSet> OpenQueryByName(const std::string& name, TKestParamList* params) = 0;  // 5
  virtual IPtr<IDataSet> OpenQueryById(int32_t id, TKestParamList* params) = 0;                 // slot 6
  virtual void ExecQueryByName(const std::string& name, TKestParamList* params) = 0;            // slot 7
  virtual void ExecQueryById(int32_t id, TKestParamList* params) = 0;                           // slot 8
  virtual void PauseCrashReports() = 0;                                                         // slot 9
  virtual void UnloadModule(const std::string& dllName) = 0;                                    // slot 10
  virtual std::string GetModuleCaption(const std::string& dllName) = 0;                         // slot 11
  virtual TStringList GetLoadedModules() = 0;                                                   // slot 12

 protected:
  ~IGenericInterface() = default;
};

class IAcessoBase : public IGenericInterface {
 protected:
  ~IAcessoBase() = default;
};

// Defined by the parameter-control module; the library only hands the reference on.
class IParametros : public IGenericInterface {
 public:
  KEST_PLACEHOLDER(ParametrosSlot13)
  KEST_PLACEHOLDER(ParametrosSlot14)
  KEST_PLACEHOLDER(ParametrosSlot15)
  KEST_PLACEHOLDER(ParametrosSlot16)
  KEST_PLACEHOLDER(ParametrosSlot17)

 protected:
  ~IParametros() = default;
};

class IUserParams : public IInterface {
 public:
  virtual std::string GetConfig(const std::string& section, const std::string& key,
                                const std::string& def) = 0;  // slot 3
  virtual void SetConfig(const std::string& section, const std::string& key,
                         const std::string& value) = 0;  // slot 4

 protected:
  ~IUserParams() = default;
};

class ISMTPParams : public IInterface {
 public:
  virtual std::string GetSMTPHost() = 0;      // slot 3
  virtual int32_t GetSMTPPort() = 0;          // slot 4
  virtual std::string GetHostText() = 0;      // slot 5
  virtual std::string GetSMTPUser() = 0;      // slot 6
  virtual std::string GetSMTPPassword() = 0;  // slot 7
  virtual bool GetSMTPAuth() = 0;             // slot 8
  virtual bool GetSMTPSSL() = 0;              // slot 9

 protected:
  ~ISMTPParams() = default;
};

class IParams : public IAcessoBase {
 public:
  virtual IPtr<IParams> GetParamsIntf() = 0;                                           // slot 13
  virtual IPtr<IParametros> GetParametros() = 0;                                       // slot 14
  virtual IPtr<IUserParams> GetUserParams() = 0;                                       // slot 15
  virtual IPtr<ISMTPParams> GetSMTPParams() = 0;                                       // slot 16
  virtual bool GetLegacyValue(const std::string& name, std::string& value) = 0;        // slot 17
  virtual char GetChar(const std::string& name, char def) = 0;                         // slot 18
  virtual bool GetBoolean(const std::string& name, bool def) = 0;                      // slot 19
  virtual int32_t GetInteger(const std::string& name, int32_t def) = 0;                // slot 20
  virtual double GetFloat(const std::string& name, double def) = 0;                    // slot 21
  virtual std::string GetString(const std::string& name, const std::string& def) = 0;  // slot 22
  virtual TDateTime GetTime(const std::string& name, TDateTime def) = 0;               // slot 23
  virtual std::string GetOverride(const std::string& name) = 0;                        // slot 24
  virtual bool HasOverride(const std::string& name) = 0;                               // slot 25
  virtual bool ExistsLike(const std::string& pattern) = 0;                             // slot 26
  virtual std::unique_ptr<QImage> GetReportLogo() = 0;                                 // slot 27
  virtual IPtr<IDataSet> OpenTabelaParams() = 0;                                       // slot 28
  virtual bool SetValue(const std::string& name, const std::string& value) = 0;        // slot 29

 protected:
  ~IParams() = default;
};

#undef KEST_PLACEHOLDER

// ---------------------------------------------------------------------------------------------------
// Host record and export

// Passed by value to GetDll_Params and to every module's entry function; only `Gestor` is counted.
struct TParamsGetDlls {
  TWindowHandle AppHandle = 0;
  uint32_t Reserved1 = 0;
  IPtr<IGestor> Gestor;
  void* SkinData = nullptr;
  uint64_t Reserved2 = 0;
  uint64_t Reserved3 = 0;
};

// The record is copied across the boundary, so a host and the library must agree on where each field
// sits. With P the size of a pointer: the window handle takes P; the first reserved word 4 bytes, padded
// to P so that the manager, one counted pointer, starts on its alignment; the skin data P; the two
// reserved words 8 bytes each, on an 8-byte offset. So 4P + 16 bytes: 48 on a 64-bit platform, 32 on a
// 32-bit one.
static_assert(sizeof(IPtr<IGestor>) == sizeof(void*));
static_assert(offsetof(TParamsGetDlls, AppHandle) == 0);
static_assert(offsetof(TParamsGetDlls, Reserved1) == sizeof(void*));
static_assert(offsetof(TParamsGetDlls, Gestor) == 2 * sizeof(void*));
static_assert(offsetof(TParamsGetDlls, SkinData) == 3 * sizeof(void*));
static_assert(offsetof(TParamsGetDlls, Reserved2) == 4 * sizeof(void*));
static_assert(offsetof(TParamsGetDlls, Reserved3) == 4 * sizeof(void*) + 8);
static_assert(sizeof(TParamsGetDlls) == 4 * sizeof(void*) + 16);

// The library's one export: stores a new parameter service in `out`, releasing what `out` held.
// On failure `out` is left as it was.
// The entry function of a module library of the product line has the same shape.
extern "C" {
typedef void TGetDllParams(IPtr<IParams>& out, TParamsGetDlls hosts);
typedef void TGetDllModule(IPtr<IGenericInterface>& out, TParamsGetDlls hosts);
}

inline constexpr const char* kGetDllParamsName = "GetDll_Params";
