/*
 * One process-wide counter that counted objects raise on construction and lower on destruction.
 */
#include "TInterfacedObject.h"

namespace {
int liveObjects = 0;
}

int LiveObjectCount() { return liveObjects; }

void detail::CountLiveObject(int delta) { liveObjects += delta; }
