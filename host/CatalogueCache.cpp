#include "CatalogueCache.h"

#include <atomic>
#include <mutex>
#include <string_view>

namespace kesthost {

// Receives the event on a thread of Firebird's and leaves the news for the host's thread, which queues
// the next wait with the counts the engine gave (so a post in between is not missed).
class CatalogueCache::Listener final
    : public Firebird::IEventCallbackImpl<Listener, Firebird::ThrowStatusWrapper> {
 public:
  Listener() {
    // EPB_version1, then each name after its length, followed by its count (4 bytes).
    const std::string_view name(kEvent);
    counts_.push_back(1);
    counts_.push_back(static_cast<unsigned char>(name.size()));
    for (char c : name) counts_.push_back(static_cast<unsigned char>(c));
    counts_.resize(counts_.size() + 4, 0);
  }
  void addRef() override { ++references_; }
  int release() override {
    if (--references_ != 0) return 1;
    delete this;
    return 0;
  }
  // The client library calls with no counts when a wait ends without the event: one this copy dropped
  // (which a remote client reports after the next wait stands), or one a lost connection ended (the
  // attachment is gone then, and the copy with it).
  void eventCallbackFunction(unsigned length, const unsigned char* events) override {
    if (!events || length != counts_.size()) return;
    {
      std::lock_guard lock(mutex_);
      counts_.assign(events, events + length);
    }
    fired_ = true;
  }
  bool TakeNews() { return fired_.exchange(false); }
  std::vector<unsigned char> Counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  std::atomic<int> references_{1};
  std::atomic<bool> fired_{false};
  std::mutex mutex_;
  std::vector<unsigned char> counts_;
};

void CatalogueCache::ListenerReleaser::operator()(Listener* listener) const { listener->release(); }

CatalogueCache::CatalogueCache(Firebird::IAttachment* attachment, std::size_t bound, bool announced)
    : attachment_(attachment), announced_(announced), listener_(new Listener), answers_(bound) {
  if (announced_) Listen();
}

CatalogueCache::~CatalogueCache() {
  if (events_) {
    Firebird::CheckStatusWrapper st(Master()->getStatus());
    events_->cancel(&st);
    if (!(st.getState() & Firebird::IStatus::STATE_ERRORS)) events_.release();
    st.dispose();
    events_.reset();
  }
}

// A wait that can't be queued (a client that gets no events through, the connection lost) leaves the
// copy not live rather than failing the read that asked.
void CatalogueCache::Listen() {
  events_.reset();
  const std::vector<unsigned char> counts = listener_->Counts();
  Firebird::CheckStatusWrapper st(Master()->getStatus());
  events_.reset(
      attachment_->queEvents(&st, listener_.get(), static_cast<unsigned>(counts.size()), counts.data()));
  if (st.getState() & Firebird::IStatus::STATE_ERRORS) events_.reset();
  st.dispose();
}

bool CatalogueCache::Live() const { return announced_ && events_; }

bool CatalogueCache::TakeNews() {
  if (!listener_->TakeNews()) return false;
  Listen();
  return true;
}

void CatalogueCache::Keep(const std::string& sql, const RowSet& answer) {
  if (answer.rows.size() <= kMaxRows) answers_.Add(sql, answer);
}

}  // namespace kesthost
