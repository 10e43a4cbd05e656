#pragma once

// The small layer over Firebird's C++ object API that the parts of a connection share: the master
// interface, a throwing status, owning pointers and the translation of Firebird's failures.

#include <firebird/Interface.h>

#include <initializer_list>
#include <memory>

namespace kesthost {

Firebird::IMaster* Master();

// A status wrapper that throws Firebird::FbException and gives its status object back.
class Status : public Firebird::ThrowStatusWrapper {
 public:
  Status() : ThrowStatusWrapper(Master()->getStatus()) {}
  ~Status() { dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
};

template <class T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->release();
  }
};
// Firebird objects that end with close/commit/free release themselves on success; the owner then gives up
// the pointer (unique_ptr::release) instead of dropping the reference.
template <class T>
using Ref = std::unique_ptr<T, Releaser<T>>;

[[noreturn]] void ThrowDatabaseError(Firebird::IStatus* status);

bool HasAnyCode(Firebird::IStatus* status, std::initializer_list<std::intptr_t> wanted);

// Runs `body`, turning Firebird's failures into DatabaseError.
template <class F>
auto Translated(F&& body) {
  try {
    return body();
  } catch (const Firebird::FbException& e) {
    ThrowDatabaseError(e.getStatus());
  }
}

}  // namespace kesthost
