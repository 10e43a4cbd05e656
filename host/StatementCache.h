#pragma once

// The prepared statements of one attachment, kept by their text, least recently used out.

#include <cstddef>
#include <memory>
#include <string>

#include "FbStatement.h"
#include "LruMap.h"

namespace kesthost {

// The use of one prepared statement; a cached one is free again for the next user once this goes.
class StatementLease {
 public:
  StatementLease(std::shared_ptr<PreparedStatement> p, bool reused) : p_(std::move(p)), reused_(reused) {
    p_->busy = true;
  }
  StatementLease(StatementLease&& other) noexcept = default;
  StatementLease& operator=(StatementLease&&) = delete;
  ~StatementLease() {
    if (p_) p_->busy = false;
  }
  PreparedStatement* operator->() const { return p_.get(); }
  PreparedStatement& operator*() const { return *p_; }
  bool reused() const { return reused_; }

 private:
  std::shared_ptr<PreparedStatement> p_;
  bool reused_;
};

class StatementCache {
 public:
  explicit StatementCache(std::size_t bound) : kept_(bound) {}

  // The statement kept for `key` when no open cursor uses it (it becomes the most recently used), else none.
  std::shared_ptr<PreparedStatement> FindFree(const std::string& key);
  // Keeps `p` unless a statement is kept for its key already (then `p` is a twin for one use).
  void Keep(std::shared_ptr<PreparedStatement> p);
  void Forget(const std::string& key) { kept_.Erase(key); }
  void Clear() { kept_.Clear(); }
  std::size_t size() const { return kept_.size(); }

 private:
  LruMap<std::shared_ptr<PreparedStatement>> kept_;
};

}  // namespace kesthost
