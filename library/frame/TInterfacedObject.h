#pragma once

#include <cstdint>

#include "UnDllInt.h"

// Objects alive in this library (or module), for leak checks.
int LiveObjectCount();

namespace detail {
void CountLiveObject(int delta);
}

// The base of the library's counted objects: counted on the host's calling thread, and counted alive
// for leak checks.
template <class Intf>
class TInterfacedObject : public TSingleThreadCounted<Intf> {
 public:
  TInterfacedObject() { detail::CountLiveObject(1); }
  ~TInterfacedObject() override { detail::CountLiveObject(-1); }
};
