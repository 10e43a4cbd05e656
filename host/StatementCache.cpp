/*
 * Hands out a kept prepared statement only while no lease marks it busy, and stores new ones under
 * their key.
 */
#include "StatementCache.h"

namespace kesthost {

std::shared_ptr<PreparedStatement> StatementCache::FindFree(const std::string& key) {
  auto* found = kept_.Find(key);
  return found && !(*found)->busy ? *found : nullptr;
}

void StatementCache::Keep(std::shared_ptr<PreparedStatement> p) {
  const std::string key = p->key;
  kept_.Add(key, std::move(p));
}

}  // namespace kesthost
