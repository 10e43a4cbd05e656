// A host of libcfgstore: its database service runs each statement on an embedded Firebird database in a
// transaction of its own, with every column read as text. It writes one parameter and reads it back.
//   cfgstore_example DATABASE NAME VALUE     (DATABASE holds the schema installed in share/kest)

#include <cfgstore/UnDllInt.h>
#include <dlfcn.h>
#include <firebird/Interface.h>

#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Firebird;

using Row = std::vector<std::optional<std::string>>;

// Holds every row fetched before the transaction commits, so the data stays readable afterwards;
// at is the current row. Callers check Eof before reading fields, because field reads index
// rows[at] directly.
class DataSet : public TSingleThreadCounted<IDataSet> {
 public:
  std::vector<std::string> names;
  std::vector<Row> rows;
  size_t at = 0;
  bool Eof() override { return at >= rows.size(); }
  void Next() override { ++at; }
  int32_t FieldCount() override { return static_cast<int32_t>(names.size()); }
  bool IsNull(int32_t field) override { return !rows[at][field]; }
  // A null column reads as an empty string.
  std::string AsString(int32_t field) override { return rows[at][field].value_or(""); }
  std::string FieldName(int32_t field) override { return names[field]; }
};

// Firebird's objects are counted (release) or owned (dispose).
template <class T>
struct Releaser {
  // Chosen at compile time: a type with release() is released, and any other type is disposed.
  void operator()(T* p) const {
    if constexpr (requires { p->release(); })
      p->release();
    else
      p->dispose();
  }
};
// Ends a Firebird object in the right way when the pointer goes out of scope; release() on the
// pointer itself gives up ownership without ending the object.
template <class T>
using Ref = std::unique_ptr<T, Releaser<T>>;

// The status text is cut to fit the 1024-byte buffer.
std::string StatusText(const FbException& e) {
  char text[1024];
  fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
  return text;
}

// The host leaves out what the library needs only for times and per-user settings.
[[noreturn]] void NotHere(const char* operation) {
  throw std::logic_error(std::string(operation) + " is not in this example");
}

class Database : public TSingleThreadCounted<IDatabase> {
 public:
  // The UTF8 character set makes the engine send text as UTF-8. st_ throws FbException on any
  // error, so a database that cannot be attached fails the constructor.
  explicit Database(const std::string& path) {
    Ref<IXpbBuilder> dpb(master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st_, isc_dpb_lc_ctype, "UTF8");
    dpb->insertString(&st_, isc_dpb_config, "Providers=Engine12");  // embedded: no server
    attachment_ = master_->getDispatcher()->attachDatabase(&st_, path.c_str(), dpb->getBufferLength(&st_),
                                                           dpb->getBuffer(&st_));
  }
  // Detaching reports no errors, so a destructor never throws; the status wrapper is disposed
  // last.
  ~Database() override {
    Quietly(attachment_, &IAttachment::detach);
    st_.dispose();
  }

  // Each call gets its own transaction: everything is read, then committed. On a Firebird error
  // the transaction is rolled back quietly and the error is rethrown as runtime_error with the
  // status text.
  IPtr<IDataSet> Open(const std::string& sql) override {
    auto result = MakeCounted<DataSet>();
    ITransaction* tr = nullptr;
    try {
      tr = attachment_->startTransaction(&st_, 0, nullptr);
      Read(tr, sql, *result);
      tr->commit(&st_);
    } catch (const FbException& e) {
      if (tr) Quietly(tr, &ITransaction::rollback);
      throw std::runtime_error(StatusText(e));
    }
    return result;
  }
  // Reuses Open and discards any rows; statements without output columns are simply executed in
  // Read.
  void ExecSQL(const std::string& sql) override { Open(sql); }
  bool Exists(const std::string& sql) override { return !Open(sql)->Eof(); }
  std::string GetString(const std::string& sql, const std::string& def) override {
    IPtr<IDataSet> data = Open(sql);
    // def is returned when there is no row or when the first column of the first row is null.
    return data->Eof() || data->IsNull(0) ? def : data->AsString(0);
  }
  // NotHere is [[noreturn]], so these overrides need no return statement.
  int32_t GetInteger(const std::string&, int32_t) override { NotHere("GetInteger"); }
  char GetChar(const std::string&, char) override { NotHere("GetChar"); }
  bool GetBoolean(const std::string&, bool) override { NotHere("GetBoolean"); }
  double GetFloat(const std::string&, double) override { NotHere("GetFloat"); }
  TDateTime GetTime(const std::string&, TDateTime) override { NotHere("GetTime"); }
  void StartTransaction() override { NotHere("StartTransaction"); }
  void Commit() override { NotHere("Commit"); }
  void Rollback() override { NotHere("Rollback"); }
  IPtr<IQuery> CreateQuery(const std::string&) override { NotHere("CreateQuery"); }

