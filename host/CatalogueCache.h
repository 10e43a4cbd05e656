#pragma once

// Answers to reads of the catalogue, kept per attachment until DDL changes it. The host's own DDL empties
// the copy at once; another attachment's reaches it as the event that the schema's DDL trigger posts on
// commit, so a read between that commit and the event's arrival still sees the catalogue as it was.
// Where the event can't be trusted to come (the trigger missing or inactive, or no wait for it could be
// queued), the copy is not live, and its owner keeps no answer for long.

#include <cstddef>
#include <memory>
#include <string>

#include "FbStatement.h"
#include "LruMap.h"

namespace kesthost {

class CatalogueCache {
 public:
  // The event that the trigger KEST_DDL posts after every DDL statement.
  static constexpr const char* kEvent = "kest_ddl";
  static constexpr std::size_t kMaxRows = 100;  // a longer answer is not kept

  // `announced`: the database's DDL trigger is there and active, so the copy waits for its event.
  CatalogueCache(Firebird::IAttachment* attachment, std::size_t bound, bool announced);
  ~CatalogueCache();
  CatalogueCache(const CatalogueCache&) = delete;
  CatalogueCache& operator=(const CatalogueCache&) = delete;

  bool Announced() const { return announced_; }
  // Whether every DDL committed from now on reaches this copy as an event.
  bool Live() const;
  // Whether DDL was announced since the last call; the copy waits for the next announcement then.
  bool TakeNews();
  const RowSet* Find(const std::string& sql) { return answers_.Find(sql); }
  void Keep(const std::string& sql, const RowSet& answer);
  void Clear() { answers_.Clear(); }
  std::size_t size() const { return answers_.size(); }

 private:
  class Listener;
  struct ListenerReleaser {
    void operator()(Listener* listener) const;
  };
  void Listen();

  Firebird::IAttachment* attachment_;
  bool announced_;
  std::unique_ptr<Listener, ListenerReleaser> listener_;
  Ref<Firebird::IEvents> events_;
  LruMap<RowSet> answers_;
};

}  // namespace kesthost
