#pragma once

// What bench_host's Google Benchmark cases and its stations share: the benchmark databases, the server
// they run on, and the engine's limit, statements with parameters prepared once straight through
// Firebird's API.

#include <firebird/Interface.h>
#include <ibase.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KestHost.h"
#include "LocalServer.h"

namespace benchhost {

inline constexpr const char* kName = "email_servidor_smtp";  // a params row, present for every branch count
inline constexpr const char* kFlag = "usa_boleto";           // a params row holding "S"
inline constexpr int kFormNames = 50;                        // the parameters a form reads as it opens

inline std::string FormName(int i) { return "form_" + std::to_string(i); }
// What the database holds for FormName(i).
inline std::string FormValue(int i) { return "valor " + std::to_string(i); }

enum class Site { Embedded, Server };

inline const std::string& Password() {
  static const std::string password = kesthost::SysdbaPassword();
  return password;
}

// The server, when a benchmark on it runs; stopped at exit.
inline bool ServerUp() {
  static const std::filesystem::path logDir = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "bench_host-server-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    return std::filesystem::path(dir);
  }();
  static kesthost::LocalServer server;
  static const std::string why = Password().empty() ? "no SYSDBA password" : server.Start(logDir);
  if (!why.empty()) std::fprintf(stderr, "no server benchmarks: %s\n", why.c_str());
  return why.empty();
}

// One database per site and row count, filled once for the whole run through the embedded engine; the
// server's copy is opened to the server's user.
inline std::string Database(Site site, int rows) {
  static std::map<std::pair<Site, int>, std::string> made;
  auto& path = made[{site, rows}];
  if (path.empty()) {
    std::string dir = (std::filesystem::temp_directory_path() / "bench_host-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
    path = dir + "/kest.fdb";
    kesthost::CreateDatabase(path);
    kesthost::HostConfig config;
    config.database = path;
    IPtr<IDatabase> db = kesthost::CreateGestor(config)->GetDatabase();
    db->ExecSQL(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(rows - 2) +
        ") do begin insert into params(nome, valor, filial) values('param_' || :i, 'valor ' || :i, 1 + "
        "mod(:i, 3)); i = i + 1; end end");
    db->ExecSQL(std::string("insert into params(nome, valor, filial) values('") + kName +
                "', 'smtp.kest.com.br', 1)");
    db->ExecSQL(std::string("insert into params(nome, valor, filial) values('") + kFlag + "', 'S', 1)");
    db->ExecSQL(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(kFormNames) +
        ") do begin insert into params(nome, valor, filial) values('form_' || :i, 'valor ' || :i, 1); "
        "i = i + 1; end end");
    db->CreateQuery("config_setconfig('GRADE','Largura=10','COLUNAS')")->Execute();
    chmod(dir.c_str(), 0755);
    chmod(path.c_str(), 0666);
  }
  return site == Site::Server ? "127.0.0.1:" + path : path;
}

inline Firebird::IMaster* Master() { return Firebird::fb_get_master_interface(); }

// The limit's transactions: reads share one kept read-only read-committed transaction; each write runs
// in a read-write one of its own. Nothing else writes the limit's rows, so the write need not wait.
inline constexpr unsigned char kReadTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_nowait};
inline constexpr unsigned char kWriteTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                              isc_tpb_rec_version, isc_tpb_nowait};

// The library's statements as the limit prepares them: a parameter's value, and SetValue's write.
inline constexpr const char* kValueSql = "select valor from params where nome = ?";
inline constexpr const char* kWriteSql = "update or insert into params(nome, valor, filial) values(?, ?, 1)";

// An attachment as SYSDBA straight through Firebird's API, detached when it goes.
class RawAttachment {
 public:
  RawAttachment(Site site, const std::string& database) : provider_(Master()->getDispatcher()) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    Firebird::IXpbBuilder* dpb =
        Master()->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    if (site == Site::Embedded) dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
    if (site == Site::Server) dpb->insertString(&st, isc_dpb_password, Password().c_str());
    att_ = provider_->attachDatabase(&st, database.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    st.dispose();
  }
  ~RawAttachment() {
    Firebird::CheckStatusWrapper st(Master()->getStatus());
    att_->detach(&st);
    if (st.getState() & Firebird::IStatus::STATE_ERRORS) att_->release();
    provider_->release();
    st.dispose();
  }
  RawAttachment(const RawAttachment&) = delete;
  RawAttachment& operator=(const RawAttachment&) = delete;

  Firebird::IAttachment* operator->() const { return att_; }
  Firebird::IAttachment* get() const { return att_; }

 private:
  Firebird::IProvider* provider_;
  Firebird::IAttachment* att_ = nullptr;
};

// A statement with parameters, prepared once, straight through Firebird's API.
class RawStatement {
 public:
  RawStatement(Firebird::IAttachment* att, Firebird::ITransaction* tx, const char* sql) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    stmt_ = att->prepare(&st, tx, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    in_ = stmt_->getInputMetadata(&st);
    out_ = stmt_->getOutputMetadata(&st);
    inBuf_.resize(in_->getMessageLength(&st));
    outBuf_.resize(out_->getMessageLength(&st));
    st.dispose();
  }
  ~RawStatement() {
    in_->release();
    out_->release();
    stmt_->release();
  }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;

  void Set(unsigned i, const std::string& text) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    unsigned char* p = inBuf_.data() + in_->getOffset(&st, i);
    const unsigned length = in_->getLength(&st, i);
    if ((in_->getType(&st, i) & ~1u) == SQL_VARYING) {
      const auto n = static_cast<std::uint16_t>(text.size());
      std::memcpy(p, &n, 2);
      std::memcpy(p + 2, text.data(), text.size());
    } else {
      std::memset(p, ' ', length);
      std::memcpy(p, text.data(), text.size());
    }
    std::memset(inBuf_.data() + in_->getNullOffset(&st, i), 0, 2);
    st.dispose();
  }
  bool FirstRow(Firebird::ITransaction* tx) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    Firebird::IResultSet* rs = stmt_->openCursor(&st, tx, in_, inBuf_.data(), out_, 0);
    const bool row = rs->fetchNext(&st, outBuf_.data()) == Firebird::IStatus::RESULT_OK;
    rs->close(&st);
    st.dispose();
    return row;
  }
  // Column `i` of the row FirstRow fetched, a VARCHAR; empty when null.
  std::string Text(unsigned i) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    std::int16_t null = 0;
    std::memcpy(&null, outBuf_.data() + out_->getNullOffset(&st, i), 2);
    std::uint16_t n = 0;
    const unsigned char* p = outBuf_.data() + out_->getOffset(&st, i);
    if (!null) std::memcpy(&n, p, 2);
    st.dispose();
    return std::string(reinterpret_cast<const char*>(p + 2), n);
  }
  void Execute(Firebird::ITransaction* tx) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    stmt_->execute(&st, tx, in_, inBuf_.data(), out_, outBuf_.data());
    st.dispose();
  }

 private:
  Firebird::IStatement* stmt_;
  Firebird::IMessageMetadata* in_;
  Firebird::IMessageMetadata* out_;
  std::vector<unsigned char> inBuf_, outBuf_;
};

// `bench_host --stations N [--seconds S]`: many host sessions on one server database beside as many bare
// clients. Returns the process's exit status.
int RunStations(int argc, char** argv);

}  // namespace benchhost