 private:
  // Every column as a nullable VARCHAR, so the engine converts the values to text.
  void Read(ITransaction* tr, const std::string& sql, DataSet& result) {
    // The statement is prepared with dialect 3, and its output metadata is fetched with it.
    Ref<IStatement> statement(
        attachment_->prepare(&st_, tr, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA));
    Ref<IMessageMetadata> columns(statement->getOutputMetadata(&st_));
    const unsigned count = columns->getCount(&st_);
    // A statement with no output columns runs without a cursor, and no rows are added.
    if (count == 0) {
      statement->execute(&st_, tr, nullptr, nullptr, nullptr, nullptr);
      return;
    }
    Ref<IMetadataBuilder> builder(columns->getBuilder(&st_));
    for (unsigned i = 0; i < count; ++i) {
      // The +1 marks the column as nullable, which gives each column a null indicator in the
      // message.
      builder->setType(&st_, i, SQL_VARYING + 1);
      builder->setLength(&st_, i, 32765);  // bytes: the longest VARCHAR
      result.names.emplace_back(columns->getAlias(&st_, i));
    }
    Ref<IMessageMetadata> text(builder->getMetadata(&st_));
    Ref<IResultSet> cursor(statement->openCursor(&st_, tr, nullptr, nullptr, text.get(), 0));
    // One buffer, sized for the rebuilt all-text message, is reused for every fetched row.
    std::vector<char> buffer(text->getMessageLength(&st_));
    while (cursor->fetchNext(&st_, buffer.data()) == IStatus::RESULT_OK) {
      Row& row = result.rows.emplace_back();
      for (unsigned i = 0; i < count; ++i) {
        const char* value = buffer.data() + text->getOffset(&st_, i);
        // A nonzero null indicator means null. Otherwise a VARCHAR is a 2-byte length followed by
        // the bytes, so "abc" is read as length 3 starting two bytes after the offset.
        if (*reinterpret_cast<const int16_t*>(buffer.data() + text->getNullOffset(&st_, i)))
          row.emplace_back();
        else
          row.emplace_back(std::string(value + 2, *reinterpret_cast<const uint16_t*>(value)));
      }
    }
    cursor->close(&st_);
    // This is the unique_ptr's release, so the deleter does not end the cursor a second time.
    cursor.release();  // close() has released it
  }

  // Ends a transaction or the attachment, which releases its interface; releases it anyway on failure.
  template <class T>
  void Quietly(T* object, void (T::*end)(CheckStatusWrapper*)) {
    // Uses its own non-throwing status, so a failure while ending the object is not thrown out of
    // a destructor or catch block. The interface is released explicitly only when an error was
    // reported.
    CheckStatusWrapper status(master_->getStatus());
    (object->*end)(&status);
    if (status.getState() & IStatus::STATE_ERRORS) object->release();
    status.dispose();
  }

  // Declared before st_, which uses it in its initialiser; members are built in declaration order.
  IMaster* master_ = fb_get_master_interface();
  ThrowStatusWrapper st_{master_->getStatus()};
  IAttachment* attachment_ = nullptr;
};

class Ambiente : public TSingleThreadCounted<IAmbiente> {
 public:
  // Fixed answers for the library: errors are not shown, and there is no INI file.
  bool ShowErrors() override { return false; }
  std::string GetFilial() override { return "1"; }
  std::string GetAppDir() override { return "./"; }  // where the library writes its alert log
  std::string GetIniFile() override { return ""; }
};

// Gives the library the database and environment; asking it for params, the active form or a
// record provider gives null.
class Gestor : public TSingleThreadCounted<IGestor> {
 public:
  // The database is attached when the Gestor is built, so its errors reach main's handlers.
  explicit Gestor(const std::string& database) : database_(MakeCounted<Database>(database)) {}
  IPtr<IAmbiente> GetAmbiente() override { return ambiente_; }
  IPtr<IDatabase> GetDatabase() override { return database_; }
  IPtr<IParams> GetParams() override { return nullptr; }
  IPtr<IFormularioAtivo> GetFormularioAtivo() override { return nullptr; }
  IPtr<IRecordProvider> GetRecordProvider() override { return nullptr; }

 private:
  IPtr<IAmbiente> ambiente_ = MakeCounted<Ambiente>();
  IPtr<IDatabase> database_;
};

// A wrong argument count exits with 2; any error after that exits with 1.
int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::cerr << "usage: cfgstore_example DATABASE NAME VALUE\n";
    return 2;
  }
  try {
    TParamsGetDlls hosts;
    hosts.Gestor = MakeCounted<Gestor>(argv[1]);
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than later.
    // RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* library = dlopen(CFGSTORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(dlerror());
    auto* entry = reinterpret_cast<TGetDllParams*>(dlsym(library, kGetDllParamsName));
    if (!entry) throw std::runtime_error(dlerror());
    {
      // Every object of the library goes before the library does: their code lives there.
      IPtr<IParams> params;
      // The library's entry point fills params using the hosts this program supplies.
      entry(params, hosts);
      params->SetValue(argv[2], argv[3]);
      // The value is read back through the same params object; "(none)" is printed if the name is
      // not found.
      std::cout << argv[2] << " = " << params->GetString(argv[2], "(none)") << '\n';
    }
    // Runs only after the inner block has dropped params. hosts still holds the Gestor, whose code
    // is in this program.
    dlclose(library);
  } catch (const std::exception& e) {
    std::cerr << "cfgstore_example: " << e.what() << '\n';
    return 1;
  } catch (const FbException& e) {
    std::cerr << "cfgstore_example: " << StatusText(e) << '\n';
    return 1;
  }
}
