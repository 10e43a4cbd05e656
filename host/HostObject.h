#pragma once

// The counting every host object shares: an interface query with the null identifier (all shared
// interfaces carry it) answers with the object's main interface; the object deletes itself when the
// last reference goes.

#include <atomic>

#include "cfgstore/UnDllInt.h"

namespace kesthost {

template <class Intf>
class HostObject : public Intf {
 public:
  int32_t QueryInterface(const TGUID& iid, void** obj) override {
    if (!iid.IsNull()) {
      *obj = nullptr;
      return E_NOINTERFACE_RESULT;
    }
    *obj = static_cast<Intf*>(this);
    AddRef();
    return S_OK_RESULT;
  }
  int32_t AddRef() override { return ++count_; }
  int32_t Release() override {
    const int32_t left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  HostObject() = default;
  virtual ~HostObject() = default;

 private:
  std::atomic<int32_t> count_{0};
};

// A new object of class T with its first reference held by the result.
template <class T, class... Args>
IPtr<T> MakeHostObject(Args&&... args) {
  return IPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace kesthost
