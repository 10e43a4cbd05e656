#pragma once

#include <cstdint>

#include "UnDllInt.h"

// Objects alive in this library (or module), for leak checks.
int LiveObjectCount();

namespace detail {
void CountLiveObject(int delta);
}

// A counted object implementing `Intf`: the count starts at 0, every handed-out reference adds one,
// and the release that brings it back to 0 destroys the object. Every shared interface carries the
// null identifier, so an interface query can only answer with the main interface.
template <class Intf>
class TInterfacedObject : public Intf {
 public:
  TInterfacedObject() { detail::CountLiveObject(1); }
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  virtual ~TInterfacedObject() { detail::CountLiveObject(-1); }

  int32_t QueryInterface(const TGUID& iid, void** obj) override {
    if (!iid.IsNull()) {
      *obj = nullptr;
      return E_NOINTERFACE_RESULT;
    }
    Intf* self = this;
    self->AddRef();
    *obj = self;
    return S_OK_RESULT;
  }
  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override {
    const int32_t count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

 private:
  int32_t refCount_ = 0;
};
