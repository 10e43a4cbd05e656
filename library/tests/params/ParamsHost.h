/*
 * TParamsHost creates a fresh database in its own temporary folder, starts a host session over it,
 * and exposes the session's manager and parameter service beside helpers that run SQL directly.
 * Member order matters: dir is declared before session, so the folder exists when NewDatabase runs
 * in session's initializer. gestor and params are bound only after session is built.
 */
#pragma once

// libcfgstore.so loaded by the reference host over a fresh embedded database of its own.

#include <memory>
#include <string>

#include "KestHost.h"
#include "KestTest.h"
#include "Text.h"

class TParamsHost {
 public:
  explicit TParamsHost(kesthost::HostConfig config = {})
      : session(NewDatabase(std::move(config), dir), CFGSTORE_SO) {}
  TParamsHost(const TParamsHost&) = delete;
  TParamsHost& operator=(const TParamsHost&) = delete;

  // Straight through the host's database service, beside the library.
  IPtr<IDatabase> Db() const { return gestor->GetDatabase(); }
  void Exec(const std::string& sql) const { Db()->ExecSQL(sql); }
  // Name and value pass through QuotedStr, so embedded quotes are doubled. The branch is written
  // as a number.
  void InsertParam(const std::string& name, const std::string& value, int filial) const {
    Exec("insert into params (nome, valor, filial) values (" + kest::QuotedStr(name) + ", " +
         kest::QuotedStr(value) + ", " + std::to_string(filial) + ")");
  }

  TempDir dir;
  const kesthost::HostSession session;
  const IPtr<IGestor>& gestor = session.Gestor();
  const IPtr<IParams>& params = session.Params();

 private:
  // appDir falls back to the temporary folder only when the caller left it empty. The database
  // file is created before the session opens it.
  static kesthost::HostConfig NewDatabase(kesthost::HostConfig config, const TempDir& dir) {
    config.database = dir.dir() + "kest.fdb";
    if (config.appDir.empty()) config.appDir = dir.dir();
    kesthost::CreateDatabase(config.database);
    return config;
  }
};
