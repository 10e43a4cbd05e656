/*
 * Creates a new database file at the given path, refusing one that exists, then runs each schema
 * script's statements in order, split at their terminators.
 */
#include <filesystem>

#include "FbConnection.h"
#include "KestHost.h"
#include "SchemaText.h"
#include "SqlText.h"

namespace kesthost {

void CreateDatabase(const std::string& path) {
  if (std::filesystem::exists(path)) throw DatabaseError("O arquivo já existe: " + path);
  ConnectionOptions options;
  options.database = path;
  auto connection = FbConnection::Create(options);
  for (const char* script : kSchemaScripts) {
    for (const std::string& statement : SplitSqlScript(script)) connection->Execute(statement);
  }
}

}  // namespace kesthost
