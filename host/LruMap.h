#pragma once

// A map of bounded size that drops its least recently used entry to make room.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace kesthost {

template <class Value>
class LruMap {
 public:
  explicit LruMap(std::size_t bound) : bound_(bound) {}

  // The value for `key`, now the most recently used, or none.
  Value* Find(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
  }
  // Adds the entry unless `key` has one already.
  void Add(const std::string& key, Value value) {
    if (bound_ == 0 || index_.contains(key)) return;
    entries_.emplace_front(key, std::move(value));
    index_[key] = entries_.begin();
    while (entries_.size() > bound_) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
  }
  void Erase(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    entries_.erase(found->second);
    index_.erase(found);
  }
  void Clear() {
    index_.clear();
    entries_.clear();
  }
  std::size_t size() const { return entries_.size(); }

 private:
  using List = std::list<std::pair<std::string, Value>>;
  std::size_t bound_;
  List entries_;  // most recently used first
  std::unordered_map<std::string, typename List::iterator> index_;
};

}  // namespace kesthost
