#pragma once

// Answers to reads of the catalogue, kept per attachment until DDL changes it. The host's own DDL empties
// the cache at once; another attachment's reaches it as the event that the schema's DDL trigger posts on
// commit, so a read between that commit and the event's arrival still sees the catalogue as it was.

#include <cstddef>
#include <string>
#include <vector>

#include "FbStatement.h"
#include "LruMap.h"

namespace kesthost {

class CatalogueCache {
 public:
  // The event that the trigger KEST_DDL posts after every DDL statement.
  static constexpr const char* kEvent = "kest_ddl";
  static constexpr std::size_t kMaxRows = 100;  // a longer answer is not kept

  CatalogueCache(Firebird::IAttachment* attachment, std::size_t bound);
  ~CatalogueCache();
  CatalogueCache(const CatalogueCache&) = delete;
  CatalogueCache& operator=(const CatalogueCache&) = delete;

  // The answer kept for `sql`, or none; DDL announced since the last call empties the cache first.
  const RowSet* Find(const std::string& sql);
  void Keep(const std::string& sql, const RowSet& answer);
  void Clear() { answers_.Clear(); }
  std::size_t size() const { return answers_.size(); }

 private:
  class Listener;
  void Listen();

  Firebird::IAttachment* attachment_;
  Listener* listener_;
  Ref<Firebird::IEvents> events_;
  LruMap<RowSet> answers_;
};

}  // namespace kesthost
